// The open list of the route search: keys come out least first, a node's key can only fall and
// is moved in place, and keys that share their high half come out in the order of their nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "gameplay/navigation/node_heap.h"

namespace vorn::gameplay {
namespace {

uint64_t keyOf(uint32_t estimate, uint32_t node) { return uint64_t(estimate) << 32 | node; }

TEST(NodeHeap, KeysComeOutLeastFirstAndTiesInTheOrderOfTheirNodes) {
    NodeHeap heap;
    heap.reset(8);
    for (const auto& [estimate, node] : {std::pair{5u, 3u}, {2u, 7u}, {5u, 1u}, {9u, 0u}, {2u, 2u}, {5u, 4u}})
        heap.push(keyOf(estimate, node));
    std::vector<uint64_t> out;
    while (!heap.empty()) out.push_back(heap.pop());
    EXPECT_EQ(out,
              (std::vector<uint64_t>{keyOf(2, 2), keyOf(2, 7), keyOf(5, 1), keyOf(5, 3), keyOf(5, 4), keyOf(9, 0)}));
}

// Random pushes, lowered keys and pops against an ordered set, over heaps of every depth: the
// heap must give what the set gives at every step, also after it has been emptied and reset.
TEST(NodeHeap, GivesWhatAnOrderedSetGivesUnderPushesLowersAndPops) {
    std::mt19937 random(5);
    NodeHeap heap;
    for (const uint32_t nodes : {1u, 3u, 17u, 300u, 5000u}) {
        heap.reset(nodes);
        std::set<uint64_t> reference;
        std::vector<uint64_t> keyOfNode(nodes, 0);
        std::vector<bool> inside(nodes, false), taken(nodes, false);
        uint32_t popped = 0;
        while (popped < nodes) {
            const uint32_t node = uint32_t(random() % nodes);
            const int action = int(random() % 4);
            if (action < 2 && !taken[node]) {
                // Few distinct estimates, so that ties between nodes are common.
                const uint32_t estimate = uint32_t(random() % 64);
                if (!inside[node]) {
                    keyOfNode[node] = keyOf(estimate + 32, node);
                    inside[node] = true;
                    heap.push(keyOfNode[node]);
                    reference.insert(keyOfNode[node]);
                } else if (keyOf(estimate, node) < keyOfNode[node]) {
                    reference.erase(keyOfNode[node]);
                    keyOfNode[node] = keyOf(estimate, node);
                    heap.lower(keyOfNode[node]);
                    reference.insert(keyOfNode[node]);
                }
            } else if (!reference.empty()) {
                ASSERT_EQ(heap.size(), reference.size());
                ASSERT_EQ(heap.top(), *reference.begin());
                const uint64_t key = heap.pop();
                ASSERT_EQ(key, *reference.begin()) << "heap of " << nodes << " nodes, pop " << popped;
                reference.erase(reference.begin());
                inside[uint32_t(key)] = false;
                taken[uint32_t(key)] = true;
                ++popped;
            } else if (std::all_of(taken.begin(), taken.end(), [](bool t) { return t; })) {
                break;
            }
        }
        EXPECT_TRUE(heap.empty());
    }
}

} // namespace
} // namespace vorn::gameplay
