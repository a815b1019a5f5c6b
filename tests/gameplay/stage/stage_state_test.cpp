/*
 * Runs a stage as a game state, from planning its steps to handing its result to the flow. The
 * first cases call the step planner and the shot time parser directly. The others write a stage
 * file and its model to the test's assets, enter the state, feed it frames until it asks for a
 * next state, and then read that request, the log and the render world. The files must be written
 * before enter, which loads them; a failed load shows up as a flag there and as a request for the
 * menu on the next update.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/game/fake_states.h"
#include "app/game/game_flow.h"
#include "assetgen/stage_defs.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_state.h"
#include "render/world/render_world.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

// Does nothing but carry stepLength and playingBack, the two values that the plan takes from a
// replay.
struct StepReplay : Replay {
    void syncSeed(uint32_t&) override {}
    bool feedStep(StageWorld&, bool, PlayerInput*, bool&) override { return true; }
    void checkStep(StageWorld&) override {}
    void applyPlayers(StageWorld&) override {}
};

// The arguments are frame seconds, frame ticks, the wanted number of steps, a fixed step and a
// replay. A tick is 0.0125 s, so 0.02 s is 1.6 ticks and a fixed step of 0.0125 is exactly 1. A
// count of 0 still gives one step. A replay's own step length beats the fixed step.
TEST(StagePlan, StepsFollowTheFrameUnlessAFixedStepOrAReplaySetsThem) {
    StepPlan p = planSteps(0.02f, 1.6f, 0, 0, nullptr);
    EXPECT_EQ(p.count, 1);
    EXPECT_FLOAT_EQ(p.step, 0.02f);
    EXPECT_FLOAT_EQ(p.ticks, 1.6f);
    EXPECT_EQ(planSteps(0.02f, 1.6f, 1, 0, nullptr).count, 1);
    EXPECT_EQ(planSteps(0.02f, 1.6f, 4, 0, nullptr).count, 4);
    p = planSteps(0.02f, 1.6f, 8, 0.0125f, nullptr);
    EXPECT_FLOAT_EQ(p.step, 0.0125f);
    EXPECT_FLOAT_EQ(p.ticks, 1.0f);
    EXPECT_EQ(p.count, 8);
    StepReplay recording;
    recording.stepLength = 1.0f / 60;
    p = planSteps(0.02f, 1.6f, 8, 0.0125f, &recording);
    EXPECT_FLOAT_EQ(p.step, 1.0f / 60);
    EXPECT_EQ(p.count, 1); // a recording runs one step a frame
    // Playing back lifts the limit of one step, so a recording can be run through at eight steps a
    // frame.
    recording.playingBack = true;
    EXPECT_EQ(planSteps(0.02f, 1.6f, 8, 0, &recording).count, 8);
}

// An empty piece is dropped but a written 0 is a real time and stays; the result is in rising
// order whatever the order of the text.
TEST(StagePlan, ShotTimesAreSortedAndSkipEmptyPieces) {
    EXPECT_EQ(parseShotTimes("0.5,0,,2"), (std::vector<float>{0, 0.5f, 2}));
    EXPECT_EQ(parseShotTimes("0"), (std::vector<float>{0}));
}

class StageStateTest : public StageTest {
protected:
    // The base set-up comes first and this adds what the state needs on top: recording makers for
    // the next states, a render world and the stage index.
    void SetUp() override {
        StageTest::SetUp();
        installRecordingMakers(ctx);
        ctx.world = &world;
        ctx.stageIndex = 0;
    }
    void writeStage(const json& s) {
        writeStageModel(assets / "models/stages/stage1.glb");
        assets.write("gamedata/stages/stage1.json", s.dump());
    }
    // Frames of dt until the next state is asked for or the frames are spent.
    int frames(StageState& state, int n, float dt = 0.05f) {
        // The request is looked at before each update, so the return value is the number of
        // updates run. A request made by the very last one still returns n; callers look at
        // ctx.nextState through waiting. The third argument of update turns seconds into ticks:
        // 0.05 s is 4.
        for (int i = 0; i < n; ++i) {
            if (ctx.nextState) return i;
            state.update(ctx, dt, dt / 0.0125f);
        }
        return n;
    }
    render::RenderWorld world;
};

TEST_F(StageStateTest, AFinishedStageHandsItsResultToTheFlow) {
    json s = basicStage(json::array({checkpointAt(0, {{"requireEndPassed", false}, {"end", true}})}));
    s["id"] = "stage1";
    s["timing"] = {{"startStage", 25}, {"endStage", 30}};
    writeStage(s);
    LogCapture log;
    auto state = makeStageState(ctx, "stage1");
    EXPECT_STREQ(state->name(), "stage");
    state->enter(ctx);
    auto& stageState = static_cast<StageState&>(*state);
    ASSERT_FALSE(stageState.loadFailed());
    frames(stageState, 200);
    EXPECT_EQ(waiting(ctx), "stage:stage1b");
    EXPECT_TRUE(log.contains("stage stage1: finished (next)"));
    // The text stops after "sim 2." on purpose: the fraction depends on how the frames fall.
    EXPECT_TRUE(log.contains("stage stage1: finished, result 1 -> flow::afterStage (summary: sim 2."));
    EXPECT_TRUE(log.contains("flow: stage1 ended with result 1"));
    EXPECT_FALSE(ctx.quit);
    const float sim = stageState.simTime();
    state->update(ctx, 0.05f, 4);
    EXPECT_FLOAT_EQ(stageState.simTime(), sim); // nothing runs after the end
    EXPECT_NEAR(world.frameSeconds, 0, 1e-6f);

    // Set to zero first, so the values found afterwards must come from this render. A finished
    // stage is still drawn until exit, which then drops it.
    world.clearColor = {0, 0, 0, 0};
    state->render(ctx);
    EXPECT_FLOAT_EQ(world.clearColor[0], 0.1f);
    EXPECT_FLOAT_EQ(world.clearColor[2], 0.3f);
    EXPECT_EQ(world.camera.eye, stageState.stage()->camera.eye);
    state->exit(ctx);
    EXPECT_EQ(stageState.stage(), nullptr);
}

TEST_F(StageStateTest, QuitAfterTheNamedStageClosesTheGameAfterTheFlowCall) {
    json s = basicStage(json::array({checkpointAt(0, {{"requireEndPassed", false}, {"end", true}})}));
    s["timing"] = {{"startStage", 5}, {"endStage", 3}};
    writeStage(s);
    ScopedEnv quit("VORN_QUIT_AFTER", "stage1");
    StageState state("stage1");
    state.enter(ctx);
    frames(state, 100);
    // Both are expected together: the flow has chosen the next stage and the game is closing all
    // the same.
    EXPECT_EQ(waiting(ctx), "stage:stage1b");
    EXPECT_TRUE(ctx.quit);
}

// No file is written, so enter fails, records it and returns normally. The first update asks for
// the menu; after the request is taken away a second update must not ask again.
TEST_F(StageStateTest, AStageThatDoesNotLoadGoesBackToTheMenu) {
    LogCapture log;
    StageState state("stage2");
    state.enter(ctx);
    EXPECT_TRUE(state.loadFailed());
    EXPECT_TRUE(log.contains("stage stage2: no StageDef"));
    EXPECT_TRUE(log.contains("stage stage2: load failed"));
    state.update(ctx, 0.05f, 4);
    EXPECT_EQ(waiting(ctx), "menu");
    ctx.nextState.reset();
    state.update(ctx, 0.05f, 4);
    EXPECT_EQ(waiting(ctx), "none"); // handled once
    // A colour that no stage set: if it is still there, render left the world alone.
    world.clearColor = {9, 9, 9, 9};
    state.render(ctx);
    EXPECT_FLOAT_EQ(world.clearColor[0], 9); // nothing drawn
}

// The exit's next is text where a checkpoint number belongs. The load stops and the log gives the
// file and the full key path.
TEST_F(StageStateTest, ABrokenStageFileIsReportedAsALoadFailure) {
    json s = basicStage(json::array({checkpointAt(0, {{"next", "one"}})}));
    writeStage(s);
    LogCapture log;
    StageState state("stage1");
    state.enter(ctx);
    EXPECT_TRUE(state.loadFailed());
    EXPECT_TRUE(log.contains("stage1.json at \"checkpoints[0].exit.next\""));
    state.update(ctx, 0.05f, 4);
    EXPECT_EQ(waiting(ctx), "menu");
}

TEST_F(StageStateTest, TheSampleStagePlaysThroughItsCheckpointsWithoutHeroes) {
    makeHeroes = false;
    writeStageDefinitions(assets.path(), assets / "remaster");
    // The generated definitions are found through this root, so it has to be set before enter.
    locator.overrideRoot = assets / "remaster";
    writeStageModel(assets / "models/stages/stage1.glb");
    LogCapture log;
    StageState state("stage1");
    state.enter(ctx);
    ASSERT_FALSE(state.loadFailed()) << log.all();
    // Frames of 0.1 s, up to 40 s in all, well above the 15 s the stage takes. Four waits that
    // each end up to 0.1 s late add at most 0.4 s, inside the 0.5 allowed below.
    frames(state, 400, 0.1f);
    EXPECT_EQ(waiting(ctx), "stage:stage1b");
    for (const char* line :
         {"stage stage1 loaded: 4 props, 2 checkpoints, 3 lights, 0 heroes", "stage stage1: start -> game",
          "stage stage1: checkpoint 0 (", "stage stage1: checkpoint 0 exit to 1, heroes at",
          "stage stage1: checkpoint 1 second wave (0 enemies)", "stage stage1: end (last checkpoint passed)",
          "stage stage1: finished (next)"})
        EXPECT_TRUE(log.contains(line)) << line;
    // Four seconds of start, the fork's five, the wave's five, one of end.
    EXPECT_NEAR(state.simTime(), 15.0f, 0.5f); // each wait ends a step of 0.1 s late at most
}

} // namespace
