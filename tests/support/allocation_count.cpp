#include "support/allocation_count.h"

#include <execinfo.h>

#include <cstdlib>
#include <new>

namespace vorn::test {
namespace {

constexpr int kKept = 6;    // allocations whose frames are kept
constexpr int kFrames = 14; // frames kept of each

struct Counter {
    bool on = false;
    size_t count = 0;
    int kept = 0;
    void* frames[kKept][kFrames] = {};
    int depth[kKept] = {};
};

thread_local Counter t_counter;

void* allocate(std::size_t size) {
    Counter& c = t_counter;
    if (c.on) {
        c.on = false; // backtrace itself must not count
        if (c.kept < kKept) {
            c.depth[c.kept] = backtrace(c.frames[c.kept], kFrames);
            ++c.kept;
        }
        ++c.count;
        c.on = true;
    }
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    Counter& c = t_counter;
    if (c.on) ++c.count;
    const std::size_t a = std::size_t(align);
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (!p) throw std::bad_alloc();
    return p;
}

} // namespace

AllocationCount::AllocationCount() {
    void* warm[2];
    backtrace(warm, 2); // its first call loads what it needs
    t_counter = Counter{};
    t_counter.on = true;
}

AllocationCount::~AllocationCount() { t_counter.on = false; }

size_t AllocationCount::count() const { return t_counter.count; }

void AllocationCount::pause() { t_counter.on = false; }

void AllocationCount::resume() { t_counter.on = true; }

void AllocationCount::reset() {
    t_counter = Counter{};
    t_counter.on = true;
}

std::string AllocationCount::where() const {
    const bool was = t_counter.on;
    t_counter.on = false;
    std::string out;
    for (int k = 0; k < t_counter.kept; ++k) {
        char** names = backtrace_symbols(t_counter.frames[k], t_counter.depth[k]);
        out += "allocation " + std::to_string(k + 1) + ":";
        for (int f = 1; f < t_counter.depth[k]; ++f) out += std::string("\n    ") + (names ? names[f] : "?");
        out += "\n";
        std::free(names);
    }
    t_counter.on = was;
    return out;
}

} // namespace vorn::test

void* operator new(std::size_t size) { return vorn::test::allocate(size); }
void* operator new[](std::size_t size) { return vorn::test::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vorn::test::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vorn::test::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return vorn::test::allocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return vorn::test::allocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
