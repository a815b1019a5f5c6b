/*
 * Feeds lists of JSON actions to a stage and checks which of them take effect and what they leave
 * behind. Most tests use an added power-up as the trace: if its action ran, the stage's list holds
 * one more item. Actions reach the stage in two ways, from a checkpoint's own lists, which are
 * checked at load and run by stepping the stage, or straight through runAction. The last test
 * follows spawned enemies into the current checkpoint's list instead.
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

using StageActionConditions = StageTest;

json addPowerup(int id) { return {{"op", "addPowerup"}, {"type", 1}, {"id", id}, {"pos", {0, 0, 1}}}; }

// The comparisons are strict: with lightsDetail at 1, "<" passes for 2 and fails for 1, and with
// musicVolume at 5, ">" passes for 4 and fails for 5. playersAtLeast includes its own number. An
// empty object, or a value that is no object, leaves the action unconditional.
TEST_F(StageActionConditions, EachConditionDecidesWhetherItsActionRuns) {
    play(basicStage(json::array({checkpointAt(0)})));
    settings.lightsDetail = 1;
    settings.musicVolume = 5;
    struct Case {
        json condition;
        bool runs;
    } cases[] = {
        {json::object(), true},
        {{{"propDestroyed", 40}}, true}, // no such prop: it counts as destroyed
        {{{"propDestroyed", -1}}, true},
        {{{"propAlive", 40}}, false},
        {{{"playersAtLeast", 1}}, true},
        {{{"playersAtLeast", 2}}, false},
        {{{"lightsDetail<", 2}}, true},
        {{{"lightsDetail<", 1}}, false},
        {{{"musicVolume>", 4}}, true},
        {{{"musicVolume>", 5}}, false},
        {{{"playersAtLeast", 1}, {"musicVolume>", 5}}, false}, // every member must hold
        {"not an object", true},
    };
    int id = 100;
    for (const Case& c : cases) {
        json action = addPowerup(id);
        action["if"] = c.condition;
        // The stage is shared by all the cases and its power-ups pile up, so each case is judged
        // by the growth of the list.
        const size_t before = stage->powerUps.items.size();
        stage->runAction(json::array({action}));
        EXPECT_EQ(stage->powerUps.items.size() - before, c.runs ? 1u : 0u) << c.condition.dump();
        ++id;
    }
}

TEST_F(StageActionConditions, AnActionForTwoPlayersRunsOnceASecondPlayerHasDroppedIn) {
    play(basicStage(json::array({checkpointAt(0)})));
    json action = addPowerup(7);
    action["if"] = {{"playersAtLeast", 2}};
    stage->runAction(json::array({action}));
    EXPECT_TRUE(stage->powerUps.items.empty());
    PlayerInput press;
    press.punch = true;
    stage->world.slots[1].credits = 1;
    stage->players.continueState.slotLimit = 2;
    // The world gets a pointer to press, so press has to outlive the steps that read it.
    stage->world.playerInput[1] = &press;
    stage->update(0.0125f, 1);
    // Stops here if the join failed, so that the check below tests the condition alone.
    ASSERT_EQ(stage->world.numPlayers, 2);
    stage->runAction(json::array({action}));
    EXPECT_EQ(stage->powerUps.items.size(), 1u);
}

TEST_F(StageActionConditions, UnknownOpsAreWarnedAboutAtLoadWithTheirKeyAndLeftOut) {
    LogCapture log;
    json first = checkpointAt(0);
    first["onEnter"] =
        json::array({{{"op", "LightOn"}, {"lights", {0}}},
                     addPowerup(1),
                     {{"op", "delay"}, {"s", 0.01}, {"then", json::array({{{"op", "explodeAll"}}, addPowerup(2)})}}});
    // A single action under a key, not in a list, so its reported path ends in the key without an
    // index.
    first["onCleared"] = {{"a", {{"op", "dance"}}}};
    play(basicStage(json::array({first})));
    EXPECT_TRUE(log.contains("t1.json at \"checkpoints[0].onEnter[0]\": unknown action 'LightOn'; it is skipped"))
        << log.all();
    EXPECT_TRUE(log.contains("at \"checkpoints[0].onEnter[2].then[0]\": unknown action 'explodeAll'"));
    EXPECT_TRUE(log.contains("at \"checkpoints[0].onCleared.a\": unknown action 'dance'"));
    // The rest of the list runs, and nothing unknown is left to warn about in play.
    for (int i = 0; i < 4; ++i) stage->update(0.0125f, 1);
    // Four steps make 0.05 s, past the 0.01 s delay, so the delayed power-up has arrived after the
    // immediate one.
    ASSERT_EQ(stage->powerUps.items.size(), 2u);
    EXPECT_EQ(stage->powerUps.items[0].id, 1);
    EXPECT_EQ(stage->powerUps.items[1].id, 2);
    // Has to come before the runAction below, which logs this very text.
    EXPECT_FALSE(log.contains("unhandled action"));
    // A list run later (a script's) still names an unknown op when it runs.
    stage->runAction(json::array({{{"op", "lightON"}}}));
    EXPECT_TRUE(log.contains("stage t1: unhandled action 'lightON'"));
}

TEST_F(StageActionConditions, SpawnedEnemiesJoinTheCheckpointWithoutMovingAWaitingSpawn) {
    LogCapture log;
    makeHeroes = false; // nobody to fight: the spawns stay waiting
    play(basicStage(json::array({checkpointAt(0)})));
    const json spawn = {{"op", "spawnEvils"},
                        {"enemies", json::array({{{"type", 0}, {"pos", {1, 0, 3}}, {"life", 30}},
                                                 {{"type", 0}, {"pos", {-1, 0, 3}}}})}};
    std::vector<CheckpointEnemy>& list = stage->route.checkpoints[0].enemies;
    const size_t before = list.size();
    // Clears the waiting index, so the first new entry, at index before, must take it.
    stage->spawning.waitingSpawn = -1;
    stage->runAction(json::array({spawn}));
    ASSERT_EQ(list.size(), before + 2);
    EXPECT_EQ(stage->spawning.waitingSpawn, int32_t(before)) << "the first new entry waits";
    EXPECT_EQ(list[before].life, 30);
    // The second enemy names no life and gets 50.
    EXPECT_EQ(list[before + 1].life, 50);
    EXPECT_TRUE(log.contains("stage t1: checkpoint 0 adds 2 enemies t="));
    // With a spawn already waiting the new ones queue behind it.
    stage->spawning.waitingSpawn = 0;
    // The same action again appends two more entries; repeats are not merged.
    stage->runAction(json::array({spawn}));
    EXPECT_EQ(list.size(), before + 4);
    EXPECT_EQ(stage->spawning.waitingSpawn, 0);
}

} // namespace
