/*
 * Captures call stacks and turns code addresses into a module, its load base, a function name and
 * a displacement. prepareCodeLocations comes first, outside any handler: it runs one backtrace and
 * maps the executable's symbol table into g_exe, which locateCode then only reads. captureFrames
 * collects addresses, and locateCode finds the module of one of them, searches g_exe when it is
 * the executable, and turns to the module's dynamic symbols when that gives no name. Symbol
 * searches use addresses relative to the module's base.
 */
#include "platform/code_locations.h"

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/demangle.h"

namespace vorn::platform {
namespace {

// The executable's full symbol table (its own functions are not in the dynamic one), mapped
// from its file once.
struct ExecutableSymbols {
    // Null when no table could be mapped; locateCode then relies on the dynamic symbols.
    const Elf64_Sym* symbols = nullptr;
    size_t count = 0;
    const char* names = nullptr;
    size_t namesSize = 0;
    char fileName[128] = "?";
    bool prepared = false;
};
ExecutableSymbols g_exe;

// Cuts the text to fit and ends it with a zero: "abcde" into 4 bytes gives "abc". Null gives an
// empty text; size must be at least 1.
void copyText(char* to, size_t size, const char* from) {
    size_t i = 0;
    for (; from && from[i] && i + 1 < size; ++i) to[i] = from[i];
    to[i] = '\0';
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void mapExecutableSymbols() {
    char path[4096];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
    if (len <= 0) return;
    path[len] = '\0';
    copyText(g_exe.fileName, sizeof g_exe.fileName, baseName(path));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    void* map = MAP_FAILED;
    // A file no larger than the ELF header is refused, since the header is read from the mapping
    // next.
    if (fstat(fd, &st) == 0 && size_t(st.st_size) > sizeof(Elf64_Ehdr))
        map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays usable after its descriptor is closed.
    close(fd);
    if (map == MAP_FAILED) return;
    const size_t size = size_t(st.st_size);
    const auto* bytes = static_cast<const unsigned char*>(map);
    const auto* eh = static_cast<const Elf64_Ehdr*>(map);
    // The section table's entry size and extent are checked before the loop indexes it.
    const bool valid = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
                       eh->e_shentsize == sizeof(Elf64_Shdr) && eh->e_shoff > 0 &&
                       eh->e_shoff + size_t(eh->e_shnum) * sizeof(Elf64_Shdr) <= size;
    if (valid) {
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + eh->e_shoff);
        for (int i = 0; i < eh->e_shnum; ++i) {
            const Elf64_Shdr& s = sections[i];
            // sh_link of a symbol table is the section index of its string table, so it must lie
            // within the table.
            if (s.sh_type != SHT_SYMTAB || s.sh_link >= eh->e_shnum) continue;
            const Elf64_Shdr& str = sections[s.sh_link];
            if (s.sh_offset + s.sh_size > size || str.sh_offset + str.sh_size > size) continue;
            g_exe.symbols = reinterpret_cast<const Elf64_Sym*>(bytes + s.sh_offset);
            g_exe.count = s.sh_size / sizeof(Elf64_Sym);
            g_exe.names = reinterpret_cast<const char*>(bytes + str.sh_offset);
            g_exe.namesSize = str.sh_size;
            return; // the mapping stays for the rest of the process
        }
    }
    // Reached when the file has no usable symbol table, as after stripping; g_exe.symbols stays
    // null.
    munmap(map, size);
}

// The best function symbol for a module-relative address: one whose extent holds it, else
// the nearest one below without a size.
struct SymbolMatch {
    const char* name = nullptr;
    uintptr_t start = 0;
};

// Takes the best candidate in one pass over an unsorted table; best must come in empty. A symbol
// whose extent holds the address beats one without a size, whatever their order. For address
// 0x120, a function at 0x100 of size 0x40 wins over a sizeless symbol at 0x110, although the
// latter starts nearer.
void matchSymbols(const Elf64_Sym* symbols, size_t count, const char* names, size_t namesSize, uintptr_t address,
                  SymbolMatch& best) {
    uintptr_t bestStart = 0;
    bool bestContains = false;
    for (size_t i = 0; i < count; ++i) {
        const Elf64_Sym& s = symbols[i];
        const int type = ELF64_ST_TYPE(s.st_info);
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || s.st_shndx == SHN_UNDEF || s.st_value == 0) continue;
        if (s.st_name >= namesSize || s.st_value > address) continue;
        const bool contains = address < s.st_value + s.st_size;
        // A sized function that ends before the address is no match: the address lies in a gap
        // behind it.
        if (s.st_size > 0 && !contains) continue;
        if (bestContains && !contains) continue;
        // Among candidates of equal rank the highest start wins; for equal starts the first one
        // found stays.
        if (best.name && contains == bestContains && s.st_value <= bestStart) continue;
        best.name = names + s.st_name;
        best.start = s.st_value;
        bestStart = s.st_value;
        bestContains = contains;
    }
}

// The number of dynamic symbols, from the GNU hash table or the SysV one.
size_t dynamicSymbolCount(const uint32_t* gnuHash, const uint32_t* sysvHash) {
    // The second word of the SysV table is its chain count, which equals the number of symbols.
    if (sysvHash) return sysvHash[1];
    if (!gnuHash) return 0;
    const uint32_t buckets = gnuHash[0], offset = gnuHash[1], bloomWords = gnuHash[2];
    // Four header words come first, then the 64-bit bloom words, the buckets and the chains, whose
    // first entry belongs to symbol number offset.
    const auto* bucket = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint64_t*>(gnuHash + 4) + bloomWords);
    const uint32_t* chain = bucket + buckets;
    // The GNU table stores no count. Each bucket holds the first symbol of its chain, so the chain
    // from the highest one runs to the last symbol, marked by a set low bit. With offset 1 and
    // highest bucket 7, an even chain[6] and an odd chain[7] end at symbol 8, so the count is 9.
    uint32_t last = 0;
    for (uint32_t b = 0; b < buckets; ++b)
        if (bucket[b] > last) last = bucket[b];
    // No symbol is hashed; just the unhashed ones before offset exist.
    if (last < offset) return offset;
    while ((chain[last - offset] & 1) == 0) ++last;
    return size_t(last) + 1;
}

// The dynamic symbols of a loaded module, read from its dynamic section in memory.
void matchDynamicSymbols(const link_map* module, uintptr_t address, SymbolMatch& best) {
    const Elf64_Sym* symbols = nullptr;
    const char* names = nullptr;
    size_t namesSize = 0;
    const uint32_t *gnuHash = nullptr, *sysvHash = nullptr;
    const uintptr_t base = module->l_addr;
    // The loader relocates these entries in place; the kernel's vDSO keeps them relative.
    auto at = [base](Elf64_Addr value) { return value < base ? value + base : value; };
    for (const ElfW(Dyn)* d = module->l_ld; d && d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const Elf64_Sym*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_STRSZ: namesSize = d->d_un.d_val; break;
        case DT_GNU_HASH: gnuHash = reinterpret_cast<const uint32_t*>(at(d->d_un.d_ptr)); break;
        case DT_HASH: sysvHash = reinterpret_cast<const uint32_t*>(at(d->d_un.d_ptr)); break;
        default: break;
        }
    }
    if (!symbols || !names) return;
    matchSymbols(symbols, dynamicSymbolCount(gnuHash, sysvHash), names, namesSize, address - base, best);
}

} // namespace

void prepareCodeLocations() {
    if (g_exe.prepared) return;
    // Set before the work, so a failed mapping is not tried again.
    g_exe.prepared = true;
    // The first backtrace loads the unwinder (and allocates): do it now, not in a handler.
    void* frames[4];
    backtrace(frames, 4);
    mapExecutableSymbols();
}

// Starts the result at startPc when the stack holds it, which drops the frames of the handler
// above it. With startPc 0 or not found, the frames from this function on are kept.
int captureFrames(uintptr_t* frames, int max, uintptr_t startPc) {
    constexpr int kRoom = 128;
    // A fixed array on the stack: frames beyond 128 are not seen.
    void* raw[kRoom];
    const int n = backtrace(raw, kRoom);
    int first = 0;
    if (startPc)
        for (int i = 0; i < n; ++i)
            if (uintptr_t(raw[i]) == startPc) {
                first = i;
                break;
            }
    int count = 0;
    for (int i = first; i < n && count < max; ++i) frames[count++] = uintptr_t(raw[i]);
    return count;
}

void locateCode(uintptr_t address, bool returnAddress, CodeLocation& out) {
    // The defaults go in first, so each early return below leaves out fully set.
    copyText(out.module, sizeof out.module, "?");
    out.base = 0;
    out.symbol[0] = '\0';
    out.displacement = 0;
    // A return address points behind its call, which may be the function's last instruction. For a
    // function from 0x100 to 0x140 ending in a call, 0x140 is already outside, while 0x13f finds
    // it; the displacement is still counted from 0x140 and gives 0x40.
    const uintptr_t lookup = returnAddress && address > 0 ? address - 1 : address;
    dl_find_object found{};
    if (_dl_find_object(reinterpret_cast<void*>(lookup), &found) != 0 || !found.dlfo_link_map) return;
    const link_map* module = found.dlfo_link_map;
    // The loader lists the main program with an empty name, so its file name comes from g_exe.
    const bool main = !module->l_name || module->l_name[0] == '\0';
    copyText(out.module, sizeof out.module, main ? g_exe.fileName : baseName(module->l_name));
    out.base = module->l_addr;

    SymbolMatch best;
    if (main && g_exe.symbols)
        matchSymbols(g_exe.symbols, g_exe.count, g_exe.names, g_exe.namesSize, lookup - module->l_addr, best);
    if (!best.name) matchDynamicSymbols(module, lookup, best);
    if (!best.name || !best.name[0]) return;
    // A name that does not demangle is given as it stands in the symbol table.
    if (!demangleFunctionName(best.name, out.symbol, sizeof out.symbol))
        copyText(out.symbol, sizeof out.symbol, best.name);
    out.displacement = address - (module->l_addr + best.start);
}

} // namespace vorn::platform
