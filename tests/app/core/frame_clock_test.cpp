#include "app/core/frame_clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vorn;

namespace {

// A counter in microseconds that the test moves by hand. Each reading costs `readStep`
// (so that a spin ends) and a sleep jumps to its deadline.
struct FakeTime {
    uint64_t now = 1000000;
    uint64_t readStep = 0;
    std::vector<uint64_t> sleeps; // the deadlines asked for
    int reads = 0;

    PerfCounter counter() {
        PerfCounter c;
        c.frequency = 1000000;
        c.read = [this] {
            ++reads;
            now += readStep;
            return now;
        };
        c.sleepUntil = [this](uint64_t t) {
            sleeps.push_back(t);
            if (t > now) now = t;
            return true;
        };
        return c;
    }
};

constexpr uint64_t kPeriod60 = 1000000 / 60; // 16666 us

} // namespace

TEST(FrameClock, StepsAndTicks) {
    FakeTime t;
    FrameClock clock;
    clock.counter = t.counter();
    clock.fixedDt = 0;
    clock.start();
    struct Step {
        uint64_t advance; // microseconds
        float dt;
    } steps[] = {
        {20000, 0.02f},   {450000, 0.01f}, // a stall advances the game by 0.01 s only
        {400000, 0.4f},                    // the edge itself is kept
        {0, 0.01f},                        // a reading that is not positive
        {12500, 0.0125f},
    };
    for (const auto& s : steps) {
        t.now += s.advance;
        EXPECT_FLOAT_EQ(clock.tick(1.0f), s.dt) << s.advance;
        EXPECT_FLOAT_EQ(clock.dt, s.dt);
        EXPECT_FLOAT_EQ(clock.ticks, s.dt / 0.0125f);
    }
    t.now += 450000;
    clock.tick();
    EXPECT_FLOAT_EQ(clock.ticks, 0.8f);
    t.now += 20000;
    EXPECT_FLOAT_EQ(clock.tick(0.5f), 0.01f);
    EXPECT_FLOAT_EQ(clock.ticks, 0.8f);
}

TEST(FrameClock, FixedStepReplacesTheMeasuredOne) {
    FakeTime t;
    FrameClock clock;
    clock.counter = t.counter();
    clock.fixedDt = 0.02f;
    clock.start();
    for (uint64_t advance : {uint64_t(1), uint64_t(16000), uint64_t(900000)}) {
        t.now += advance;
        EXPECT_FLOAT_EQ(clock.tick(), 0.02f);
        EXPECT_FLOAT_EQ(clock.ticks, 1.6f);
    }
}

TEST(FrameLimiter, NoCapMeansNoSchedule) {
    FakeTime t;
    FrameLimiter lim;
    lim.counter = t.counter();
    lim.due = 12345;
    lim.wait(0);
    EXPECT_EQ(lim.due, 0u);
    lim.wait(-30);
    EXPECT_EQ(lim.due, 0u);
    EXPECT_TRUE(t.sleeps.empty());
}

TEST(FrameLimiter, SleepsToHalfAMillisecondBeforeThenSpinsAndKeepsWholePeriods) {
    FakeTime t;
    t.readStep = 10; // 10 us a reading
    FrameLimiter lim;
    lim.counter = t.counter();

    lim.wait(60); // the first frame starts the schedule without waiting
    const uint64_t first = lim.due;
    EXPECT_EQ(first, t.now + kPeriod60 - 0);
    EXPECT_TRUE(t.sleeps.empty());

    t.now += 5000; // the frame took 5 ms
    lim.wait(60);
    ASSERT_EQ(t.sleeps.size(), 1u);
    EXPECT_EQ(t.sleeps[0], first - 500);
    EXPECT_GE(t.now, first); // spun through the last half millisecond
    EXPECT_LT(t.now, first + 100);
    // The next due time follows from the schedule, not from when the wait ended.
    EXPECT_EQ(lim.due, first + kPeriod60);

    // Less than a millisecond left: only a spin.
    t.now = lim.due - 800;
    t.sleeps.clear();
    lim.wait(60);
    EXPECT_TRUE(t.sleeps.empty());
    EXPECT_EQ(lim.due, first + 2 * kPeriod60);
}

TEST(FrameLimiter, AFrameMoreThanAPeriodLateRestartsTheSchedule) {
    FakeTime t;
    FrameLimiter lim;
    lim.counter = t.counter();
    lim.wait(60);
    const uint64_t first = lim.due;
    t.now += 200000; // a 200 ms stall
    lim.wait(60);
    EXPECT_TRUE(t.sleeps.empty());
    EXPECT_EQ(lim.due, t.now + kPeriod60);

    // Late, but by less than a period: no wait, and the schedule catches the next slot.
    const uint64_t due = lim.due;
    t.now = due + kPeriod60 / 2;
    lim.wait(60);
    EXPECT_TRUE(t.sleeps.empty());
    EXPECT_EQ(lim.due, due + kPeriod60);
    (void)first;
}

TEST(FrameLimiter, SleepsAnotherWayWhenTheTimerFails) {
    FakeTime t;
    t.readStep = 1000; // each reading a millisecond later
    PerfCounter c = t.counter();
    int tries = 0;
    c.sleepUntil = [&](uint64_t) {
        ++tries;
        return false;
    };
    FrameLimiter lim;
    lim.counter = c;
    lim.wait(100);
    const uint64_t due = lim.due;
    lim.wait(100);
    EXPECT_GT(tries, 0);
    EXPECT_GE(t.now, due);
    EXPECT_EQ(lim.due, due + 10000);
}

TEST(MsBetween, UsesTheCountersRate) {
    PerfCounter c;
    c.frequency = 1000;
    EXPECT_DOUBLE_EQ(msBetween(c, 10, 35), 25.0);
    c.frequency = 1000000000;
    EXPECT_DOUBLE_EQ(msBetween(c, 0, 2500000), 2.5);
}
