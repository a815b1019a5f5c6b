#include "gameplay/characters/body_parts.h"

#include <regex>

namespace vorn::gameplay {

namespace {

struct Side {
    std::array<int32_t, 3> arm; // upper arm, forearm, hand
    std::array<int32_t, 3> leg; // thigh, calf, foot
    uint8_t foot, hand, elbow, knee;
};

// The class that one side's limb bones give a group, or −1 when none applies. The tests run
// foot, hand, forearm, upper arm, then thigh or calf; the first that applies decides.
int sideClass(const SkeletonNodes& sk, const Side& side, int32_t node, int32_t second, int32_t firstSpine) {
    const auto [u, f, h] = side.arm;
    const auto [t, c, ft] = side.leg;
    if (sk.liesBelow(node, ft)) return side.foot;
    if (sk.liesBelow(node, h)) return side.hand;
    if (sk.liesBelow(node, f)) {
        if (u < 0 || second < 0 || !sk.liesBelow(second, u) || sk.liesBelow(second, f)) return side.hand;
        return side.elbow;
    }
    if (sk.liesBelow(node, u)) {
        if (second < 0 || sk.liesBelow(second, u)) return side.elbow;
        return sk.liesBelow(second, firstSpine) ? int(kUpperTrunk) : int(side.elbow);
    }
    if (t >= 0 && node == t) return second < 0 || sk.liesBelow(second, t) ? int(side.knee) : int(kHips);
    if (c >= 0 && node == c) {
        if (second < 0 || t < 0 || !sk.liesBelow(second, t) || sk.liesBelow(second, c)) return side.foot;
        return side.knee;
    }
    return -1;
}

const std::regex& trunkPattern() {
    static const std::regex pattern(R"(^BIP0\d( (PELVIS|SPINE\d?|NECK\d?|HEAD|[LR] (CLAVICLE|THIGH)))?$)",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

} // namespace

BodyParts findSpineBones(const SkeletonNodes& skeleton, const LimbChains& limbs, const std::vector<BodyGroup>& groups,
                         int32_t pelvisBone, int32_t headBone) {
    BodyParts parts;
    parts.bodyClasses.assign(groups.size(), kOtherPart);
    parts.limbEndClasses.assign(groups.size(), kNoLimbEnd);

    if (headBone >= 0 && pelvisBone >= 0 && headBone != pelvisBone && skeleton.liesBelow(headBone, pelvisBone)) {
        for (int32_t n = skeleton.parentOf(headBone); n >= 0 && n != pelvisBone; n = skeleton.parentOf(n))
            parts.spineChain.insert(parts.spineChain.begin(), n);
    }
    const int32_t firstSpine = parts.spineChain.empty() ? -1 : parts.spineChain.front();

    const std::array<int32_t, 4> ends = {limbs.leftArm[2], limbs.rightArm[2], limbs.leftLeg[2], limbs.rightLeg[2]};
    for (size_t k = 0; k < ends.size(); ++k)
        for (size_t j = 0; j < skeleton.jointNodes.size(); ++j)
            if (skeleton.liesBelow(skeleton.jointNodes[j], ends[k])) parts.limbEndJoints[k].push_back(int32_t(j));

    const Side sides[2] = {{limbs.leftArm, limbs.leftLeg, kLeftFoot, kLeftHand, kLeftElbow, kLeftKnee},
                           {limbs.rightArm, limbs.rightLeg, kRightFoot, kRightHand, kRightElbow, kRightKnee}};
    for (size_t g = 0; g < groups.size(); ++g) {
        const int32_t node = groups[g].node;
        const int32_t second = skeleton.jointNode(groups[g].secondJoint);
        int cls = kOtherPart;
        for (const Side& side : sides) {
            const int c = sideClass(skeleton, side, node, second, firstSpine);
            if (c >= 0) cls = c;
        }
        if (cls == kOtherPart && node >= 0 && node < int32_t(skeleton.names.size()) &&
            std::regex_match(skeleton.names[size_t(node)], trunkPattern()))
            cls = skeleton.liesBelow(node, firstSpine) ? kUpperTrunk : kHips;
        parts.bodyClasses[g] = uint8_t(cls);

        for (size_t k = 0; k < ends.size(); ++k)
            if (skeleton.liesBelow(node, ends[k])) {
                parts.limbEndClasses[g] = uint8_t(k);
                break;
            }
    }
    parts.jointLifts.assign(skeleton.jointNodes.size(), 0.0f);
    return parts;
}

} // namespace vorn::gameplay
