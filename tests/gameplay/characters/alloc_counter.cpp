// Replaces the global operator new of the whole test program to count allocations (see
// draw_alloc_test.cpp). Kept apart from code that allocates, so that no call is inlined into it.
#include <atomic>
#include <cstdlib>
#include <new>

namespace vorn::test {
std::atomic<long> allocationCount{0};
}

void* operator new(std::size_t size) {
    vorn::test::allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
