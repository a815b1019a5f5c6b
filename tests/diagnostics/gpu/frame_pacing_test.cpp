// The frame pacing on a clock, a GPU and sensors of the test's own: the seconds, the slow
// frames and seconds, the timestamp ring, the held-back lines and the summary.
#include <deque>
#include <gtest/gtest.h>
#include <map>

#include "app/core/switches.h"
#include "diagnostics/gpu/frame_pacing.h"
#include "support/test_support.h"

namespace {

using vorn::FramePacing;
using vorn::SensorReading;
using vorn::Switch;
using vorn::SwitchOverride;

// Time in nanoseconds, moved by the test (and by the pacing's sleeps).
struct FakeClock {
    uint64_t now = 1'000'000'000;
    std::vector<uint64_t> sleeps; // frames begun when a sleep was asked for
    vorn::PerfCounter counter() {
        vorn::PerfCounter c;
        c.read = [this] { return now; };
        c.frequency = 1'000'000'000ull;
        c.sleepUntil = [this](uint64_t until) {
            sleeps.push_back(until - now);
            now = until;
            return true;
        };
        return c;
    }
    void advanceMs(double ms) { now += uint64_t(ms * 1e6); }
};

// A GPU whose frames take gpuMs each, its timestamps taken when issued.
struct FakeDevice : vorn::PacingDevice {
    FakeClock& clock;
    double gpuMs = 2.0;
    bool ready = true;
    int refresh = 60;
    int64_t freeKb = 0, evictions = 0;
    std::map<uint32_t, uint64_t> stamps;
    uint32_t nextId = 1;
    int deleted = 0;
    explicit FakeDevice(FakeClock& c) : clock(c) {}

    void makeQueries(uint32_t* ids, int count) override {
        for (int i = 0; i < count; ++i) ids[i] = nextId++;
    }
    void deleteQueries(const uint32_t*, int count) override { deleted += count; }
    void timestamp(uint32_t id) override {
        // Even ids close a frame: the GPU finishes gpuMs after the frame's start.
        stamps[id] = (id % 2 == 0) ? stamps[id - 1] + uint64_t(gpuMs * 1e6) : clock.now;
    }
    bool resultReady(uint32_t) override { return ready; }
    uint64_t resultNs(uint32_t id) override { return stamps[id]; }
    int refreshRate() override { return refresh; }
    int64_t freeVideoMemoryKb() override { return freeKb; }
    int64_t evictionCount() override { return evictions; }
    std::string renderer() override { return "Fake GPU 3000/PCIe"; }
};

// Sensors that give the readings queued, then the last one again.
struct FakeSensors : vorn::GpuSensorLibrary {
    bool loads = true;
    std::deque<SensorReading> queue;
    SensorReading last{60, 120.0, 1800, 90, 0, 0.2};
    int reads = 0, unloads = 0;
    bool chosen = false;
    std::string why = "no libnvidia-ml.so.1 (not among the system's libraries: another GPU's driver)";
    std::string name = "Fake GPU 3000", suffix;

    bool load(const char*) override { return chosen = loads; }
    bool read(SensorReading& r) override {
        if (!chosen) return false;
        ++reads;
        if (!queue.empty()) {
            last = queue.front();
            queue.pop_front();
        }
        r = last;
        return r.temperature >= 0;
    }
    void unload() override {
        chosen = false;
        ++unloads;
    }
    bool deviceChosen() const override { return chosen; }
    const std::string& reason() const override { return why; }
    const std::string& deviceName() const override { return name; }
    const std::string& locationSuffix() const override { return suffix; }
};

class Pacing : public ::testing::Test {
protected:
    FakeClock clock;
    FakeDevice device{clock};
    FakeSensors* sensors = nullptr;
    std::unique_ptr<FramePacing> pacing;
    vorn::test::LogCapture log;
    SwitchOverride nvmlOff{Switch::NvmlOff, nullptr};
    SwitchOverride fakeHold{Switch::NvmlFakeHold, nullptr};
    SwitchOverride sleep{Switch::PacingSleep, nullptr};
    SwitchOverride perf{Switch::Perf, nullptr};

    void make(bool sensorsLoad = true) {
        auto s = std::make_unique<FakeSensors>();
        s->loads = sensorsLoad;
        sensors = s.get();
        pacing = std::make_unique<FramePacing>(device, std::move(s), clock.counter());
    }
    void start(bool memoryInfo = false) {
        if (!pacing) make();
        pacing->start(memoryInfo);
    }
    // One frame: its CPU time inside the frame, then the rest of the interval.
    void frame(double intervalMs, double cpuMs = 1.0) {
        pacing->beginFrame();
        clock.advanceMs(cpuMs);
        pacing->endFrame();
        clock.advanceMs(intervalMs - cpuMs);
    }
    void frames(int n, double intervalMs) {
        for (int i = 0; i < n; ++i) frame(intervalMs);
    }
    int lines(const std::string& text) const { return log.count(text); }
    std::string lineWith(const std::string& text, bool last = false) const {
        std::string found;
        for (const std::string& l : log.lines())
            if (l.find(text) != std::string::npos) {
                found = l;
                if (!last) break;
            }
        return found;
    }
};

TEST_F(Pacing, TheFirstFrameAndTheFirstAfterAPauseAreNotCounted) {
    start();
    // 20 ms frames: the 51st frame's start closes the first second (50 intervals, 1000 ms).
    frames(50, 20);
    EXPECT_EQ(pacing->secondsMeasured(), 0);
    frame(20);
    EXPECT_EQ(pacing->secondsMeasured(), 1);
    // A pause of half a second: that frame is not counted and the next second begins at the
    // start of the frame before it, so 50 more intervals close it.
    clock.advanceMs(500);
    frames(50, 20);
    EXPECT_EQ(pacing->secondsMeasured(), 1);
    frame(20);
    EXPECT_EQ(pacing->secondsMeasured(), 2);
}

TEST_F(Pacing, SlowFramesAndSlowSecondsAtSixtyHertz) {
    struct Case {
        const char* what;
        std::vector<double> special; // intervals at the start of the second
        double rest;                 // the others
        bool slow;
    };
    const Case cases[] = {
        {"one frame over 25 ms", {30}, 16.4, false},
        {"two frames over 25 ms", {30, 30}, 16.2, true},
        {"frames of exactly 25 ms", {25, 25, 25}, 16.0, false},
        {"54 fps", {}, 18.5, false},
        {"53.8 fps", {}, 18.6, true},
    };
    for (const Case& c : cases) {
        clock = FakeClock{};
        pacing.reset();
        start();
        frame(16); // the uncounted first frame
        for (double ms : c.special) frame(ms);
        while (pacing->secondsMeasured() == 0) frame(c.rest);
        EXPECT_EQ(pacing->slowSeconds(), c.slow ? 1 : 0) << c.what;
    }
    const std::string line = lineWith("frame pacing: slow second at frame", true);
    EXPECT_NE(line.find(": 54 fps (the screen 60 Hz), 0 frame(s) over 25 ms"), std::string::npos) << line;
}

TEST_F(Pacing, ACapUnderTheRefreshRateSetsTheLimits) {
    start();
    pacing->setFrameRateCap(30);
    frame(33);
    frame(45); // under 50 ms: not slow
    frame(55); // over 50 ms: slow
    frame(60);
    while (pacing->secondsMeasured() == 0) frame(33.3);
    ASSERT_EQ(pacing->slowSeconds(), 1);
    const std::string line = lineWith("frame pacing: slow second");
    EXPECT_NE(line.find("(the screen 60 Hz, capped at 30), 2 frame(s) over 50 ms, the longest 60 ms"),
              std::string::npos)
        << line;
    // 28 fps is no slow second at a cap of 30 (27 is the limit).
    frames(28, 1000.0 / 28.0);
    frames(2, 1000.0 / 28.0);
    EXPECT_EQ(pacing->secondsMeasured(), 2);
    EXPECT_EQ(pacing->slowSeconds(), 1);
}

TEST_F(Pacing, TheSlowSecondLineTellsTheFramesTheGpuAndTheMemory) {
    device.gpuMs = 4.0;
    device.freeKb = 2048 * 1024;
    device.evictions = 5;
    start(true);
    frame(20);
    while (pacing->secondsMeasured() == 0) frame(20, 2.0); // 50 fps: slow
    device.evictions = 8;
    device.freeKb = 1000 * 1024;
    do frame(20, 2.0);
    while (pacing->secondsMeasured() == 1);
    const auto all = log.lines();
    std::vector<std::string> slow;
    for (const auto& l : all)
        if (l.find("slow second at") != std::string::npos) slow.push_back(l);
    ASSERT_EQ(slow.size(), 2u) << log.all();
    EXPECT_EQ(slow[0], "[info ] frame pacing: slow second at frame 50 (1.0 s in): 50 fps (the screen 60 Hz), 0 "
                       "frame(s) over 25 ms, the longest 20 ms; renderer CPU 2.0 / 2.0 ms, GPU 4.0 / 4.0 ms (mean / "
                       "longest); video memory 2048 MB free, 0 eviction(s) since the last second; the GPU 60 C, 120 "
                       "W, 1800 MHz, 90 % busy, held back by nothing\n");
    EXPECT_NE(slow[1].find("video memory 1000 MB free, 3 eviction(s) since the last second"), std::string::npos)
        << slow[1];
}

// Without the GPU's memory information, and with no GPU time read back in the second, the
// line says they are unknown rather than giving a number for them.
TEST_F(Pacing, TheSlowSecondLineSaysWhatItCouldNotRead) {
    device.ready = false;
    start(false);
    frame(20);
    while (pacing->secondsMeasured() == 0) frame(20, 2.0); // 50 fps: slow
    const std::string line = lineWith("frame pacing: slow second at");
    EXPECT_NE(line.find("; renderer CPU 2.0 / 2.0 ms, GPU unknown (mean / longest); video memory unknown"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("-1"), std::string::npos) << line;
}

TEST_F(Pacing, GpuTimesAreReadFourFramesLaterAndDroppedWhenNotReady) {
    device.gpuMs = 3.0;
    start();
    frame(16);
    // The second frame is followed by a pause: its interval, and with it the frame, is left out.
    frame(16);
    clock.advanceMs(500);
    frame(16);
    EXPECT_EQ(pacing->gpuReads(), 0u);
    frame(16);
    EXPECT_EQ(pacing->gpuReads(), 1u);
    EXPECT_DOUBLE_EQ(pacing->lastGpuFrameMs(), 3.0);
    EXPECT_TRUE(pacing->lastGpuReadCounted()) << "the first frame, 16 ms to the next";
    frame(16);
    EXPECT_FALSE(pacing->lastGpuReadCounted()) << "the frame before the pause";
    frame(16);
    EXPECT_TRUE(pacing->lastGpuReadCounted());
    device.ready = false;
    frames(4, 16);
    EXPECT_EQ(pacing->gpuReads(), 3u);
    // The entries found not ready were cleared: from now on one reading a frame, none caught up.
    device.ready = true;
    frames(3, 16);
    EXPECT_EQ(pacing->gpuReads(), 6u);
    frame(16);
    EXPECT_EQ(pacing->gpuReads(), 7u);
}

TEST_F(Pacing, NestedFramesCountOnce) {
    start();
    for (int i = 0; i < 5; ++i) {
        pacing->beginFrame();
        pacing->beginFrame();
        clock.advanceMs(1);
        pacing->endFrame();
        pacing->endFrame();
        clock.advanceMs(15);
    }
    EXPECT_EQ(pacing->gpuReads(), 2u);
    pacing->endFrame(); // without a beginFrame: nothing
    EXPECT_EQ(pacing->gpuReads(), 2u);
}

TEST_F(Pacing, HeldBackByHeatAndNoLongerHeldBack) {
    start();
    sensors->queue = {SensorReading{70, 200, 1500, 99, 0x20, 0.1}, SensorReading{65, 150, 1800, 80, 0, 0.1}};
    frame(16);
    while (pacing->secondsMeasured() < 2) frame(16);
    EXPECT_EQ(lineWith("frame pacing: the GPU held back"),
              "[info ] frame pacing: the GPU held back by heat from 1.0 s in (70 C, 200 W, 1500 MHz, 99 % busy)\n");
    EXPECT_NE(lineWith("no longer held back")
                  .find("frame pacing: the GPU no longer held back (heat for 1 s) at 2.0 s "
                        "in (65 C, 150 W, 1800 MHz, 80 % busy)"),
              std::string::npos)
        << log.all();
}

TEST_F(Pacing, AFakeHoldMakesTheChosenSecondsReportThePowerCap) {
    SwitchOverride hold(Switch::NvmlFakeHold, "4:10:12");
    start();
    frame(20);
    while (pacing->secondsMeasured() < 14) frame(20);
    EXPECT_EQ(lines("frame pacing: the GPU held back by power cap from 10.0 s in"), 1) << log.all();
    EXPECT_EQ(lines("frame pacing: the GPU no longer held back (power cap for 3 s) at 13.0 s in"), 1) << log.all();
    pacing->logSummary();
    EXPECT_NE(lineWith("frame pacing: the GPU over 14 seconds read")
                  .find("held back by heat 0 s, by its power cap 3 s, by another limit 0 s"),
              std::string::npos)
        << log.all();
}

TEST_F(Pacing, ReasonsOutsideTheMaskAreNeitherLoggedNorCounted) {
    start();
    sensors->last.heldBack = 0x1 | 0x2 | 0x100; // idle, application clocks, display clocks
    frame(16);
    while (pacing->secondsMeasured() < 3) frame(16);
    pacing->logSummary();
    EXPECT_EQ(lines("frame pacing: the GPU held back"), 0);
    EXPECT_EQ(lines("no longer held back"), 0);
    EXPECT_NE(lineWith("the GPU over 3 seconds read").find("heat 0 s, by its power cap 0 s, by another limit 0 s"),
              std::string::npos);
}

TEST_F(Pacing, ASlowSensorReadSwitchesTheSensorsOffUnlessPerfIsOn) {
    for (bool perfOn : {false, true}) {
        clock = FakeClock{};
        pacing.reset();
        SwitchOverride p(Switch::Perf, perfOn ? "1" : nullptr);
        vorn::test::LogCapture capture;
        make();
        start();
        SensorReading fast = sensors->last, slow = sensors->last;
        slow.readMs = 3.5;
        sensors->queue = {fast, fast, fast, fast, slow, fast};
        frame(16);
        while (pacing->secondsMeasured() < 8) frame(16);
        const int offLines = capture.count("frame pacing: the GPU's sensors no longer read (a read 3.5 ms here: a "
                                           "hitch every second)");
        EXPECT_EQ(offLines, perfOn ? 0 : 1);
        // One reading at the start, then one a second until the switch-off.
        EXPECT_EQ(sensors->reads, perfOn ? 1 + 8 : 1 + 5) << "no reads after the switch-off";
    }
}

TEST_F(Pacing, TheStartLinesTellWhereTheSensorsStand) {
    {
        SwitchOverride off(Switch::NvmlOff, "1");
        start();
        EXPECT_EQ(lines("[info ] frame pacing: the GPU's temperature not read (VORN_NVML_OFF)\n"), 1);
        EXPECT_EQ(sensors->reads, 0);
    }
    pacing.reset();
    make(false);
    start();
    EXPECT_EQ(lines("[info ] frame pacing: the GPU's temperature not read (no libnvidia-ml.so.1 (not among the "
                    "system's libraries: another GPU's driver))\n"),
              1);
    pacing.reset();
    make();
    sensors->last.heldBack = 0x24;
    start();
    EXPECT_EQ(lines("[info ] frame pacing: the GPU's temperature, power, clock and what holds it back read once a "
                    "second (NVML, Fake GPU 3000; now 60 C, 120 W, 1800 MHz, 90 % busy, held back by heat, power "
                    "cap)\n"),
              1)
        << log.all();
}

TEST_F(Pacing, TheSummaryWithoutGpuTimesHasZeroPercentiles) {
    device.ready = false;
    start();
    frame(20);
    while (pacing->secondsMeasured() < 2) frame(20, 5.0);
    pacing->logSummary();
    EXPECT_EQ(lineWith("slow second(s) of"),
              "[info ] frame pacing: 2 slow second(s) of 2 measured (the lines \"frame pacing: slow second\"), 50.0 "
              "fps mean; a frame 20.0 ms, the GPU 0.0 ms of it (0 %; 95 % of frames under 0.0 ms, 99 % under 0.0, "
              "the longest 0), the renderer's CPU 5.0 ms (95 % under 5.0); 0 of 100 frames over 0.4 s left out\n");
    EXPECT_FALSE(pacing->on());
    EXPECT_EQ(device.deleted, 8);
    EXPECT_EQ(sensors->unloads, 1);
    pacing->logSummary(); // off: nothing more
    EXPECT_EQ(lines("slow second(s) of"), 1);
}

TEST_F(Pacing, TheSummaryOfACappedRun) {
    device.gpuMs = 8.0;
    start();
    pacing->setFrameRateCap(50);
    frame(20);
    while (pacing->secondsMeasured() < 3) frame(20, 4.0);
    pacing->logSummary();
    EXPECT_EQ(lineWith("slow second(s) of"),
              "[info ] frame pacing: 0 slow second(s) of 3 measured (the lines \"frame pacing: slow second\"), 50.0 "
              "fps mean, capped at 50 fps; a frame 20.0 ms, the GPU 8.0 ms of it (40 %; 95 % of frames under 8.0 ms, "
              "99 % under 8.0, the longest 8), the renderer's CPU 4.0 ms (95 % under 4.0); 0 of 150 frames over 0.4 "
              "s left out\n");
    EXPECT_EQ(lineWith("the GPU over 3 seconds read"),
              "[info ] frame pacing: the GPU over 3 seconds read: 60 C mean, 60 at most; 120 W mean, 120 at most; "
              "1800 MHz mean; held back by heat 0 s, by its power cap 0 s, by another limit 0 s (NVML, a read 0.20 ms "
              "at most)\n");
}

// The summary's frame, GPU and CPU figures are over the same frames. A frame is measured from
// its own start to the next frame's: one that took 113 s to draw is left out with its CPU and
// GPU time, and the frames of a second that a pause cut short count in the frame's mean as
// their CPU and GPU times do.
TEST_F(Pacing, TheSummarysFiguresAreOverTheSameFrames) {
    struct Case {
        const char* what;
        bool longFrame; // else a second of 10 ms frames that a pause cuts short
        const char* figures;
    };
    const Case cases[] = {
        {"a frame of 113 s among frames of 20 ms", true,
         "; a frame 20.0 ms, the GPU 2.0 ms of it (10 %; 95 % of frames under 2.0 ms, 99 % under 2.0, the longest "
         "2), the renderer's CPU 2.0 ms (95 % under 2.0); 1 of 102 frames over 0.4 s left out"},
        // 140 frames counted: 101 of 20 ms and 2 ms of CPU, 39 of 10 ms and 8 ms of CPU (2410 ms,
        // 514 ms of CPU); the 138 whose GPU time came back took 2370 ms, 276 ms of it the GPU's.
        {"a second cut short by a pause", false,
         "), 58.1 fps mean; a frame 17.2 ms, the GPU 2.0 ms of it (12 %; 95 % of frames under 2.0 ms, 99 % under "
         "2.0, the longest 2), the renderer's CPU 3.7 ms (95 % under 8.0); 1 of 141 frames over 0.4 s left out"},
    };
    for (const Case& c : cases) {
        clock = FakeClock{};
        pacing.reset();
        vorn::test::LogCapture capture;
        start();
        frame(20, 2.0);
        while (pacing->secondsMeasured() == 0) frame(20, 2.0);
        if (c.longFrame) {
            device.gpuMs = 113000;
            frame(113000, 113000);
            device.gpuMs = 2.0;
        } else {
            for (int i = 0; i < 40; ++i) frame(10, 8.0);
            clock.advanceMs(500);
        }
        while (pacing->secondsMeasured() < 2) frame(20, 2.0);
        pacing->logSummary();
        std::string summary;
        for (const std::string& l : capture.lines())
            if (l.find("slow second(s) of") != std::string::npos) summary = l;
        EXPECT_NE(summary.find(c.figures), std::string::npos) << c.what << ":\n" << summary;
    }
}

// Frames over 0.4 s count in no second: the summary says how many it left out, and a run in
// which no second closed says so instead of nothing.
TEST_F(Pacing, TheSummarySaysHowManyFramesItLeftOut) {
    start();
    frame(20);
    for (int i = 0; i < 3; ++i) {
        frame(900);
        frames(10, 20);
    }
    while (pacing->secondsMeasured() < 1) frame(20);
    EXPECT_EQ(pacing->framesLeftOut(), 3u);
    pacing->logSummary();
    const std::string summary = lineWith("slow second(s) of");
    EXPECT_NE(summary.find("fps mean; a frame 20.0 ms"), std::string::npos) << summary;
    // 75 frames begun: 1, 3 times 11, then the 41 that close the second after the last gap.
    EXPECT_NE(summary.find("); 3 of 74 frames over 0.4 s left out\n"), std::string::npos) << summary;

    pacing.reset();
    make();
    start();
    frame(900);
    frames(4, 900);
    pacing->logSummary();
    EXPECT_EQ(lineWith("frame pacing: no second"),
              "[info ] frame pacing: no second measured: 4 of 4 frames over 0.4 s left out\n");
    EXPECT_EQ(lines("slow second(s) of"), 1) << "the first run's only";
}

TEST_F(Pacing, AtMostFourHundredLinesThenOneThatSaysSo) {
    start();
    frame(20);
    while (pacing->secondsMeasured() < 405) frame(20);
    EXPECT_EQ(lines("frame pacing: slow second at"), 400);
    EXPECT_EQ(lines("frame pacing: more slow seconds, not logged"), 1);
    EXPECT_EQ(pacing->slowSeconds(), 405);
}

TEST_F(Pacing, ThePacingSleepSlowsTheChosenFrames) {
    SwitchOverride s(Switch::PacingSleep, "30:60:600");
    start();
    for (int i = 0; i < 800; ++i) frame(16);
    ASSERT_EQ(clock.sleeps.size(), 4u); // frames 600, 660, 720, 780
    for (uint64_t ns : clock.sleeps) EXPECT_EQ(ns, 30'000'000u);
}

TEST_F(Pacing, TheRefreshRateIsReadWhenASecondBeginsAndKeptWhenUnknown) {
    device.refresh = 0;
    start();
    frames(60, 16);
    EXPECT_EQ(pacing->refreshRate(), 60);
    device.refresh = 144;
    clock.advanceMs(500); // the next frame opens a new second
    frames(3, 7);
    EXPECT_EQ(pacing->refreshRate(), 144);
}

} // namespace
