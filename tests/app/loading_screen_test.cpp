#include "app/loading_screen.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <system_error>

#include "app/app_run.h"
#include "app/device/window.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;

TEST(LoadingShots, APathAloneIsOneShotAtHalfTheBar) {
    LoadingShots shots("/tmp/x/load.png");
    ASSERT_EQ(shots.points(), std::vector<float>{0.5f});
    EXPECT_FALSE(shots.due(0.49f, -1, -1));
    auto path = shots.due(0.5f, -1, -1);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, "/tmp/x/load.png");   // the file itself, not numbered
    EXPECT_FALSE(shots.due(1.0f, -1, -1)); // each point once
}

TEST(LoadingShots, PointsOfTheBarThePromptAndThePageInListOrder) {
    LoadingShots shots("/tmp/x/load.png@0.25,prompt1,page0.5");
    EXPECT_EQ(shots.points(), (std::vector<float>{0.25f, 3.0f, 1000.5f}));
    EXPECT_FALSE(shots.due(0.2f, -1, -1));
    EXPECT_EQ(shots.due(0.3f, -1, -1).value_or(""), "/tmp/x/load_0.png");
    // The page point waits for the prompt's, which comes first in the list.
    EXPECT_FALSE(shots.due(1.0f, -1, 5.0f));
    EXPECT_FALSE(shots.due(1.0f, 0.99f, -1));
    EXPECT_EQ(shots.due(1.0f, 1.0f, -1).value_or(""), "/tmp/x/load_1.png");
    EXPECT_FALSE(shots.due(1.0f, -1, 0.4f));
    EXPECT_EQ(shots.due(1.0f, -1, 0.5f).value_or(""), "/tmp/x/load_2.png");
    EXPECT_EQ(shots.taken(), 3);
}

TEST(LoadingShots, OddItems) {
    // "prompt" and "page" alone are 0 seconds; text that is no number is 0; one point after
    // "@" is still numbered.
    EXPECT_EQ(LoadingShots("a.png@prompt,page,x").points(), (std::vector<float>{2.0f, 1000.0f, 0.0f}));
    EXPECT_EQ(LoadingShots("a.png@pag,prom").points(), (std::vector<float>{0.0f, 0.0f}));
    LoadingShots one("dir/a.png@0.75");
    EXPECT_EQ(one.due(0.8f, -1, -1).value_or(""), "dir/a_0.png");
    EXPECT_FALSE(LoadingShots(nullptr).any());
    EXPECT_FALSE(LoadingShots("").any());
}

TEST(LoadingScreenProgress, TheBarNeverGoesBackWithinALoad) {
    Window window; // no window needed for the progress
    LoadingScreen screen(window, nullptr);
    screen.setProgress(0.2f, 3);
    EXPECT_FLOAT_EQ(screen.targetProgress(), 0.2f);
    EXPECT_EQ(screen.chapter, 3);
    screen.setProgress(0.1f, 3);
    EXPECT_FLOAT_EQ(screen.targetProgress(), 0.2f);
    screen.setProgress(0.5f, -1);
    EXPECT_FLOAT_EQ(screen.targetProgress(), 0.5f);
    EXPECT_EQ(screen.chapter, -1);
    screen.setProgress(1.5f, -1);
    EXPECT_FLOAT_EQ(screen.targetProgress(), 1.0f);
    screen.setProgress(0.0f, -1); // a new load starts from nothing
    EXPECT_FLOAT_EQ(screen.targetProgress(), 0.0f);
    screen.stop(); // no thread: only the per-load state is reset
    EXPECT_FALSE(screen.running());
}

namespace {

class LoadingScreenGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        loadingtest::forgetRunState();
        loadingtest::pretendRenderer("a test renderer"); // whatever draws these tests
    }
    void TearDown() override {
        loadingtest::pretendRenderer("");
        GlTest::TearDown();
    }
    LoadingScreenSetup setupFor(render::IRenderPipeline& p) {
        LoadingScreenSetup s;
        s.pipeline = &p;
        s.vsync = false;
        s.delayMs = 0;
        return s;
    }
    vorn::test::RunJournal journal;
    vorn::test::DrawingPipeline pipeline{{"drawer", false, true, {0, 0, 0, 1}, 0, 0}, journal};
};

} // namespace

TEST_F(LoadingScreenGl, AThreadThatCannotStartLeavesTheLoadWithoutAScreen) {
    ASSERT_TRUE(pipeline.init());
    auto platform = LoadingScreen::systemPlatform();
    platform.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    LoadingScreen screen(window(), nullptr, platform);
    LogCapture log;
    screen.start(setupFor(pipeline));
    EXPECT_FALSE(screen.running());
    EXPECT_TRUE(screen.disabled());
    EXPECT_TRUE(log.contains("[ERROR] loading screen: its thread did not start ("));
    screen.start(setupFor(pipeline)); // not tried again in this run
    EXPECT_EQ(log.count("its thread did not start"), 1);
}

TEST_F(LoadingScreenGl, AContextThatCannotBeMadeCurrentOnTheThreadLeavesTheLoadWithoutAScreen) {
    ASSERT_TRUE(pipeline.init());
    auto platform = LoadingScreen::systemPlatform();
    platform.makeCurrent = [](SDL_Window*, SDL_GLContext) {
        SDL_SetError("refused by the test");
        return false;
    };
    LoadingScreen screen(window(), nullptr, platform);
    LogCapture log;
    screen.start(setupFor(pipeline));
    EXPECT_FALSE(screen.running());
    EXPECT_TRUE(screen.disabled());
    EXPECT_TRUE(log.contains("[ERROR] loading screen: its GL context cannot be made current on its thread (refused by "
                             "the test)"));
    EXPECT_EQ(journal.count("frame begin"), 0);
    screen.stop();
    EXPECT_FALSE(log.contains("frames drawn"));
}

TEST_F(LoadingScreenGl, AStopBeforeTheFirstFrameDrawsNothingAndAfterFramesOneMore) {
    ASSERT_TRUE(pipeline.init());
    LoadingScreen screen(window(), nullptr);
    LogCapture log;
    LoadingScreenSetup slow = setupFor(pipeline);
    slow.delayMs = 250; // a short load without a stage id shows nothing
    screen.start(slow);
    ASSERT_TRUE(screen.running());
    screen.stop();
    EXPECT_TRUE(log.contains("[info ] loading screen: 0 frames drawn with the load's GPU work"));
    EXPECT_EQ(journal.count("frame begin"), 0);
    EXPECT_EQ(log.count("loading screen: its GL context in"), 1);

    screen.start(setupFor(pipeline));
    for (int i = 0; i < 400 && screen.framesDrawn() < 3; ++i) SDL_Delay(5);
    screen.stop();
    const int frames = journal.count("frame begin");
    EXPECT_GE(frames, 3);
    EXPECT_TRUE(log.contains("loading screen: " + std::to_string(frames) + " frames drawn with the load's GPU work"));
    EXPECT_EQ(log.count("loading screen: its GL context in"), 1); // made once, kept
    EXPECT_EQ(journal.count("create loading frames"), 2);         // at every start
    EXPECT_EQ(log.count("[info ] loading screen: drawn with the load's GPU work, in turns if its frames crawl"), 1);
}

TEST_F(LoadingScreenGl, TurnsSettingZeroNeverTurns) {
    ASSERT_TRUE(pipeline.init());
    ScopedEnv turns("VORN_LOADING_TURNS", std::string("0"));
    LoadingScreen screen(window(), nullptr);
    LogCapture log;
    screen.start(setupFor(pipeline));
    EXPECT_FALSE(screen.turnsOn());
    screen.beginLoadTurn(); // without turns the step does not take the GPU lock
    screen.endLoadTurn();
    screen.stop();
    EXPECT_TRUE(log.contains("[info ] loading screen: drawn with the load's GPU work (VORN_LOADING_TURNS=0)"));
    EXPECT_TRUE(log.contains("frames drawn with the load's GPU work"));
}

TEST_F(LoadingScreenGl, InStrictTurnsTheScreenDrawsOnlyWhenTheMainThreadHandsTheGpuOver) {
    loadingtest::pretendRenderer("llvmpipe (LLVM 15.0.6, 256 bits)");
    ASSERT_TRUE(pipeline.init());
    LoadingScreen screen(window(), nullptr);
    LogCapture log;
    screen.start(setupFor(pipeline));
    ASSERT_TRUE(screen.running());
    EXPECT_TRUE(screen.strictTurns());
    EXPECT_TRUE(screen.turnsOn());
    // The main thread holds the GPU from the start: no frame while its load works.
    SDL_Delay(300);
    EXPECT_EQ(screen.framesDrawn(), 0u);
    // Three reports of the load, its work between them: each hands over for a frame or so.
    for (int i = 0; i < 3; ++i) {
        SDL_Delay(40);
        screen.yieldToScreen();
    }
    const uint64_t handedOver = screen.framesDrawn();
    EXPECT_GE(handedOver, 1u);
    EXPECT_LE(handedOver, 6u);
    SDL_Delay(200);
    EXPECT_EQ(screen.framesDrawn(), handedOver);
    // Once the load's GPU work is over (a prompt may follow), the frames come on their own.
    screen.loadWorkDone();
    for (int i = 0; i < 400 && screen.framesDrawn() < handedOver + 3; ++i) SDL_Delay(5);
    EXPECT_GE(screen.framesDrawn(), handedOver + 3);
    screen.stop();
    EXPECT_FALSE(screen.running());
    EXPECT_TRUE(log.contains("[info ] loading screen: the GPU in strict turns with the load (llvmpipe's contexts must "
                             "never work at once)"));
    EXPECT_EQ(journal.count("frame begin"), journal.count("frame end"));
}

TEST(LoadingScreenDriver, OnlyLlvmpipesContextsMustTakeTurns) {
    EXPECT_TRUE(contextsMustTakeTurns("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_FALSE(contextsMustTakeTurns("softpipe"));
    EXPECT_FALSE(contextsMustTakeTurns("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
    EXPECT_FALSE(contextsMustTakeTurns(""));
}

namespace {

// Two loads' screens in an EGL window, then a clear of the window from the main thread;
// exits 0 with the cleared pixel on the error stream, or with the step that went wrong.
[[noreturn]] void loadingScreensInAnEglWindow() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    Window window;
    if (!createWindow(window, vorn::test::testWindowOptions(64, 48)) || !window.egl) std::exit(1);
    vorn::test::RunJournal journal;
    vorn::test::DrawingPipeline pipeline{{"drawer", false, true, {0, 0, 0, 1}, 0, 0}, journal};
    if (!pipeline.init()) std::exit(2);
    LoadingScreen screen(window, nullptr);
    LoadingScreenSetup setup;
    setup.pipeline = &pipeline;
    setup.vsync = false;
    setup.delayMs = 0;
    for (int load = 0; load < 2; ++load) { // the spare surface is made once and kept
        screen.start(setup);
        if (!screen.running()) std::exit(3);
        screen.loadWorkDone(); // in strict turns the frames would wait for the main thread's load
        for (int i = 0; i < 400 && screen.framesDrawn() < 3; ++i) SDL_Delay(5);
        if (screen.framesDrawn() < 3) std::exit(4);
        // Meanwhile the main thread's context goes on, off the window.
        if (SDL_GL_GetCurrentContext() != window.glContext || SDL_GL_GetCurrentWindow() == window.sdlWindow)
            std::exit(5);
        screen.stop();
        if (SDL_GL_GetCurrentContext() != window.glContext || SDL_GL_GetCurrentWindow() != window.sdlWindow)
            std::exit(6);
    }
    // The window draws again from the main thread.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, window.drawableWidth, window.drawableHeight);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    std::fprintf(stderr, "pixel %d %d %d\n", px[0], px[1], px[2]);
    std::exit(0);
}

} // namespace

TEST(LoadingScreenEgl, TheThreadDrawsOnTheWindowAndTheMainThreadTakesItBack) {
    // In an EGL window (SDL's offscreen driver here, a Wayland window elsewhere) one thread
    // at a time may hold the window's surface. In a process of its own, since SDL picks its
    // video driver once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loadingScreensInAnEglWindow(), ::testing::ExitedWithCode(0), "pixel 0 255 0");
}

TEST(LoadingScreenRun, TheOffSwitchNeedsAValueOtherThanZero) {
    Window window;
    vorn::test::RunJournal journal;
    vorn::test::DrawingPipeline pipeline({"drawer", false, true, {0, 0, 0, 1}, 0, 0}, journal);
    LoadingScreenSetup setup;
    setup.pipeline = &pipeline;
    {
        ScopedEnv off("VORN_LOADING_THREAD_OFF", std::string("1"));
        LoadingScreen screen(window, nullptr);
        LogCapture log;
        screen.start(setup);
        EXPECT_TRUE(screen.disabled());
        EXPECT_TRUE(log.contains("[info ] loading screen: off (VORN_LOADING_THREAD_OFF)"));
    }
    {
        // "0" leaves the screen on: without a window its context cannot be made.
        ScopedEnv off("VORN_LOADING_THREAD_OFF", std::string("0"));
        LoadingScreen screen(window, nullptr);
        LogCapture log;
        screen.start(setup);
        EXPECT_TRUE(log.contains("[WARN ] loading screen: no second GL context (no window): none drawn"));
    }
}
