// The GPU profiler against a table of timestamps and a hand-driven clock, and once on the
// real GL queries.
#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "app/core/pass_label.h"
#include "diagnostics/gpu/gpu_timer.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

namespace {

using vorn::diagnostics::GpuTimer;

// Each issue stamps the query with the fake GPU clock; reads answer what was stamped. The
// calls are written down in order ("finish", "stamp", "flush").
struct Stamps {
    uint64_t gpuNs = 0;
    std::map<uint32_t, uint64_t> value;
    int created = 0, destroyed = 0, issued = 0, reads = 0;
    std::vector<std::string> calls;
    double* clockMs = nullptr; // advanced by waitMs at each finish
    double waitMs = 0;
};

class FakeTimestamps : public vorn::TimestampQueries {
public:
    explicit FakeTimestamps(Stamps& s) : s_(s) {}
    void makeQueries(uint32_t* ids, int count) override {
        for (int i = 0; i < count; ++i) ids[i] = uint32_t(++s_.created);
    }
    void deleteQueries(const uint32_t*, int count) override { s_.destroyed += count; }
    void timestamp(uint32_t id) override {
        ++s_.issued;
        s_.value[id] = s_.gpuNs;
        s_.calls.emplace_back("stamp");
    }
    void finishWork() override {
        s_.calls.emplace_back("finish");
        if (s_.clockMs) *s_.clockMs += s_.waitMs;
    }
    void flushWork() override { s_.calls.emplace_back("flush"); }
    uint64_t resultNs(uint32_t id) override {
        ++s_.reads;
        return s_.value.at(id);
    }

private:
    Stamps& s_;
};

struct Profiler {
    explicit Profiler(const char* env, bool cpuRenderer = false)
        : env_("VORN_GPU_PROFILE", env ? std::optional<std::string>(env) : std::nullopt),
          timer(std::make_unique<FakeTimestamps>(stamps), [this] { return cpuMs; }) {
        stamps.clockMs = &cpuMs;
        timer.init(cpuRenderer);
    }
    // One frame: per section its GPU and CPU milliseconds.
    void frame(const std::vector<std::tuple<const char*, double, double>>& sections) {
        timer.beginFrame();
        for (const auto& [name, gpu, cpu] : sections) {
            stamps.gpuNs += uint64_t(gpu * 1e6 + 0.5);
            cpuMs += cpu;
            timer.mark(name);
        }
        timer.endFrame();
    }
    vorn::test::ScopedEnv env_;
    Stamps stamps;
    double cpuMs = 1000;
    GpuTimer timer;
};

std::vector<std::string> linesWith(const vorn::test::LogCapture& log, const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : log.lines())
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

TEST(GpuTimer, OffMakesNoQueriesAndLogsNothingButKeepsThePassName) {
    vorn::test::LogCapture log;
    Profiler p(nullptr);
    EXPECT_FALSE(p.timer.enabled());
    for (int i = 0; i < 10; ++i) p.frame({{"scene", 2, 1}, {"gamma", 0.1, 0.1}});
    EXPECT_EQ(p.stamps.created, 0);
    EXPECT_EQ(p.stamps.issued, 0);
    EXPECT_TRUE(linesWith(log, "gpu ").empty()) << log.all();
    EXPECT_STREQ(vorn::glDebugLabel, "gamma");
    p.timer.beginFrame();
    EXPECT_STREQ(vorn::glDebugLabel, "the frame's start");
}

// The listener hears each section's CPU time whether the timer is on or off, from the frame's
// start, and nothing outside a begun frame.
TEST(GpuTimer, TheListenerHearsEverySectionsCpuTime) {
    for (const char* env : {static_cast<const char*>(nullptr), "1"}) {
        Profiler p(env);
        std::vector<std::pair<std::string, double>> heard;
        p.timer.setListener([&](const char* name, double ms) { heard.emplace_back(name, ms); });
        p.cpuMs += 7; // before the frame: not in its first section
        p.frame({{"scene", 2, 1.5}, {"post", 0.1, 40}, {"gamma", 0.1, 0.25}});
        p.timer.mark("after the frame");
        const std::vector<std::pair<std::string, double>> expected = {{"scene", 1.5}, {"post", 40}, {"gamma", 0.25}};
        EXPECT_EQ(heard, expected) << (env ? "on" : "off");
        EXPECT_EQ(p.stamps.issued, env ? 4 : 0) << "the listener issues no query";
    }
}

TEST(GpuTimer, AFrameIsReadFourFramesLaterWithItsSections) {
    vorn::test::LogCapture log;
    Profiler p("1");
    ASSERT_TRUE(p.timer.enabled());
    EXPECT_EQ(p.stamps.created, 4 * (GpuTimer::kMaxSections + 1));
    for (int i = 0; i < 4; ++i) p.frame({{"scene", 2.5, 1.5}, {"post", 0.04, 0.4}, {"gamma", 0.25, 0.5}});
    EXPECT_TRUE(linesWith(log, "gpu frame").empty()) << "the first sets are read only when the ring returns";
    p.frame({{"scene", 1, 1}});
    const auto lines = linesWith(log, "gpu frame");
    ASSERT_EQ(lines.size(), 1u) << log.all();
    // The section under 0.05 ms GPU and 0.5 ms CPU is left out of the frame's list.
    EXPECT_NE(lines[0].find("gpu frame 1: 2.79 ms (cpu 2.4) = scene 2.50/1.5, gamma 0.25/0.5"), std::string::npos)
        << lines[0];
    EXPECT_EQ(p.timer.framesCollected(), 1);
    ASSERT_EQ(p.timer.lastFrame().size(), 3u);
    EXPECT_STREQ(p.timer.lastFrame()[1].name, "post");
    EXPECT_NEAR(p.timer.lastFrame()[1].gpuMs, 0.04, 1e-9);
}

TEST(GpuTimer, VornPerfTurnsItOnAndDroppedFramesAreNotRead) {
    vorn::test::ScopedEnv perf("VORN_PERF", "1");
    vorn::test::LogCapture log;
    Profiler p(nullptr);
    ASSERT_TRUE(p.timer.enabled());
    for (int i = 0; i < 3; ++i) p.frame({{"scene", 1, 1}});
    p.timer.dropPending(); // frames drawn ahead behind the loading screen
    for (int i = 0; i < 5; ++i) p.frame({{"scene", 2, 1}});
    const auto lines = linesWith(log, "gpu frame");
    ASSERT_EQ(lines.size(), 1u) << log.all();
    EXPECT_NE(lines[0].find("gpu frame 1: 2.00 ms"), std::string::npos) << lines[0];
    p.timer.mark("outside"); // between frames: named, not timed
    EXPECT_STREQ(GpuTimer::currentPass(), "outside");
}

TEST(GpuTimer, TheFirst120FramesAreLoggedThenAveragesOf300) {
    vorn::test::LogCapture log;
    {
        vorn::test::QuietConsole quiet;
        Profiler p("1");
        for (int i = 0; i < 304 + 300; ++i) p.frame({{"scene", 2, 1}, {"post", 0.04, 0.4}});
        EXPECT_EQ(p.timer.framesCollected(), 600);
    }
    EXPECT_EQ(linesWith(log, "gpu frame").size(), 120u);
    const auto averages = linesWith(log, "gpu average of 300 frames");
    ASSERT_EQ(averages.size(), 2u);
    // The small section is counted in the averages.
    EXPECT_NE(averages[0].find(": 2.04 ms (cpu 1.40) = scene 2.00/1.00, post 0.04/0.40"), std::string::npos)
        << averages[0];
}

TEST(GpuTimer, AllLogsEveryFrame) {
    vorn::test::LogCapture log;
    {
        vorn::test::QuietConsole quiet;
        Profiler p("all");
        for (int i = 0; i < 204; ++i) p.frame({{"scene", 1, 1}});
    }
    EXPECT_EQ(linesWith(log, "gpu frame").size(), 200u);
}

TEST(GpuTimer, AnotherSectionCountStartsTheAveragesAgain) {
    vorn::test::LogCapture log;
    {
        vorn::test::QuietConsole quiet;
        Profiler p("1");
        for (int i = 0; i < 200; ++i) p.frame({{"scene", 1, 1}});
        // The temporal step comes in: 300 frames of the new kind make the first average.
        for (int i = 0; i < 303; ++i) p.frame({{"scene", 1, 1}, {"temporal", 3, 1}});
        EXPECT_TRUE(linesWith(log, "gpu average").empty()) << "the earlier 200 frames are not mixed in";
        p.frame({{"scene", 1, 1}, {"temporal", 3, 1}});
    }
    const auto averages = linesWith(log, "gpu average");
    ASSERT_EQ(averages.size(), 1u) << log.all();
    EXPECT_NE(averages[0].find("= scene 1.00/1.00, temporal 3.00/1.00"), std::string::npos) << averages[0];
}

// Numbered section names that outlive the frames that mark them.
std::vector<std::tuple<const char*, double, double>> numberedSections(int count, const char* last = nullptr) {
    static std::vector<std::string> texts;
    while (int(texts.size()) < count) texts.push_back("s" + std::to_string(texts.size()));
    std::vector<std::tuple<const char*, double, double>> sections;
    for (int i = 0; i < count; ++i) sections.emplace_back(texts[size_t(i)].c_str(), 1.0, 0.0);
    if (last) std::get<0>(sections.back()) = last;
    return sections;
}

// The busiest frame the settings allow (a stage with the temporal step: 49 to 51 sections)
// keeps every section, the 2D passes and the gamma pass last among them, in its list and in
// its GPU total.
TEST(GpuTimer, TheBusiestFramesSectionsAreAllTimedGammaLast) {
    vorn::test::LogCapture log;
    Profiler p("1");
    p.frame(numberedSections(51, "gamma"));
    for (int i = 0; i < 4; ++i) p.frame({{"scene", 1, 1}});
    EXPECT_EQ(p.stamps.issued, 52 + 4 * 2) << "the frame's start and every one of its 51 marks";
    ASSERT_EQ(p.timer.lastFrame().size(), 51u);
    EXPECT_STREQ(p.timer.lastFrame().back().name, "gamma");
    const auto lines = linesWith(log, "gpu frame 1:");
    ASSERT_EQ(lines.size(), 1u) << log.all();
    EXPECT_NE(lines[0].find(": 51.00 ms"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("s49 1.00/0.0, gamma 1.00/0.0"), std::string::npos) << lines[0];
    EXPECT_FALSE(log.contains("gpu timer: a frame marked more than")) << log.all();
}

TEST(GpuTimer, MarksBeyondTheRoomAreDroppedToldOnceAndNameThePass) {
    vorn::test::LogCapture log;
    Profiler p("1");
    const int room = GpuTimer::kMaxSections;
    const auto sections = numberedSections(room + 2);
    p.frame(sections);
    p.frame(sections);
    EXPECT_STREQ(vorn::glDebugLabel, std::get<0>(sections.back()));
    EXPECT_EQ(p.stamps.issued, 2 * (room + 1)) << "the frame's start and the marks there is room for";
    EXPECT_EQ(log.count("gpu timer: a frame marked more than 128 sections: \"s128\" and those after it are "
                        "timed in none"),
              1)
        << log.all();
    for (int i = 0; i < 4; ++i) p.frame({{"scene", 1, 1}});
    const auto lines = linesWith(log, "gpu frame 1:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(": 128.00 ms"), std::string::npos) << "the last two sections show nowhere: " << lines[0];
    EXPECT_NE(lines[0].find("s127 1.00/0.0"), std::string::npos);
    EXPECT_EQ(lines[0].find("s128"), std::string::npos);
}

TEST(GpuTimer, AFrameLeftBeforeItsEndIsNotRead) {
    vorn::test::LogCapture log;
    Profiler p("1");
    p.timer.beginFrame();
    p.timer.mark("scene"); // the frame is left here: no endFrame
    for (int i = 0; i < 4; ++i) p.frame({{"scene", 1, 1}});
    EXPECT_TRUE(linesWith(log, "gpu frame").empty()) << log.all();
    p.timer.release();
    EXPECT_EQ(p.stamps.destroyed, 4 * (GpuTimer::kMaxSections + 1));
    EXPECT_FALSE(p.timer.enabled());
}

// On a renderer that draws on the CPU, with VORN_GPU_PROFILE, every timestamp waits for the
// work before it and goes on alone; the wait belongs to no section's CPU time. Elsewhere, with
// the timer off, and under VORN_PERF alone (whose frame pacing the waits would change), nothing
// waits, and on such a renderer the log says that the sections are not true.
TEST(GpuTimer, OnARendererThatDrawsOnTheCpuEveryMarkWaitsForTheWorkBeforeIt) {
    struct Case {
        const char* env;
        bool perf, cpuRenderer;
        bool bounded;
    };
    for (const Case c : {Case{"1", false, true, true}, Case{"all", true, true, true}, Case{"1", false, false, false},
                         Case{nullptr, true, true, false}, Case{nullptr, false, true, false}}) {
        vorn::test::ScopedEnv perf("VORN_PERF", c.perf ? std::optional<std::string>("1") : std::nullopt);
        vorn::test::LogCapture log;
        vorn::test::QuietConsole quiet;
        Profiler p(c.env, c.cpuRenderer);
        p.stamps.waitMs = 40; // what each wait for the rasteriser takes
        for (int i = 0; i < 5; ++i) p.frame({{"scene", 2, 1.5}, {"gamma", 0.5, 0.25}});
        const bool on = c.env || c.perf;
        const std::string what = std::string(c.env ? c.env : "unset") + (c.perf ? " with VORN_PERF" : "") +
                                 ", cpu renderer " + (c.cpuRenderer ? "yes" : "no");
        EXPECT_EQ(p.timer.enabled(), on) << what;
        EXPECT_EQ(p.timer.boundedMarks(), c.bounded) << what;
        std::vector<std::string> expected;
        for (int i = 0; on && i < 5 * 3; ++i) {
            if (c.bounded) expected.emplace_back("finish");
            expected.emplace_back("stamp");
            if (c.bounded) expected.emplace_back("flush");
        }
        EXPECT_EQ(p.stamps.calls, expected) << what;
        EXPECT_EQ(log.count("gpu timer: the renderer draws on the CPU: every mark waits for the work before it"),
                  c.bounded ? 1 : 0)
            << what << "\n" << log.all();
        EXPECT_EQ(log.count("gpu timer: the renderer draws on the CPU: a section shows only the tail of its passes' "
                            "work (VORN_GPU_PROFILE makes every mark wait for the work before it)"),
                  on && c.cpuRenderer && !c.bounded ? 1 : 0)
            << what << "\n" << log.all();
        if (!on) continue;
        ASSERT_EQ(p.timer.lastFrame().size(), 2u);
        EXPECT_DOUBLE_EQ(p.timer.lastFrame()[0].cpuMs, 1.5) << "the issue's time, not the wait's";
        EXPECT_DOUBLE_EQ(p.timer.lastFrame()[1].cpuMs, 0.25);
        EXPECT_NEAR(p.timer.lastFrame()[0].gpuMs, 2.0, 1e-9);
    }
}

class GpuTimerGl : public vorn::test::GlTest {};

// Mesa's llvmpipe stamps a timestamp in each thread's last tile of its scene: a heavy draw
// between two plain marks shows there as a sliver of its time. With the marks bounded, its
// section holds the draw, and the section before it does not.
TEST_F(GpuTimerGl, OnLlvmpipeASectionHoldsTheWholeDrawBetweenItsMarks) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || std::string(renderer).find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "not llvmpipe: " << (renderer ? renderer : "");
    const char* fs = "#version 330 core\n"
                     "uniform int uSteps;\n"
                     "out vec4 oColor;\n"
                     "void main() {\n"
                     "    float v = gl_FragCoord.x * 0.001;\n"
                     "    for (int i = 0; i < uSteps; ++i) v = sin(v * 1.7 + 0.3) * cos(v + float(i));\n"
                     "    oColor = vec4(v, 0.0, 0.0, 1.0);\n"
                     "}\n";
    const GLuint program = vorn::test::buildTestProgram(vorn::test::kFullViewportTriangleVS, fs);
    ASSERT_NE(program, 0u);
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uSteps"), 1500);
    auto heavy = [] { glDrawArrays(GL_TRIANGLES, 0, 3); };
    heavy(); // compiled here
    glFinish();
    // The draw's own time: the least of three, however busy the machine is in between.
    double drawMs = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        heavy();
        glFinish();
        drawMs = std::min(drawMs,
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

    vorn::test::ScopedEnv env("VORN_GPU_PROFILE", "all");
    GpuTimer timer;
    timer.init(true);
    ASSERT_TRUE(timer.boundedMarks());
    for (int i = 0; i < 6; ++i) {
        timer.beginFrame();
        glClear(GL_COLOR_BUFFER_BIT);
        timer.mark("clear");
        heavy();
        timer.mark("heavy");
        glClear(GL_COLOR_BUFFER_BIT);
        timer.mark("gamma");
        timer.endFrame();
    }
    ASSERT_EQ(timer.lastFrame().size(), 3u);
    const GpuTimer::Section& clear = timer.lastFrame()[0];
    const GpuTimer::Section& draw = timer.lastFrame()[1];
    EXPECT_GE(draw.gpuMs, 0.5 * drawMs) << "the draw alone took " << drawMs << " ms";
    EXPECT_LT(clear.gpuMs, draw.gpuMs) << "the clear before it holds none of it";
    timer.release();
    glUseProgram(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuTimerGl, RealQueriesGiveEachSectionItsTime) {
    vorn::test::ScopedEnv env("VORN_GPU_PROFILE", "all");
    vorn::test::LogCapture log;
    GpuTimer timer;
    timer.init();
    for (int i = 0; i < 6; ++i) {
        timer.beginFrame();
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        timer.mark("scene");
        glClear(GL_COLOR_BUFFER_BIT);
        timer.mark("gamma");
        timer.endFrame();
    }
    EXPECT_EQ(timer.framesCollected(), 2);
    const auto lines = linesWith(log, "gpu frame");
    ASSERT_EQ(lines.size(), 2u) << log.all();
    EXPECT_NE(lines[0].find("gpu frame 1: "), std::string::npos);
    timer.release();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
