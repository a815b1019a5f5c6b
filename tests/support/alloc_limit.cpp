/*
 * Routes the global operators new through allocate() and the operators delete through release(),
 * which keep a per-thread tally while a limit is in force. allocate() calls the observer, puts the
 * request to allowed(), takes memory from malloc or posix_memalign and books it with counted();
 * release() books the block out and frees it. An AllocationLimit holds just its own bound and a
 * pointer to the limit it nests in. The tallies are thread-locals that each constructor sets back
 * to zero.
 */
#include "support/alloc_limit.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace vorn::test {
namespace {

// Plain thread-locals, so that operator new may read them before anything is constructed.
thread_local AllocationLimit* t_limit = nullptr;
// Signed, because freeing blocks made before the limit began takes it below zero.
thread_local long long t_live = 0;
thread_local long long t_peak = 0;
thread_local size_t t_refused = 0;
thread_local size_t t_bound = 0; // the innermost limit's bytes
thread_local size_t t_count = 0;
thread_local AllocationObserver t_observer = nullptr;

bool allowed(size_t n, size_t bound) {
    if (!t_limit) return true;
    if (t_live < 0) t_live = 0; // frees of what was live before the limit began
    // Testing n alone first keeps the sum from wrapping round for a huge request. With a bound of
    // 1000 and 600 live, 400 more is allowed and 401 is refused.
    if (n > bound || size_t(t_live) + n > bound) {
        if (n > t_refused) t_refused = n;
        return false;
    }
    return true;
}

void counted(void* p) {
    if (!t_limit || !p) return;
    ++t_count;
    // The usable size may be more than was asked for; uncounted() reads the same measure, so a
    // block's two bookings cancel out.
    t_live += (long long)malloc_usable_size(p);
    if (t_live > t_peak) t_peak = t_live;
}

void uncounted(void* p) {
    if (t_limit && p) t_live -= (long long)malloc_usable_size(p);
}

void* allocate(size_t n, size_t alignment, bool nothrow) {
    if (t_observer) t_observer();
    // operator new must give a non-null pointer even for no bytes, while malloc(0) may return
    // null.
    if (n == 0) n = 1;
    void* p = nullptr;
    if (allowed(n, t_bound)) {
        // The forms without an alignment pass 0 and so end up at malloc.
        if (alignment <= alignof(std::max_align_t)) p = std::malloc(n);
        else if (posix_memalign(&p, alignment, n) != 0) p = nullptr;
    }
    counted(p);
    if (!p && !nothrow) throw std::bad_alloc();
    return p;
}

void release(void* p) {
    // Booked out first, since the size can be read only while the block still exists.
    uncounted(p);
    std::free(p);
}

} // namespace

// Limits must end in the reverse order of their making, on the same thread, because the destructor
// puts outer_ back as the current one.
AllocationLimit::AllocationLimit(size_t bytes) : bytes_(bytes), outer_(t_limit) {
    t_limit = this;
    t_bound = bytes_;
    t_live = 0;
    t_peak = 0;
    t_refused = 0;
    t_count = 0;
}

AllocationLimit::~AllocationLimit() {
    t_limit = outer_;
    if (outer_) t_bound = outer_->bytes_;
}

size_t AllocationLimit::peak() const { return size_t(t_peak); }
size_t AllocationLimit::refused() const { return t_refused; }
size_t AllocationLimit::allocations() const { return t_count; }

void setAllocationObserver(AllocationObserver observer) { t_observer = observer; }

} // namespace vorn::test

using vorn::test::allocate;
using vorn::test::release;

void* operator new(size_t n) { return allocate(n, 0, false); }
void* operator new[](size_t n) { return allocate(n, 0, false); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0, true); }
void* operator new(size_t n, std::align_val_t a) { return allocate(n, size_t(a), false); }
void* operator new[](size_t n, std::align_val_t a) { return allocate(n, size_t(a), false); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, size_t(a), true);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(n, size_t(a), true);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
