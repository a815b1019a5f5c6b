#pragma once
// A priority queue of 64-bit keys, the least first, holding at most one key for each node: the
// low 32 bits of a key name its node. A node whose key falls is moved up in place instead of
// entering a second time, so that nothing stale is ever taken out. A four-way heap: shallow,
// and the four children of an entry share a cache line.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorn::gameplay {

class NodeHeap {
public:
    // Empties the heap and makes room for nodes 0 to nodes - 1; the storage is kept.
    void reset(size_t nodes) {
        heap_.clear();
        if (at_.size() < nodes) at_.resize(nodes);
    }
    bool empty() const { return heap_.empty(); }
    size_t size() const { return heap_.size(); }

    // A node not in the heap enters with the key.
    void push(uint64_t key) {
        heap_.push_back(key);
        up(heap_.size() - 1, key);
    }
    // A node in the heap takes a key no greater than its own.
    void lower(uint64_t key) { up(at_[nodeOf(key)], key); }

    // The least key; the heap must not be empty.
    uint64_t top() const { return heap_.front(); }
    // Takes out the least key; the heap must not be empty.
    uint64_t pop() {
        const uint64_t least = heap_.front();
        const uint64_t last = heap_.back();
        heap_.pop_back();
        if (!heap_.empty()) down(last);
        return least;
    }

private:
    static constexpr size_t kWays = 4; // the unrolled comparison in down() takes four
    static uint32_t nodeOf(uint64_t key) { return uint32_t(key); }

    // Moves the key up from slot i (a hole) to where it belongs.
    void up(size_t i, uint64_t key) {
        uint64_t* const h = heap_.data();
        while (i > 0) {
            const size_t parent = (i - 1) / kWays;
            if (h[parent] <= key) break;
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
        const size_t n = heap_.size();
        size_t i = 0;
        for (;;) {
            const size_t first = i * kWays + 1;
            if (first >= n) break;
            size_t least = first;
            uint64_t leastKey = h[first];
            const auto take = [&](size_t c) {
                const bool lower = h[c] < leastKey;
                leastKey = lower ? h[c] : leastKey;
                least = lower ? c : least;
            };
            if (first + kWays <= n) {
                // Most entries have all four children: compared without a loop.
                take(first + 1);
                take(first + 2);
                take(first + 3);
            } else {
                for (size_t c = first + 1; c < n; ++c) take(c);
            }
            h[i] = leastKey;
            at_[nodeOf(leastKey)] = uint32_t(i);
            i = least;
        }
        up(i, key);
    }

    std::vector<uint64_t> heap_ = {};
    std::vector<uint32_t> at_ = {}; // each node's slot while it is in the heap
};

} // namespace vorn::gameplay
