/*
 * Builds small one-animation models in memory, loads one node's channels from them into a
 * NodeMotion and compares the sampled matrices with values worked out by hand. The helpers fill
 * the channels and read a position back out of a matrix, so no asset file is needed. The first
 * tests fix the tangents and the blend between keys, the later ones what load refuses and how
 * sampling copes with repeated times, uneven channels and times that are not finite. Times outside
 * the keys are expected to hold the nearest end key.
 */
#include "gameplay/scripts/node_motion.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "scene/model.h"

using namespace vorn;
using gameplay::NodeMotion;

namespace {

// Kind 0 marks a translation channel, whose keys go into values; a rotation channel is kind 1 and
// fills rotations instead.
scene::Model::Channel translationChannel(int node, std::vector<float> times, std::vector<Vec3> values) {
    scene::Model::Channel c;
    c.node = node;
    c.kind = 0;
    c.times = std::move(times);
    c.values = std::move(values);
    return c;
}

scene::Model::Channel rotationChannel(int node, std::vector<float> times, std::vector<Quat> rotations) {
    scene::Model::Channel c;
    c.node = node;
    c.kind = 1;
    c.times = std::move(times);
    c.rotations = std::move(rotations);
    return c;
}

scene::Model modelWith(std::vector<scene::Model::Channel> channels) {
    scene::Model m;
    m.animations.emplace_back();
    m.animations.back().channels = std::move(channels);
    return m;
}

// The translation sits in elements 12 to 14 of the flat array.
Vec3 positionOf(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

void expectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

const Quat kQuarterTurn = quatFromAxisAngle({0, 1, 0}, 1.5707963f);

} // namespace

TEST(NodeMotion, TwoKeysAreAStraightLineWithAnEaseInAndOut) {
    NodeMotion m;
    ASSERT_TRUE(m.load(modelWith({translationChannel(3, {0, 10}, {{0, 0, 0}, {10, 0, 0}})}), 3));
    expectNear(m.outTangents[0], {10, 0, 0});
    expectNear(m.inTangents[1], {10, 0, 0});
    // (1 - a) p0 + a p1 + (b + c) (p1 - p0) with a = 3u^2 - 2u^3, b + c = 2u^3 - 3u^2 + u.
    struct Case {
        float time;
        float x;
    } cases[] = {{-5, 0}, {0, 0}, {2.5f, 2.5f}, {5, 5}, {7.5f, 7.5f}, {10, 10}, {20, 10}};
    // The weights a + b + c add up to u, so x runs evenly with time. At 2.5, u = 0.25, a = 0.15625
    // and b + c = 0.09375: 1.5625 + 0.9375 = 2.5. Times -5 and 20 lie outside the keys and hold
    // the ends.
    for (const Case& c : cases) {
        const Mat4 s = m.sample(c.time);
        expectNear(positionOf(s), {c.x, 0, 0});
        EXPECT_FLOAT_EQ(s.m[0], 1) << "no rotation keys: the identity";
        EXPECT_FLOAT_EQ(s.m[15], 1);
    }
    EXPECT_FLOAT_EQ(m.length(), 10);
}

TEST(NodeMotion, InnerKeysTakeTangentsScaledToTheirSegments) {
    NodeMotion m;
    // The segments around the middle key last 1 and 2, so its out tangent takes the share 2/3 of D
    // and its in tangent 1/3.
    ASSERT_TRUE(m.load(modelWith({translationChannel(0, {0, 1, 3}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}})}), 0));
    // D = p2 - p0 = (1, 2, 0), S = 3: out = D * 2 / 3, in = D * 1 / 3.
    expectNear(m.outTangents[1], {2.0f / 3, 4.0f / 3, 0});
    expectNear(m.inTangents[1], {1.0f / 3, 2.0f / 3, 0});
    expectNear(positionOf(m.sample(1)), {1, 0, 0});
    // Half way through the second segment: 0.5 p1 + 0.5 p2 + 0.125 out(1) - 0.125 in(2).
    const Vec3 want =
        Vec3{1, 0, 0} * 0.5f + Vec3{1, 2, 0} * 0.5f + m.outTangents[1] * 0.125f - m.inTangents[2] * 0.125f;
    // Time 2 is u = 0.5 between the keys at 1 and 3. The expected value uses the tangents stored
    // in m, so this checks the blend weights and not the last key's tangent.
    expectNear(positionOf(m.sample(2)), want);
}

TEST(NodeMotion, RotationKeysAloneTurnAtTheOrigin) {
    NodeMotion m;
    ASSERT_TRUE(m.load(modelWith({rotationChannel(1, {0, 4}, {Quat{}, kQuarterTurn})}), 1));
    const Mat4 half = m.sample(2);
    expectNear(positionOf(half), {0, 0, 0});
    // An eighth of a turn about y: x goes to (cos, 0, -sin) 45 degrees.
    expectNear(rotateVector(half, {1, 0, 0}), {std::cos(0.7853982f), 0, -std::sin(0.7853982f)}, 1e-4f);
    // Time 9 is past the last key at 4, so the full quarter turn is held.
    expectNear(rotateVector(m.sample(9), {1, 0, 0}), rotateVector(rotation(kQuarterTurn), {1, 0, 0}));
    EXPECT_FLOAT_EQ(m.length(), 4);
}

TEST(NodeMotion, NothingToLoadAndOnlyTheNodesOwnChannels) {
    NodeMotion m;
    EXPECT_FALSE(m.load(modelWith({translationChannel(0, {0, 1}, {{0, 0, 0}, {1, 1, 1}})}), -1));
    EXPECT_FALSE(m.load(scene::Model{}, 0)) << "no animation";
    EXPECT_FALSE(m.load(modelWith({translationChannel(2, {0, 1}, {{0, 0, 0}, {1, 1, 1}})}), 0)) << "another node's";
    // Built as a translation channel that would load, then given kind 2, so that the kind alone is
    // the reason for the refusal.
    scene::Model::Channel scale = translationChannel(0, {0, 1}, {{2, 2, 2}, {3, 3, 3}});
    scale.kind = 2;
    EXPECT_FALSE(m.load(modelWith({scale}), 0)) << "scale channels are ignored";
    // The refused loads have left no keys behind: the sample equals a default Mat4 and the length
    // is zero.
    EXPECT_EQ(m.sample(0.5f), Mat4{});
    EXPECT_FLOAT_EQ(m.length(), 0);
}

TEST(NodeMotion, RepeatedTimesAndUnevenChannelsNeverDivideByZeroOrReadPast) {
    NodeMotion m;
    // Repeated times, and times and values of different counts (pairwise up to the shorter).
    ASSERT_TRUE(m.load(modelWith({translationChannel(0, {0, 0, 0, 5}, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}),
                                  rotationChannel(0, {1, 1, 2}, {Quat{}, kQuarterTurn})}),
                       0));
    // Four times with three values keep three keys, which drops the time 5 and leaves all three at
    // time 0. Likewise three rotation times with two rotations keep two, both at time 1.
    ASSERT_EQ(m.translationTimes.size(), 3u);
    ASSERT_EQ(m.rotationTimes.size(), 2u);
    expectNear(m.outTangents[1], {0, 0, 0}); // S = 0: zero tangents
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 5.0f}) {
        const Mat4 s = m.sample(t);
        for (float v : s.m) EXPECT_TRUE(std::isfinite(v)) << t;
    }
    // Two translation channels on one node: their keys one after the other.
    NodeMotion two;
    // Joined, the times run 0, 1, 0, 2 and so step backwards in the middle. The test asks that all
    // four keys are kept and that samples stay finite, not for a particular path.
    ASSERT_TRUE(two.load(modelWith({translationChannel(0, {0, 1}, {{0, 0, 0}, {1, 0, 0}}),
                                    translationChannel(0, {0, 2}, {{5, 0, 0}, {6, 0, 0}})}),
                         0));
    EXPECT_EQ(two.translationTimes.size(), 4u);
    for (float t = 0; t <= 2; t += 0.1f)
        for (float v : two.sample(t).m) EXPECT_TRUE(std::isfinite(v)) << t;
}

// A start frame given as "nan" passes every clamp: the motion is then sampled at a time that
// is not a number, on a channel of one key as on longer ones.
TEST(NodeMotion, ATimeThatIsNotANumberGivesTheFirstKey) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A single key has no segment to blend over, so this motion covers the case without a second
    // key.
    NodeMotion one;
    ASSERT_TRUE(one.load(modelWith({translationChannel(0, {3}, {{1, 2, 3}}), rotationChannel(0, {3}, {kQuarterTurn})}),
                         0));
    NodeMotion two;
    ASSERT_TRUE(two.load(modelWith({translationChannel(0, {0, 10}, {{0, 0, 0}, {10, 0, 0}}),
                                    rotationChannel(0, {0, 4}, {Quat{}, kQuarterTurn})}),
                         0));
    for (const NodeMotion* m : {&one, &two}) {
        const Mat4 s = m->sample(nan);
        for (float v : s.m) EXPECT_TRUE(std::isfinite(v));
        expectNear(positionOf(s), m->translations.front());
        expectNear(rotateVector(s, {1, 0, 0}), rotateVector(rotation(m->rotations.front()), {1, 0, 0}));
        // Unlike NaN, the infinities compare normally and land on the first and last keys, which
        // are the same key in the motion of one.
        expectNear(positionOf(m->sample(-inf)), m->translations.front());
        expectNear(positionOf(m->sample(inf)), m->translations.back());
    }
}
