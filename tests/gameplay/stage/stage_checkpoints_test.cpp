/*
 * Drives a stage through its checkpoints and checks when one is entered, cleared and left, which
 * way a fork takes, and what entering one leaves in the world, the log and the route. The tests on
 * the fixture build a JSON stage, play it and then call update in steps of 0.0125 s, reading the
 * stage's state in between, so how many steps come before a check is part of the check. The last
 * two tests run no stage: they read a definition and ask it for routes, floors and path fractions.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameplay/stage/stage.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

using StageCheckpoints = StageTest;

TEST_F(StageCheckpoints, ACheckpointIsClearedOnceItsLastEnemyHasGoneAndThenLeft) {
    LogCapture log;
    // With requireEndPassed false the camera has no say in the exit, so what holds this checkpoint
    // is the living enemy.
    json cp0 = checkpointAt(0, {{"requireEndPassed", false}});
    cp0["enemies"] = json::array({{{"type", 0}, {"pos", {1, 0, 5}}, {"life", 40}}});
    // 7 is unlike the 3 a checkpoint sets by default, so if it outlived the change of checkpoint
    // the check for 3 below would fail.
    cp0["onCleared"] = json::array({{{"op", "setMaxEvilsPerGood"}, {"value", 7}}});
    json s = basicStage(json::array({cp0, checkpointAt(10)}));
    s["enemies"] = {"grunt"};
    play(s);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(enemies[0]->life, 36); // difficulty 1 scales life 40 by 0.9
    render::RenderWorld world;
    stage->render(world);
    EXPECT_EQ(world.stageData.entered, (std::vector<int32_t>{0})); // the first, entered by the load
    for (int i = 0; i < 50; ++i) stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 0); // held while the enemy lives
    EXPECT_FALSE(log.contains("cleared"));

    enemies[0]->done = true;
    stage->update(0.0125f, 1); // removed at the end of this step
    stage->update(0.0125f, 1); // cleared, and left at once: its end need not be passed
    EXPECT_EQ(log.count("stage t1: checkpoint 0 cleared"), 1);
    EXPECT_EQ(stage->world.maxEnemiesPerHero, 3); // onCleared set 7, entering checkpoint 1 set its own
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
    EXPECT_TRUE(log.contains("stage t1: checkpoint 0 exit to 1, heroes at (-0.500, 0.000)"));
    EXPECT_TRUE(log.contains("stage t1: checkpoint 1 (0 enemies"));
    EXPECT_EQ(stage->route.routeTaken, (std::vector<int32_t>{0, 1}));
    EXPECT_GT(stage->route.checkpointChangeTime, 0.9f);
    world.clear();
    stage->render(world);
    EXPECT_EQ(world.stageData.entered, (std::vector<int32_t>{0, 1})); // the last is the current one
    EXPECT_EQ(world.stageData.views.size(), 2u);
}

// With no enemy and no camera condition a single step is enough to leave. The log has no "cleared"
// line then, so such lines cannot be used to count the checkpoints passed.
TEST_F(StageCheckpoints, ACheckpointWithoutEnemiesIsNeverAnnouncedAsCleared) {
    LogCapture log;
    play(basicStage(json::array({checkpointAt(0, {{"requireEndPassed", false}}), checkpointAt(10)})));
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
    EXPECT_FALSE(log.contains("cleared"));
}

TEST_F(StageCheckpoints, TheDefaultExitWaitsForTheCameraToPassTheEnd) {
    play(basicStage(json::array({checkpointAt(0), checkpointAt(10)})));
    // 100 steps are 1.25 s with nothing to fight: the checkpoint stays because the camera has not
    // passed its end.
    for (int i = 0; i < 100; ++i) stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 0);
    EXPECT_FALSE(stage->route.endPassed);
    // The checkpoint ends at z 10, so a hero at z 12 draws the camera past it. How long the camera
    // takes is not fixed here, hence a run with a limit of 3000 steps and a second look at the
    // checkpoint afterwards.
    heroes[0]->standAt({0, 0, 12});
    runUntil([&] { return stage->route.currentCheckpoint == 1; }, 3000);
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
}

TEST_F(StageCheckpoints, AForkWaitsItsDelayAndALaterForkDoesNot) {
    LogCapture log;
    // The two ways lead to different checkpoints, so the one entered tells which way was chosen: 2
    // for a passed end, 1 for "otherwise".
    json fork = {{"branch", {{"delay", 2}, {"whenEndPassed", {{"next", 2}}}, {"otherwise", {{"next", 1}}}}}};
    json fork2 = {{"branch", {{"delay", 2}, {"whenEndPassed", {{"next", 2}}}, {"otherwise", {{"next", 2}}}}}};
    play(basicStage(json::array({checkpointAt(0, fork), checkpointAt(10, fork2), checkpointAt(20)})));
    // 2 s at 0.0125 s a step is 160 steps. The tolerance of 0.02 s lets the count be off by one
    // step, not by two.
    const int steps = runUntil([&] { return stage->route.currentCheckpoint != 0; }, 1000);
    // Two seconds of cleared play; the camera has not passed the end, so "otherwise".
    EXPECT_NEAR(steps * 0.0125f, 2.0f, 0.02f);
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
    // One step has to do: a delay that began again at this fork would hold it for another 160.
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 2); // the delay already ran out
}

TEST_F(StageCheckpoints, AForkWaysAreaIsTakenAtOnceWithTheGameplayChange) {
    LogCapture log;
    ctx.gameplay.forkNowAreas = true;
    json area = {{"zone", json::array({{-1, -1}, {1, -1}, {1, 3}, {-1, 3}})}};
    // A delay of 50 s would take 4000 steps, so leaving after one shows that the "now" zone
    // overrides it. The zone spans x -1 to 1 and z -1 to 3, and the hero stands inside it.
    json fork = {{"branch", {{"delay", 50}, {"otherwise", {{"next", 2}, {"now", area}}}}}};
    play(basicStage(json::array({checkpointAt(0, fork), checkpointAt(10), checkpointAt(20)})));
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 2);
    EXPECT_TRUE(log.contains("stage t1: checkpoint 0 way 2 chosen now, every hero in its area"));
}

TEST_F(StageCheckpoints, ExitsPastTheLastCheckpointEndTheStageAndNegativeOnesAreNeverTaken) {
    LogCapture log;
    // Checkpoint 0's next of -2 is no way out, although nothing else holds it. Checkpoint 1 points
    // to 9 in a list of two, which ends the stage; its delay of 0 and camera "any" let that happen
    // in the first step.
    json s = basicStage(
        json::array({checkpointAt(0, {{"requireEndPassed", false}, {"next", -2}}),
                     checkpointAt(10, {{"branch", {{"delay", 0}, {"otherwise", {{"next", 9}, {"camera", "any"}}}}}})}));
    play(s);
    for (int i = 0; i < 50; ++i) stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 0);
    EXPECT_EQ(stage->phase, StagePhase::Game);
    // Moved on by hand, since checkpoint 0 never leaves by itself.
    stage->exitCheckpoint(1);
    stage->update(0.0125f, 1);
    // The current checkpoint stays at 1 when the stage ends. It does not become 9, so it is still
    // a valid index.
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
    EXPECT_EQ(stage->phase, StagePhase::End);
    EXPECT_TRUE(log.contains("stage t1: end (last checkpoint passed)"));
}

TEST_F(StageCheckpoints, DelayedActionsFireOnlyWhileTheirCheckpointIsCurrent) {
    // 0.5 s is 40 steps, well within the limit of 100 used below.
    json delay = {{"op", "delay"}, {"s", 0.5}, {"then", json::array({{{"op", "setMaxEvilsPerGood"}, {"value", 7}}})}};
    json cp0 = checkpointAt(0);
    cp0["onEnter"] = json::array({delay});
    json cp1 = checkpointAt(10);
    cp1["onEnter"] = json::array({delay});
    play(basicStage(json::array({cp0, cp1})));
    // Checkpoint 0's delay has counted only in phase 1's game steps; 0.5 s of them fire it.
    runUntil([&] { return stage->world.maxEnemiesPerHero == 7; }, 100);
    EXPECT_EQ(stage->world.maxEnemiesPerHero, 7);
    EXPECT_TRUE(stage->actions.delayedActions.empty());

    stage->exitCheckpoint(1); // makes a new delay, of checkpoint 1
    ASSERT_EQ(stage->actions.delayedActions.size(), 1u);
    // Ten steps are 0.125 s, too few for the 0.5 s delay, so it is still pending when its
    // checkpoint is left.
    for (int i = 0; i < 10; ++i) stage->update(0.0125f, 1);
    // Going back to a lower index is allowed, and entering checkpoint 0 again runs its onEnter
    // again. Leaving does not drop the old delay; the next step does, which is why two are listed
    // in between.
    stage->exitCheckpoint(0); // leaves checkpoint 1 with its delay pending, makes checkpoint 0's
    ASSERT_EQ(stage->actions.delayedActions.size(), 2u);
    stage->world.maxEnemiesPerHero = 3;
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->actions.delayedActions.size(), 1u); // checkpoint 1's was dropped unrun
    EXPECT_EQ(stage->actions.delayedActions[0].checkpoint, 0);
}

TEST_F(StageCheckpoints, EnteringBuildsTheCollisionTableFromTheCheckpoint) {
    json cp = checkpointAt(0);
    cp["vplanes"] = json::array(
        {{{"a", {-6, -6}}, {"b", {-6, 26}}, {"y", {0, 3}}}, {{"a", {6, -6}}, {"b", {6, 26}}, {"y", {0, 3}}}});
    cp["props"] = {0};
    json s = basicStage(json::array({cp}));
    s["props"] = json::array({{{"mesh", "crate"}, {"pos", {2, 0, 4}}, {"half", {0.4, 0.4}}, {"height", 0.8}}});
    ASSERT_TRUE(makeStage(s));
    // Held by reference, so the checks after addActorBoxes read the live table and not a copy.
    const StagePlanes& p = stage->world.planes;
    EXPECT_EQ(p.wallListCounts[0], 2);
    EXPECT_EQ(p.wallListCounts[1], 3);
    EXPECT_EQ(p.boxCount, 1);
    EXPECT_EQ(p.floorCount, 2); // the crate's top, then the checkpoint's floor
    EXPECT_FLOAT_EQ(p.floors[0].y, 0.8f);
    stage->addActorBoxes();
    EXPECT_EQ(p.wallListCounts[3], 1); // the hero's segment
    // 2 walls in list 0, 3 in list 1 and the hero's 1 in list 3 make 6.
    EXPECT_EQ(p.wallCount, 6);
    stage->addActorBoxes();
    EXPECT_EQ(p.wallCount, 6); // last step's segments are replaced, not added to
}

TEST(StageRoutes, EveryRouteDepthFirstAndLoopsEndWhereTheyMeetThemselves) {
    auto cp = [](json exit) { return json{{"camDist", {5, 8}}, {"exit", std::move(exit)}}; };
    json fork = {{"branch", {{"whenEndPassed", {{"next", 3}}}, {"otherwise", {{"next", 5}}}}}};
    // An empty exit leads to the next index. The fork at 2 gives its whenEndPassed way first: 3,
    // then 4, which ends. Then comes the otherwise way, 5, which ends at once.
    json doc = {
        {"checkpoints", json::array({cp({}), cp({}), cp(fork), cp({}), cp({{"end", true}}), cp({{"end", true}})})}};
    auto def = readStageDef(doc);
    EXPECT_EQ(stageRoutes(*def), (std::vector<std::vector<int32_t>>{{0, 1, 2, 3, 4}, {0, 1, 2, 5}}));
    // Checkpoint 3 now leads back to 1, which is already on the route, so the route stops at 3
    // without listing 1 again, and 4 is no longer reached.
    doc["checkpoints"][3]["exit"] = {{"next", 1}};
    def = readStageDef(doc);
    EXPECT_EQ(stageRoutes(*def), (std::vector<std::vector<int32_t>>{{0, 1, 2, 3}, {0, 1, 2, 5}}));
    // The pair holds the whenEndPassed way, then the otherwise way. An ending checkpoint and an
    // index past the list both give -1 twice, so the pair alone does not tell them apart.
    EXPECT_EQ(def->nextCheckpoint(2), std::make_pair(3, 5));
    EXPECT_EQ(def->nextCheckpoint(5), std::make_pair(-1, -1));
    EXPECT_EQ(def->nextCheckpoint(6), std::make_pair(-1, -1));
    EXPECT_TRUE(stageRoutes(*readStageDef(json::object())).empty());
}

TEST(StageDefQueries, FloorsPathsAndSpawn) {
    json doc = basicStage(json::array({checkpointAt(0), checkpointAt(10)}));
    doc["checkpoints"][0]["hplanes"].push_back({{"quad", json::array({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})}, {"y", 3}});
    doc["checkpoints"][0]["hplanes"][0]["y"] = 1;
    auto def = readStageDef(doc);
    EXPECT_FLOAT_EQ(def->floorAt(0, 0, 0), 1);   // inside both: the lowest
    EXPECT_FLOAT_EQ(def->floorAt(0, 50, 50), 1); // outside every quad: the nearest corner mean
    // Outside both quads the lowest no longer wins: the small quad's centre is the nearer one
    // here, so its height of 3 is returned.
    EXPECT_FLOAT_EQ(def->floorAt(0, 0.5f, -30), 3);
    EXPECT_FLOAT_EQ(def->floorAt(7, 0, 0), 0.1f); // outside the list: the spawn height
    // The fraction is held between 0 and 1 beyond either end of the path. Checkpoint 1 runs from z
    // 10 to 20, so z 15 is half way.
    EXPECT_FLOAT_EQ(def->pathFraction(0, {0, 0, 20}), 1);
    EXPECT_FLOAT_EQ(def->pathFraction(0, {0, 0, -3}), 0);
    EXPECT_FLOAT_EQ(def->pathFraction(1, {0, 0, 15}), 0.5f);
    const CheckpointPath path = def->checkpointStart(0);
    EXPECT_FLOAT_EQ(path.start.y, 0.1f); // checkpoint 0 starts at the players' spawn
    EXPECT_FLOAT_EQ(path.length, 10);
    // An index outside the list gives a path of length 0, which a caller has to allow for before
    // dividing by it.
    EXPECT_FLOAT_EQ(def->checkpointStart(9).length, 0);
}

} // namespace
