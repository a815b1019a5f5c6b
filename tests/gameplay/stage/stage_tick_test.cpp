// The game tick's fixed order: its named sections in turn, the enemies a step brings in
// stepped in the same step, and the boss section left out once the stage ends.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/switches.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_debug.h"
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

// The debug triggers' texts: what reads turns a trigger on with its time (or the default),
// what does not read leaves it off.
TEST(StageDebugTriggers, TheirTextsReadOrLeaveTheTriggerOff) {
    struct Case {
        Switch which;
        const char* text;
        bool on;
        float at;
    };
    const Case cases[] = {
        {Switch::BreakProp, "3", true, 3},
        {Switch::BreakProp, "3,1.5", true, 1.5f},
        {Switch::BreakProp, "crate", false, 3},
        {Switch::ExplodeAt, "1,2,3", true, 8},
        {Switch::ExplodeAt, "1,2,3,4", true, 4},
        {Switch::ExplodeAt, "1,2", false, 8},
        {Switch::MissileAt, "0,1,0,0,0,1", true, 8},
        {Switch::MissileAt, "0,1,0,0,0,1,2.5", true, 2.5f},
        {Switch::MissileAt, "0,1,0,0,0,0", false, 8},
        {Switch::MissileAt, "0,1,0,0,1", false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SwitchOverride on(c.which, c.text);
        const DebugTriggers t = readDebugTriggers();
        switch (c.which) {
        case Switch::BreakProp:
            EXPECT_EQ(t.breakProp, c.on);
            if (c.on) {
                EXPECT_EQ(t.breakPropIndex, 3);
            }
            EXPECT_FLOAT_EQ(t.breakPropAt, c.at);
            break;
        case Switch::ExplodeAt:
            EXPECT_EQ(t.explode, c.on);
            if (c.on) {
                EXPECT_EQ(t.explodePoint, (Vec3{1, 2, 3}));
            }
            EXPECT_FLOAT_EQ(t.explodeAt, c.at);
            break;
        default:
            EXPECT_EQ(t.missile, c.on);
            if (c.on) {
                EXPECT_EQ(t.missileDirection, (Vec3{0, 0, 1}));
            }
            EXPECT_FLOAT_EQ(t.missileAt, c.at);
            break;
        }
    }
}

// Each trigger fires once its time has passed, and once in the run: a second stage does not
// fire it again.
TEST_F(StageTick, TheDebugTriggersFireOnceAfterTheirTime) {
    debugRunState() = DebugRunState{};
    DebugTriggers t;
    t.explode = true;
    t.explodePoint = {0, 0, 4};
    t.explodeAt = 0.5f;
    t.missile = true;
    t.missileFrom = {0, 1, 0};
    t.missileDirection = {0, 0, 1};
    t.missileAt = 0.5f;
    play(basicStage(json::array({checkpointAt(0, {{"never", true}})})));
    LogCapture log;
    stage->world.time = 0.5f;
    fireDebugTriggers(*stage, t);
    EXPECT_EQ(log.all().find("debug:"), std::string::npos) << "fired at its time, not after it";
    EXPECT_TRUE(stage->weapons.shots.empty());

    stage->world.time = 0.6f;
    fireDebugTriggers(*stage, t);
    EXPECT_NE(log.all().find("debug: an explosion at (0.00,0.00,4.00) t=0.6"), std::string::npos) << log.all();
    EXPECT_NE(log.all().find("debug: a missile from (0.00,1.00,0.00) t=0.6"), std::string::npos) << log.all();
    ASSERT_EQ(stage->weapons.shots.size(), 1u);

    stage->world.time = 2;
    fireDebugTriggers(*stage, t);
    play(basicStage(json::array({checkpointAt(0, {{"never", true}})})));
    stage->world.time = 2;
    fireDebugTriggers(*stage, t);
    EXPECT_TRUE(stage->weapons.shots.empty()) << "a trigger fired twice in one run";
    const std::string all = log.all();
    EXPECT_EQ(all.find("debug: an explosion", all.find("debug: an explosion") + 1), std::string::npos) << all;
    debugRunState() = DebugRunState{};
}

} // namespace
