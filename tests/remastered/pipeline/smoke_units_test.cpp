// What the smoke and beam units hand their draws: the rotor-wash rings after the blasts, the
// cones of the frame's beams in view space, and the glare discs of the lamps the eye looks
// into.
#include <gtest/gtest.h>

#include <vector>

#include "remastered/pipeline/effect_lighting.h"
#include "remastered/pipeline/smoke_units.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

LightCone cone(const Vec3& apex, const Vec3& dir, float length, float tangent = 0.4f) {
    LightCone c;
    c.apex = apex;
    c.direction = dir;
    c.length = length;
    c.tangent = tangent;
    c.colour = {1, 0.5f, 0.25f};
    return c;
}

const Mat4 kView = lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});

} // namespace

TEST(BlastWaves, RotorRingsFollowTheBlastsAsThinRingsUpToEight) {
    SmokeBlasts arrays;
    for (int i = 0; i < 6; ++i) arrays.add({}, 0.1f, 1.5f, 0, 0, 5, {});
    std::vector<RotorRing> rings(3);
    for (size_t i = 0; i < rings.size(); ++i) {
        rings[i].position = {float(i), 3, 2};
        rings[i].groundHeight = 0.25f;
        rings[i].birth = 9.0f;
        rings[i].strength = 0.5f;
        rings[i].phase = 11;
    }
    const WashLook wash;
    const SmokeLook look;
    int asked = 0;
    const int n = blastWaves(arrays, rings, wash, 10.0f, 5, look, [&](const Vec3& at) {
        ++asked;
        EXPECT_FLOAT_EQ(at.y, 1.25f) << "a metre over the ground";
        return Vec3{0.5f, 0.5f, 0.5f};
    });
    EXPECT_EQ(n, 8);
    EXPECT_EQ(asked, 2) << "the third ring finds no room";
    // k = 5 x 0.3 x 0.33 / 0.11 = 4.5, times the ring's strength, negative: a ring, no column.
    EXPECT_FLOAT_EQ(arrays.info[6][3], -2.25f);
    EXPECT_FLOAT_EQ(arrays.info[6][0], 2.0f);
    EXPECT_FLOAT_EQ(arrays.info[6][1], 11);
    EXPECT_FLOAT_EQ(arrays.info[6][2], 0.25f);
    EXPECT_FLOAT_EQ(arrays.blasts[7][0], 1);
    EXPECT_FLOAT_EQ(arrays.blasts[7][1], 0.75f);
    EXPECT_FLOAT_EQ(arrays.blasts[7][3], 2.5f) << "a second old at the rings' speed";
    // A ring of no strength keeps a trace of density (never an explosion's).
    SmokeBlasts faint;
    rings.resize(1);
    rings[0].strength = 0;
    blastWaves(faint, rings, wash, 10.0f, 5, look, [](const Vec3&) { return Vec3{}; });
    EXPECT_FLOAT_EQ(faint.info[0][3], -1e-4f);
}

TEST(LightConeArrays, SixteenConesInViewSpaceAndTheLongBeams) {
    std::vector<LightCone> cones;
    cones.push_back(cone({1, 2, 5}, {0, -1, 0}, 30.0f));
    cones.push_back(cone({0, 9, 40}, {1, 0, 0}, 30.5f));
    cones.push_back(cone({0, 0, 3}, {}, 5.0f));
    while (cones.size() < 17) cones.push_back(cone({0, 4, 8}, {0, -1, 0}, 6.0f));
    ConeArrays a;
    coneArrays(cones, kView, 0.5f, a);
    EXPECT_EQ(a.count, kMaxConeDraws);
    EXPECT_TRUE(a.anyLong);
    EXPECT_EQ(a.colour[0][3], 0.0f) << "30 m is a lamp's cone";
    EXPECT_EQ(a.colour[1][3], 1.0f) << "30.5 m is a long beam";
    // The eye looks down +z of its own space, +x to its right.
    EXPECT_NEAR(a.apex[0][2], 5, 1e-5);
    EXPECT_NEAR(a.apex[0][0], 1, 1e-5);
    EXPECT_NEAR(a.apex[0][1], 2, 1e-5);
    EXPECT_NEAR(a.apex[0][3], 30, 1e-5);
    EXPECT_NEAR(a.axis[0][1], -1, 1e-5);
    EXPECT_NEAR(a.axis[0][3], 0.4f, 1e-6);
    EXPECT_EQ(a.axis[2][0], 0.0f);
    EXPECT_EQ(a.axis[2][1], 0.0f);
    EXPECT_EQ(a.axis[2][2], 0.0f) << "no direction stays none";
    EXPECT_NEAR(a.colour[0][0], 0.21f, 1e-6);
    coneArrays(cones, kView, 0, a);
    for (int i = 0; i < a.count; ++i) EXPECT_EQ(a.colour[size_t(i)][0], 0.0f) << "lightCones 0 adds nothing";
    std::vector<LightCone> lamps(3, cone({0, 4, 8}, {0, -1, 0}, 6.0f));
    coneArrays(lamps, kView, 1, a);
    EXPECT_FALSE(a.anyLong);
}

TEST(BeamLampArrays, AGlareDiscOnlyWhereTheEyeStandsInsideAFlashingBeam) {
    LightCone lamp = cone({0, 5, 4}, {0, -1, 0}, 8, 0.5f);
    lamp.flash = 2;
    lamp.flashRadius = 0.4f;
    lamp.flashAt = 0.2f;
    LampArrays out;
    struct Case {
        const char* what;
        Vec3 eye;
        float flash;
        int discs;
    } cases[] = {
        {"under the lamp, on its axis", {0, 0, 4}, 2, 1},
        {"beside it, outside the beam", {8, 5, 4}, 2, 0},
        {"behind it", {0, 9, 4}, 2, 0},
        {"nearer than 0.3 m to the disc", {0, 4.7f, 4}, 2, 0},
        {"no flash", {0, 0, 4}, 0, 0},
    };
    for (const Case& c : cases) {
        LightCone l = lamp;
        l.flash = c.flash;
        const std::vector<LightCone> list{l};
        lampArrays(list, kView, c.eye, 1.5f, coneFalloff, out);
        EXPECT_EQ(out.count, c.discs) << c.what;
    }
    const std::vector<LightCone> list{lamp};
    lampArrays(list, kView, {0, 0, 4}, 1.5f, coneFalloff, out);
    // On the axis v = 1: the full radius and the colour's hue at flash x "lights".
    EXPECT_NEAR(out.position[0][3], 0.4f, 1e-6);
    EXPECT_NEAR(out.position[0][1], 4.8f, 1e-5);
    EXPECT_NEAR(out.colour[0][0], 3.0f, 1e-5);
    EXPECT_NEAR(out.colour[0][1], 1.5f, 1e-5);
    // At most four, the first in the list.
    std::vector<LightCone> many;
    for (int i = 0; i < 6; ++i) {
        many.push_back(lamp);
        many.back().apex.x = float(i) * 0.01f;
    }
    lampArrays(many, kView, {0, 0, 4}, 1, coneFalloff, out);
    EXPECT_EQ(out.count, kMaxBeamLamps);
    EXPECT_NEAR(out.position[3][0], 0.03f, 1e-5);
}
