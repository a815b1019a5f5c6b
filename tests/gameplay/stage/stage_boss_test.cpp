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

class StageBoss : public StageTest {
protected:
    // Plays the checkpoints, the first of which holds the boss alone and ends with its
    // section as "whenCleared" says, until the boss has come in.
    void playWithBossAlone(json checkpoints, const char* whenCleared) {
        checkpoints[0]["enemies"] = json::array({{{"type", 1}, {"pos", {0, 0, 6}}, {"life", 200}}});
        json s = basicStage(std::move(checkpoints));
        s["enemies"] = {"grunt", "chief"};
        s["boss"] = {{"checkpoint", 0}, {"type", 1}, {"pool", {0}}, {"whenCleared", whenCleared}};
        play(s);
        runUntil([&] { return enemies.size() == 1; }, 200);
    }
};

TEST_F(StageBoss, TheDirectorCallsReinforcementsAndTheBossesFallEndsTheSection) {
    LogCapture log;
    json cp0 = checkpointAt(0, {{"never", true}});
    cp0["enemies"] = json::array({{{"type", 1}, {"pos", {0, 0, 6}}, {"life", 200}},
                                  {{"type", 0}, {"pos", {2, 0, 6}}, {"life", 40}},
                                  {{"type", 0}, {"pos", {-2, 0, 6}}, {"life", 40}}});
    json s = basicStage(json::array({cp0, checkpointAt(10)}));
    s["enemies"] = {"grunt", "chief"};
    s["boss"] = {{"checkpoint", 0}, {"type", 1},   {"interval", 1},
                 {"perHero", 2},    {"pool", {0}}, {"whenCleared", "end"}};
    play(s);
    runUntil([&] { return enemies.size() == 3; }, 200);
    ASSERT_EQ(enemies.size(), 3u);
    ASSERT_EQ(stage->spawning.boss, enemies[0]);
    // The two guards go; at the next call the director brings two more into their places.
    enemies[1]->done = enemies[2]->done = true;
    runUntil([&] { return enemies.size() == 5; }, 200);
    ASSERT_EQ(enemies.size(), 5u) << "1 hero x 2 per hero - 1 alive + 1";
    EXPECT_EQ(enemies[3]->position, (Vec3{2, 0, 6}));
    EXPECT_EQ(enemies[4]->position, (Vec3{-2, 0, 6}));
    EXPECT_EQ(enemies[3]->characterName, "grunt");

    // The boss falls: everyone left is swept away, and with nobody left the stage ends.
    enemies[0]->done = true;
    stage->update(0.0125f, 1);
    stage->update(0.0125f, 1);
    EXPECT_TRUE(log.contains("boss defeated"));
    EXPECT_LE(enemies[3]->life, 0);
    EXPECT_TRUE(enemies[3]->stageKill);
    enemies[3]->done = enemies[4]->done = true;
    runUntil([&] { return stage->phase == StagePhase::End; }, 20);
    EXPECT_EQ(stage->phase, StagePhase::End);
    EXPECT_TRUE(log.contains("stage t1: end (boss section cleared)"));
}

TEST_F(StageBoss, ClearedWithANextCheckpointTheRouteGoesOn) {
    LogCapture log;
    playWithBossAlone(json::array({checkpointAt(0, {{"never", true}}), checkpointAt(10)}), "next");
    ASSERT_EQ(enemies.size(), 1u);
    enemies[0]->done = true;
    runUntil([&] { return stage->route.currentCheckpoint == 1; }, 20);
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
    EXPECT_TRUE(log.contains("stage t1: boss section cleared, checkpoint 1"));
}

// From the last checkpoint "next" steps past the list: nothing is entered there, and the
// checkpoint logic ends the stage as it does when the last checkpoint is passed.
TEST_F(StageBoss, ClearedWithNextAtTheLastCheckpointTheRouteStepsPastItsListAndTheStageEnds) {
    LogCapture log;
    playWithBossAlone(json::array({checkpointAt(0, {{"never", true}})}), "next");
    ASSERT_EQ(enemies.size(), 1u);
    enemies[0]->done = true;
    runUntil([&] { return stage->phase == StagePhase::End; }, 20);
    EXPECT_EQ(stage->phase, StagePhase::End);
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
    EXPECT_TRUE(log.contains("stage t1: boss section cleared, checkpoint 1")) << log.all();
    EXPECT_TRUE(log.contains("stage t1: end (last checkpoint passed)"));
    EXPECT_FALSE(log.contains("end (boss section cleared)"));
    EXPECT_EQ(log.count("stage t1: checkpoint 1 ("), 0) << "a checkpoint past the list was entered";
}

} // namespace
