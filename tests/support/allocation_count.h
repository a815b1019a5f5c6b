#pragma once
// Counts the heap allocations of the calling thread while a counter lives. Any test binary
// that uses it gets the replacement operators new and delete (they go to malloc and free,
// and count only while a counter is active on the thread).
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
