#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using scene::Model;
using scene::SkinPoint;
using vorn::test::LogCapture;

namespace {

SkinPoint point(const Vec3& p, std::array<float, 4> w, std::array<uint8_t, 4> j) {
    SkinPoint s;
    s.position = p;
    s.weights = w;
    s.joints = j;
    return s;
}

// A skin of eight joints on nodes 10..17; joint 7 has no inverse bind matrix.
Model skinnedModel() {
    Model m;
    m.name = "sampled";
    Model::Skin skin;
    for (int j = 0; j < 8; ++j) skin.joints.push_back(10 + j);
    skin.inverseBinds.assign(7, Mat4());
    skin.inverseBinds[3] = translation({-1, 0, 0});
    m.skins.push_back(skin);
    return m;
}

} // namespace

TEST(SkinSample, GroupsByMainAndSecondJoint) {
    Model m = skinnedModel();
    std::vector<SkinPoint> pts = {
        point({0, 0, 0}, {0.5f, 0.5f, 0, 0}, {3, 7, 0, 0}),    // (3, 7)
        point({1, 0, 0}, {0.9f, 0.1f, 0, 0}, {3, 7, 0, 0}),    // (3, -1)
        point({0, 1, 0}, {0.4f, 0.4f, 0.2f, 0}, {1, 2, 3, 4}), // tie: main 1, second 2
        point({0, 2, 0}, {0.8f, 0, 0.2f, 0}, {1, 2, 3, 4}),    // exactly 0.2 is a second joint: (1, 3)
        point({2, 0, 0}, {0.5f, 0.5f, 0, 0}, {3, 7, 0, 0}),    // (3, 7) again
    };
    LogCapture log;
    m.buildSkinSample(pts, false);
    ASSERT_EQ(m.skinGroups.size(), 4u);
    EXPECT_EQ(m.skinGroups[0].joint, 3);
    EXPECT_EQ(m.skinGroups[0].secondJoint, 7);
    EXPECT_EQ(m.skinGroups[0].node, 13);
    EXPECT_EQ(m.skinGroups[1].secondJoint, -1);
    EXPECT_EQ(m.skinGroups[2].joint, 1);
    EXPECT_EQ(m.skinGroups[2].secondJoint, 2);
    EXPECT_EQ(m.skinGroups[3].secondJoint, 3);
    EXPECT_EQ(pts[4].group, 0);
    EXPECT_EQ(pts[3].group, 3);
    // Group 0 keeps both of its points, in input order, as the first of the sample.
    EXPECT_EQ(m.skinGroups[0].first, 0);
    EXPECT_EQ(m.skinGroups[0].count, 2);
    EXPECT_EQ(m.skinSample[1].position, (Vec3{2, 0, 0}));
    EXPECT_EQ(m.skinSample[1].group, 0);
    // Radius about joint 3's origin at (1, 0, 0): both of group 0's points lie 1 away.
    EXPECT_NEAR(m.skinGroups[0].radius, 1.0f, 1e-6f);
    EXPECT_NEAR(m.skinGroups[1].radius, 0.0f, 1e-6f);
    EXPECT_TRUE(m.skinPoints.empty());
    EXPECT_TRUE(log.contains("model sampled: the skin's sample, 5 points of 5 in 4 groups")) << log.all();
}

TEST(SkinSample, KeepsTheOutermostPointInEachOfTheTwentySixDirections) {
    Model m = skinnedModel();
    std::vector<SkinPoint> pts;
    pts.push_back(point({0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0})); // the centre: never outermost
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c)
                if (a || b || c)
                    pts.push_back(
                        point(normalize(Vec3{float(a), float(b), float(c)}) * 3.0f, {1, 0, 0, 0}, {3, 0, 0, 0}));
    m.buildSkinSample(pts, true);
    ASSERT_EQ(m.skinGroups.size(), 1u);
    EXPECT_EQ(m.skinGroups[0].count, 26);
    for (const SkinPoint& s : m.skinSample) EXPECT_GT(length(s.position), 2.9f);
    EXPECT_NEAR(m.skinGroups[0].radius, 4.0f, 1e-5f); // (-3, 0, 0) is 4 from joint 3 at (1, 0, 0)
    EXPECT_EQ(m.skinPoints.size(), 27u);
    EXPECT_EQ(m.skinPoints[0].group, 0);
}

TEST(SkinSample, OnePointGroupsAndJointsWithoutBindMatrices) {
    Model m = skinnedModel();
    std::vector<SkinPoint> pts = {point({5, 5, 5}, {1, 0, 0, 0}, {7, 0, 0, 0}),
                                  point({1, 1, 1}, {1, 0, 0, 0}, {9, 0, 0, 0})};
    m.buildSkinSample(pts, false);
    ASSERT_EQ(m.skinGroups.size(), 2u);
    EXPECT_EQ(m.skinGroups[0].count, 1);
    EXPECT_EQ(m.skinGroups[0].radius, 0.0f); // joint 7 has no inverse bind matrix
    EXPECT_EQ(m.skinGroups[0].node, 17);
    EXPECT_EQ(m.skinGroups[1].node, -1); // joint 9 is not in the skin
    EXPECT_EQ(m.skinSample.size(), 2u);
}

// The sample's projections are taken the quick way for finite points; whatever the points
// (ties on a grid, signed zeros, huge, infinite and not-a-number coordinates), each direction
// keeps the first point in input order whose dot product with it is the greatest.
TEST(SkinSample, EachDirectionKeepsTheFirstOfItsFurthestPoints) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<Vec3> positions = {{0, 0, 0},         {-0.0f, 0, -0.0f},   {1e30f, -1e30f, 3}, {inf, 0, 0},
                                   {0, -inf, 1},      {NAN, 5, 5},         {2, 2, 2},          {-2, -2, -2},
                                   {3e38f, 3e38f, 0}, {1e-40f, -1e-40f, 0}};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 24);
    };
    for (int i = 0; i < 400; ++i) // a coarse grid: many points tie in many directions
        positions.push_back({float(next() % 5 - 2) * 0.5f, float(next() % 5 - 2), float(next() % 7 - 3) * 0.25f});
    for (int i = 0; i < 100; ++i)
        positions.push_back({float(next()) * 0.0123f - 1.5f, float(next()) * -0.031f, float(next()) * 0.007f});

    Model m = skinnedModel();
    std::vector<SkinPoint> pts;
    for (size_t i = 0; i < positions.size(); ++i) // weight 1 tells the points apart without a second joint
        pts.push_back(point(positions[i], {1, float(i) * 1e-4f, 0, 0}, {3, 0, 0, 0}));
    m.buildSkinSample(pts, false);
    ASSERT_EQ(m.skinGroups.size(), 1u);

    std::vector<long> expected;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
            for (int c = -1; c <= 1; ++c) {
                if (!a && !b && !c) continue;
                const Vec3 d = normalize(Vec3{float(a), float(b), float(c)});
                float best = -1e30f;
                long chosen = -1;
                for (size_t i = 0; i < positions.size(); ++i)
                    if (dot(d, positions[i]) > best) {
                        best = dot(d, positions[i]);
                        chosen = long(i);
                    }
                if (chosen >= 0) expected.push_back(chosen);
            }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<long> kept;
    for (const SkinPoint& s : m.skinSample) kept.push_back(std::lround(s.weights[1] / 1e-4f));
    EXPECT_EQ(kept, expected);
}
