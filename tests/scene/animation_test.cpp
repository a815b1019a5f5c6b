/*
 * Tests how animation clips change a model's pose and how a pose becomes matrices. A pose starts
 * from restPose, is overwritten by sampleAnimation or mixed by blendAnimation, and is turned into
 * world and skin matrices by computeMatrices. Further tests look up nodes and clips by name.
 * makeModel and clip supply a small skeleton and a few keys, so that the expected numbers can be
 * worked out by hand.
 */
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scene/animation.h"
#include "scene/model.h"

using namespace vorn;
using scene::Model;
using scene::Pose;

namespace {

constexpr float kHalfPi = 1.5707963f;

// Root "BIP01" (node 0) with the child "Arm" (node 1) one unit up, and a loose node 2.
Model makeModel() {
    // The tests address these nodes by index, and several rely on Arm resting at (0, 1, 0), so
    // changing the order or that offset changes their expected values.
    Model m;
    m.nodes.resize(3);
    m.nodes[0].name = "BIP01";
    m.nodes[0].children = {1};
    m.nodes[1].name = "Arm";
    m.nodes[1].parent = 0;
    m.nodes[1].translation = {0, 1, 0};
    m.nodes[2].name = "loose";
    // Index 7 names none of the three nodes, and roots does not list node 2 either, so a walk down
    // from the roots does not reach it.
    m.nodes[2].parent = 7; // unreachable from the roots
    m.roots = {0};
    return m;
}

Model::Channel channel(int node, int kind, std::vector<float> times, std::vector<Vec3> values,
                       std::vector<Quat> rotations = {}) {
    // The kind decides which list is read: 0 is a translation and 2 a scale, both in values, and 1
    // is a rotation in rotations. The list in use needs one entry per key time.
    Model::Channel c;
    c.node = node;
    c.kind = kind;
    c.times = std::move(times);
    c.values = std::move(values);
    c.rotations = std::move(rotations);
    return c;
}

Model::Channel translations(int node, std::vector<float> times, std::vector<Vec3> values) {
    return channel(node, 0, std::move(times), std::move(values));
}

Model::Channel rotations(int node, std::vector<float> times, std::vector<Quat> values) {
    return channel(node, 1, std::move(times), {}, std::move(values));
}

Model::Animation clip() {
    // The channels have different key times on purpose. At time 2 the translation sits exactly on
    // a key while the rotation, keyed at 1 and 3, is halfway; at time 3 it is the other way round.
    Model::Animation a;
    a.name = "Walk";
    a.channels.push_back(translations(1, {1, 2, 4}, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}}));
    a.channels.push_back(rotations(1, {1, 3}, {Quat{}, quatFromAxisAngle({0, 1, 0}, kHalfPi)}));
    a.channels.push_back(channel(0, 2, {5}, {{2, 2, 2}}));
    return a;
}

void expectVec(const Vec3& v, const Vec3& want, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

// The same rotation: q or -q.
void expectRotation(const Quat& q, const Quat& want, float tol = 1e-5f) {
    // For unit quaternions d is the cosine of half the angle between the two rotations, and its
    // sign is dropped because q and -q turn alike. The cosine is flat near 1, so a tolerance of
    // 1e-5 still lets through about 0.009 radians.
    const float d = q.w * want.w + q.x * want.x + q.y * want.y + q.z * want.z;
    EXPECT_NEAR(std::abs(d), 1.0f, tol) << q.w << " " << q.x << " " << q.y << " " << q.z;
}

} // namespace

TEST(Sampling, HoldsTheFirstValueBeforeAndTheLastAfterTheKeys) {
    Model m = makeModel();
    const Model::Animation a = clip();
    Pose p = m.restPose();
    // Arm rests at (0, 1, 0), so reading (0, 0, 0) afterwards proves that the first key was
    // written and the pose not just left alone.
    scene::sampleAnimation(m, a, -3, p);
    expectVec(p.translations[1], {0, 0, 0});
    EXPECT_EQ(p.rotations[1], Quat{});
    scene::sampleAnimation(m, a, 1, p);
    expectVec(p.translations[1], {0, 0, 0});
    scene::sampleAnimation(m, a, 100, p);
    expectVec(p.translations[1], {2, 4, 0});
    expectRotation(p.rotations[1], quatFromAxisAngle({0, 1, 0}, kHalfPi));
    // A channel with one key gives it at every time.
    for (float t : {-1.0f, 5.0f, 9.0f}) {
        scene::sampleAnimation(m, a, t, p);
        expectVec(p.scales[0], {2, 2, 2});
    }
}

TEST(Sampling, InterpolatesBetweenKeysAndGivesAnInnerKeyExactly) {
    Model m = makeModel();
    const Model::Animation a = clip();
    Pose p = m.restPose();
    // Time 1.5 is halfway between the keys at 1 and 2, so x is half of 2.
    scene::sampleAnimation(m, a, 1.5f, p);
    expectVec(p.translations[1], {1, 0, 0});
    scene::sampleAnimation(m, a, 2, p);
    EXPECT_EQ(p.translations[1], (Vec3{2, 0, 0}));
    // Time 3 is halfway between the keys at 2 and 4: y is half of 4, and x stays 2 because both
    // keys have it.
    scene::sampleAnimation(m, a, 3, p);
    expectVec(p.translations[1], {2, 2, 0});
    // Halfway through the rotation: a quarter turn's half, along the shorter arc.
    scene::sampleAnimation(m, a, 2, p);
    expectRotation(p.rotations[1], quatFromAxisAngle({0, 1, 0}, kHalfPi / 2));
    // Nodes without a channel keep what the pose held.
    p.translations[2] = {7, 7, 7};
    scene::sampleAnimation(m, a, 2, p);
    EXPECT_EQ(p.translations[2], (Vec3{7, 7, 7}));
}

TEST(Sampling, RepeatedKeyTimesStepToTheLaterKeyWithoutDividingByZero) {
    Model m = makeModel();
    Model::Animation a;
    // Two keys at time 1 make the value jump from 1 to 5. The span between them has length 0, so
    // dividing by it would give no usable factor. Time 0.999 still belongs to the span from 0 to 1
    // and yields 0.999.
    a.channels.push_back(translations(1, {0, 1, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}}));
    Pose p = m.restPose();
    scene::sampleAnimation(m, a, 1, p);
    EXPECT_EQ(p.translations[1], (Vec3{5, 0, 0}));
    scene::sampleAnimation(m, a, 0.999f, p);
    EXPECT_NEAR(p.translations[1].x, 0.999f, 1e-5f);
}

TEST(Sampling, SkipsEmptyChannelsOtherKindsAndNodesOutsideThePose) {
    Model m = makeModel();
    Model::Animation a;
    // None of these three channels may touch the pose: one has no keys, one targets node 9 of a
    // model with three nodes, and one has a kind other than 0, 1 and 2. Arm therefore stays at its
    // rest position.
    a.channels.push_back(translations(1, {}, {}));
    a.channels.push_back(translations(9, {0}, {{1, 1, 1}}));
    Model::Channel odd = translations(1, {0}, {{3, 3, 3}});
    odd.kind = 5;
    a.channels.push_back(odd);
    Pose p = m.restPose();
    scene::sampleAnimation(m, a, 0, p);
    scene::blendAnimation(m, a, 0, 1, p);
    EXPECT_EQ(p.translations[1], (Vec3{0, 1, 0}));
    // A NaN time and NaN key times stay within the keys.
    Model::Animation nan;
    // Every ordering comparison with NaN is false, so a key search must not depend on one coming
    // true to stay in range. No value is checked after the first call; it only has to return. The
    // second call, with a NaN time on ordinary keys, must give the first key.
    nan.channels.push_back(translations(1, {std::nanf(""), std::nanf("")}, {{1, 0, 0}, {2, 0, 0}}));
    scene::sampleAnimation(m, nan, 0.5f, p);
    scene::sampleAnimation(m, clip(), std::nanf(""), p);
    expectVec(p.translations[1], {0, 0, 0});
}

TEST(Sampling, EasingShapesOnlyTheFactorBetweenTwoKeys) {
    Model m = makeModel();
    Model::Animation a;
    a.channels.push_back(translations(1, {1, 3}, {{0, 0, 0}, {4, 0, 0}}));
    std::vector<std::array<float, 3>> calls;
    // Records its arguments, so the test can check both the numbers passed in and how often the
    // easing is called.
    scene::Easing square = [&](float f, float from, float to) {
        calls.push_back({f, from, to});
        return f * f;
    };
    Pose p = m.restPose();
    // Time 2 lies halfway between the keys at 1 and 3, so the easing receives 0.5 and returns
    // 0.25, and x becomes 0.25 * 4 = 1.
    scene::sampleAnimationEased(m, a, 2, p, square);
    expectVec(p.translations[1], {1, 0, 0});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::array<float, 3>{0.5f, 1, 3}));
    // Time 0 is before the first key and time 3 is on the last one. Neither has a factor to shape,
    // so the call count must stay at 1.
    scene::sampleAnimationEased(m, a, 0, p, square);
    scene::sampleAnimationEased(m, a, 3, p, square);
    EXPECT_EQ(calls.size(), 1u);
    // Without an easing it samples plainly.
    scene::sampleAnimationEased(m, a, 2, p, scene::Easing());
    expectVec(p.translations[1], {2, 0, 0});
}

TEST(Blending, WeightZeroKeepsThePoseAndWeightOneGivesTheSample) {
    Model m = makeModel();
    const Model::Animation a = clip();
    Pose start = m.restPose();
    // A rotation unlike both the rest pose and the clip shows that weight 0 keeps what the pose
    // held and does not fall back to the rest pose.
    start.rotations[1] = quatFromAxisAngle({1, 0, 0}, 0.3f);
    Pose p = start;
    scene::blendAnimation(m, a, 3, 0, p);
    expectVec(p.translations[1], start.translations[1]);
    expectRotation(p.rotations[1], start.rotations[1]);
    expectVec(p.scales[0], {1, 1, 1});

    // The expected values come from sampleAnimation itself, so the two functions have to agree at
    // weight 1.
    Pose sampled = start;
    scene::sampleAnimation(m, a, 3, sampled);
    p = start;
    scene::blendAnimation(m, a, 3, 1, p);
    expectVec(p.translations[1], sampled.translations[1]);
    expectRotation(p.rotations[1], sampled.rotations[1]);
    expectVec(p.scales[0], sampled.scales[0]);
}

TEST(Blending, MixesByTheWeightWithoutClampingIt) {
    Model m = makeModel();
    Model::Animation a;
    // With a single key, the sample is the same at any time and only the weight affects the
    // result.
    a.channels.push_back(translations(1, {0}, {{4, 1, 0}}));
    a.channels.push_back(rotations(1, {0}, {quatFromAxisAngle({0, 0, 1}, kHalfPi)}));
    Pose p = m.restPose();
    // Halfway from the rest position (0, 1, 0) to the key (4, 1, 0) is (2, 1, 0).
    scene::blendAnimation(m, a, 0, 0.5f, p);
    expectVec(p.translations[1], {2, 1, 0});
    expectRotation(p.rotations[1], quatFromAxisAngle({0, 0, 1}, kHalfPi / 2));
    p = m.restPose();
    // Weight 2 goes as far again beyond the sample: 0 + 2 * (4 - 0) = 8. A weight clamped to 1
    // would stop at 4.
    scene::blendAnimation(m, a, 0, 2, p);
    expectVec(p.translations[1], {8, 1, 0});
    // Rotations on opposite hemispheres blend along the shorter arc.
    p = m.restPose();
    const Quat q = quatFromAxisAngle({0, 0, 1}, 0.2f);
    // Negating all four components leaves the rotation unchanged. Mixing -q and q by halves
    // without first matching their signs would cancel to zero, which is no rotation at all.
    p.rotations[1] = {-q.w, -q.x, -q.y, -q.z};
    Model::Animation same;
    same.channels.push_back(rotations(1, {0}, {q}));
    scene::blendAnimation(m, same, 0, 0.5f, p);
    expectRotation(p.rotations[1], q);
}

TEST(Pose, LocalMatricesAndWorldAndSkinMatrices) {
    Model m = makeModel();
    Pose p = m.restPose();
    EXPECT_EQ(p.world.size(), 3u);
    EXPECT_TRUE(p.skin.empty());
    p.rotations[0] = quatFromAxisAngle({0, 0, 1}, kHalfPi); // turns +y into -x
    p.scales[1] = {2, 3, 4};
    // Node 1 has no rotation of its own, so its scale stands alone on the diagonal, at 0, 5 and
    // 10. The matrix is stored by columns with the translation from index 12 on, which puts Arm's
    // y offset at 13.
    const Mat4 local = m.localMatrix(p, 1);
    EXPECT_NEAR(local.m[0], 2, 1e-6f);
    EXPECT_NEAR(local.m[5], 3, 1e-6f);
    EXPECT_NEAR(local.m[10], 4, 1e-6f);
    EXPECT_EQ(local.m[13], 1.0f);

    // The skin pairs joint node 1 with a matrix that undoes Arm's rest offset of one unit up. The
    // pose is taken again afterwards, because restPose sizes the skin list from the model's skins
    // and the earlier pose has none.
    m.skins.push_back({{1}, {translation({0, -1, 0})}});
    p = m.restPose();
    ASSERT_EQ(p.skin.size(), 1u);
    p.rotations[0] = quatFromAxisAngle({0, 0, 1}, kHalfPi);
    p.world[2].m[12] = 42; // unreachable from the roots: kept
    // The root's quarter turn carries Arm's offset (0, 1, 0) to (-1, 0, 0), and the outer
    // translation by 10 then gives (9, 0, 0).
    m.computeMatrices(p, translation({10, 0, 0}));
    expectVec(transformPoint(p.world[1], {}), {9, 0, 0});
    EXPECT_EQ(p.world[2].m[12], 42.0f);
    // The skin matrix carries the bind position (0, 1, 0) to the joint's placement.
    expectVec(transformPoint(p.skin[0], {0, 1, 0}), {9, 0, 0});
    // One unit beyond the joint: the bind matrix takes (0, 2, 0) to (0, 1, 0), the turn makes that
    // (-1, 0, 0), and adding the joint's (9, 0, 0) gives 8.
    expectVec(transformPoint(p.skin[0], {0, 2, 0}), {8, 0, 0});

    // A node with a fixed matrix ignores its pose values.
    m.nodes[1].hasMatrix = true;
    m.nodes[1].matrix = translation({0, 0, 5});
    p.translations[1] = {100, 100, 100};
    // The root's turn about z is still in the pose but does not move a point on the z axis, so the
    // result is the fixed matrix's own offset.
    m.computeMatrices(p, Mat4());
    expectVec(transformPoint(p.world[1], {}), {0, 0, 5});
}

TEST(Pose, FindsNodesAndAnimationsIgnoringAsciiCase) {
    Model m = makeModel();
    m.nodes.push_back({});
    m.nodes.back().name = "\xC3\x89T\xC3\x89"; // "ÉTÉ": only ASCII letters fold
    m.animations.push_back(clip());
    m.animations.push_back({});
    m.animations.back().name = "walk";
    EXPECT_EQ(m.findNode("bip01"), 0);
    EXPECT_EQ(m.findNode("ARM"), 1);
    // The whole name has to match; a prefix is not enough.
    EXPECT_EQ(m.findNode("Ar"), -1);
    // The T folds, but the accented letters must agree byte for byte. The lower-case one ends in
    // A9 instead of 89, so the next lookup finds nothing.
    EXPECT_EQ(m.findNode("\xC3\x89t\xC3\x89"), 3);
    EXPECT_EQ(m.findNode("\xC3\xA9t\xC3\xA9"), -1);
    EXPECT_EQ(m.findAnimation("WALK"), 0); // the first of the two
    EXPECT_EQ(m.findAnimation("run"), -1);
    EXPECT_EQ(Model().findNode(""), -1);
    EXPECT_EQ(Model().findAnimation("walk"), -1);
}

// Matching every node of one model to the other's by name answers what findNode answers for
// each, in time linear in the nodes: two models of 100,000 nodes each (a hero's chain of
// links beside its 2001 copy) are matched at once, not in the square of their size.
TEST(Pose, MatchesEveryNodeByNameAsFindNodeDoesInLinearTime) {
    Model a = makeModel();
    a.nodes.push_back({});
    a.nodes.back().name = "arm"; // a second "ARM": the first one answers
    a.nodes.push_back({});
    a.nodes.back().name = "\xC3\x89T\xC3\x89";
    Model b;
    for (const char* name : {"ARM", "nowhere", "Bip01", "\xC3\x89t\xC3\x89", "\xC3\xA9t\xC3\xA9", ""}) {
        b.nodes.push_back({});
        b.nodes.back().name = name;
    }
    const std::vector<int> matched = a.matchNodes(b);
    ASSERT_EQ(matched.size(), b.nodes.size());
    for (size_t i = 0; i < b.nodes.size(); ++i) EXPECT_EQ(matched[i], a.findNode(b.nodes[i].name)) << b.nodes[i].name;
    // The loop only proves that both lookups agree. This fixes the answer itself: nodes 1 and 3
    // both match "ARM", and the lower index wins.
    EXPECT_EQ(matched[0], 1);

    Model big, copy;
    // The copy is numbered backwards and in lower case, so matching by position or by exact bytes
    // would fail. Its first node is link99999, found at index 99999, and its last is link0, found
    // at index 0.
    for (int i = 0; i < 100000; ++i) {
        big.nodes.push_back({});
        big.nodes.back().name = "LINK" + std::to_string(i);
        copy.nodes.push_back({});
        copy.nodes.back().name = "link" + std::to_string(99999 - i);
    }
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<int> links = big.matchNodes(copy);
    // Comparing every pair would take up to 10,000,000,000 name comparisons. The limit of ten
    // seconds is loose, so that a slow machine does not fail a linear search.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
    EXPECT_EQ(links.front(), 99999);
    EXPECT_EQ(links.back(), 0);
}

TEST(Pose, RootBoneIsBip01ElseBip02) {
    Model m;
    // Bip02 has the lower index here, so finding node 2 shows that the name decides and not the
    // order of the nodes. Node 1 keeps an empty name and must not be picked.
    m.nodes.resize(3);
    m.nodes[0].name = "Bip02";
    m.nodes[2].name = "bip01";
    EXPECT_EQ(scene::rootBoneIndex(m), 2);
    m.nodes[2].name = "pelvis";
    EXPECT_EQ(scene::rootBoneIndex(m), 0);
    m.nodes[0].name = "BIP03";
    EXPECT_EQ(scene::rootBoneIndex(m), -1);
}
