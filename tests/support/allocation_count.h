#pragma once
// Counts the heap allocations of the calling thread while a counter lives, with where the
// first few were made. It watches the replacement operators new and delete of
// support/alloc_limit.h, which the test binary must link.
#include <cstddef>
#include <string>

namespace vorn::test {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations on this thread since the counter began (or was paused and resumed).
    size_t count() const;
    // Where the first few of them were made: one line of frames per allocation.
    std::string where() const;
    // Stop and go on counting (for work around the code under test).
    void pause();
    void resume();
    // Starts again from none (and counts).
    void reset();
};

} // namespace vorn::test
