// The effects' light queries against values worked out by hand: a light's weight, a spot's
// cone, the cone's soft edge, the brightness-weighted direction, the eight volume lamps with
// the eighth's fade, the rain's eight lamps by their weight, the lamps' flicker and the lamp
// entry at a sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "remastered/pipeline/effect_lighting.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

FrameLight pointLight(const Vec3& at, const Vec3& colour, float range, bool environment = false) {
    FrameLight f;
    f.light.type = render::LightType::Point;
    f.light.position = at;
    f.light.diffuse = {colour.x, colour.y, colour.z, 1};
    f.light.range = range;
    f.environment = environment;
    return f;
}

FrameLight sunLight(const Vec3& direction, const Vec3& colour) {
    FrameLight f;
    f.light.type = render::LightType::Directional;
    f.light.direction = direction;
    f.light.diffuse = {colour.x, colour.y, colour.z, 1};
    return f;
}

void expectNear(const Vec3& got, const Vec3& want, float eps = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

constexpr float kDeg = 3.14159265f / 180;

TEST(EffectLighting, EmptyListGivesBlackStraightUpAndNoLamps) {
    const LightScales scales{2, 2.5f, 1};
    expectNear(lightAt({}, scales, {1, 2, 3}), {0, 0, 0});
    Vec3 direction{5, 5, 5};
    expectNear(lightDirectionAt({}, scales, {1, 2, 3}, direction), {0, 0, 0});
    expectNear(direction, {0, 1, 0});
    std::array<std::array<float, 4>, 8> positions{}, colours{};
    EXPECT_EQ(volumeLamps({}, scales, {0, 0, 0}, positions, colours), 0);
}

TEST(EffectLighting, DirectionalLightGivesHalfItsColourWhateverTheScales) {
    const FrameLight sun[] = {sunLight({0, -2, 0}, {1, 1, 1})};
    for (const LightScales scales : {LightScales{1, 1, 1}, LightScales{3, 2.5f, 1}, LightScales{0.2f, 7, 1}}) {
        expectNear(lightAt(sun, scales, {4, -1, 9}), {0.5f, 0.5f, 0.5f});
        Vec3 direction;
        expectNear(lightDirectionAt(sun, scales, {0, 0, 0}, direction), {0.5f, 0.5f, 0.5f});
        expectNear(direction, {0, 1, 0});
    }
    // A directional light without a direction comes from straight up.
    const FrameLight flat[] = {sunLight({0, 0, 0}, {1, 0, 0})};
    Vec3 direction;
    lightDirectionAt(flat, {}, {0, 0, 0}, direction);
    expectNear(direction, {0, 1, 0});
}

TEST(EffectLighting, PointLightWeightsByWindowAttenuationAndScales) {
    struct Case {
        float distance, range, k0, k1, k2;
        bool environment;
        float lights, lightScale, want;
    };
    const Case cases[] = {
        {5, 10, 1, 0, 0, false, 1, 2.5f, 0.87890625f},            // half the range: (1 - 1/16)^2
        {5, 10, 1, 0, 0, false, 2, 2.5f, 1.7578125f},             // the look's "lights"
        {5, 10, 1, 0, 0, true, 2, 2.5f, 4.39453125f},             // and "lightScale" for the stage's own
        {10, 10, 1, 0, 0, true, 1, 1, 0},                          // at the range
        {12, 10, 1, 0, 0, true, 1, 1, 0},                          // beyond it
        {2, 1e30f, 1, 0.5f, 0.25f, false, 1, 1, 1.0f / 3},        // the polynomial 1 + 0.5 d + 0.25 d^2
        {1, 1e30f, 0, 0, 0, false, 1, 1, 1e4f},                    // a zero polynomial counts as 1e-4
    };
    for (const Case& c : cases) {
        FrameLight l = pointLight({0, 0, 0}, {1, 0.5f, 0.25f}, c.range, c.environment);
        l.light.attenuation0 = c.k0;
        l.light.attenuation1 = c.k1;
        l.light.attenuation2 = c.k2;
        const FrameLight list[] = {l};
        const Vec3 got = lightAt(list, {c.lights, c.lightScale, 1}, {c.distance, 0, 0});
        const float eps = std::max(1e-5f, c.want * 1e-5f);
        EXPECT_NEAR(got.x, c.want, eps) << c.distance << " " << c.range;
        EXPECT_NEAR(got.y, c.want * 0.5f, eps);
        EXPECT_NEAR(got.z, c.want * 0.25f, eps);
    }
    FrameLight sun = sunLight({0, -1, 0}, {1, 1, 1});
    EXPECT_EQ(frameLightFalloff(sun.light, 1e6f), 1.0f);
}

TEST(EffectLighting, SpotConeIsLinearBetweenItsTwoAngles) {
    struct Case {
        float inner, outer; // full angles, degrees
        float angle;        // of the point off the axis, degrees
        float distance;
        float want;
    };
    const Case cases[] = {
        {60, 90, 40, 1, 0.3708645f}, // (cos 40 - cos 45) / (cos 30 - cos 45)
        {60, 90, 10, 1, 1},          // inside the inner cone
        {60, 90, 50, 1, 0},          // outside the outer cone
        {60, 60, 29.9f, 1, 1},       // equal angles: a step
        {60, 60, 30.1f, 1, 0},
        {60, 90, 80, 0, 1},          // at the light: no cone factor
    };
    for (const Case& c : cases) {
        FrameLight l = pointLight({0, 0, 0}, {1, 1, 1}, 1e30f);
        l.light.type = render::LightType::Spot;
        l.light.direction = {0, 0, 2}; // not normalised
        l.light.theta = c.inner * kDeg;
        l.light.phi = c.outer * kDeg;
        const FrameLight list[] = {l};
        const float a = c.angle * kDeg;
        const Vec3 p{std::sin(a) * c.distance, 0, std::cos(a) * c.distance};
        EXPECT_NEAR(lightAt(list, {}, p).x, c.want, 2e-4f) << c.inner << " " << c.outer << " " << c.angle;
    }
}

TEST(EffectLighting, DirectionIsWeightedByEachLightsBrightness) {
    const FrameLight lights[] = {sunLight({0, -1, 0}, {1, 1, 1}), pointLight({2, 0, 0}, {1, 1, 1}, 1e30f)};
    Vec3 direction;
    const Vec3 colour = lightDirectionAt(lights, {}, {0, 0, 0}, direction);
    expectNear(colour, {1.5f, 1.5f, 1.5f});
    expectNear(direction, normalize(Vec3{1, 0.5f, 0}));
    expectNear(lightAt(lights, {}, {0, 0, 0}), colour);
    // A red light weighs by its brightness 0.3, a blue one by 0.11.
    const FrameLight tinted[] = {pointLight({1, 0, 0}, {1, 0, 0}, 1e30f), pointLight({0, 0, 1}, {0, 0, 1}, 1e30f)};
    lightDirectionAt(tinted, {}, {0, 0, 0}, direction);
    expectNear(direction, normalize(Vec3{0.3f, 0, 0.11f}));
}

TEST(EffectLighting, VolumeLampsAreTheEightNearestWithTheEighthFading) {
    const LightScales scales{2, 2.5f, 1};
    for (int count : {8, 9}) {
        std::vector<FrameLight> lights;
        lights.push_back(sunLight({0, -1, 0}, {1, 1, 1})); // never a volume lamp
        // Given farthest first; the odd ones are runtime lights, scaled alike.
        for (int i = count; i >= 1; --i) lights.push_back(pointLight({float(i), 0, 0}, {1, 0.5f, 0}, 0.5f, i % 2 == 0));
        std::array<std::array<float, 4>, 8> positions{}, colours{};
        for (auto& c : colours) c[3] = 7;
        ASSERT_EQ(volumeLamps(lights, scales, {0, 0, 0}, positions, colours), 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_FLOAT_EQ(positions[size_t(i)][0], float(i + 1));
            EXPECT_FLOAT_EQ(positions[size_t(i)][3], 1); // the range is at least 1
            // cut 9, soft 1.8: the eighth at 8 fades to 1/1.8; cut 1e9 with only eight.
            const float fade = count == 9 && i == 7 ? 1 / 1.8f : 1;
            EXPECT_NEAR(colours[size_t(i)][0], 2.5f * fade, 1e-5f) << count << " " << i;
            EXPECT_NEAR(colours[size_t(i)][1], 1.25f * fade, 1e-5f);
            EXPECT_FLOAT_EQ(colours[size_t(i)][3], 7);
        }
    }
}

TEST(EffectLighting, ConeFalloffIsFullNearTheAxisAndEndsAtTwoPointTwoHalfAngles) {
    const float w = 0.2f;
    struct Case {
        float angle, want;
    };
    const Case cases[] = {{0, 1}, {0.35f * w, 1}, {1.275f * w, 0.5f}, {2.2f * w, 0}, {3 * w, 0}};
    for (const Case& c : cases) {
        const Vec3 d{std::sin(c.angle), 0, std::cos(c.angle)};
        EXPECT_NEAR(coneFalloff({0, 0, 1}, std::tan(w), d), c.want, 1e-4f) << c.angle;
    }
}

} // namespace

namespace {

FrameLight placed(render::LightType type, float distance, float range, float grey, bool environment) {
    FrameLight f = pointLight({distance, 0, 0}, {grey, grey, grey}, range, environment);
    f.light.type = type;
    return f;
}

} // namespace

// The rain's lamps, ranked by fall-off at min(d, range / 2) x linear luminance x scales (the
// weights worked out by hand below), from an eye at the origin.
TEST(EffectLighting, RainLampsRankedByTheirWeightWithinRangePlusFourteenMetres) {
    struct Case {
        const char* name;
        FrameLight light;
        int rank; // -1: not among the rain's lamps
    };
    const Case cases[] = {
        // 0.2^2.2 = 0.0290 x window at 2 of 10 (0.9968): 0.0289
        {"near but dim", placed(render::LightType::Point, 2, 10, 0.2f, false), 3},
        // window at min(20, 4) of 8 = (1 - 1/16)^2 = 0.8789: the distance past half the range
        // does not count
        {"far, within its range + 14", placed(render::LightType::Point, 20, 8, 1, false), 2},
        {"past its range + 14", placed(render::LightType::Point, 22.5f, 8, 1, false), -1},
        // 0.8789 x lightScale 2.5 = 2.197
        {"the stage's own", placed(render::LightType::Point, 6, 12, 1, true), 0},
        // window at 3 of 12 = (1 - 1/256)^2 = 0.9922
        {"a spot", placed(render::LightType::Spot, 3, 12, 1, false), 1},
        {"the sun", sunLight({0, -1, 0}, {1, 1, 1}), -1},
    };
    std::vector<FrameLight> lights;
    for (const Case& c : cases) lights.push_back(c.light);
    LightScales scales;
    scales.environment = 2.5f;
    const RainLamps lamps = rainLamps(lights, scales, {0, 0, 0});
    EXPECT_EQ(lamps.count, 4);
    for (const Case& c : cases) {
        if (c.rank < 0) {
            for (int i = 0; i < lamps.count; ++i)
                EXPECT_NE(lamps.position[size_t(i)][0], c.light.light.position.x) << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(lamps.position[size_t(c.rank)][0], c.light.light.position.x) << c.name;
        EXPECT_FLOAT_EQ(lamps.position[size_t(c.rank)][3], c.light.light.range) << c.name;
    }
    // The colour records: linear, x lightScale for the stage's own, x lights x 0.5; the
    // quadratic attenuation beside them.
    EXPECT_FLOAT_EQ(lamps.colour[0][0], 2.5f * 0.5f);
    EXPECT_FLOAT_EQ(lamps.colour[1][1], 0.5f);
    EXPECT_NEAR(lamps.colour[3][2], std::pow(0.2f, 2.2f) * 0.5f, 1e-6);
    // A point light never gets a cone: -2 and 1; a spot its half-angles' cosines.
    EXPECT_FLOAT_EQ(lamps.attenuation[0][2], -2);
    EXPECT_FLOAT_EQ(lamps.attenuation[0][3], 1);
    expectNear(lamps.direction[0], {0, 0, 1});
}

TEST(EffectLighting, RainLampsAreTheEightBrightestAndLeaveOutWhatIsNotANumber) {
    std::vector<FrameLight> lights;
    for (int i = 0; i < 12; ++i) lights.push_back(placed(render::LightType::Point, 3, 10, 0.1f * float(i + 1), false));
    FrameLight broken = placed(render::LightType::Point, 3, 10, 1, false);
    broken.light.position.x = std::nanf("");
    lights.push_back(broken);
    FrameLight infinite = placed(render::LightType::Spot, 3, 10, 1, false);
    infinite.light.diffuse[1] = INFINITY;
    lights.push_back(infinite);
    const RainLamps lamps = rainLamps(lights, LightScales{}, {0, 0, 0});
    ASSERT_EQ(lamps.count, kRainLamps);
    // The twelfth (brightest) first, down to the fifth.
    for (int i = 0; i < lamps.count; ++i) {
        EXPECT_NEAR(lamps.colour[size_t(i)][0], std::pow(0.1f * float(12 - i), 2.2f) * 0.5f, 1e-5) << i;
        for (float v : lamps.position[size_t(i)]) EXPECT_TRUE(std::isfinite(v)) << i;
    }
    EXPECT_EQ(rainLamps({}, LightScales{}, {0, 0, 0}).count, 0);
}
