#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gameplay/stage/stage.h"
#include "stage_fixture.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

class StageCameraTest : public StageTest {
protected:
    void play(json s) {
        s["timing"] = {{"startStage", 1000000}};
        ASSERT_TRUE(makeStage(s));
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) stage->update(0.0125f, 1);
    }
    // Where the eye settles: distance d from the target towards the camera key, lifted.
    static Vec3 settled(const Vec3& target, const Vec3& key, float d, float lift) {
        return target + normalize(key - target) * d + Vec3{0, lift, 0};
    }
};

TEST_F(StageCameraTest, TheCameraConvergesOnAStandingHeroAndItsKeyWithTheLinearRule) {
    json s = basicStage(json::array({checkpointAt(0)}));
    s["camera"]["viewMaxY"] = 5;
    s["cameraHeight"] = {{"mode", "linear"}, {"near", 4}};
    play(s);
    ASSERT_EQ(heroes.size(), 1u);
    steps(4000);
    const Vec3 target = heroes[0]->bodyPoint + Vec3{0, 0.5f, 0};
    EXPECT_NEAR(stage->camera.target.x, target.x, 1e-3f);
    EXPECT_NEAR(stage->camera.target.y, target.y, 1e-3f);
    EXPECT_NEAR(stage->camera.target.z, target.z, 1e-3f);
    // The key point at progress 0 is the key's start; 5 away (camDistMin), lifted (5 - 4) / 1.5.
    const Vec3 eye = settled(target, {0, 3, -6}, 5, 1.0f / 1.5f);
    EXPECT_NEAR(stage->camera.eye.x, eye.x, 2e-3f);
    EXPECT_NEAR(stage->camera.eye.y, eye.y, 2e-3f);
    EXPECT_NEAR(stage->camera.eye.z, eye.z, 2e-3f);
    EXPECT_FALSE(stage->camera.hold);
    EXPECT_NEAR(stage->world.cameraHeading, std::atan2(eye.x - target.x, eye.z - target.z) + 1.571f, 1e-3f);
}

TEST_F(StageCameraTest, TheQuadraticRuleLiftsAndMaxYCapsTheEye) {
    json s = basicStage(json::array({checkpointAt(0)}));
    s["camera"]["viewMaxY"] = 5;
    play(s);
    steps(4000);
    const Vec3 target = heroes[0]->bodyPoint + Vec3{0, 0.5f, 0};
    // Quadratic: near 6 is beyond the distance 5, so the eye rises by (6 - 5)^2 / 1.8.
    const Vec3 eye = settled(target, {0, 3, -6}, 5, 1.0f / 1.8f);
    EXPECT_NEAR(stage->camera.eye.y, eye.y, 2e-3f);

    s["cameraHeight"] = {{"maxY", 2}};
    play(s);
    steps(4000);
    EXPECT_NEAR(stage->camera.eye.y, 2.0f, 2e-3f);
}

TEST_F(StageCameraTest, TheTargetStaysInTheViewBoxAndStopsRisingAtViewMaxY) {
    json cp = checkpointAt(0);
    cp["view"]["minX"] = -1;
    cp["view"]["maxX"] = 1;
    play(basicStage(json::array({cp})));
    heroes[0]->standAt({2, 0, 0});
    steps(3000);
    EXPECT_FALSE(stage->camera.hold);
    EXPECT_LE(stage->camera.target.x, 1.0f + 0.01f); // viewMaxX, passed by at most one step
    EXPECT_GE(stage->camera.target.x, 1.0f);
    EXPECT_GE(stage->camera.target.y, 1.4f);
    EXPECT_LT(stage->camera.target.y, 1.5f);
}

TEST_F(StageCameraTest, AHeroFarOutOfTheViewConeHoldsTheSidewaysMotion) {
    play(basicStage(json::array({checkpointAt(0)})));
    steps(10);
    const Vec3 eye = stage->camera.eye, target = stage->camera.target;
    heroes[0]->standAt({30, 3, 0});
    steps(20);
    EXPECT_TRUE(stage->camera.hold);
    EXPECT_FLOAT_EQ(stage->camera.eye.x, eye.x);
    EXPECT_FLOAT_EQ(stage->camera.target.x, target.x);
    EXPECT_FLOAT_EQ(stage->camera.target.z, target.z);
    EXPECT_NE(stage->camera.eye.y, eye.y); // the height still follows
}

TEST_F(StageCameraTest, TheDistanceGrowsWithTheHeroesSpreadUpToCamDistMax) {
    ctx.players = 2;
    ctx.slots[1].hero = "lisa";
    play(basicStage(json::array({checkpointAt(0)})));
    ASSERT_EQ(heroes.size(), 2u);
    steps(2);
    EXPECT_NEAR(stage->camera.distance, 6.0f, 1e-4f); // 1.2 x camDistMin with two heroes side by side
    heroes[0]->standAt({-4, 0, 0});
    heroes[1]->standAt({4, 0, 0});
    steps(1);
    EXPECT_FLOAT_EQ(stage->camera.distance, 8.0f);
}

TEST_F(StageCameraTest, ACheckpointWithoutACameraKeyKeepsTheEyeAboveAndBehindTheTarget) {
    json cps = json::array();
    for (int i = 0; i < 18; ++i) cps.push_back(checkpointAt(10.0f * float(i)));
    play(basicStage(cps));
    stage->exitCheckpoint(16);
    steps(1);
    const Vec3& t = stage->camera.target;
    const Vec3 eye = settled(t, t + Vec3{0, 4, -6}, stage->camera.distance, 0);
    EXPECT_NEAR(stage->camera.desiredEye.x, eye.x, 1e-4f);
    EXPECT_NEAR(stage->camera.desiredEye.z, eye.z, 1e-4f);
    EXPECT_TRUE(std::isfinite(stage->camera.desiredEye.y));

    const CameraPlacement far = stageCameraFor(*stage->definition, 16, {1, 2, 3});
    EXPECT_EQ(far.eye, (Vec3{1, 6, -3}));
    EXPECT_EQ(far.target, (Vec3{1, 2, 3}));
    const CameraPlacement near = stageCameraFor(*stage->definition, 0, {0, 0, 5});
    EXPECT_NEAR(near.target.y, 1.4f, 1e-5f); // 0.95 + 0.5 above the point, held to viewMaxY
    EXPECT_GT(length(near.eye - near.target), 4.9f);
}

// The boss near the heroes makes every enemy pull the target, marked or not; farther off
// only the marked ones do.
TEST_F(StageCameraTest, TheBossNearTheHeroesFramesEveryEnemy) {
    struct Case {
        float bossZ;
        bool guardMarked;
        float targetZ; // where the desired target goes: (4 x heroes + enemies' centre) / 5
    };
    const Case cases[] = {
        {8, false, 1.0f},  // within 100: boss and guard count, their centre at z 5
        {11, false, 0.0f}, // beyond: nobody is marked, nobody pulls
        {11, true, 0.4f},  // beyond: the marked guard alone, at z 2
    };
    for (const Case& c : cases) {
        enemies.clear();
        heroes.clear();
        json cp = checkpointAt(0);
        cp["view"]["maxZ"] = 40;
        cp["enemies"] = json::array({{{"type", 1}, {"pos", {0, 0, c.bossZ}}}, {{"type", 0}, {"pos", {0, 0, 2}}}});
        json s = basicStage(json::array({cp}));
        s["enemies"] = {"grunt", "chief"};
        s["camera"]["frameBossWithin"] = 100;
        s["boss"] = {{"checkpoint", 5}, {"type", 1}, {"pool", {0}}};
        play(s);
        steps(3);
        ASSERT_EQ(enemies.size(), 2u);
        ASSERT_EQ(stage->spawning.boss, enemies[0]);
        for (FakeEnemy* e : enemies) e->framingWeight = 1;
        enemies[1]->framed = c.guardMarked;
        heroes[0]->standAt({0, 0, 0});
        steps(1);
        EXPECT_NEAR(stage->camera.desiredTarget.z, c.targetZ, 1e-4f) << "boss at z " << c.bossZ;
    }
}

// A shake jolts the target's height every 0.05 s of the shake, by 0.35 x the time left, the
// sign turning each time, and stops with the shake.
TEST_F(StageCameraTest, AShakeJoltsTheTargetUpAndDownWhileItLasts) {
    play(basicStage(json::array({checkpointAt(0)})));
    steps(4000);
    stage->world.shakeTime = 0.2f;
    std::vector<float> jolts;
    for (int i = 0; i < 40; ++i) {
        const float before = stage->camera.target.y;
        steps(1);
        const float d = stage->camera.target.y - before;
        if (std::fabs(d) > 0.01f) jolts.push_back(d);
    }
    ASSERT_GE(jolts.size(), 3u);
    ASSERT_LE(jolts.size(), 4u);
    for (size_t i = 1; i < jolts.size(); ++i) {
        EXPECT_LT(jolts[i] * jolts[i - 1], 0) << "jolt " << i << " keeps the sign";
        EXPECT_LT(std::fabs(jolts[i]), std::fabs(jolts[i - 1])) << "jolt " << i << " does not fade";
    }
    EXPECT_NEAR(std::fabs(jolts[0]), 0.35f * 0.1875f, 0.01f);
    EXPECT_LE(stage->world.shakeTime, 0);
}

// The radial rule lifts the settled eye by (16 - r^2) / 5 inside 4 units of the target and by
// (r^2 - 16) / 24 beyond, r being the eye's distance from the target on the ground.
TEST_F(StageCameraTest, TheRadialRuleLiftsTheEyeByItsGroundDistance) {
    for (float dist : {3.0f, 5.0f}) {
        heroes.clear();
        json cp = checkpointAt(0);
        cp["camDist"] = {dist, dist};
        json s = basicStage(json::array({cp}));
        s["camera"]["viewMaxY"] = 5;
        s["cameraHeight"] = {{"mode", "radial"}};
        play(s);
        steps(6000);
        const Vec3 T = stage->camera.target, E = stage->camera.eye;
        const Vec3 base = T + normalize(Vec3{0, 3, -6} - T) * dist;
        const float r2 = (E.x - T.x) * (E.x - T.x) + (E.z - T.z) * (E.z - T.z);
        const float lift = r2 < 16 ? (16 - r2) / 5 : (r2 - 16) / 24;
        // The close lift of a hero within 4 of the eye on the ground comes on top.
        const Vec3 h = heroes[0]->bodyPoint;
        const float d2 = (E.x - h.x) * (E.x - h.x) + (E.z - h.z) * (E.z - h.z);
        const float close = d2 < 16 ? (16 - d2) / 12 : 0.0f;
        EXPECT_NEAR(E.y, base.y + lift + close, 2e-3f) << "distance " << dist << ", r^2 " << r2;
        EXPECT_NEAR(E.z, base.z, 2e-3f);
    }
}

// The three camera planes: the side planes keep a fighter inside the view cone, the front
// plane keeps it from walking up to the eye.
TEST_F(StageCameraTest, TheCameraPlanesHoldFightersInsideTheView) {
    play(basicStage(json::array({checkpointAt(0)})));
    steps(4000);
    const Vec3 T = stage->camera.target, E = stage->camera.eye;
    const Vec3 ground{T.x, 0.5f, T.z};
    const Vec3 forward = normalize(Vec3{T.x - E.x, 0, T.z - E.z});
    const Vec3 side{forward.z, 0, -forward.x};
    struct Case {
        const char* name;
        Vec3 to;
        bool stopped;
    };
    const Case cases[] = {
        {"a step about the target", ground + side * 0.5f + forward * 0.5f, false},
        {"far out to one side", ground + side * 30.0f, true},
        {"far out to the other side", ground - side * 30.0f, true},
        {"back up to the eye", Vec3{E.x, 0.5f, E.z}, true},
    };
    for (const Case& c : cases) {
        Vec3 to = c.to;
        EXPECT_EQ(stage->world.planes.segmentCrossesWall(1, ground, to, -1), c.stopped) << c.name;
    }
}

// Each setting of the stage file's "camera" (and the projection of "render") reaches its own
// field of the record the camera reads at load; a text where a number belongs keeps the default.
TEST(StageCameraSettings, EachKeyReachesItsField) {
    struct Case {
        const char* path; // "camera.viewSlowness"
        float CameraSettings::*field;
        float fallback;
    };
    const Case cases[] = {
        {"camera.viewSlowness", &CameraSettings::viewSlowness, 25},
        {"camera.maxCameraScroll", &CameraSettings::maxCameraScroll, 0.1f},
        {"camera.viewSlowness2", &CameraSettings::viewSlowness2, 20},
        {"camera.minTargetScroll", &CameraSettings::minTargetScroll, 0.002f},
        {"camera.viewMaxY", &CameraSettings::viewMaxY, 1.4f},
        {"camera.viewPlanesAngle", &CameraSettings::viewPlanesAngle, 0.47124f},
        {"camera.viewPlanesTranslation", &CameraSettings::viewPlanesTranslation, 1.1223f},
        {"camera.viewTranslationY", &CameraSettings::viewTranslationY, 0.5f},
        {"camera.playersViewImportance", &CameraSettings::playersViewImportance, 4},
        {"camera.evilDistanceFact", &CameraSettings::evilDistanceFact, 2.5f},
        {"camera.goodDistanceFact", &CameraSettings::goodDistanceFact, 7},
        {"camera.frameBossWithin", &CameraSettings::frameBossWithin, -1},
        {"camera.ckChangeTime", &CameraSettings::ckChangeTime, 1},
        {"render.fov", &CameraSettings::fov, 0.785375f},
        {"render.near", &CameraSettings::nearZ, 1.5f},
        {"render.far", &CameraSettings::farZ, 140},
    };
    json doc = json::object();
    float value = 100;
    for (const Case& c : cases) {
        const std::string path = c.path;
        const size_t dot = path.find('.');
        doc[path.substr(0, dot)][path.substr(dot + 1)] = value++;
    }
    const CameraSettings read = readCameraSettings(*readStageDef(doc));
    const CameraSettings none = readCameraSettings(*readStageDef(json{{"camera", {{"viewSlowness", "slow"}}}}));
    value = 100;
    for (const Case& c : cases) {
        EXPECT_EQ(read.*c.field, value++) << c.path;
        EXPECT_EQ(none.*c.field, c.fallback) << c.path;
    }
}

} // namespace
