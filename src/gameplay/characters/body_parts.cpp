// The body-part classes of a fighter's skin-sample groups, the joints below each hand and
// foot, and the spine chain between pelvis and head.
#include "gameplay/characters/body_parts.h"

#include <algorithm>
#include <regex>
#include <unordered_map>
#include <vector>

#include "gameplay/characters/character.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

struct Side {
    std::array<int32_t, 3> arm; // upper arm, forearm, hand
    std::array<int32_t, 3> leg; // thigh, calf, foot
    uint8_t foot, hand, elbow, knee;
};

// Whether a node lies below a bone, for the few bones asked about: each bone's answers for
// the whole tree are found once, so that asking it of every node costs the node count, not
// the node count times the tree's depth (a model whose nodes form one long chain).
class Below {
public:
    explicit Below(const scene::Model& model) : model_(model) {}
    bool operator()(int32_t node, int32_t bone) {
        if (bone < 0 || node < 0 || size_t(node) >= model_.nodes.size()) return false;
        auto it = marks_.find(bone);
        if (it == marks_.end()) it = marks_.emplace(bone, model_.nodesBelow(bone)).first;
        return it->second[size_t(node)] != 0;
    }

private:
    const scene::Model& model_;
    std::unordered_map<int32_t, std::vector<uint8_t>> marks_;
};

// The class that one side's limb bones give a group, or −1 when none applies. The tests run
// foot, hand, forearm, upper arm, then thigh or calf; the first that applies decides.
int sideClass(Below& isBelow, const Side& side, int32_t node, int32_t second, int32_t firstSpine) {
    const auto [u, f, h] = side.arm;
    const auto [t, c, ft] = side.leg;
    if (isBelow(node, ft)) return side.foot;
    if (isBelow(node, h)) return side.hand;
    if (isBelow(node, f)) {
        if (u < 0 || second < 0 || !isBelow(second, u) || isBelow(second, f)) return side.hand;
        return side.elbow;
    }
    if (isBelow(node, u)) {
        if (second < 0 || isBelow(second, u)) return side.elbow;
        return isBelow(second, firstSpine) ? int(kUpperTrunk) : int(side.elbow);
    }
    if (t >= 0 && node == t) return second < 0 || isBelow(second, t) ? int(side.knee) : int(kHips);
    if (c >= 0 && node == c) {
        if (second < 0 || t < 0 || !isBelow(second, t) || isBelow(second, c)) return side.foot;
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

void Character::findSpineBones() {
    const scene::Model& m = *model_;
    const size_t groups = m.skinGroups.size();
    bodyClasses.assign(groups, kOtherPart);
    limbEndClasses.assign(groups, kNoLimbEnd);
    spineChain.clear();
    for (auto& joints : limbEndJoints) joints.clear();

    if (headBone >= 0 && pelvisBone >= 0 && headBone != pelvisBone && m.liesBelow(headBone, pelvisBone)) {
        for (int32_t n = m.parentOf(headBone); n >= 0 && n != pelvisBone; n = m.parentOf(n)) spineChain.push_back(n);
        std::reverse(spineChain.begin(), spineChain.end()); // from the pelvis up
    }
    Below isBelow(m);
    const int32_t firstSpine = spineChain.empty() ? -1 : spineChain.front();

    const std::vector<int>& joints = skinJoints(m);
    const std::array<int32_t, 4> ends = {limbs.leftArm[2], limbs.rightArm[2], limbs.leftLeg[2], limbs.rightLeg[2]};
    for (size_t k = 0; k < ends.size(); ++k)
        for (size_t j = 0; j < joints.size(); ++j)
            if (isBelow(joints[j], ends[k])) limbEndJoints[k].push_back(int32_t(j));

    const Side sides[2] = {{limbs.leftArm, limbs.leftLeg, kLeftFoot, kLeftHand, kLeftElbow, kLeftKnee},
                           {limbs.rightArm, limbs.rightLeg, kRightFoot, kRightHand, kRightElbow, kRightKnee}};
    for (size_t g = 0; g < groups; ++g) {
        const int32_t node = m.skinGroups[g].node;
        const int32_t second = m.jointNode(m.skinGroups[g].secondJoint);
        int cls = kOtherPart;
        for (const Side& side : sides) {
            const int c = sideClass(isBelow, side, node, second, firstSpine);
            if (c >= 0) cls = c;
        }
        if (cls == kOtherPart && node >= 0 && size_t(node) < m.nodes.size() &&
            std::regex_match(m.nodes[size_t(node)].name, trunkPattern()))
            cls = isBelow(node, firstSpine) ? kUpperTrunk : kHips;
        bodyClasses[g] = uint8_t(cls);

        for (size_t k = 0; k < ends.size(); ++k)
            if (isBelow(node, ends[k])) {
                limbEndClasses[g] = uint8_t(k);
                break;
            }
    }
    jointLifts.assign(joints.size(), 0.0f);
    for (auto& list : classGroups) list.clear();
    for (size_t g = 0; g < groups; ++g) classGroups[bodyClasses[g]].push_back(int32_t(g));
    for (int k = 0; k < 4; ++k)
        for (int b = 0; b < 2; ++b) {
            std::vector<int32_t>& below = limbSubtrees[size_t(k)][size_t(b)];
            below.clear();
            const int32_t bone = limbs.chain(k)[size_t(b)];
            for (size_t node = 0; node < m.nodes.size(); ++node)
                if (isBelow(int32_t(node), bone)) below.push_back(int32_t(node));
        }
}

} // namespace vorn::gameplay
