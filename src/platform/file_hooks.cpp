/*
 * Reports the process's file accesses to a sink by redirecting calls that loaded modules make to
 * the C library. resolveFileFunctions must succeed first: it fills g_real with the library's own
 * addresses, through which the traced functions call without a null check. swapFileCalls then
 * stores the sink and walks the loaded modules, replacing the pointers their relocations name with
 * the traced functions. Each traced function runs the real call, classifies the outcome and passes
 * it to tell; the one for dlopen walks the modules again instead. A separate helper, fullPath,
 * turns a folder descriptor and a path into an absolute path.
 */
#include "platform/file_hooks.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace vorn::platform {
namespace {

// Atomic because the traced functions read it on whichever thread makes a file call. While it is
// null, calls go through unreported.
std::atomic<FileEventSink> g_sink{nullptr};

// The C library's functions, taken once by resolveFileFunctions.
struct Real {
    int (*open)(const char*, int, ...) = nullptr;
    int (*open64)(const char*, int, ...) = nullptr;
    int (*openat)(int, const char*, int, ...) = nullptr;
    int (*openat64)(int, const char*, int, ...) = nullptr;
    int (*open_2)(const char*, int) = nullptr;
    int (*open64_2)(const char*, int) = nullptr;
    int (*openat_2)(int, const char*, int) = nullptr;
    int (*openat64_2)(int, const char*, int) = nullptr;
    int (*creat)(const char*, mode_t) = nullptr;
    int (*creat64)(const char*, mode_t) = nullptr;
    FILE* (*fopen)(const char*, const char*) = nullptr;
    FILE* (*fopen64)(const char*, const char*) = nullptr;
    FILE* (*freopen)(const char*, const char*, FILE*) = nullptr;
    FILE* (*freopen64)(const char*, const char*, FILE*) = nullptr;
    int (*stat)(const char*, struct stat*) = nullptr;
    int (*stat64)(const char*, struct stat64*) = nullptr;
    int (*lstat)(const char*, struct stat*) = nullptr;
    int (*lstat64)(const char*, struct stat64*) = nullptr;
    int (*fstatat)(int, const char*, struct stat*, int) = nullptr;
    int (*fstatat64)(int, const char*, struct stat64*, int) = nullptr;
    int (*statx)(int, const char*, int, unsigned, struct statx*) = nullptr;
    int (*access)(const char*, int) = nullptr;
    int (*faccessat)(int, const char*, int, int) = nullptr;
    DIR* (*opendir)(const char*) = nullptr;
    void* (*dlopen)(const char*, int) = nullptr;
};
// These pointers come from dlsym and are not relocation slots, so swapping this module's own slots
// does not make a traced function call itself.
Real g_real;

// The sink runs on the thread that made the file call, before that call returns to its caller. If
// the sink itself calls a hooked function through a swapped slot, it enters tell again, so it has
// to avoid that or guard against it. errno is put back afterwards because the caller must see the
// value the real call left, whatever the sink did.
void tell(FileEvent event, int folder, const char* path, int savedErrno) {
    if (FileEventSink sink = g_sink.load()) sink(event, folder, path);
    errno = savedErrno;
}

// ENOTDIR counts as well: it comes when a component in the middle of the path is a plain file, so
// the wanted file cannot exist.
bool notFound(int err) { return err == ENOENT || err == ENOTDIR; }

bool writeIntent(int flags) {
    // O_RDONLY is 0 and cannot be tested as a bit, hence the mask. O_CREAT alone does not count,
    // since the file may already exist and only be read; with O_EXCL a successful open has created
    // it.
    return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) || ((flags & O_CREAT) && (flags & O_EXCL));
}

// An open's record: a folder opened as such is a listing whatever came of it.
int afterOpen(int folder, const char* path, int flags, int result) {
    const int err = errno;
    // O_TMPFILE contains the O_DIRECTORY bit, but it has to be opened for writing, so writeIntent
    // keeps it out of the listings.
    if ((flags & O_DIRECTORY) && !writeIntent(flags)) tell(FileEvent::Listing, folder, path, err);
    else if (result >= 0) tell(writeIntent(flags) ? FileEvent::Write : FileEvent::Read, folder, path, err);
    else if (notFound(err)) tell(FileEvent::Missing, folder, path, err);
    return result;
}

FILE* afterFopen(const char* path, const char* mode, FILE* result) {
    const int err = errno;
    // A plus sign makes even "r+" a write, as the stream may then change the file.
    const bool write = mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a') || std::strchr(mode, '+'));
    if (result) tell(write ? FileEvent::Write : FileEvent::Read, AT_FDCWD, path, err);
    else if (notFound(err)) tell(FileEvent::Missing, AT_FDCWD, path, err);
    return result;
}

int afterAttributes(int folder, const char* path, int result) {
    const int err = errno;
    if (result == 0) tell(FileEvent::Attributes, folder, path, err);
    else if (notFound(err)) tell(FileEvent::Missing, folder, path, err);
    return result;
}

// open's third argument exists only when the flags create a file.
mode_t modeOf(int flags, va_list args) {
    // O_TMPFILE has several bits and shares one with O_DIRECTORY, so the whole mask is compared; a
    // plain O_DIRECTORY open would otherwise match. Reading an argument the caller did not pass is
    // undefined, so 0 stands in, and the real function ignores it for such flags.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

int tracedOpen(const char* path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    const mode_t mode = modeOf(flags, a);
    va_end(a);
    // The real call is an argument of afterOpen, so it has finished before afterOpen reads errno.
    // The other wrappers of this shape rely on the same order.
    return afterOpen(AT_FDCWD, path, flags, g_real.open(path, flags, mode));
}
int tracedOpen64(const char* path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    const mode_t mode = modeOf(flags, a);
    va_end(a);
    return afterOpen(AT_FDCWD, path, flags, g_real.open64(path, flags, mode));
}
int tracedOpenat(int folder, const char* path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    const mode_t mode = modeOf(flags, a);
    va_end(a);
    return afterOpen(folder, path, flags, g_real.openat(folder, path, flags, mode));
}
int tracedOpenat64(int folder, const char* path, int flags, ...) {
    va_list a;
    va_start(a, flags);
    const mode_t mode = modeOf(flags, a);
    va_end(a);
    return afterOpen(folder, path, flags, g_real.openat64(folder, path, flags, mode));
}
// The "_2" entry points are those the C library's fortified headers use for an open without a
// mode, so there is no third argument to pass on.
int tracedOpen2(const char* path, int flags) { return afterOpen(AT_FDCWD, path, flags, g_real.open_2(path, flags)); }
int tracedOpen64_2(const char* path, int flags) {
    return afterOpen(AT_FDCWD, path, flags, g_real.open64_2(path, flags));
}
int tracedOpenat2(int folder, const char* path, int flags) {
    return afterOpen(folder, path, flags, g_real.openat_2(folder, path, flags));
}
int tracedOpenat64_2(int folder, const char* path, int flags) {
    return afterOpen(folder, path, flags, g_real.openat64_2(folder, path, flags));
}
int tracedCreat(const char* path, mode_t mode) {
    // creat is defined as an open with these flags. Passing them makes writeIntent true, so a
    // success is recorded as a write.
    return afterOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, g_real.creat(path, mode));
}
int tracedCreat64(const char* path, mode_t mode) {
    return afterOpen(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, g_real.creat64(path, mode));
}
FILE* tracedFopen(const char* path, const char* mode) { return afterFopen(path, mode, g_real.fopen(path, mode)); }
FILE* tracedFopen64(const char* path, const char* mode) { return afterFopen(path, mode, g_real.fopen64(path, mode)); }
FILE* tracedFreopen(const char* path, const char* mode, FILE* f) {
    FILE* r = g_real.freopen(path, mode, f);
    // A null path asks freopen to change the mode of the stream it already has, so there is no
    // file name to report.
    return path ? afterFopen(path, mode, r) : r;
}
FILE* tracedFreopen64(const char* path, const char* mode, FILE* f) {
    FILE* r = g_real.freopen64(path, mode, f);
    return path ? afterFopen(path, mode, r) : r;
}
int tracedStat(const char* path, struct stat* st) { return afterAttributes(AT_FDCWD, path, g_real.stat(path, st)); }
int tracedStat64(const char* path, struct stat64* st) {
    return afterAttributes(AT_FDCWD, path, g_real.stat64(path, st));
}
int tracedLstat(const char* path, struct stat* st) { return afterAttributes(AT_FDCWD, path, g_real.lstat(path, st)); }
int tracedLstat64(const char* path, struct stat64* st) {
    return afterAttributes(AT_FDCWD, path, g_real.lstat64(path, st));
}
int tracedFstatat(int folder, const char* path, struct stat* st, int flags) {
    return afterAttributes(folder, path, g_real.fstatat(folder, path, st, flags));
}
int tracedFstatat64(int folder, const char* path, struct stat64* st, int flags) {
    return afterAttributes(folder, path, g_real.fstatat64(folder, path, st, flags));
}
int tracedStatx(int folder, const char* path, int flags, unsigned mask, struct statx* st) {
    return afterAttributes(folder, path, g_real.statx(folder, path, flags, mask, st));
}
// A successful check counts as a look at the file's attributes. A file that exists but refuses the
// asked access is not reported.
int tracedAccess(const char* path, int mode) { return afterAttributes(AT_FDCWD, path, g_real.access(path, mode)); }
int tracedFaccessat(int folder, const char* path, int mode, int flags) {
    return afterAttributes(folder, path, g_real.faccessat(folder, path, mode, flags));
}
DIR* tracedOpendir(const char* path) {
    DIR* d = g_real.opendir(path);
    // Reported whether or not the folder could be opened, as afterOpen does for O_DIRECTORY. errno
    // is read here, before the sink can change it.
    tell(FileEvent::Listing, AT_FDCWD, path, errno);
    return d;
}

// Declared early because the definitions form a circle: tracedDlopen calls it, it searches kHooks,
// and kHooks holds the address of tracedDlopen.
void swapLoadedModules();

// A library loaded now gets its slots swapped, and so do the libraries it brought along.
// (The C library then takes this module for the caller: a library that relies on its own
// run path to find what it loads may not find it while the trace runs.)
void* tracedDlopen(const char* file, int mode) {
    // The module lock is not held during the real call, so a library constructor that itself
    // reaches tracedDlopen does not deadlock. The new library's slots are swapped only after its
    // constructors have run, so calls they made through those slots are not reported.
    void* handle = g_real.dlopen(file, mode);
    const int err = errno;
    if (handle) swapLoadedModules();
    errno = err;
    return handle;
}

// One redirected function: the symbol name looked up in the C library and matched in the modules'
// relocations, the address written into their slots, and the field of g_real that receives the
// library's own address.
struct Hook {
    const char* name;
    void* replacement;
    void** real;
};

// Lets fields with different function types share one table. The casts remove the type check, so
// each row must pair a replacement and a field of the same signature.
template <class F>
void** slotOf(F& f) {
    return reinterpret_cast<void**>(&f);
}

// A new function needs a field in Real, a traced function and a row here; the counts follow from
// the array's size. resolveFileFunctions fails as a whole when the C library lacks even one of
// these names.
const Hook kHooks[] = {
    {"open", reinterpret_cast<void*>(&tracedOpen), slotOf(g_real.open)},
    {"open64", reinterpret_cast<void*>(&tracedOpen64), slotOf(g_real.open64)},
    {"openat", reinterpret_cast<void*>(&tracedOpenat), slotOf(g_real.openat)},
    {"openat64", reinterpret_cast<void*>(&tracedOpenat64), slotOf(g_real.openat64)},
    {"__open_2", reinterpret_cast<void*>(&tracedOpen2), slotOf(g_real.open_2)},
    {"__open64_2", reinterpret_cast<void*>(&tracedOpen64_2), slotOf(g_real.open64_2)},
    {"__openat_2", reinterpret_cast<void*>(&tracedOpenat2), slotOf(g_real.openat_2)},
    {"__openat64_2", reinterpret_cast<void*>(&tracedOpenat64_2), slotOf(g_real.openat64_2)},
    {"creat", reinterpret_cast<void*>(&tracedCreat), slotOf(g_real.creat)},
    {"creat64", reinterpret_cast<void*>(&tracedCreat64), slotOf(g_real.creat64)},
    {"fopen", reinterpret_cast<void*>(&tracedFopen), slotOf(g_real.fopen)},
    {"fopen64", reinterpret_cast<void*>(&tracedFopen64), slotOf(g_real.fopen64)},
    {"freopen", reinterpret_cast<void*>(&tracedFreopen), slotOf(g_real.freopen)},
    {"freopen64", reinterpret_cast<void*>(&tracedFreopen64), slotOf(g_real.freopen64)},
    {"stat", reinterpret_cast<void*>(&tracedStat), slotOf(g_real.stat)},
    {"stat64", reinterpret_cast<void*>(&tracedStat64), slotOf(g_real.stat64)},
    {"lstat", reinterpret_cast<void*>(&tracedLstat), slotOf(g_real.lstat)},
    {"lstat64", reinterpret_cast<void*>(&tracedLstat64), slotOf(g_real.lstat64)},
    {"fstatat", reinterpret_cast<void*>(&tracedFstatat), slotOf(g_real.fstatat)},
    {"fstatat64", reinterpret_cast<void*>(&tracedFstatat64), slotOf(g_real.fstatat64)},
    {"statx", reinterpret_cast<void*>(&tracedStatx), slotOf(g_real.statx)},
    {"access", reinterpret_cast<void*>(&tracedAccess), slotOf(g_real.access)},
    {"faccessat", reinterpret_cast<void*>(&tracedFaccessat), slotOf(g_real.faccessat)},
    {"opendir", reinterpret_cast<void*>(&tracedOpendir), slotOf(g_real.opendir)},
    {"dlopen", reinterpret_cast<void*>(&tracedDlopen), slotOf(g_real.dlopen)},
};

const Hook* hookNamed(const char* name) {
    for (const Hook& h : kHooks)
        if (std::strcmp(h.name, name) == 0) return &h;
    return nullptr;
}

// The modules that are never swapped, and the set of those walked; under the module lock.
struct Modules {
    std::mutex lock;
    // Keyed by the address of a module's program headers, so that each walk handles only modules
    // not seen before.
    std::unordered_set<uintptr_t> swapped;
    uintptr_t libcBase = 0, loaderBase = 0;
    // Set even when a lookup fails, so the bases are looked up once at most.
    bool known = false;
};
Modules& modules() {
    static Modules* m = new Modules(); // never destroyed: calls may come while the process ends
    return *m;
}

uintptr_t baseOf(void* handle) {
    link_map* map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return 0;
    // The load address, comparable with dlpi_addr in visitModule. The 0 returned on failure means
    // unknown there, not a match.
    return map->l_addr;
}

// Learnt before the first swap, while dlopen is still the C library's own.
void learnSystemModules(Modules& m) {
    std::lock_guard guard(m.lock);
    if (m.known) return;
    m.known = true;
    // RTLD_NOLOAD gives a handle only to a library that is already in the process and never brings
    // in another copy.
    m.libcBase = baseOf(dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD));
    m.loaderBase = baseOf(dlopen("ld-linux-x86-64.so.2", RTLD_LAZY | RTLD_NOLOAD));
}

// Writes one slot with a single aligned store, making a read-only page writable for it and
// giving it its protection back; a slot that cannot be made writable keeps its value.
void writeSlot(void** slot, void* value, bool readOnly) {
    if (!readOnly) {
        // Other threads may be calling through the slot at this moment. The atomic store lets them
        // see either the old function or the new one, both usable.
        __atomic_store_n(reinterpret_cast<uintptr_t*>(slot), uintptr_t(value), __ATOMIC_SEQ_CST);
        return;
    }
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Clears the offset within the page: with pages of 4096 bytes, a slot at 0x5008 gives 0x5000.
    // An aligned slot lies wholly within one page, so one page is enough.
    const uintptr_t page = uintptr_t(slot) & ~uintptr_t(pageSize - 1);
    void* start = reinterpret_cast<void*>(page);
    if (mprotect(start, size_t(pageSize), PROT_READ | PROT_WRITE) != 0) return;
    __atomic_store_n(reinterpret_cast<uintptr_t*>(slot), uintptr_t(value), __ATOMIC_SEQ_CST);
    // The page stayed readable throughout, so threads calling through its other slots were not
    // disturbed.
    mprotect(start, size_t(pageSize), PROT_READ);
}

void swapRelocations(const ElfW(Rela) * rela, size_t bytes, const ElfW(Sym) * symbols, const char* names,
                     size_t namesSize, uintptr_t base, uintptr_t relroStart, uintptr_t relroEnd) {
    if (!rela) return;
    for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
        const unsigned type = ELF64_R_TYPE(rela[i].r_info);
        // JUMP_SLOT entries serve calls through the procedure linkage table, GLOB_DAT entries hold
        // addresses loaded directly, as for a function pointer. Other types do not hold a plain
        // function address for a named symbol in this way.
        if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
        const ElfW(Sym)& sym = symbols[ELF64_R_SYM(rela[i].r_info)];
        // Name offset 0 means the symbol has no name; an offset beyond the string table would read
        // outside it.
        if (sym.st_name == 0 || sym.st_name >= namesSize) continue;
        const Hook* hook = hookNamed(names + sym.st_name);
        if (!hook) continue;
        // r_offset is relative to the load address. A slot that lazy binding has not resolved yet
        // is overwritten just the same, and calls through it then go straight to the replacement.
        void** slot = reinterpret_cast<void**>(base + rela[i].r_offset);
        if (*slot == hook->replacement) continue;
        const uintptr_t at = uintptr_t(slot);
        // The loader makes the RELRO range read-only once it has relocated it, so only slots in
        // that range need the change of protection.
        writeSlot(slot, hook->replacement, at >= relroStart && at < relroEnd);
    }
}

void swapModule(const dl_phdr_info* info) {
    const uintptr_t base = info->dlpi_addr;
    const ElfW(Dyn)* dynamic = nullptr;
    uintptr_t relroStart = 0, relroEnd = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + ph.p_vaddr);
        if (ph.p_type == PT_GNU_RELRO) {
            relroStart = base + ph.p_vaddr;
            relroEnd = relroStart + ph.p_memsz;
        }
    }
    // Without a dynamic section there are no relocations to go through.
    if (!dynamic) return;
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    size_t namesSize = 0, pltBytes = 0, relaBytes = 0;
    const ElfW(Rela)* plt = nullptr, *rela = nullptr;
    bool pltIsRela = true;
    // The loader relocates these addresses in place; a module it did not load keeps them relative.
    auto at = [base](ElfW(Addr) v) { return v < base ? v + base : v; };
    // The entries may come in any order, so all are gathered before either table is walked.
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_STRSZ: namesSize = d->d_un.d_val; break;
        case DT_JMPREL: plt = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_PLTRELSZ: pltBytes = d->d_un.d_val; break;
        case DT_PLTREL: pltIsRela = d->d_un.d_val == DT_RELA; break;
        case DT_RELA: rela = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_RELASZ: relaBytes = d->d_un.d_val; break;
        default: break;
        }
    }
    if (!symbols || !names || !pltIsRela) return;
    // Calls bound through the linkage table have their own relocation table, apart from the
    // general one, and a hooked name can appear in either. A module may lack one of them; the null
    // pointer then makes swapRelocations return at once.
    swapRelocations(plt, pltBytes, symbols, names, namesSize, base, relroStart, relroEnd);
    swapRelocations(rela, relaBytes, symbols, names, namesSize, base, relroStart, relroEnd);
}

int visitModule(dl_phdr_info* info, size_t, void* data) {
    Modules& m = *static_cast<Modules*>(data);
    const uintptr_t base = info->dlpi_addr;
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    // The C library, the dynamic loader and the kernel's vDSO are left alone.
    if ((base != 0 && (base == m.libcBase || base == m.loaderBase)) || std::strstr(name, "linux-vdso")) return 0;
    // insert reports false for a module already walked. Returning 0 lets dl_iterate_phdr go on to
    // the next module; another value would end the walk.
    if (!m.swapped.insert(uintptr_t(info->dlpi_phdr)).second) return 0;
    swapModule(info);
    return 0;
}

void swapLoadedModules() {
    Modules& m = modules();
    // Besides the set, the lock protects the changes of page protection: without it one thread
    // could make a page read-only again just before another stores into it.
    std::lock_guard guard(m.lock);
    dl_iterate_phdr(&visitModule, &m);
}

} // namespace

std::size_t tracedFunctionCount() { return sizeof kHooks / sizeof kHooks[0]; }
const char* tracedFunctionName(std::size_t i) { return i < tracedFunctionCount() ? kHooks[i].name : ""; }

bool resolveFileFunctions(std::string& missing) {
    // Searching through this handle finds the C library's own functions, not those of a library
    // that stands earlier in the global search order.
    void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!libc) {
        missing = "libc.so.6";
        return false;
    }
    // The addresses are collected here first and copied to g_real only when all were found, so a
    // failure leaves g_real as it was.
    void* found[sizeof kHooks / sizeof kHooks[0]];
    for (size_t i = 0; i < tracedFunctionCount(); ++i) {
        found[i] = dlsym(libc, kHooks[i].name);
        if (!found[i]) {
            missing = kHooks[i].name;
            return false;
        }
    }
    for (size_t i = 0; i < tracedFunctionCount(); ++i) *kHooks[i].real = found[i];
    learnSystemModules(modules());
    return true;
}

int swapFileCalls(FileEventSink sink) {
    // Stored before the swap, so the first redirected call already finds the sink. A later call
    // replaces the sink and walks only new modules; passing null ends the reports but leaves the
    // slots redirected.
    g_sink.store(sink);
    swapLoadedModules();
    Modules& m = modules();
    // swapLoadedModules has released this lock by now; the mutex is not recursive, so it could not
    // be held across that call. The result counts all modules walked so far, including those where
    // no slot matched.
    std::lock_guard guard(m.lock);
    return int(m.swapped.size());
}

// Works on the text alone: symbolic links are not resolved and the file need not exist. With the
// current folder /home/app, "../x/./a.txt" becomes "/home/x/a.txt". It calls no function listed in
// kHooks, so a sink can use it without re-entering tell. After false, out may hold part of a path.
bool fullPath(int folder, const char* path, char* out, std::size_t size) {
    // At least two bytes are needed for the shortest result, "/" and its terminator.
    if (!path || !*path || size < 2) return false;
    char joined[8192];
    size_t n = 0;
    if (path[0] != '/') {
        if (folder == AT_FDCWD) {
            if (!getcwd(joined, sizeof joined)) return false;
            n = std::strlen(joined);
        } else {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
            // readlink adds no terminator, so the returned length is what counts.
            const ssize_t len = readlink(link, joined, sizeof joined - 1);
            if (len <= 0) return false;
            n = size_t(len);
        }
        if (n + 1 >= sizeof joined) return false;
        // If the folder is the root this makes a double slash, which the folding below removes.
        joined[n++] = '/';
    }
    const size_t len = std::strlen(path);
    if (n + len + 1 > sizeof joined) return false;
    std::memcpy(joined + n, path, len + 1);
    // Fold the components: "" and "." go, ".." takes the one before it (never above the root).
    size_t o = 0;
    // Between rounds the first o characters of out are either nothing or a path without a slash at
    // its end, such as "/a/b".
    const char* p = joined;
    while (*p) {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end && *end != '/') ++end;
        const size_t part = size_t(end - p);
        if (part == 0 || (part == 1 && p[0] == '.')) {
        } else if (part == 2 && p[0] == '.' && p[1] == '.') {
            while (o > 0 && out[o - 1] != '/') --o;
            // For "..": with "/a/b", o goes from 4 to 3 in the loop, stopping behind the slash,
            // and to 2 here, which leaves "/a". At the root o is 0 and stays there.
            if (o > 0) --o;
        } else {
            // Counts the slash, the component and the final terminator: with o at 2 and a part of
            // 4 characters, a size of 8 is just enough.
            if (o + 1 + part + 1 > size) return false;
            out[o++] = '/';
            std::memcpy(out + o, p, part);
            o += part;
        }
        p = end;
    }
    if (o == 0) out[o++] = '/';
    out[o] = '\0';
    return true;
}

} // namespace vorn::platform
