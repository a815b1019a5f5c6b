#pragma once
// A bound on what one thread may allocate while a reader runs, for the bad-input tests: a
// request that would take the thread's live bytes past the bound is refused (std::bad_alloc,
// or null from the nothrow forms) and remembered, so that a reader that would allocate
// gigabytes fails its test at once instead of taking the machine with it.
//
// The executable that links this replaces every form of the global operator new and delete
// (plain, array, nothrow, aligned, sized); outside a limit they are malloc and free.
#include <cstddef>

namespace vorn::test {

// Limits may nest; the innermost one counts, from zero.
class AllocationLimit {
public:
    explicit AllocationLimit(size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    // The most bytes live at once on this thread since the limit began (beyond what was live then).
    size_t peak() const;
    // The largest request refused; 0 when none was.
    size_t refused() const;
    bool exceeded() const { return refused() > 0; }
    // How many allocations this thread made since the limit began.
    size_t allocations() const;

private:
    size_t bytes_;
    AllocationLimit* outer_;
};

// Called on this thread before every allocation while set (the allocation counter of the
// frame tests sets it); null: none. The observer may allocate itself only after clearing its
// own flag, since its allocations come back to it.
using AllocationObserver = void (*)();
void setAllocationObserver(AllocationObserver observer);

} // namespace vorn::test
