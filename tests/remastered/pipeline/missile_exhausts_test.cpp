// The missiles' exhausts and the lamps that light their trails.
#include "remastered/pipeline/missile_exhausts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/core/switches.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Every missile shares one launch point, height and age, so in these tests only the id and x tell
// two of them apart.
render::WorldMissile missile(int id, float x) {
    render::WorldMissile m;
    m.id = id;
    m.position = {x, 2, 0};
    m.launch = {0, 2, 0};
    m.direction = {1, 0, 0};
    m.age = 0.5f;
    return m;
}

FrameLight point(const Vec3& at, float range, const Vec3& colour = {1, 1, 1}) {
    FrameLight f;
    f.light.type = render::LightType::Point;
    f.light.position = at;
    f.light.range = range;
    f.light.diffuse = {colour.x, colour.y, colour.z, 1};
    f.light.attenuation0 = 1;
    return f;
}

} // namespace

TEST(MissileExhausts, FollowsAMissileAndFadesItsTrailAfterwards) {
    vorn::test::LogCapture log;
    MissileExhausts e;
    render::RenderWorld world;
    world.missiles = {missile(7, 5)};
    e.update(world, 0.1f);
    ASSERT_EQ(e.list.size(), 1u);
    // The seed is the x where the missile was first seen: 12.9898 x 5 = 64.949, and taking off 31
    // twice leaves 2.949.
    EXPECT_FLOAT_EQ(e.list[0].phase, std::fmod(std::fabs(12.9898f * 5), 31.0f));
    world.missiles = {missile(7, 9)};
    e.update(world, 0.1f);
    ASSERT_EQ(e.list.size(), 1u);
    EXPECT_EQ(e.list[0].position.x, 9.0f);
    EXPECT_EQ(e.list[0].seen, 1);
    world.missiles.clear();
    // The step that first misses the missile already counts as time gone. In flight the age is the
    // missile's own 0.5, not a sum of steps; from here the exhaust ages by itself, 0.5 + 0.5 = 1.
    e.update(world, 0.5f);
    EXPECT_EQ(e.list[0].gone, 1);
    EXPECT_FLOAT_EQ(e.list[0].sinceGone, 0.5f);
    EXPECT_FLOAT_EQ(e.list[0].age, 1.0f);
    // Paused: the gone trail keeps its time.
    e.update(world, 0);
    EXPECT_FLOAT_EQ(e.list[0].sinceGone, 0.5f);
    for (int i = 0; i < 6; ++i) e.update(world, 0.5f); // 3.5 s gone: faded
    EXPECT_TRUE(e.list.empty());
    EXPECT_TRUE(log.contains("modern: missile 7 exhaust: flame, light, trail from (0.00,2.00,0.00)")) << log.all();
    // Several updates run after the missile has gone, but the line is told once, with the last
    // position seen (x 9, not the 5 it began at).
    EXPECT_EQ(log.count("modern: missile 7 gone at (9.00,2.00,0.00), its trail fades"), 1);
}

TEST(MissileExhausts, AFifthMissilePushesOutTheOldest) {
    MissileExhausts e;
    render::RenderWorld world;
    // All five arrive in one update with the same age, so the oldest is the one taken up first,
    // and the list keeps the order of arrival.
    for (int id = 1; id <= 5; ++id) world.missiles.push_back(missile(id, float(id)));
    e.update(world, 0.1f);
    ASSERT_EQ(e.list.size(), kMaxExhausts);
    EXPECT_EQ(e.list.front().id, 2);
    EXPECT_EQ(e.list.back().id, 5);
}

TEST(MissileExhausts, TheLooksFromTheirSwitchesAndBadTextKeepsTheDefaults) {
    {
        SwitchOverride flame(Switch::FlameLook, "1.5,0.2");
        SwitchOverride trail(Switch::TrailLook, "0,0,1.0,0");
        MissileExhausts e;
        render::RenderWorld world;
        // An update of an empty world with no time passing is enough to read the switches.
        e.update(world, 0);
        EXPECT_EQ(e.flameLook[0], 1.5f);
        EXPECT_EQ(e.flameLook[1], 0.2f);
        EXPECT_EQ(e.flameLook[2], 1.0f); // the rest as before
        // The other three numbers are 0, so the fade time comes from the 1.0 alone.
        EXPECT_EQ(e.fadeTime(), 1.0f);
    }
    vorn::test::LogCapture log;
    SwitchOverride flame(Switch::FlameLook, "bright");
    MissileExhausts e;
    render::RenderWorld world;
    e.update(world, 0);
    // The second update meets the same bad text, which must not be warned of again.
    e.update(world, 0);
    EXPECT_EQ(e.flameLook[0], 0.6f);
    EXPECT_EQ(e.flameLook[3], 2.2f);
    EXPECT_EQ(log.count("VORN_FLAME_LOOK \"bright\" holds no numbers"), 1) << log.all();
}

TEST(TrailLighting, LampsNearTheTrailBestFirstAndTheSky) {
    MissileExhausts e;
    MissileExhaust x;
    x.launch = {0, 0, 0};
    x.position = {10, 0, 0};
    e.list = {x};
    std::vector<FrameLight> lights;
    // Distance counts from 1 m off the trail: 1 - 1 = 0 is inside a range of 0.5, 3 - 1 = 2 is
    // outside 1.5, and 1.5 - 1 = 0.5 is inside 4.
    lights.push_back(point({5, 1, 0}, 0.5f));            // 1 m from the trail: distance 0
    lights.push_back(point({5, 3, 0}, 1.5f));            // 2 m beyond its range of 1.5
    lights.push_back(point({5, 1.5f, 0}, 4, {2, 2, 2})); // brighter, 0.5 m out
    FrameLight sun;
    sun.light.type = render::LightType::Directional;
    sun.light.diffuse = {0.4f, 0.2f, 0.6f, 1};
    lights.push_back(sun);
    lights.push_back(sun);
    FrameLight own = point({5, 0, 0}, 10);
    // It lies on the trail and would qualify by distance; this flag alone keeps an exhaust's light
    // out of the lamps.
    own.missileExhaust = true;
    lights.push_back(own);
    FrameLight spot = point({-1, 0, 0}, 5, {0.5f, 0.5f, 0.5f});
    spot.light.type = render::LightType::Spot;
    // The length of 2 checks that the direction is normalised on the way out. The cone points down
    // from the trail's own height, and the lamp is chosen all the same.
    spot.light.direction = {0, -2, 0};
    spot.light.theta = 0.5f;
    spot.light.phi = 1.0f;
    spot.environment = true;
    lights.push_back(spot);
    TrailLamps out;
    // The first factor applies to environment lamps only, the second to every lamp.
    ASSERT_EQ(e.trailLighting(lights, {2.5f, 0.8f}, out), 3);
    // Half the sum of the two suns: (0.4 + 0.4) / 2 in red, (0.6 + 0.6) / 2 in blue.
    EXPECT_NEAR(out.sky.x, 0.4f, 1e-6f);
    EXPECT_NEAR(out.sky.z, 0.6f, 1e-6f);
    // Best first: the brighter lamp (1.6), the environment's spot lamp 1 m from the trail's
    // start (0.5 x "lightScale" 2.5 x 0.8), the lamp 1 m from the trail (0.8).
    EXPECT_EQ(out.position[0][1], 1.5f);
    EXPECT_NEAR(out.colour[0].x, 2 * 0.8f, 1e-6f);
    EXPECT_EQ(out.position[1][0], -1.0f);
    EXPECT_NEAR(out.colour[1].x, 0.5f * 2.5f * 0.8f, 1e-6f);
    EXPECT_NEAR(out.direction[1][1], -1.0f, 1e-6f);
    // The angles are full cone angles, so the cosines are of their halves: phi 1.0 gives cos 0.5
    // for the outer edge, theta 0.5 gives cos 0.25 for the inner.
    EXPECT_NEAR(out.direction[1][3], std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(out.attenuation[1][3], std::cos(0.25f), 1e-6f);
    // A lamp without a cone has (0, 1, 0), -2 and -1.
    const size_t p = 2;
    EXPECT_EQ(out.position[p][0], 5.0f);
    EXPECT_EQ(out.position[p][1], 1.0f);
    EXPECT_EQ(out.direction[p][1], 1.0f);
    // No cosine is below -1, so with an outer edge of -2 and an inner one of -1 every direction is
    // fully inside the cone.
    EXPECT_EQ(out.direction[p][3], -2.0f);
    EXPECT_EQ(out.attenuation[p][3], -1.0f);
}

TEST(TrailLighting, OnlyDirectionalLightsGiveNoLampsAndHalfTheirSum) {
    MissileExhausts e;
    e.list = {MissileExhaust{}};
    FrameLight sun;
    // The type is left at its default, which counts as directional here.
    sun.light.diffuse = {1, 0.5f, 0.25f, 1};
    const std::vector<FrameLight> lights{sun, sun};
    TrailLamps out;
    EXPECT_EQ(e.trailLighting(lights, {}, out), 0);
    EXPECT_NEAR(out.sky.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.sky.z, 0.25f, 1e-6f);
    // No trail within its fade time: no lamp, however near.
    e.list[0].sinceGone = 5;
    const std::vector<FrameLight> near{point({0, 0, 0}, 5)};
    // The time since it went is enough to rule the trail out; the gone flag is not set here.
    EXPECT_EQ(e.trailLighting(near, {}, out), 0);
}

TEST(MissileExhausts, EachFlyingExhaustLightsAQuarterMetreBehindIt) {
    MissileExhausts e;
    MissileExhaust flying, gone;
    flying.position = {0, 1, 4};
    flying.direction = {0, 0, 1};
    flying.age = 0.025f; // half way up its first 50 ms
    flying.phase = 2;
    // The copy differs in its flag only, so nothing else can explain its missing light.
    gone = flying;
    gone.gone = 1;
    e.list = {flying, gone};
    std::vector<EffectLight> lights;
    const float t = 1.5f;
    e.exhaustLights(t, lights);
    ASSERT_EQ(lights.size(), 1u) << "a gone exhaust has no light";
    const render::SceneLight& l = lights[0].light;
    EXPECT_TRUE(lights[0].missileExhaust);
    EXPECT_EQ(l.type, render::LightType::Point);
    // A quarter metre back along the direction of flight: 4 - 0.25 = 3.75.
    EXPECT_EQ(l.position, (Vec3{0, 1, 3.75f}));
    // The product of the sines stays within -1 and 1, so the flicker runs from 0.7 to 1. It is
    // scaled by the look's fourth number and by 0.5, the age of 0.025 s over the 0.05 s rise.
    const float h = (std::sin(29 * t + 6) * std::sin(47 * t + 2) * 0.15f + 0.85f) * e.flameLook[3] * 0.5f;
    EXPECT_NEAR(l.diffuse[0], h, 1e-5f);
    EXPECT_NEAR(l.diffuse[1], 0.5f * h, 1e-5f);
    EXPECT_NEAR(l.diffuse[2], 0.17f * h, 1e-5f);
    EXPECT_EQ(l.range, 7.0f);
    EXPECT_EQ(l.attenuation2, 0.6f);
}
