#pragma once
// The body part of each group of a model's skin sample: the ground fitting measures the
// skin against the floor by these (Character::findSpineBones sorts the groups once).
#include <cstdint>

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
inline constexpr int kBodyClasses = 11;

// The limb-end class of a group that hangs below no hand or foot.
inline constexpr uint8_t kNoLimbEnd = 255;

// The limb (0 left arm, 1 right arm, 2 left leg, 3 right leg) whose skin a class is; −1 for
// the trunk and the rest.
constexpr int limbOfClass(int cls) {
    switch (cls) {
    case kLeftHand:
    case kLeftElbow: return 0;
    case kRightHand:
    case kRightElbow: return 1;
    case kLeftFoot:
    case kLeftKnee: return 2;
    case kRightFoot:
    case kRightKnee: return 3;
    default: return -1;
    }
}

} // namespace vorn::gameplay
