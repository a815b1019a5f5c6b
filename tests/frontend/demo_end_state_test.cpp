// The demo's end screen: when keys count, the auto-advance, and what it asks the pipeline to
// draw (the story map, the GAME OVER card, the veil, the texts, the blinking prompt).
#include "frontend/demo_end_state.h"

#include <gtest/gtest.h>

#include "app/game/game_flow.h"
#include "frontend/state_context.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;
using vorn::test::LogCapture;

namespace {

constexpr float kDt = 1.0f / 60;

struct DemoEnd : ::testing::Test, test::StateContext {
    DemoEndState screen;
    LogCapture log;

    void SetUp() override {
        lang.strings["demo.game_over"] = "GAME OVER";
        lang.strings["demo.ends_here"] = "THE DEMO ENDS HERE";
        lang.strings["menu.press_any_key_to_continue"] = "PRESS ANY KEY";
        ctx.slots[0].points = 12345;
        ctx.slots[0].hero = "lisa";
    }
    void frame(bool key = false) {
        input.keys[size_t(Key::Space)] = key ? 1 : 0;
        screen.update(ctx, kDt, 1);
        input.keysPrev = input.keys;
        world.clear();
        screen.render(ctx);
    }
    // Frames until that many seconds have passed or the screen has asked for its successor.
    void runFor(float seconds) {
        while (screen.elapsed() + kDt / 2 < seconds && !ctx.nextState) frame();
    }
};

} // namespace

TEST_F(DemoEnd, AKeyCountsOnlyFromThreePointSixSeconds) {
    screen.enter(ctx);
    EXPECT_TRUE(log.contains("demo: the end (12345 points)"));
    EXPECT_FALSE(log.contains("auto-advance"));
    runFor(3.0f);
    frame(true);
    EXPECT_FALSE(ctx.nextState);
    runFor(3.7f);
    frame(true);
    EXPECT_TRUE(askedForMenu());
    EXPECT_TRUE(log.contains("demo: back to the menu"));
}

TEST_F(DemoEnd, AKeyInTheFrameThatReachesTheWaitCounts) {
    screen.enter(ctx);
    while (screen.elapsed() + kDt < DemoEndState::kKeySeconds) frame();
    EXPECT_LT(screen.keyWait(), 0);
    frame(true);
    EXPECT_EQ(screen.keyWait(), 0);
    EXPECT_TRUE(askedForMenu());
}

TEST_F(DemoEnd, AutoplayGoesBackToTheMenuAfterFiveSeconds) {
    test::ScopedEnv autoplay("VORN_AUTOPLAY", "1");
    screen.enter(ctx);
    EXPECT_TRUE(log.contains("demo: the end (12345 points) (auto-advance)"));
    runFor(4.9f);
    EXPECT_FALSE(ctx.nextState);
    runFor(5.02f);
    EXPECT_TRUE(askedForMenu());
}

TEST_F(DemoEnd, TheFrameAsksForTheMapAndTheCardAndDrawsTheVeilAndTexts) {
    ctx.stageIndex = -1; // no current stage: chapter 0 is highlighted
    screen.enter(ctx);
    runFor(0.5f);
    EXPECT_EQ(world.overlayState.chapter, 0);
    EXPECT_NEAR(world.overlayState.time, 10.5f, 0.02f);
    EXPECT_EQ(world.overlayState.progress, 1.0f);
    EXPECT_TRUE(world.gameOver);
    EXPECT_TRUE(world.gameOverSecond);
    EXPECT_NEAR(world.gameOverTime, 0.5f, 0.02f);
    EXPECT_EQ(world.titleSpeed, 6.0f);
    EXPECT_NEAR(world.titleProgress, 0.5f / 6, 0.005f);
    ASSERT_FALSE(world.quads.empty());
    const Quad2D& veil = world.quads.front();
    EXPECT_EQ(veil.pos[0].x, -1000.0f);
    EXPECT_EQ(veil.pos[2].x, 1640.0f);
    EXPECT_EQ(veil.colour[0] >> 24, uint32_t(0.75f * 0.5f * 255)); // its alpha follows the first second
    for (const Quad2D& q : world.quads) EXPECT_EQ(q.kind, QuadKind::TitleLayer);

    // With a stage of the order the chapter reached from it.
    ctx.stageIndex = 3;
    world.clear();
    screen.render(ctx);
    EXPECT_EQ(world.overlayState.chapter, std::max(chapterOfStage(stageOrder()[3]), 0));
}

TEST_F(DemoEnd, ThePromptShowsFromTheWaitAndBlinksOnceASecond) {
    screen.enter(ctx);
    const auto promptQuads = [&] {
        int n = 0;
        for (const Quad2D& q : world.quads) n += q.kind == QuadKind::CentredText;
        return n;
    };
    runFor(3.5f);
    EXPECT_EQ(promptQuads(), 0);
    runFor(3.9f); // 0.3 s into the wait: on
    EXPECT_GT(promptQuads(), 0);
    runFor(4.3f); // 0.7 s: off
    EXPECT_EQ(promptQuads(), 0);
    runFor(4.7f); // 1.1 s: on again
    EXPECT_GT(promptQuads(), 0);
}
