// The enemies' step runs for every enemy every frame: once the fight is under way it must
// never allocate (the program's operator new counts, alloc_counter.cpp). The debug lines of
// events (an attack starts, a blow lands) are written through the log, which formats them
// into strings: a step that wrote a line is left out of the count.
#include <atomic>

#include <gtest/gtest.h>

#include "gameplay/enemies/enemy_fixture.h"
#include "support/test_support.h"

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
    LogCapture log;
    int quiet = 0;
    long allocated = 0;
    for (int i = 0; i < 200; ++i) {
        const int lines = log.count("");
        const long before = allocationCount.load();
        w.step();
        const long made = allocationCount.load() - before;
        if (log.count("") != lines) continue;
        ++quiet;
        allocated += made;
    }
    EXPECT_GT(quiet, 100) << "too few steps without an event to judge";
    EXPECT_EQ(allocated, 0) << "over " << quiet << " steps";
    EXPECT_FALSE(h.blows.empty()) << "the enemies never fought";
}

} // namespace
} // namespace vorn::test
