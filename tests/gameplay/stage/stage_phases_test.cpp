/*
 * Runs stages built from JSON through their start, game, end and game-over phases by calling
 * update step by step, and checks the phase, the result, the log and what reaches the context.
 * Player slots set in ctx before makeStage are carried into stage->world, and the end of the stage
 * writes them back. Other tests call one part directly: the removal and fading of dead enemies,
 * the random draw and the reading of phase settings. The usual step is 0.0125 s with a tick value
 * of 1, so eighty steps make a second.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/device/input.h"
#include "gameplay/stage/stage.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

// One checkpoint that lets the heroes go as soon as play starts.
json endingStage() {
    json s = basicStage(json::array({checkpointAt(0, {{"requireEndPassed", false}, {"end", true}})}));
    // The track is named so that a normal end has something to leave in ctx.carriedMusic.
    s["music"] = {{"track", "stage.mp3"}};
    return s;
}

class StagePhases : public StageTest {};

TEST_F(StagePhases, StartGameEndWithResultOneAndTheDefaultTimings) {
    LogCapture log;
    ASSERT_TRUE(makeStage(endingStage()));
    EXPECT_EQ(stage->phase, StagePhase::Start);
    ASSERT_EQ(heroes.size(), 1u);
    // 6.4 s of start phase at 12.5 ms a step: 512 steps reach 160 exactly; the next exceeds it.
    int steps = runUntil([&] { return stage->phase != StagePhase::Start; }, 1000);
    // Each step adds 160 / 512 = 0.3125 to the phase's clock, so the limit has to be exceeded, not
    // just reached.
    EXPECT_EQ(steps, 513);
    EXPECT_GT(heroes[0]->startUpdates, 500);
    EXPECT_TRUE(log.contains("stage t1: start -> game"));
    // One step of play is enough to pass the only checkpoint, but that merely opens the end phase:
    // ended stays false until its time has run out.
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->phase, StagePhase::End);
    EXPECT_TRUE(log.contains("stage t1: end (last checkpoint passed)"));
    EXPECT_FALSE(stage->ended);
    // 3 s of end phase (90 thirtieths).
    steps = runUntil([&] { return stage->ended; }, 1000);
    // The end phase counts 30 a second, where the start phase counts 25. The tolerance allows
    // about two steps either way.
    EXPECT_NEAR(steps * 0.0125f, 3.0f, 0.03f);
    EXPECT_EQ(stage->result, StageResult::NextStage);
    EXPECT_TRUE(log.contains("stage t1: finished (next)"));
    EXPECT_EQ(log.count("stage t1: finished"), 1);
    EXPECT_EQ(ctx.carriedMusic, "stage.mp3");
}

TEST_F(StagePhases, AChapterEndGivesResultFourAndCarriesNoMusic) {
    json s = endingStage();
    s["endStatus"] = "chapterEnd";
    // Short timings keep the run brief: 2.5 is exceeded in the ninth step at 0.3125 a step, and 3
    // is eight steps' worth at 30 a second.
    s["timing"] = {{"startStage", 2.5}, {"endStage", 3}};
    ASSERT_TRUE(makeStage(s));
    runUntil([&] { return stage->ended; }, 2000);
    ASSERT_TRUE(stage->ended);
    EXPECT_EQ(stage->result, StageResult::ChapterEnd);
    EXPECT_EQ(ctx.carriedMusic, "");
}

TEST_F(StagePhases, TheEndWritesThePlayerSlotsBack) {
    ctx.slots[1].hero = "lisa";
    ctx.slots[1].points = 77;
    ctx.slots[1].skin = "lisa2.bmp";
    ctx.players = 2;
    json s = endingStage();
    s["timing"] = {{"startStage", 2.5}, {"endStage", 3}};
    ASSERT_TRUE(makeStage(s));
    ASSERT_EQ(heroes.size(), 2u);
    heroes[1]->life = 42;
    // Points are changed in the stage's own copy of the slot, so finding 1234 in ctx afterwards
    // proves that the copy was written back.
    stage->world.slots[0].points = 1234;
    // Changed after loading, while the stage was built with lisa2.bmp: a write-back of skins would
    // bring the old name back.
    ctx.slots[1].skin = "changed.bmp";
    runUntil([&] { return stage->ended; }, 2000);
    ASSERT_TRUE(stage->ended);
    EXPECT_EQ(ctx.slots[0].points, 1234);
    EXPECT_EQ(ctx.slots[1].hero, "lisa");
    EXPECT_EQ(ctx.slots[1].points, 77);
    EXPECT_EQ(ctx.slots[1].life, 42);            // the hero's own life wins over its slot's
    EXPECT_EQ(ctx.slots[1].skin, "changed.bmp"); // skins are never written back
    EXPECT_EQ(ctx.players, 2);
}

TEST_F(StagePhases, ALongStepIsClampedWhileTheStageTimeKeepsTheHoldersDt) {
    ASSERT_TRUE(makeStage(endingStage()));
    stage->update(0.5f, 40);
    // The simulated step drops to 0.01 s and the ratio to 0.01 x 80 = 0.8, so both still describe
    // one length of step, while the clock below advances by the full 0.5 s.
    EXPECT_FLOAT_EQ(stage->world.step, 0.01f);
    EXPECT_FLOAT_EQ(stage->world.tickRatio, 0.8f);
    EXPECT_FLOAT_EQ(stage->world.time, 0.5f);
    EXPECT_EQ(stage->stepCounter, 1);
}

TEST_F(StagePhases, AFrozenStageIgnoresEveryUpdate) {
    LogCapture log;
    ASSERT_TRUE(makeStage(endingStage()));
    // The delay is shorter than one step, so the first update already uses it up and freezes the
    // stage before the step is counted.
    stage->world.freezeDelay = 0.0001f;
    stage->update(0.0125f, 1);
    EXPECT_TRUE(log.contains("debug: simulation frozen"));
    EXPECT_EQ(stage->stepCounter, 0);
    for (int i = 0; i < 10; ++i) stage->update(0.0125f, 1);
    EXPECT_EQ(stage->stepCounter, 0);
    EXPECT_FLOAT_EQ(stage->world.time, 0);
}

TEST_F(StagePhases, DoneEnemiesLeaveTheLastOneTakesTheirPlaceAndKeptBodiesFade) {
    ASSERT_TRUE(makeStage(endingStage()));
    std::vector<FakeEnemy*> made;
    for (int i = 0; i < 4; ++i) {
        auto e = std::make_unique<FakeEnemy>(stage->world);
        made.push_back(e.get());
        // The world's list holds plain pointers and the roster owns the objects, so the pointer
        // has to be taken before the move empties e.
        stage->world.enemies.push_back(e.get());
        stage->roster.ownedEnemies.push_back(std::move(e));
    }
    made[1]->done = true;
    made[1]->keepCorpse = true;
    // Removal swaps with the last entry instead of shifting: 0 1 2 3 without 1 becomes 0 3 2. The
    // body asked to be kept, so it passes to the fading list and made[1] can still be read below;
    // the hero is told to forget it.
    stage->keepCorpses();
    ASSERT_EQ(stage->world.enemies.size(), 3u);
    EXPECT_EQ(stage->world.enemies[0], made[0]);
    EXPECT_EQ(stage->world.enemies[1], made[3]); // the last took the removed one's place
    EXPECT_EQ(stage->world.enemies[2], made[2]);
    ASSERT_EQ(stage->roster.fadingBodies.size(), 1u);
    EXPECT_TRUE(made[1]->isCorpse);
    EXPECT_EQ(heroes[0]->forgotten, std::vector<StageEnemy*>{made[1]});

    // Twenty waiting bodies: the first four start fading in the same step.
    stage->roster.fadingBodies.clear();
    // A negative fade marks a body that is still waiting for its turn.
    for (int i = 0; i < 20; ++i) stage->roster.fadingBodies.push_back({std::make_unique<FakeEnemy>(stage->world), -1});
    stage->updateFades(0.1f);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(stage->roster.fadingBodies[size_t(i)].fade >= 0, i < 4) << i;
    // The step that starts a fade also advances it: 0.1 s in, the body's own value has gone from 1
    // to 0.9.
    EXPECT_NEAR(stage->roster.fadingBodies[0].body->fade, 0.9f, 1e-5f);
    // Eleven steps in all make 1.1 s, enough to finish and remove the first four, but not for any
    // body that started after them: 20 - 4 = 16.
    for (int i = 0; i < 10; ++i) stage->updateFades(0.1f);
    EXPECT_EQ(stage->roster.fadingBodies.size(), 16u);
}

TEST_F(StagePhases, NobodyLeftToPlayOnStartsGameOverAndPauseEndsIt) {
    LogCapture log;
    json s = basicStage(json::array({checkpointAt(0)}));
    s["timing"] = {{"startStage", 2.5}};
    ASSERT_TRUE(makeStage(s));
    runUntil([&] { return stage->phase == StagePhase::Game; }, 100);
    ASSERT_EQ(stage->phase, StagePhase::Game);
    // The only hero leaves and its player has no credit left.
    stage->world.slots[0].credits = 0;
    stage->world.slots[0].lives = 0;
    heroes[0]->done = true;
    stage->update(0.0125f, 1); // the hero is removed at the end of this step
    // The hero list is empty only from here on, so it takes this second step to notice that nobody
    // is left.
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->phase, StagePhase::GameOver);
    EXPECT_TRUE(log.contains("stage t1: GAME OVER"));
    for (int i = 0; i < 10; ++i) stage->update(0.0125f, 1);
    EXPECT_FALSE(stage->ended);
    // Ten steps of 0.0125 s give 0.125 s; the step that entered the phase adds nothing to its
    // clock.
    EXPECT_NEAR(stage->phases.gameOverTime, 0.125f, 1e-4f);
    Input input;
    input.pause[0] = true; // pressed this frame: held now, not before
    ctx.input = &input;
    stage->update(0.0125f, 1);
    EXPECT_TRUE(stage->ended);
    EXPECT_EQ(stage->result, StageResult::Menu);
}

TEST(StageRandom, DrawsTheClassicLinearSequence) {
    StageWorld w;
    w.rngState = 12345;
    // The sequence is recomputed here with unsigned 32-bit wrap-around, and each draw is 15 bits
    // of the high half, 0 to 32767. From 12345 the state becomes 2644521496; shifted by 16 that is
    // 40352, and masked 7584.
    uint32_t s = 12345;
    for (int i = 0; i < 5; ++i) {
        s = s * 214013u + 2531011u;
        EXPECT_EQ(stageRandom(w), int((s >> 16) & 0x7FFF));
    }
    StageWorld fresh;
    // A new world starts from state 1, so its first draw is 2745024 >> 16 = 41.
    EXPECT_EQ(stageRandom(fresh), int(((1u * 214013u + 2531011u) >> 16) & 0x7FFF));
}

TEST(StagePhaseSettings, TheTimingsTheEndStatusAndTheStartPhaseEnemies) {
    const PhaseSettings plain = readPhaseSettings(*readStageDef(json::object()));
    EXPECT_EQ(plain.startStage, 160);
    EXPECT_EQ(plain.endStage, 90);
    EXPECT_EQ(plain.gameOver, 150);
    EXPECT_EQ(plain.endStatus, "next");
    EXPECT_FALSE(plain.chapterEnd);
    EXPECT_FALSE(plain.startPhaseEnemies);

    const PhaseSettings set =
        readPhaseSettings(*readStageDef(json{{"timing", {{"startStage", 1}, {"endStage", 2}, {"gameOver", 3}}},
                                             {"endStatus", "chapterEnd"},
                                             {"startPhaseEnemies", true}}));
    EXPECT_EQ(set.startStage, 1);
    EXPECT_EQ(set.endStage, 2);
    EXPECT_EQ(set.gameOver, 3);
    EXPECT_TRUE(set.chapterEnd);
    EXPECT_TRUE(set.startPhaseEnemies);
    // The two keys treat a wrong type differently: a status that is not text counts as no chapter
    // end, while a number for startPhaseEnemies throws.
    EXPECT_FALSE(readPhaseSettings(*readStageDef(json{{"endStatus", 4}})).chapterEnd) << "a status that is no text";
    EXPECT_THROW(readPhaseSettings(*readStageDef(json{{"startPhaseEnemies", 1}})), json::type_error);
}

} // namespace
