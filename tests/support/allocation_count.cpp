#include "support/allocation_count.h"

#include <execinfo.h>

#include <cstdlib>

#include "support/alloc_limit.h"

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

// Every allocation of the thread while the counter is on; the backtrace's own allocations
// come back here with the counter off.
void observe() {
    Counter& c = t_counter;
    if (!c.on) return;
    c.on = false;
    if (c.kept < kKept) {
        c.depth[c.kept] = backtrace(c.frames[c.kept], kFrames);
        ++c.kept;
    }
    ++c.count;
    c.on = true;
}

} // namespace

AllocationCount::AllocationCount() {
    void* warm[2];
    backtrace(warm, 2); // its first call loads what it needs
    t_counter = Counter{};
    t_counter.on = true;
    setAllocationObserver(observe);
}

AllocationCount::~AllocationCount() {
    t_counter.on = false;
    setAllocationObserver(nullptr);
}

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
