#include "remastered/output/detail_probe.h"

#include <gtest/gtest.h>

#include "app/core/switches.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Feeds frames of that time at that rate from t until the probe answers; the answer and the time.
std::pair<int, double> feed(DetailProbe& p, double frameMs, double fps, double& t) {
    for (int i = 0; i < 10000; ++i) {
        t += 1.0 / fps;
        const int a = p.update(frameMs, t);
        if (a != 0) return {a, t};
    }
    return {0, t};
}

} // namespace

TEST(DetailProbe, WaitsThenMeasuresAndKeepsAFastGpu) {
    DetailProbe p;
    double t = 100;
    p.start("max", "quality", t);
    EXPECT_TRUE(p.isRunning());
    EXPECT_EQ(p.update(1.0, t + 1.9), 0); // the first 2 s count for nothing
    const auto [answer, when] = feed(p, 5.0, 60, t);
    EXPECT_EQ(answer, DetailProbe::Finished);
    EXPECT_NEAR(when, 100 + 2.0 + 1.5, 0.05); // 2 s of waiting, 1.5 s of measuring
    EXPECT_EQ(p.state(), DetailProbe::Done);
    EXPECT_EQ(p.report().substr(0, 26), "5.0 ms a frame (median of ");
    EXPECT_NE(p.report().find(" at GRAPHIC DETAIL max, UPSCALER quality: within 11 ms, kept"), std::string::npos);
}

TEST(DetailProbe, ASlowGpuStepsDownToNothingLower) {
    DetailProbe p;
    double t = 0;
    p.start("max", "quality", t);
    EXPECT_EQ(feed(p, 30, 60, t).first, DetailProbe::DetailLowered);
    EXPECT_EQ(p.detail(), "min");
    p.arm(t);
    EXPECT_EQ(feed(p, 30, 60, t).first, DetailProbe::UpscalerLowered);
    EXPECT_EQ(p.upscaleLevel(), "balanced");
    p.arm(t);
    EXPECT_EQ(feed(p, 30, 60, t).first, DetailProbe::UpscalerLowered);
    EXPECT_EQ(p.upscaleLevel(), "performance");
    p.arm(t);
    EXPECT_EQ(feed(p, 30, 60, t).first, DetailProbe::Finished);
    EXPECT_FALSE(p.isRunning());
    const std::string& r = p.report();
    EXPECT_NE(r.find(": over 11 ms, GRAPHIC DETAIL MIN; "), std::string::npos) << r;
    EXPECT_NE(r.find(": over 11 ms, UPSCALER balanced; "), std::string::npos) << r;
    EXPECT_NE(r.find(": over 11 ms, UPSCALER performance; "), std::string::npos) << r;
    EXPECT_NE(r.find(": over 11 ms, nothing lower to choose"), std::string::npos) << r;
}

TEST(DetailProbe, SlowFramesDecideAfterFourSecondsAndTheBudgetHolds) {
    DetailProbe p;
    double t = 0;
    p.start("min", "", t);
    const auto [answer, when] = feed(p, 11.0, 5, t); // exactly the budget counts as within
    EXPECT_EQ(answer, DetailProbe::Finished);
    EXPECT_GE(when, 6.0);
    EXPECT_NE(p.report().find("UPSCALER as set: within 11 ms, kept"), std::string::npos) << p.report();

    DetailProbe q;
    t = 0;
    q.start("min", "", t);
    EXPECT_EQ(feed(q, 12.0, 60, t).first, DetailProbe::Finished);
    EXPECT_NE(q.report().find("nothing lower to choose"), std::string::npos);
}

TEST(DetailProbe, TheBudgetFromTheEnvironment) {
    SwitchOverride budget(Switch::DetailProbeMs, "16.7");
    DetailProbe p;
    double t = 0;
    p.start("max", "quality", t);
    EXPECT_DOUBLE_EQ(p.budget(), 16.7);
    EXPECT_EQ(feed(p, 16.0, 60, t).first, DetailProbe::Finished);
    EXPECT_NE(p.report().find("within 16.7 ms, kept"), std::string::npos);
}

// The frames that compiled a program reach the probe as times many times the true one: told
// to skip them, it decides on the frames after them alone.
TEST(DetailProbe, FramesThatCompiledAProgramAreNotSampled) {
    for (bool told : {false, true}) {
        DetailProbe p;
        double t = 0;
        p.start("max", "quality", t);
        t = 2.5; // measuring from the next sample
        EXPECT_EQ(p.update(10.0, t), 0);
        if (told) p.skipSamples(5);
        int answer = 0;
        for (int i = 0; i < 5 && answer == 0; ++i) answer = p.update(300.0, t += 0.5);
        answer = answer != 0 ? answer : feed(p, 10.0, 2, t).first;
        EXPECT_EQ(answer, told ? DetailProbe::Finished : DetailProbe::DetailLowered) << p.report();
        if (told) {
            EXPECT_EQ(p.report().rfind("10.0 ms a frame (median of ", 0), 0u) << p.report();
        }
    }
}
