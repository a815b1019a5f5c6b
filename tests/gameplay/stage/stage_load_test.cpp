/*
 * Loads stages from JSON documents built in the tests and checks what the loader accepts, replaces
 * or refuses. A test takes the valid document from basicStage, changes a few keys and hands it to
 * makeStage, which tells whether the load worked. A wrongly typed rule or a missing model fails
 * the load, while a zero divisor or missing music is logged and the stage still loads. Other tests
 * look at the state a successful load leaves: the random seed, the start checkpoint and the
 * lights. The landing height of sparks is tested on its own, without a stage.
 */
#include <cmath>
#include <limits>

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

class StageLoad : public StageTest {};

// One broken document: "what" labels the trace, and "key" is the path the log has to name, with
// array positions in brackets.
struct BadCase {
    const char* what;
    json patch; // merged into the stage document
    const char* key;
};

// Definition errors that would otherwise surface in the middle of play fail the load, naming
// the file and the key.
TEST_F(StageLoad, WronglyTypedRulesFailTheLoadNamingTheFileAndKey) {
    json cp = checkpointAt(0);
    // Nested rules are checked at load too, such as an action inside the "then" of a delay, which
    // would otherwise run only later in play. A boss without a "pool" fails here, whereas an empty
    // pool is only logged and the stage loads.
    const BadCase cases[] = {
        {"action member",
         {{"checkpoints", {{{"onEnter", {{{"op", "lightOn"}, {"lights", {"a"}}}}}}}}},
         "checkpoints[0].onEnter[0].lights[0]"},
        {"action element", {{"checkpoints", {{{"onCleared", {7}}}}}}, "checkpoints[0].onCleared[0]"},
        {"delayed action",
         {{"checkpoints", {{{"onEnter", {{{"op", "delay"}, {"then", {{{"op", "addWeapon"}}}}}}}}}}},
         "checkpoints[0].onEnter[0].then[0].pos"},
        {"exit", {{"checkpoints", {{{"exit", {{"next", "two"}}}}}}}, "checkpoints[0].exit.next"},
        {"fork way",
         {{"checkpoints", {{{"exit", {{"branch", {{"otherwise", {{"next", true}, {"camera", 3}}}}}}}}}}},
         "checkpoints[0].exit.branch.otherwise.camera"},
        {"wave", {{"checkpoints", {{{"wave", {{"types", {{"x", 1}}}}}}}}}, "checkpoints[0].wave.types.x"},
        {"wave action",
         {{"checkpoints", {{{"wave", {{"onStart", {{{"op", "text"}}}}}}}}}},
         "checkpoints[0].wave.onStart[0].pos"},
        {"pool entry", {{"boss", {{"checkpoint", 0}, {"pool", {1, "a"}}}}}, "boss.pool[1]"},
        {"missing pool", {{"boss", {{"checkpoint", 0}}}}, "boss.pool"},
        {"ambient sound", {{"sounds", {{"ambient", {{{"file", 5}}}}}}}, "sounds.ambient[0].file"},
        {"weapon", {{"weapons", {{{"type", 1}, {"pos", {0, 0, 0}}}}}}, "weapons[0].id"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        json s = basicStage(json::array({cp}));
        // A checkpoint patch is merged into the first checkpoint, so what checkpointAt put there
        // survives; merge_patch joins objects key by key but replaces arrays whole. Other
        // top-level keys are simply overwritten.
        for (auto it = c.patch.begin(); it != c.patch.end(); ++it) {
            if (it.key() == "checkpoints") s["checkpoints"][0].merge_patch((*it)[0]);
            else s[it.key()] = *it;
        }
        // Each case has its own capture, so a message from an earlier case cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(makeStage(s));
        EXPECT_TRUE(log.contains(std::string("t1.json at \"") + c.key + "\"")) << log.all();
    }
}

TEST_F(StageLoad, DivisorsOfZeroAreRefusedAndTheStageRuns) {
    LogCapture log;
    json s = basicStage(json::array({checkpointAt(0)}));
    s["camera"]["viewSlowness"] = 0;
    s["cameraHeight"] = {{"mode", "linear"}, {"div", 0}};
    s["checkpoints"][0]["lengthSq"] = 0;
    s["checkpoints"][0]["enemies"] = json::array({{{"pos", {0, 0, 5}}}, {{"pos", {1, 0, 5}}}, {{"pos", {2, 0, 5}}}});
    s["difficulty"] = {{"evilCountDivisor", {{"1", 0}}}};
    s["boss"] = {{"checkpoint", 0}, {"pool", json::array()}};
    s["enemies"] = {"grunt"};
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(log.contains("at \"camera.viewSlowness\": a divisor of 0 is refused; 25 is used"));
    EXPECT_TRUE(log.contains("at \"cameraHeight.div\": a divisor of 0 is refused"));
    EXPECT_TRUE(log.contains("at \"checkpoints[0].lengthSq\": a divisor of 0 is refused"));
    EXPECT_TRUE(log.contains("\"difficulty.evilCountDivisor.1\" is 0: a divisor below 1 is refused"));
    EXPECT_TRUE(log.contains("\"boss.pool\" is empty"));
    // The divisor of 0 for the enemy count does not thin out the list: all three stay.
    EXPECT_EQ(stage->route.checkpoints[0].enemies.size(), 3u); // kept whole
    // 200 steps are 2.5 s of play. A division by zero in floating point gives infinity or NaN,
    // which would carry on from step to step and show in the values checked below.
    for (int i = 0; i < 200; ++i) stage->update(0.0125f, 1);
    EXPECT_TRUE(std::isfinite(stage->camera.eye.x) && std::isfinite(stage->camera.eye.y));
    EXPECT_TRUE(std::isfinite(stage->route.checkpointProgress));
}

// A path that climbs out with ".." and an absolute path are both refused, but with different
// results: the stage can do without music and loads, while it cannot do without its model and
// fails.
TEST_F(StageLoad, AssetNamesThatLeaveTheirFolderAreRefused) {
    LogCapture log;
    json s = basicStage(json::array({checkpointAt(0)}));
    s["music"] = {{"track", "../../outside.mp3"}};
    ASSERT_TRUE(makeStage(s));
    EXPECT_TRUE(log.contains("stage t1: no music (none loaded)"));
    s["meshes"]["stage"] = "/etc/passwd";
    EXPECT_FALSE(makeStage(s));
}

TEST_F(StageLoad, AStageWithoutItsModelDoesNotLoad) {
    json s = basicStage(json::array({checkpointAt(0)}));
    // This name stays inside its folder but has no file behind it.
    s["meshes"]["stage"] = "missing.mme";
    EXPECT_FALSE(makeStage(s));
}

// The load reads the environment, so the switches must be set before makeStage. A start checkpoint
// out of range is clamped: with three checkpoints 99 becomes 2, and -3 becomes 0.
TEST_F(StageLoad, TheSeedAndTheStartCheckpointComeFromTheSwitches) {
    LogCapture log;
    ScopedEnv seed("VORN_SEED", "12345");
    ScopedEnv checkpoint("VORN_CHECKPOINT", "99");
    ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0), checkpointAt(10), checkpointAt(20)}))));
    EXPECT_TRUE(log.contains("stage t1: seed 12345"));
    EXPECT_EQ(stage->world.rngState, 12345u);
    EXPECT_EQ(stage->route.currentCheckpoint, 2);
    ScopedEnv negative("VORN_CHECKPOINT", "-3");
    ASSERT_TRUE(makeStage(basicStage(json::array({checkpointAt(0), checkpointAt(10)}))));
    EXPECT_EQ(stage->route.currentCheckpoint, 0);
}

// Actions name a light by its position in "stageLights", here {3, 1}. Position 0 switches light 3
// on, 7 is beyond the list and does nothing, and position 1 switches off light 1, which
// "onAfterInit" had turned on. The result is {0, 0, 0, 1}. The entry actions have therefore run by
// the time makeStage returns.
TEST_F(StageLoad, LightsSwitchByTheirStageLightNumbers) {
    json light = {
        {"diffuse", {1, 1, 1, 1}}, {"specular", {0, 0, 0, 0}}, {"ambient", {0, 0, 0, 0}}, {"attenuation", {1, 0, 0}}};
    json s = basicStage(json::array({checkpointAt(0)}));
    s["lights"] = json::array({light, light, light, light});
    s["lights"][1]["onAfterInit"] = true;
    s["stageLights"] = {3, 1};
    s["cameraLight"] = 1;
    s["checkpoints"][0]["onEnter"] =
        json::array({{{"op", "lightOn"}, {"lights", {0, 7}}}, {{"op", "lightOff"}, {"lights", {1}}}});
    ASSERT_TRUE(makeStage(s));
    EXPECT_EQ(stage->lighting.lightSwitches, (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(stage->lighting.cameraLight, 1);
    EXPECT_TRUE(stage->lighting.lights[1].cameraLight);
}

TEST(SparkLanding, DropEdgesAndFloors) {
    // The edge runs from x 1, z -1 to x 1, z 1. A path that crosses it lands at minus infinity, so
    // the spark falls without end. The path to x 0.5 never reaches the edge and lands on the
    // height given as the last argument, 0.
    const std::vector<render::DropEdge> edges = {{1, -1, 1, 1}};
    // A floor is a rectangle in x and z followed by its height. At x 1 both floors lie under the
    // spark, and from a height of 3 it lands on the upper one at 2. From 1.5 that one is already
    // above it, which leaves 1. At x -1 only the lower floor is there.
    const std::vector<render::SparkFloor> floors = {{0, -5, 5, 5, 2}, {-5, -5, 5, 5, 1}};
    const float down = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(sparkLanding(edges, {}, {0, 1, 0}, {0, 1, 0}, {2, 1, 0}, 0), down);
    EXPECT_EQ(sparkLanding(edges, {}, {0, 1, 0}, {0, 1, 0}, {1, 1, 1}, 0), down); // on the edge's end: crossed
    EXPECT_EQ(sparkLanding(edges, {}, {0, 1, 0}, {0, 1, 0}, {0.5f, 1, 3}, 0), 0);
    EXPECT_EQ(sparkLanding({}, floors, {0, 3, 0}, {0, 3, 0}, {1, 3, 0}, 0), 2);       // the higher floor under it
    EXPECT_EQ(sparkLanding({}, floors, {0, 1.5f, 0}, {0, 1.5f, 0}, {1, 1, 0}, 0), 1); // below the top of 2
    EXPECT_EQ(sparkLanding({}, floors, {0, 3, 0}, {0, 3, 0}, {-1, 3, 0}, 0), 1);
}

} // namespace

namespace {

class StageLights : public StageTest {};

// The light that follows the camera is named by a position in "stageLights".
TEST_F(StageLights, TheCameraLightComesFromTheStageLightList) {
    struct Case {
        const char* what;
        json stageLights;
        json cameraLight; // null: absent
        // A position in "stageLights", not a light number: with the list {2, 0} the value 1 means
        // light 0.
        int expected;
        int marked; // the light whose follow-the-camera byte is set, -1 none
    };
    // A position outside the list gives -1. An entry inside the list is kept as it stands, even -4
    // or 7 where there are only three lights, but then no light is marked.
    const Case cases[] = {
        {"absent", {0, 1}, nullptr, -1, -1},
        {"the second entry", {2, 0}, 1, 0, 0},
        {"beyond the list", {0, 1}, 2, -1, -1},
        {"negative", {0, 1}, -1, -1, -1},
        {"an entry that names no light", {0, -4}, 1, -4, -1},
        {"an entry past the lights", {0, 7}, 1, 7, -1},
    };
    json light = {
        {"diffuse", {1, 1, 1, 1}}, {"specular", {0, 0, 0, 0}}, {"ambient", {0, 0, 0, 0}}, {"attenuation", {1, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json s = basicStage(json::array({checkpointAt(0)}));
        s["lights"] = json::array({light, light, light});
        s["lights"][2]["onAfterInit"] = true;
        s["lights"][2]["type"] = "spot";
        s["stageLights"] = c.stageLights;
        // Null stands for a missing key, so the key is left out rather than written as null.
        if (!c.cameraLight.is_null()) s["cameraLight"] = c.cameraLight;
        ASSERT_TRUE(makeStage(s));
        EXPECT_EQ(stage->lighting.cameraLight, c.expected);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(stage->lighting.lights[size_t(i)].cameraLight, i == c.marked) << i;
        EXPECT_EQ(stage->lighting.lightSwitches, (std::vector<uint8_t>{0, 0, 1})) << "only lights on after the load";
        EXPECT_EQ(stage->lighting.lights[2].type, render::LightType::Spot);
        // Being enabled is separate from the switch: light 0 is enabled although its switch is 0.
        EXPECT_TRUE(stage->lighting.lights[0].enabled);
    }
}

} // namespace
