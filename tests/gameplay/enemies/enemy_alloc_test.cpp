// The enemies' step runs for every enemy every frame: once the fight is under way it must
// never allocate (the program's operator new counts, support/alloc_limit.h). The debug lines of
// events (an attack starts, a blow lands) are written through the log, which formats them
// into strings: a step that wrote a line is left out of the count.
#include <atomic>

#include <gtest/gtest.h>

#include "gameplay/enemies/enemy_fixture.h"
#include "support/alloc_limit.h"
#include "support/test_support.h"

namespace vorn::test {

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
    AllocationLimit counter(size_t(1) << 40); // counts; never refuses
    int quiet = 0;
    long allocated = 0;
    for (int i = 0; i < 200; ++i) {
        const int lines = log.count("");
        const long before = long(counter.allocations());
        w.step();
        const long made = long(counter.allocations()) - before;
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
