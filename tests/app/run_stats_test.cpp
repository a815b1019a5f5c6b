#include "app/run_stats.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;

TEST(RunStats, NothingCountedNoLine) {
    RunStats s;
    EXPECT_EQ(s.summaryLine(0), "");
    s.add(450, 5, 1, 1, 0, 1); // a load: left out
    EXPECT_EQ(s.counted(), 0);
    EXPECT_EQ(s.summaryLine(60), "");
}

TEST(RunStats, PercentileFromTheHistogram) {
    RunStats s;
    for (int i = 0; i < 95; ++i) s.add(10, 5.02, 2, 3, 4, 1);
    for (int i = 0; i < 5; ++i) s.add(30, 20.0, 2, 3, 4, 1);
    EXPECT_EQ(s.counted(), 100);
    EXPECT_NEAR(s.percentile95(), 5.1, 1e-9); // the upper edge of the 5.0 .. 5.1 bin
    // One more slow frame moves the 95th percentile into the slow frames' bin, but never
    // above the longest frame itself.
    s.add(30, 20.0, 2, 3, 4, 1);
    EXPECT_NEAR(s.percentile95(), 20.0, 1e-9);
}

TEST(RunStats, TheLastBinGivesTheLongestFrame) {
    RunStats s;
    s.add(300, 250.0, 0, 0, 0, 0);
    EXPECT_NEAR(s.percentile95(), 250.0, 1e-9);
    RunStats neg;
    neg.add(1, -3.0, 0, 0, 0, 0); // below the first bin counts in it
    EXPECT_NEAR(neg.percentile95(), 0.0, 1e-9);
}

TEST(RunStats, SummaryLine) {
    RunStats s;
    s.add(16, 6, 2, 3, 9, 1);
    s.add(18, 8, 4, 3, 9, 1);
    EXPECT_EQ(
        s.summaryLine(60),
        "frame time: 2 frames, 17.0 ms a frame (capped at 60 fps): the game's work on the CPU 7.0 ms (update 3.0, "
        "render 3.0; 95 % of frames under 8.0 ms, the longest 8), the cap's wait 9.0 ms, the swap 1.0 ms "
        "(frames over 0.4 s left out: loads, a key awaited): 0 of 2 frames left out");
    EXPECT_NE(s.summaryLine(0).find("17.0 ms a frame: the game's"), std::string::npos);
}

TEST(RunStats, FromCounterMarks) {
    PerfCounter c;
    c.frequency = 1000; // readings in ms
    FrameMarks m{100, 101, 102, 110, 115, 116, 130, 0, 132};
    RunStats s;
    s.add(c, m);
    EXPECT_EQ(s.summaryLine(0).rfind("frame time: 1 frames, 32.0 ms a frame: the game's work on the CPU 16.0 ms", 0),
              0u);
    EXPECT_NE(s.summaryLine(0).find("(update 8.0, render 5.0;"), std::string::npos);
    EXPECT_NE(s.summaryLine(0).find("the cap's wait 14.0 ms, the swap 2.0 ms"), std::string::npos);
}

// The whole-run line counts the frames the summary leaves out: on a machine where most
// frames take over 0.4 s the summary alone would describe the few fast ones.
TEST(RunStats, WholeRunLineCountsTheSlowFrames) {
    struct Case {
        std::vector<double> totals;
        int summaryFrames;
        const char* line;
    };
    const Case cases[] = {
        {{}, 0, ""},
        {{900, 1200},
         0,
         "frame time, every frame: 2 frames, 2 of them over 0.4 s, 1050.0 ms a frame, the longest 1200 ms"},
        {{20, 400, 401, 39},
         3,
         "frame time, every frame: 4 frames, 1 of them over 0.4 s, 215.0 ms a frame, the longest 401 ms"},
    };
    for (const Case& k : cases) {
        RunStats s;
        for (double t : k.totals) s.add(t, t / 2, 1, 1, 0, 1);
        EXPECT_EQ(s.counted(), k.summaryFrames);
        EXPECT_EQ(s.frames(), int(k.totals.size()));
        EXPECT_EQ(s.wholeRunLine(), k.line);
        // The summary itself keeps to the frames under the limit, and says how many it left out.
        EXPECT_EQ(s.summaryLine(0).empty(), k.summaryFrames == 0);
        if (k.summaryFrames > 0) {
            const std::string tail = fmt::format(": {} of {} frames left out", k.totals.size() - size_t(k.summaryFrames),
                                                 k.totals.size());
            const std::string line = s.summaryLine(0);
            EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail) << line;
        }
    }
}

namespace {

struct FakeGpu {
    std::map<uint32_t, bool> ready;
    uint32_t next = 1;
    GpuClock clock() {
        GpuClock g;
        g.makeQuery = [this] { return next++; };
        g.now = [] { return int64_t(1000000); };
        g.issue = [](uint32_t) {};
        g.available = [this](uint32_t q) { return ready[q]; };
        g.result = [](uint32_t) { return int64_t(4000000); }; // 3 ms after the swap began
        return g;
    }
};

} // namespace

TEST(PerfMonitor, StallLineAndWindowLine) {
    uint64_t now = 0;
    PerfCounter c;
    c.frequency = 1000;
    c.read = [&] { return now; };
    FakeGpu gpu;
    PerfMonitor perf(c, false, 50.0, gpu.clock());
    perf.restart(0);
    LogCapture log;
    for (int n = 1; n <= 100; ++n) {
        FrameMarks m;
        m.t0 = now;
        m.t2 = now + 1;
        m.t3 = now + 4;
        m.t4 = now + 10;
        now += n == 7 ? 80 : 50;
        perf.afterFrame(m, n, "stage", 1280, 720);
    }
    EXPECT_TRUE(log.contains("perf: frame 7 took 80 ms (update 3, render 6) in stage"));
    EXPECT_EQ(log.count("took"), 1); // 50 ms is not over the stall
    EXPECT_TRUE(log.contains("perf stage 1280x720: 100 frames, frame avg 50.30 ms max 80.00 | update avg 3.00 max "
                             "3.00 | render avg 6.00 max 6.00"))
        << log.all();
    EXPECT_FALSE(log.contains("perf split"));
}

TEST(PerfMonitor, SplitRecordsAreReadTwoFramesLateAndGivenUpAfterSeven) {
    uint64_t now = 0;
    PerfCounter c;
    c.frequency = 1000;
    c.read = [&] { return now; };
    FakeGpu gpu;
    PerfMonitor perf(c, true, 10.0, gpu.clock());
    perf.restart(0);
    LogCapture log;
    auto frame = [&](int n) {
        FrameMarks m;
        m.t0 = now;
        m.t1 = now + 1;
        m.t2 = now + 2;
        m.t3 = now + 3;
        m.t4 = now + 4;
        now += 20;
        m.ts = perf.beforePresent(n);
        perf.afterFrame(m, n, "menu", 640, 480);
    };
    frame(1);
    gpu.ready[perf.record(1).query] = true;
    frame(2);
    EXPECT_TRUE(perf.record(1).pending); // not before two frames have passed
    frame(3);
    EXPECT_FALSE(perf.record(1).pending);
    EXPECT_TRUE(log.contains("perf: frame 1 split: log 0.0, pump 1.0, tick 1.0, update 1.0, render 1.0, shots 16.0, "
                             "swap 0.0 ms; gpu done 3.0 ms after the swap began [at 0.0000]"))
        << log.all();
    // Frame 2's query never answers: kept while newer than n - 7, then reported as -1.
    for (int n = 4; n <= 8; ++n) frame(n);
    EXPECT_TRUE(perf.record(2).pending);
    frame(9);
    EXPECT_FALSE(perf.record(2).pending);
    EXPECT_TRUE(log.contains("perf: frame 2 split:"));
    EXPECT_TRUE(log.contains("gpu done -1.0 ms after the swap began"));
}
