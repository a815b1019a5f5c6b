#pragma once
// A priority queue of 64-bit keys, the least first, holding at most one key for each node: the
// low 32 bits of a key name its node. A node whose key falls is moved up in place instead of
// entering a second time, so that nothing stale is ever taken out. A four-way heap: shallow,
// and the four children of an entry lie side by side.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::gameplay {

class NodeHeap {
public:
    // Empties the heap and makes room for nodes 0 to nodes - 1; the storage is kept.
    void reset(size_t nodes) {
        if (at_.size() < nodes) {
            at_.resize(nodes);
            heap_.resize(nodes + 1 + kPast);
        }
        size_ = 0;
        heap_[0] = kBelowAll;
        for (size_t i = 1; i <= kPast; ++i) heap_[i] = kPastEnd;
    }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

    // A node not in the heap enters with the key.
    void push(uint64_t key) {
        heap_[size_ + 1 + kPast] = kPastEnd;
        up(++size_, key);
    }
    // A node in the heap takes a key no greater than its own.
    void lower(uint64_t key) { up(at_[nodeOf(key)], key); }

    // The least key; the heap must not be empty.
    uint64_t top() const { return heap_[kRoot]; }
    // Takes out the least key; the heap must not be empty.
    uint64_t pop() {
        const uint64_t least = heap_[kRoot];
        const uint64_t last = heap_[size_];
        heap_[size_--] = kPastEnd;
        if (size_ > 0) down(last);
        return least;
    }

private:
    static constexpr size_t kWays = 4; // the unrolled comparison in down() takes four
    // The entries fill slots 1 to size_, the root in slot 1; the children of slot i are
    // slots 4i - 2 to 4i + 1, and its parent slot (i + 2) / 4.
    static constexpr size_t kRoot = 1;
    // Slot 0, the root's parent, holds a key no key is below, so that a key moving up stops
    // at the root without a test of its own. The slots just past the last entry hold a key
    // above every key, so that an entry with fewer than four children compares four all the
    // same.
    static constexpr uint64_t kBelowAll = 0;
    static constexpr size_t kPast = kWays - 1;
    static constexpr uint64_t kPastEnd = ~uint64_t(0);
    static uint32_t nodeOf(uint64_t key) { return uint32_t(key); }

    // Moves the key up from slot i (a hole) to where it belongs.
    void up(size_t i, uint64_t key) {
        uint64_t* const h = heap_.data();
        for (size_t parent = (i + 2) / kWays; key < h[parent]; parent = (i + 2) / kWays) {
            h[i] = h[parent];
            at_[nodeOf(h[i])] = uint32_t(i);
            i = parent;
        }
        h[i] = key;
        at_[nodeOf(key)] = uint32_t(i);
    }

    // Fills the hole at the top with the key: the hole goes down along the least children to
    // the bottom, and the key rises from there. The key came from the bottom, so it seldom rises
    // far, and the way down needs no comparison with it.
    void down(uint64_t key) {
        uint64_t* const h = heap_.data();
        size_t i = kRoot;
        for (size_t first = kWays * i - 2; first <= size_; first = kWays * i - 2) {
            // The least of each pair of children, then of the two, so that the comparisons
            // wait on each other only twice.
            const uint64_t a = h[first], b = h[first + 1], c = h[first + 2], d = h[first + 3];
            const bool ba = b < a, dc = d < c;
            const uint64_t ab = ba ? b : a, cd = dc ? d : c;
            const size_t iab = ba ? first + 1 : first, icd = dc ? first + 3 : first + 2;
            const bool right = cd < ab;
            const uint64_t leastKey = right ? cd : ab;
            h[i] = leastKey;
            at_[nodeOf(leastKey)] = uint32_t(i);
            i = right ? icd : iab;
        }
        up(i, key);
    }

    std::vector<uint64_t> heap_ = {}; // slots 1 to size_ hold the entries
    size_t size_ = 0;
    std::vector<uint32_t> at_ = {}; // each node's slot while it is in the heap
};

} // namespace vorn::gameplay
