// The enemies' step runs for every enemy every frame: once the fight is under way it must
// never allocate (the program's operator new counts, alloc_counter.cpp).
#include <atomic>

#include <gtest/gtest.h>

#include "gameplay/enemies/enemy_fixture.h"

namespace vorn::test {
extern std::atomic<long> allocationCount;

namespace {

TEST(EnemyAllocations, TwentyEnemiesFightingAHeroAllocateNothingPerStep) {
    EnemyWorld w(99);
    auto kind = w.kind();
    StandingHero& h = w.hero({0, 0, 0});
    for (int i = 0; i < 20; ++i) {
        const float a = float(i) * 0.314f;
        w.spawn(kind, {4 * std::sin(a), 0, 4 * std::cos(a)}, a, 1 + i % 2);
    }
    h.blows.reserve(100000);
    w.steps(400); // the enemies reach the hero and start fighting
    const long before = allocationCount.load();
    w.steps(200);
    EXPECT_EQ(allocationCount.load() - before, 0);
    EXPECT_FALSE(h.blows.empty()) << "the enemies never fought";
}

} // namespace
} // namespace vorn::test
