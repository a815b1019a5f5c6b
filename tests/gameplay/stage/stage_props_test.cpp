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

// A prop of the test stages: a box 1 x 1 wide and 1 high at (x, 0, z), without a mesh.
json prop(float x, float z, int life, bool breakable, int result = 0) {
    return {{"pos", {x, 0, z}}, {"half", {0.5, 0.5}},     {"height", 1},      {"tol", 0.05},
            {"life", life},     {"breakable", breakable}, {"result", result}, {"anims", {{0, 10}, {10, 30}}}};
}

Blow blowAt(const Vec3& p, int power, float toleranceSq = 0) {
    Blow b;
    b.power = power;
    b.pointCount = 1;
    b.toleranceSq = toleranceSq;
    b.points[0] = p;
    return b;
}

class StageProps : public StageTest {
protected:
    // Loads a stage of two checkpoints whose first holds the props listed.
    void load(json props, std::vector<int> inFirst, json extra = json::object(), json firstEnemies = json()) {
        json cp0 = checkpointAt(0);
        cp0["props"] = inFirst;
        if (!firstEnemies.is_null()) cp0["enemies"] = std::move(firstEnemies);
        json s = basicStage(json::array({cp0, checkpointAt(10)}));
        s["props"] = std::move(props);
        for (auto& [k, v] : extra.items()) s[k] = v;
        play(s);
        lastPropScan() = 0;
    }
};

TEST_F(StageProps, ABlowHitsOnlyStrictlyInsideTheBoxAndItsMargin) {
    load(json::array({prop(2, 4, 10, true)}), {0});
    // The margin is 3 x toleranceSq + tol: 0.05 here; the top allowance is 0.5.
    struct Case {
        Vec3 at;
        int answer;
    } cases[] = {
        {{2, 0.5f, 4}, 0},       // the middle
        {{2.55f, 0.5f, 4}, -1},  // exactly on the margin line in x
        {{2.5499f, 0.5f, 4}, 0}, // just inside it
        {{2, 0.5f, 3.45f}, -1},  // on the line in z
        {{2, 1.5f, 4}, -1},      // on the top allowance
        {{2, 1.49f, 4}, 0},      // under it
        {{2, -0.5f, 4}, -1},     // on the bottom
    };
    for (const Case& c : cases) {
        stage->props[0].animState = PropAnim::None; // a running hit animation is skipped
        EXPECT_EQ(stage->propHit(blowAt(c.at, 1)), c.answer) << c.at.x << "," << c.at.y << "," << c.at.z;
    }
}

TEST_F(StageProps, BreakingAPropDropsItsPowerUpAndPlaysTheBreak) {
    LogCapture log;
    load(json::array({prop(2, 4, 10, true, 3), prop(-2, 4, 10, false)}), {0, 1});
    EXPECT_EQ(stage->propHit(blowAt({-2, 0.5f, 4}, 50)), -2); // cannot break
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 4)), 0);
    EXPECT_EQ(stage->props[0].life, 6);
    EXPECT_EQ(stage->props[0].animState, PropAnim::Hit);
    // The hit animation runs out (10 frames at 30 a second); then the prop can be hit again.
    for (int i = 0; i < 40; ++i) stage->update(0.0125f, 1);
    EXPECT_EQ(stage->props[0].animState, PropAnim::None);
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 6)), 500);
    EXPECT_TRUE(stage->props[0].broken);
    ASSERT_EQ(stage->powerUps.items.size(), 1u);
    EXPECT_EQ(stage->powerUps.items[0].type, 2); // drop code 3
    EXPECT_EQ(stage->powerUps.items[0].id, 0);   // named after its prop
    EXPECT_TRUE(log.contains("prop 0 () broken"));
    // The break runs out: the prop is gone and no longer part of the checkpoint.
    for (int i = 0; i < 120; ++i) stage->update(0.0125f, 1);
    EXPECT_TRUE(stage->props[0].gone);
    EXPECT_FALSE(stage->checkpointHasProp(0));
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 6)), -1);
}

TEST_F(StageProps, APropWithoutLifeTakesHitsForever) {
    load(json::array({prop(2, 4, 0, true, 1)}), {0});
    for (int i = 0; i < 3; ++i) {
        stage->props[0].animState = PropAnim::None;
        EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 100)), 0);
        EXPECT_EQ(stage->props[0].animState, PropAnim::Hit);
    }
    EXPECT_FALSE(stage->props[0].broken);
    EXPECT_TRUE(stage->powerUps.items.empty());
}

TEST_F(StageProps, APropWhoseAnimationRunsIsSkippedAndTheNextIsHit) {
    load(json::array({prop(2, 4, 10, true), prop(2, 4, 10, true)}), {0, 1});
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 1)), 0);
    EXPECT_EQ(stage->props[0].life, 9);
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 1)), 0);
    EXPECT_EQ(stage->props[0].life, 9);
    EXPECT_EQ(stage->props[1].life, 9);
}

// "hiddenProps" hides a breakable prop with a mesh, which then takes no blow; any other prop
// listed there stays as it is.
TEST_F(StageProps, OnlyABreakablePropWithAMeshStartsHidden) {
    json crate = prop(2, 4, 10, true);
    crate["mesh"] = "crate01";
    json pillar = prop(-2, 4, 10, false);
    pillar["mesh"] = "pillar01";
    json bare = prop(0, 8, 10, true);
    load(json::array({crate, pillar, bare}), {0, 1, 2}, {{"hiddenProps", {0, 1, 2}}});
    EXPECT_TRUE(stage->props[0].hidden);
    EXPECT_TRUE(stage->props[0].gone);
    for (size_t k : {size_t(1), size_t(2)}) {
        EXPECT_FALSE(stage->props[k].hidden) << "prop " << k;
        EXPECT_FALSE(stage->props[k].gone) << "prop " << k;
    }
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 1)), -1);  // the hidden crate is passed over
    EXPECT_EQ(stage->propHit(blowAt({-2, 0.5f, 4}, 1)), -2); // the pillar stands and cannot break
    EXPECT_EQ(stage->propHit(blowAt({0, 0.5f, 8}, 1)), 0);   // the bare prop takes the blow
}

TEST_F(StageProps, ACarExplodesHurtingEnemiesNotHeroesAndItsWreckFallsCrushingEveryone) {
    LogCapture log;
    json car = prop(2, 4, 10, true);
    json wreck = prop(2, 4, 0, true);
    wreck["anims"] = {{0, 10}, {0, 20}};
    wreck["mesh"] = "wreck01"; // a hidden prop is a breakable one with a mesh
    load(json::array({car, wreck}), {0},
         {{"hiddenProps", {1}},
          {"carExplosions", {{"props", {0}}, {"wreckOffset", 1}, {"points", 1234}, {"power", 7}}},
          {"wrecks", {{"props", {1}}, {"power", 3}}},
          {"enemies", {"grunt"}}},
         json::array(
             {{{"type", 0}, {"pos", {2, 0, 5}}, {"life", 50}}, {{"type", 0}, {"pos", {2, 0, 9}}, {"life", 50}}}));
    ASSERT_EQ(heroes.size(), 1u);
    ASSERT_EQ(enemies.size(), 2u);
    EXPECT_TRUE(stage->props[1].hidden);
    FakeEnemy& near = *enemies[0];
    FakeEnemy& far = *enemies[1];
    near.position = {2, 0, 5};
    far.position = {2, 0, 9};
    const int lifeBefore = near.life;
    heroes[0]->standAt({2.2f, 0, 4.2f});
    const int heroLife = heroes[0]->life;

    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 20)), 1234);
    EXPECT_TRUE(log.contains("car 0 explodes"));
    EXPECT_TRUE(stage->props[0].gone);
    EXPECT_FALSE(stage->props[1].gone);
    EXPECT_FALSE(stage->props[1].hidden);
    EXPECT_EQ(stage->props[1].animState, PropAnim::Break);
    EXPECT_TRUE(stage->checkpointHasProp(1));
    EXPECT_FALSE(stage->checkpointHasProp(0));
    EXPECT_EQ(near.life, lifeBefore - 7); // within the squared reach of 10
    EXPECT_EQ(far.life, lifeBefore);
    EXPECT_TRUE(log.contains("explosion at (2.00,1.00,4.00)"));

    // The fall: the last 8 of its 20 frames crush the enemy and the hero under it.
    near.position = {2.3f, 0, 4.3f};
    int steps = 0;
    while (stage->props[1].animState == PropAnim::Break && steps < 200) {
        stage->update(0.0125f, 1);
        ++steps;
    }
    EXPECT_LT(steps, 200);
    EXPECT_LT(near.life, lifeBefore - 7);
    EXPECT_EQ(heroes[0]->life, heroLife); // the fake hero keeps its life, but it was struck:
    EXPECT_GT(heroes[0]->blowsTaken, 0);
    // Its collision is in place once it lies.
    bool box = false;
    for (int i = 0; i < stage->world.planes.boxCount; ++i) box = box || stage->world.planes.boxes[size_t(i)].prop == 1;
    EXPECT_TRUE(box);
}

TEST_F(StageProps, BadPropEntriesAreLeftOutWithTheFileAndKey) {
    LogCapture log;
    load(json::array({prop(2, 4, 10, true, 42)}), {0},
         {{"hiddenProps", {7}}, {"carExplosions", {{"props", {0, 9}}}}, {"randomDrop", {{"pointsBigDivisor", 0}}}});
    EXPECT_TRUE(log.contains("t1.json at \"hiddenProps[0]\": prop 7 is not a prop of the stage"));
    EXPECT_TRUE(log.contains("t1.json at \"carExplosions.props[1]\""));
    EXPECT_TRUE(log.contains("t1.json at \"props[0].result\""));
    EXPECT_TRUE(log.contains("t1.json at \"randomDrop.pointsBigDivisor\""));
    EXPECT_EQ(stage->props.rules.cars, (std::vector<int32_t>{0}));
    EXPECT_EQ(stage->props[0].drop, 0);
}

TEST_F(StageProps, AnExitThatWantsItsPropsDestroyedWaitsForThem) {
    json cp0 = checkpointAt(0, {{"requireEndPassed", false}, {"requirePropsDestroyed", {0}}});
    cp0["props"] = {0};
    json s = basicStage(json::array({cp0, checkpointAt(10)}));
    s["props"] = json::array({prop(2, 4, 10, true)});
    play(s);
    for (int i = 0; i < 20; ++i) stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 0);
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 10)), 500);
    stage->update(0.0125f, 1);
    EXPECT_EQ(stage->route.currentCheckpoint, 1);
}

TEST_F(StageProps, APropAliveConditionFollowsThePropsLife) {
    load(json::array({prop(2, 4, 10, true)}), {0});
    ActionCondition alive;
    alive.has = alive.hasPropAlive = true;
    alive.propAlive = 0;
    EXPECT_TRUE(stage->actionCondition(alive));
    EXPECT_EQ(stage->propHit(blowAt({2, 0.5f, 4}, 10)), 500);
    EXPECT_FALSE(stage->actionCondition(alive));
    alive.propAlive = 5; // not a prop: never alive
    EXPECT_FALSE(stage->actionCondition(alive));
}

TEST_F(StageProps, EveryCarBlowsUpAtOnceAndTheCheckpointStays) {
    LogCapture log;
    json cp0 = checkpointAt(0);
    json cp1 = checkpointAt(10);
    cp1["props"] = {0, 1};
    json s = basicStage(json::array({cp0, cp1}));
    s["props"] = json::array({prop(2, 14, 10, true), prop(-2, 14, 5000, true)});
    s["carExplosions"] = {{"props", {0, 1}}, {"wreckOffset", 25}};
    ASSERT_TRUE(makeStage(s));
    EXPECT_EQ(stage->explosions.blowUpCars(*stage), 1); // the second outlives 1000
    EXPECT_EQ(stage->route.currentCheckpoint, 0);
    EXPECT_TRUE(stage->props[0].gone);
    EXPECT_TRUE(log.contains("stage t1: 1 cars blown up at once"));
}

} // namespace
