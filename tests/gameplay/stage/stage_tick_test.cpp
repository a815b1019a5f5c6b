// The game tick's fixed order: its named sections in turn, the enemies a step brings in
// stepped in the same step, and the boss section left out once the stage ends.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/switches.h"
#include "gameplay/stage/stage.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

using StageTick = StageTest;

TEST_F(StageTick, EachStepRunsTheSectionsInTheirOrder) {
    play(basicStage(json::array({checkpointAt(0, {{"never", true}})})));
    SwitchOverride trace(Switch::Trace, "1");
    LogCapture log;
    stage->update(0.0125f, 1);
    const int32_t step = stage->stepCounter;
    const char* const sections[] = {"camera", "planes", "objects", "weapons", "actors", "boss", "credits", "done"};
    size_t at = 0;
    const std::string all = log.all();
    for (const char* name : sections) {
        const size_t found = all.find(fmt::format("trace {} {}\n", step, name), at);
        ASSERT_NE(found, std::string::npos) << name << " missing or out of order:\n" << all;
        at = found;
    }
    EXPECT_EQ(all.find(fmt::format("trace {} camera\n", step), at), std::string::npos) << "a section ran twice";
}

TEST_F(StageTick, AnEnemyAStepBringsInMovesInThatStep) {
    // The spawner (weapons section) brings the list's first enemy in, and the fighters'
    // section steps it before the step ends.
    json s = basicStage(json::array({checkpointAt(0, {{"never", true}})}));
    s["enemies"] = {"grunt"};
    play(s);
    ASSERT_TRUE(enemies.empty());
    CheckpointEnemy entry;
    entry.pos = {1, 0, 5};
    stage->route.checkpoints[0].enemies = {entry, entry};
    stage->checkpointEnemies(false);
    stage->update(0.0125f, 1);
    ASSERT_EQ(enemies.size(), 1u);
    EXPECT_EQ(enemies[0]->updates, 1) << "the enemy came in after the fighters had moved";
    stage->update(0.0125f, 1);
    ASSERT_EQ(enemies.size(), 2u);
    EXPECT_EQ(enemies[0]->updates, 2);
    EXPECT_EQ(enemies[1]->updates, 1);
}

TEST_F(StageTick, OnceTheStageEndsTheBossSectionRestsAndItsSweepStops) {
    // A boss section whose boss is not there: every live enemy is swept, one step after another.
    json cp = checkpointAt(0, {{"never", true}});
    json s = basicStage(json::array({cp}));
    s["enemies"] = {"grunt", "chief"};
    s["boss"] = {{"checkpoint", 0}, {"type", 1}, {"pool", {0}}};
    play(s);
    CheckpointEnemy entry;
    entry.pos = {2, 0, 5};
    entry.life = 30;

    stage->phase = StagePhase::End;
    StageEnemy* spared = stage->spawnEnemy(0, entry);
    ASSERT_NE(spared, nullptr);
    stage->update(0.0125f, 1);
    EXPECT_EQ(spared->life, 30) << "the boss section ran in the end phase";
    EXPECT_FALSE(spared->stageKill);

    play(s);
    StageEnemy* swept = stage->spawnEnemy(0, entry);
    ASSERT_NE(swept, nullptr);
    stage->update(0.0125f, 1);
    EXPECT_EQ(swept->life, 20) << "the sweep blow of power 10";
    stage->update(0.0125f, 1);
    stage->update(0.0125f, 1);
    EXPECT_LE(swept->life, 0);
    EXPECT_TRUE(swept->stageKill);
}

} // namespace
