/*
 * Checks how limb chains and bone aliases are looked up in a small biped, and the quaternion and
 * matrix helpers that posing relies on. The lookup tests alter the model or its alias table, ask
 * again and compare node indices, with -1 for nothing found. The maths tests compare with
 * rotations known by construction and treat q and -q as one rotation. Zero, NaN and opposite
 * inputs must still give unit quaternions or an identity matrix. Each test builds its own models
 * and fighters, so they share no state and can run in any order.
 */
#include "gameplay/characters/pose_maths.h"

#include <cmath>

#include <gtest/gtest.h>

#include "gameplay/characters/test_model.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using Chain = std::array<int32_t, 3>;

namespace {
// What a chain holds when any of its three bones cannot be settled.
const Chain kNone{-1, -1, -1};
}

namespace {
// Parent indices in node order, the form in which LimbChains keeps them.
std::vector<int32_t> parentsOf(const scene::Model& m) {
    std::vector<int32_t> p;
    for (const auto& n : m.nodes) p.push_back(n.parent);
    return p;
}
} // namespace

TEST(LimbChains, FoundThroughTheBoneAliases) {
    const auto s = bipModel();
    const LimbChains l = Character::findLimbBones(*s, bipDef());
    EXPECT_EQ(l.leftArm, (Chain{kLUpperArm, kLForeArm, kLHand}));
    EXPECT_EQ(l.rightArm, (Chain{kRUpperArm, kRForeArm, kRHand})); // its alias names the hand in lower case
    EXPECT_EQ(l.leftLeg, (Chain{kLThigh, kLCalf, kLFoot}));
    EXPECT_EQ(l.rightLeg, (Chain{kRThigh, kRCalf, kRFoot}));
    EXPECT_EQ(l.parents, parentsOf(*s));
    ASSERT_EQ(l.jointOf.size(), s->nodes.size());
    // The root is not a joint of the skin. The joints follow the nodes after it, so a node's joint
    // number is one less than its index.
    EXPECT_EQ(l.jointOf[kBip], -1);
    EXPECT_EQ(l.jointOf[kLHand], kLHand - 1);
}

// Each case spoils one alias or one parent link. The chain it belongs to must come back as three
// -1, not partly filled, while the other chains stay whole.
TEST(LimbChains, AChainIsWholeOrNone) {
    struct Case {
        const char* what;
        const char* alias;
        const char* node; // nullptr: the alias is dropped
        bool twist;
        Chain leftArm, rightLeg, leftLeg;
    } cases[] = {
        {"an extra twist bone above the left hand",
         "lHand",
         "BIP01 L HAND",
         true,
         kNone,
         {kRThigh, kRCalf, kRFoot},
         {kLThigh, kLCalf, kLFoot}},
        {"no rCalf alias", "rCalf", nullptr, false, {kLUpperArm, kLForeArm, kLHand}, kNone, {kLThigh, kLCalf, kLFoot}},
        {"lCalf naming the other leg's calf",
         "lCalf",
         "BIP01 R CALF",
         false,
         {kLUpperArm, kLForeArm, kLHand},
         {kRThigh, kRCalf, kRFoot},
         kNone},
        {"an upper arm alias that is not the hand's grandparent",
         "lUpperArm",
         "BIP01 L CLAVICLE",
         false,
         kNone,
         {kRThigh, kRCalf, kRFoot},
         {kLThigh, kLCalf, kLFoot}},
        {"an alias naming a node the model lacks",
         "lFoot",
         "BIP01 L PAW",
         false,
         {kLUpperArm, kLForeArm, kLHand},
         {kRThigh, kRCalf, kRFoot},
         kNone},
        {"an empty alias", "lHand", "", false, kNone, {kRThigh, kRCalf, kRFoot}, {kLThigh, kLCalf, kLFoot}},
    };
    for (const Case& c : cases) {
        auto s = bipModel();
        if (c.twist) {
            // The hand is hung under the new node, which hangs under the forearm. The hand's
            // grandparent is then the forearm and no longer the upper arm, so the chain does not
            // hold. The hand's parent also has a higher index than the hand here.
            scene::Model::Node& twist = s->nodes.emplace_back();
            twist.name = "BIP01 L FORETWIST";
            twist.parent = kLForeArm;
            s->nodes[kLHand].parent = int32_t(s->nodes.size()) - 1;
        }
        nlohmann::json bones = bipBones();
        // A null node drops the alias from the table; any other text replaces it, the empty one
        // included.
        if (c.node) bones[c.alias] = c.node;
        else bones.erase(c.alias);
        const LimbChains l = Character::findLimbBones(*s, bipDef(bones));
        EXPECT_EQ(l.leftArm, c.leftArm) << c.what;
        EXPECT_EQ(l.rightLeg, c.rightLeg) << c.what;
        EXPECT_EQ(l.leftLeg, c.leftLeg) << c.what;
    }
}

TEST(LimbChains, JointsOutsideTheNodeListAreIgnored) {
    auto s = bipModel();
    // Entries 99 and -1 are skipped but still take up their places, so the pelvis stays joint 3
    // and does not move up to 1. The hand is no longer listed and has no joint.
    s->skins[0].joints = {kHead, 99, -1, kPelvis};
    const LimbChains l = Character::findLimbBones(*s, bipDef());
    EXPECT_EQ(l.jointOf[kHead], 0);
    EXPECT_EQ(l.jointOf[kPelvis], 3);
    EXPECT_EQ(l.jointOf[kLHand], -1);
}

TEST(BoneIndex, ThroughTheAliasOnly) {
    FighterWorld w;
    TestFighter f(w.world,
                  w.assets(bipModel(), {{"bones", {{"head", "bip01 head"}, {"empty", ""}, {"gone", "BIP01 TAIL"}}}}));
    EXPECT_EQ(f.boneIndex("head"), kHead);
    EXPECT_EQ(f.boneIndex("empty"), -1);
    EXPECT_EQ(f.boneIndex("gone"), -1);
    EXPECT_EQ(f.boneIndex("BIP01 PELVIS"), -1); // a node name is no alias
    // Node names are matched without regard to case, which is also why the lower-case head alias
    // above works.
    EXPECT_EQ(f.model()->findNode("bip01 l foot"), kLFoot);
}

TEST(PoseMaths, QuatAngleDeg) {
    const Quat q = quatFromAxisAngle({0, 1, 0}, 1.5707964f);
    // 1.5707964 radians is a quarter turn.
    EXPECT_NEAR(quatAngleDeg(Quat{}, q), 90, 1e-3);
    EXPECT_NEAR(quatAngleDeg(q, Quat{-q.w, -q.x, -q.y, -q.z}), 0,
                0.05); // the same rotation (acos near 1 is coarse in float)
    EXPECT_NEAR(quatAngleDeg(q, q), 0, 0.05);
    // A quaternion of length zero has no direction to keep and becomes the identity.
    EXPECT_EQ(quatNormalize({0, 0, 0, 0}), Quat{});
}

// The inputs have different lengths, such as 2 and 3 in the second case, so the function has to
// compare directions and not raw vectors.
TEST(PoseMaths, RotationBetweenTurnsOneDirectionOntoTheOther) {
    struct Case {
        Vec3 u, v;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{0, 0, 2}, {3, 0, 0}},
        {{1, 1, 0}, {0, -1, 1}},
        {{0.2f, -0.9f, 0.4f}, {0.5f, 0.5f, -0.7f}},
    };
    for (const Case& c : cases) {
        const Mat4 r = rotationBetween(c.u, c.v);
        const Vec3 turned = rotateVector(r, normalize(c.u));
        const Vec3 want = normalize(c.v);
        EXPECT_NEAR(turned.x, want.x, 1e-5);
        EXPECT_NEAR(turned.y, want.y, 1e-5);
        EXPECT_NEAR(turned.z, want.z, 1e-5);
        // A pure rotation: no shift along x, and the last element stays 1.
        EXPECT_EQ(r.m[12], 0);
        EXPECT_EQ(r.m[15], 1);
    }
    // Opposite directions have no single axis between them, and this function answers with the
    // identity. arcBetween differs: it gives a half turn, as tested below.
    EXPECT_EQ(rotationBetween({1, 0, 0}, {-2, 0, 0}), Mat4{}); // opposite
    EXPECT_EQ(rotationBetween({0, 3, 0}, {0, 1, 0}), Mat4{});  // the same
}

TEST(PoseMaths, MatrixRotationIgnoresScale) {
    // Together these reach each way of reading a quaternion from a matrix. At 3.1 radians the
    // trace is 1 + 2 cos 3.1, about -1, so the largest diagonal element decides.
    const Quat rotations[] = {
        quatFromAxisAngle({0, 1, 0}, 0.7f), // trace above 0
        quatFromAxisAngle({1, 0, 0}, 3.1f), // x the largest diagonal element
        quatFromAxisAngle({0, 1, 0}, 3.1f), // y
        quatFromAxisAngle({0, 0, 1}, 3.1f), // z
        quatNormalize({0.1f, 0.7f, -0.5f, 0.5f}),
    };
    const Vec3 scales[] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {1, 1, 0.5f}, {3, 3, 3}, {0.1f, 4, 2}};
    for (const Quat& q : rotations)
        for (const Vec3& s : scales) {
            const Quat got = matrixRotation(composeTRS({1, 2, 3}, q, s));
            // The absolute dot product is 1 for q and for -q, which are the same rotation.
            const float d = std::fabs(got.w * q.w + got.x * q.x + got.y * q.y + got.z * q.z);
            EXPECT_NEAR(d, 1, 1e-5) << q.w << " " << q.x << " " << q.y << " " << q.z << " scale " << s.x << s.y << s.z;
            EXPECT_NEAR(got.w * got.w + got.x * got.x + got.y * got.y + got.z * got.z, 1, 1e-5);
        }
}

TEST(PoseMaths, RotationOverrides) {
    FighterWorld w;
    TestFighter f(w.world, w.assets(bipModel()));
    const Quat a = quatFromAxisAngle({0, 1, 0}, 0.5f), b = quatFromAxisAngle({1, 0, 0}, 0.3f);
    const Quat head = quatFromAxisAngle({0, 0, 1}, 0.2f), neck = quatFromAxisAngle({0, 0, 1}, 0.1f);
    // The pose below has five rotations, so the entries for nodes 9, -1 and 999 must be skipped
    // without a write.
    f.springRotations = {{1, a}, {3, b}, {9, a}, {-1, b}, {999, a}};
    f.headTurnRotation = head;
    f.neckTurnRotation = neck;
    scene::Pose pose;
    pose.rotations.resize(5);
    f.headBone = 2;
    f.neckBone = 4;
    f.applyRotationOverrides(pose);
    // headTurnOn is still off, so nodes 2 and 4 keep the identity although both turns are set.
    EXPECT_EQ(pose.rotations, (std::vector<Quat>{Quat{}, a, Quat{}, b, Quat{}}));
    f.springRotations.clear();
    f.headTurnOn = true;
    f.neckBone = -1;
    f.applyRotationOverrides(pose);
    // The pose is not reset between calls: nodes 1 and 3 keep what the cleared springs wrote
    // before. The head turn now applies, and a neck of -1 is skipped.
    EXPECT_EQ(pose.rotations, (std::vector<Quat>{Quat{}, a, head, b, Quat{}}));
    f.headBone = 3;
    f.neckBone = 4;
    f.applyRotationOverrides(pose);
    // Node 3 now holds the head turn in place of the old spring rotation, and node 2 keeps the
    // head turn of the call before.
    EXPECT_EQ(pose.rotations, (std::vector<Quat>{Quat{}, a, head, head, neck}));
}

TEST(PoseMaths, DegenerateInputsGiveFiniteResults) {
    const float nan = std::nanf("");
    // One infinite or NaN component makes the whole sum non-finite, so a single test covers all
    // four.
    auto finiteQuat = [](const Quat& q) { return std::isfinite(q.w + q.x + q.y + q.z); };
    struct QuatCase {
        const char* what;
        Quat got;
    } quats[] = {
        {"normalising a zero quaternion", normaliseQuat({0, 0, 0, 0})},
        {"normalising a NaN", normaliseQuat({nan, 0, 0, 0})},
        {"a power of the identity", quatPower(Quat{}, 0.5f)},
        {"a power of a zero vector part", quatPower({0.3f, 0, 0, 0}, 3)},
        {"the arc from a zero direction", arcBetween({0, 0, 0}, {0, 1, 0})},
        {"the arc between equal directions", arcBetween({0, 1, 0}, {0, 1, 0})},
        {"the arc between opposite directions", arcBetween({0, 1, 0}, {0, -1, 0})},
        {"the arc from a NaN", arcBetween({nan, 0, 0}, {0, 1, 0})},
        {"the rotation of a zero matrix", matrixRotation([] {
             // A default Mat4 is the identity, so the zero matrix has to be filled by hand.
             Mat4 z;
             for (float& v : z.m) v = 0;
             return z;
         }())},
    };
    for (const QuatCase& c : quats) {
        EXPECT_TRUE(finiteQuat(c.got)) << c.what;
        // Finite is not enough: a zero quaternion would pass the first check but is no rotation.
        EXPECT_NEAR(c.got.w * c.got.w + c.got.x * c.got.x + c.got.y * c.got.y + c.got.z * c.got.z, 1, 1e-5) << c.what;
    }
    EXPECT_EQ(normaliseQuat({nan, 0, 0, 0}), Quat{});
    EXPECT_EQ(arcBetween({0, 0, 0}, {0, 1, 0}), Quat{});
    EXPECT_EQ(rotationBetween({0, 0, 0}, {1, 0, 0}), Mat4{});
    EXPECT_EQ(rotationAboutPoint({1, 2, 3}, {0, 0, 0}, {0, 1, 0}), Mat4{});
    // Both directions are the same but for their length, so there is nothing to turn.
    EXPECT_EQ(rotationAboutPoint({1, 2, 3}, {0, 1, 0}, {0, 2, 0}), Mat4{});
    // Any axis at right angles to the direction would do, so just the angle is checked.
    EXPECT_NEAR(quatAngle(arcBetween({0, 1, 0}, {0, -1, 0})), 3.14159f, 1e-4) << "a half turn";
}
