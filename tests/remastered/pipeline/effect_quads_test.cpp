// The effect passes' vertex lists: flames, sparks, blood particles, and the blood field.
#include <gtest/gtest.h>

#include <cmath>

#include "remastered/pipeline/blood_field.h"
#include "remastered/effects/effect_quads.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

BloodView viewFrom(const Vec3& eye) {
    BloodView v;
    v.eye = eye;
    v.pixelSize = 0.002f;
    v.light = {{1, 1, 1}, {0, 1, 0}, 1};
    return v;
}

Vec3 corner(const std::vector<float>& list, int i) {
    const float* v = list.data() + size_t(i) * kSplashFloats;
    return {v[0], v[1], v[2]};
}

} // namespace

TEST(EffectQuads, FlameAndSparkVertices) {
    std::vector<float> flames;
    emitFlameQuad(flames, {1, 2, 3}, -1, 1, 1, 0.7f, 0.2f);
    ASSERT_EQ(flames.size(), size_t(kFlameFloats));
    EXPECT_EQ(flames[3], 1.0f);
    EXPECT_EQ(flames[6], 1.0f);
    EXPECT_EQ(flames[8], 0.2f);
    std::vector<float> sparks;
    SparkQuad q;
    q.centre = {0, 1, 0};
    q.u = {1, 0, 0};
    q.v = {0, 1, 0};
    q.size = 0.5f;
    q.frame = 3;
    q.flag = true;
    emitSparkQuad(sparks, q, 1, -1);
    ASSERT_EQ(sparks.size(), size_t(kSparkFloats));
    EXPECT_EQ(sparks[0], 0.5f);
    EXPECT_EQ(sparks[1], 0.5f);
    EXPECT_EQ(sparks[4], 1.0f); // (a + 1) / 2
    EXPECT_EQ(sparks[5], 1.0f); // (1 - b) / 2
    EXPECT_EQ(sparks[6], 3.0f);
    EXPECT_EQ(sparks[11], 1.0f);
}

TEST(BloodQuads, AParticleAtRestIsASquareFacingTheEye) {
    std::vector<float> list;
    buildBloodQuads(list, viewFrom({0, 0, -5}), {0, 0, 0}, {0, 0, 0}, 0.1f, false, 1);
    ASSERT_EQ(list.size(), size_t(6 * kSplashFloats));
    EXPECT_NEAR(length(corner(list, 2) - corner(list, 0)), 2 * 0.1f * std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(corner(list, 0).z, 0, 1e-6f);    // in the plane facing the eye
    EXPECT_NEAR(corner(list, 2).y, 0.1f, 1e-6f); // oriented by the fallback up axis
    EXPECT_EQ(list[6], 1.0f);                    // aspect 1
}

TEST(BloodQuads, AFastParticleIsStretchedAlongItsMotion) {
    std::vector<float> list;
    buildBloodQuads(list, viewFrom({0, 0, -5}), {0, 0, 0}, {10, 0, 0}, 0.1f, false, 1);
    ASSERT_EQ(list.size(), size_t(6 * kSplashFloats));
    // Up is the motion across the view: the half-length is size + 0.006 x speed.
    EXPECT_NEAR(std::fabs(corner(list, 2).x), 0.1f + 0.06f, 1e-5f);
    EXPECT_NEAR(list[6], 1.6f, 1e-5f);
}

TEST(BloodQuads, ADistantParticleIsWidenedToAPixelWithItsAreaTimesAlphaKept) {
    std::vector<float> list;
    // 0.01 m at 10 m with 0.002 m a pixel at 1 m: half a pixel wide.
    buildBloodQuads(list, viewFrom({0, 0, -10}), {0, 0, 0}, {0, 0, 0}, 0.01f, false, 1);
    ASSERT_EQ(list.size(), size_t(6 * kSplashFloats));
    const float w = std::fabs(corner(list, 0).x);
    const float l = std::fabs(corner(list, 0).y);
    EXPECT_NEAR(w, 0.016f, 1e-5f); // 0.8 pixel
    const float alpha = list[11];
    EXPECT_NEAR(alpha * w * l, 1 * 0.01f * 0.01f, 1e-7f);
    // A drop is never widened.
    std::vector<float> drop;
    buildBloodQuads(drop, viewFrom({0, 0, -10}), {0, 0, 0}, {0, 0, 0}, 0.01f, true, 0.3f);
    EXPECT_NEAR(std::fabs(corner(drop, 0).x), 0.01f, 1e-6f);
    EXPECT_EQ(drop[7], 1.0f); // the drop value
}

TEST(BloodQuads, NoSideAxisNoQuad) {
    std::vector<float> list;
    BloodView v = viewFrom({0, 5, 0});
    buildBloodQuads(list, v, {0, 0, 0}, {0, 0, 0}, 0.1f, true, 1); // the fallback up points at the eye
    EXPECT_TRUE(list.empty());
}

TEST(BloodLight, ScaledSoThatTheSumStaysWithinOne) {
    const BloodLight l = bloodLight({1, 0.5f, 0}, {0, 1, 0}, {0.2f, 0.2f, 0.2f}, {0.3f, 0.3f, 0.3f});
    EXPECT_NEAR(l.scale, 1 / 1.5f, 1e-6f);
    EXPECT_NEAR(l.colour.x, 1 / 1.5f, 1e-6f);
    EXPECT_EQ(bloodLight({0.1f, 0.1f, 0.1f}, {0, 1, 0}, {}, {}).scale, 1.0f);
}

TEST(BloodField, DropsAndSplats) {
    BloodField b;
    b.random = 0;
    b.spawnDrop({0, 1, 0}, {1, 0, 0}, 0.2f);
    ASSERT_EQ(b.drops.size(), 1u);
    EXPECT_NEAR(b.drops[0].position.x, 0.08f, 1e-6f);
    EXPECT_NEAR(b.drops[0].velocity.x, 0.6f, 1e-6f);
    const float r1 = float(1013904223u >> 8) / 16777216.0f;
    EXPECT_NEAR(b.drops[0].size, 0.1f + 0.05f * r1, 1e-6f);
    EXPECT_EQ(b.drops[0].mist, 1);
    b.addSplat({0, 0, 0}, {3, -5, 4}, 0.3f, 12.5f);
    ASSERT_EQ(b.splats.size(), 1u);
    EXPECT_NEAR(b.splats[0].direction[0], 0.6f, 1e-6f);
    EXPECT_NEAR(b.splats[0].stretch, 2.2f, 1e-6f); // 1 + min(1.2, 0.3 x 5)
    EXPECT_EQ(b.splats[0].birth, 12.5f);
    EXPECT_GE(b.splats[0].variant, 0.0f);
    EXPECT_LT(b.splats[0].variant, 97.0f);
    // A falling drop (no horizontal speed) lands in a random direction on the ground.
    b.addSplat({0, 0, 0}, {0, -5, 0}, 0.3f, 13);
    EXPECT_NEAR(std::hypot(b.splats[1].direction[0], b.splats[1].direction[1]), 1.0f, 1e-5f);
    EXPECT_EQ(b.splats[1].stretch, 1.0f);
}
