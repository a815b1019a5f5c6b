#pragma once
// The body part of each group of a model's skin sample, the joints below each hand and
// foot, and the spine chain between pelvis and head, found once when a fighter is made;
// the ground fitting measures the skin against the floor by these.
#include <array>
#include <cstdint>
#include <vector>

#include "gameplay/characters/pose_maths.h"
#include "gameplay/characters/skeleton.h"

namespace vorn::gameplay {

enum BodyClass : uint8_t {
    kHips = 0,
    kUpperTrunk = 1,
    kLeftFoot = 2,
    kRightFoot = 3,
    kLeftHand = 4,
    kRightHand = 5,
    kLeftElbow = 6,
    kRightElbow = 7,
    kLeftKnee = 8,
    kRightKnee = 9,
    kOtherPart = 10,
};

inline constexpr uint8_t kNoLimbEnd = 255;

// What the classes read of one skin-sample group: the node of its strongest joint and its
// second-strongest joint (an index into the first skin's joints, −1 for none).
struct BodyGroup {
    int32_t node = -1;
    int32_t secondJoint = -1;
};

struct BodyParts {
    std::vector<uint8_t> bodyClasses;    // per group
    std::vector<int32_t> spineChain;     // nodes strictly between pelvis and head, pelvis side first
    std::vector<uint8_t> limbEndClasses; // per group: 0 left hand, 1 right hand, 2 left foot, 3 right foot, 255
    std::array<std::vector<int32_t>, 4> limbEndJoints; // skin joints at or below each limb end, in joint order
    std::vector<float> jointLifts;                     // one per skin joint, all 0
};

BodyParts findSpineBones(const SkeletonNodes& skeleton, const LimbChains& limbs, const std::vector<BodyGroup>& groups,
                         int32_t pelvisBone, int32_t headBone);

} // namespace vorn::gameplay
