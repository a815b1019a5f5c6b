#include "gameplay/characters/body_parts.h"

#include <gtest/gtest.h>

#include "gameplay/characters/test_skeleton.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

constexpr int32_t kNone = -1;
int32_t joint(int32_t node) { return node - 1; } // joint j is node j + 1

struct Case {
    const char* what;
    int32_t node;
    int32_t secondNode; // kNone: no second joint
    int cls;
    int limbEnd;
};

const Case kCases[] = {
    {"a finger below the left hand", kLFinger, kNone, kLeftHand, 0},
    {"the left hand", kLHand, kLForeArm, kLeftHand, 0},
    {"the left forearm, second the upper arm", kLForeArm, kLUpperArm, kLeftElbow, kNoLimbEnd},
    {"the left forearm, second the hand", kLForeArm, kLHand, kLeftHand, kNoLimbEnd},
    {"the left forearm alone", kLForeArm, kNone, kLeftHand, kNoLimbEnd},
    {"the left upper arm, second the spine", kLUpperArm, kSpine1, kUpperTrunk, kNoLimbEnd},
    {"the left upper arm, second the clavicle", kLUpperArm, kLClavicle, kUpperTrunk, kNoLimbEnd},
    {"the left upper arm alone", kLUpperArm, kNone, kLeftElbow, kNoLimbEnd},
    {"the left upper arm, second the forearm", kLUpperArm, kLForeArm, kLeftElbow, kNoLimbEnd},
    {"the left upper arm, second the pelvis", kLUpperArm, kPelvis, kLeftElbow, kNoLimbEnd},
    {"the left thigh, second the pelvis", kLThigh, kPelvis, kHips, kNoLimbEnd},
    {"the left thigh, second the calf", kLThigh, kLCalf, kLeftKnee, kNoLimbEnd},
    {"the left thigh alone", kLThigh, kNone, kLeftKnee, kNoLimbEnd},
    {"the left calf, second the thigh", kLCalf, kLThigh, kLeftKnee, kNoLimbEnd},
    {"the left calf alone", kLCalf, kNone, kLeftFoot, kNoLimbEnd},
    {"the left calf, second the foot", kLCalf, kLFoot, kLeftFoot, kNoLimbEnd},
    {"the left calf, second the pelvis", kLCalf, kPelvis, kLeftFoot, kNoLimbEnd},
    {"the left foot", kLFoot, kLCalf, kLeftFoot, 2},
    {"a toe below the left foot", kLToe, kNone, kLeftFoot, 2},
    {"the right hand", kRHand, kRForeArm, kRightHand, 1},
    {"the right forearm, second the upper arm", kRForeArm, kRUpperArm, kRightElbow, kNoLimbEnd},
    {"the right calf, second the thigh", kRCalf, kRThigh, kRightKnee, kNoLimbEnd},
    {"the right thigh, second the pelvis", kRThigh, kPelvis, kHips, kNoLimbEnd},
    {"the right foot", kRFoot, kNone, kRightFoot, 3},
    {"the pelvis: the trunk pattern, not below the spine", kPelvis, kNone, kHips, kNoLimbEnd},
    {"the root bone: the trunk pattern", kBip, kNone, kHips, kNoLimbEnd},
    {"the first spine node", kSpine, kPelvis, kUpperTrunk, kNoLimbEnd},
    {"the neck", kNeck, kNone, kUpperTrunk, kNoLimbEnd},
    {"the head", kHead, kNeck, kUpperTrunk, kNoLimbEnd},
    {"the left clavicle", kLClavicle, kNone, kUpperTrunk, kNoLimbEnd},
    {"the jaw: no pattern", kJaw, kHead, kOtherPart, kNoLimbEnd},
};

std::vector<BodyGroup> groupsOf(const Case* cases, size_t n) {
    std::vector<BodyGroup> groups;
    for (size_t i = 0; i < n; ++i)
        groups.push_back({cases[i].node, cases[i].secondNode == kNone ? -1 : joint(cases[i].secondNode)});
    return groups;
}

} // namespace

TEST(BodyParts, ClassesOfAGeneratedSkeleton) {
    const SkeletonNodes s = bipSkeleton();
    const CharacterDef def = bipDef();
    const LimbChains limbs = findLimbBones(s, def);
    const size_t n = std::size(kCases);
    const BodyParts parts =
        findSpineBones(s, limbs, groupsOf(kCases, n), boneIndex(s, def, "pelvis"), boneIndex(s, def, "head"));
    ASSERT_EQ(parts.bodyClasses.size(), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(int(parts.bodyClasses[i]), kCases[i].cls) << kCases[i].what;
        EXPECT_EQ(int(parts.limbEndClasses[i]), kCases[i].limbEnd) << kCases[i].what;
    }
    EXPECT_EQ(parts.spineChain, (std::vector<int32_t>{kSpine, kSpine1, kNeck}));
    EXPECT_EQ(parts.limbEndJoints[0], (std::vector<int32_t>{joint(kLHand), joint(kLFinger)}));
    EXPECT_EQ(parts.limbEndJoints[1], (std::vector<int32_t>{joint(kRHand)}));
    EXPECT_EQ(parts.limbEndJoints[2], (std::vector<int32_t>{joint(kLFoot), joint(kLToe)}));
    EXPECT_EQ(parts.limbEndJoints[3], (std::vector<int32_t>{joint(kRFoot), joint(kRToe)}));
    EXPECT_EQ(parts.jointLifts, std::vector<float>(s.jointNodes.size(), 0.0f));
}

TEST(BodyParts, TheTrunkPatternIgnoresCase) {
    SkeletonNodes s = bipSkeleton();
    s.names[kSpine1] = "bip01 spine1";
    s.names[kNeck] = "Bip01 Neck2";
    s.names[kJaw] = "BIP01 SPINE12";
    const LimbChains limbs = findLimbBones(s, bipDef());
    const BodyParts parts =
        findSpineBones(s, limbs, {{kSpine1, -1}, {kNeck, -1}, {kJaw, -1}, {-1, -1}}, kPelvis, kHead);
    EXPECT_EQ(parts.bodyClasses, (std::vector<uint8_t>{kUpperTrunk, kUpperTrunk, kOtherPart, kOtherPart}));
}

TEST(BodyParts, WithoutLimbsOnlyTheTrunkPatternClasses) {
    SkeletonNodes s = bipSkeleton();
    const LimbChains limbs = findLimbBones(s, bipDef(nlohmann::json::object()));
    const BodyParts parts =
        findSpineBones(s, limbs, {{kLHand, -1}, {kLThigh, -1}, {kSpine1, -1}, {kLFoot, joint(kLCalf)}}, kPelvis, kHead);
    EXPECT_EQ(parts.bodyClasses, (std::vector<uint8_t>{kOtherPart, kHips, kUpperTrunk, kOtherPart}));
    EXPECT_EQ(parts.limbEndClasses, std::vector<uint8_t>(4, kNoLimbEnd));
    for (const auto& joints : parts.limbEndJoints) EXPECT_TRUE(joints.empty());
}

TEST(BodyParts, TheSpineChainNeedsAHeadBelowThePelvis) {
    const SkeletonNodes s = bipSkeleton();
    const LimbChains limbs = findLimbBones(s, bipDef());
    struct Chain {
        int32_t pelvis, head;
        std::vector<int32_t> spine;
    } chains[] = {
        {kPelvis, kHead, {kSpine, kSpine1, kNeck}},
        {kSpine1, kHead, {kNeck}},
        {kNeck, kHead, {}},
        {kPelvis, kPelvis, {}},
        {kRThigh, kHead, {}},
        {-1, kHead, {}},
        {kPelvis, -1, {}},
    };
    for (const Chain& c : chains)
        EXPECT_EQ(findSpineBones(s, limbs, {}, c.pelvis, c.head).spineChain, c.spine) << c.pelvis << " " << c.head;
    // Without a spine every arm group whose second joint is in the trunk is an elbow.
    const BodyParts parts = findSpineBones(s, limbs, {{kLUpperArm, joint(kSpine1)}, {kSpine1, -1}}, -1, kHead);
    EXPECT_EQ(parts.bodyClasses, (std::vector<uint8_t>{kLeftElbow, kHips}));
}
