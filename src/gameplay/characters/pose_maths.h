#pragma once
// The limb chains of a fighter's skeleton, built once, and the small quaternion and matrix
// operations that the pose passes share.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gameplay/characters/skeleton.h"

namespace vorn::gameplay {

struct CharacterDef;

struct LimbChains {
    std::vector<int32_t> parents; // per node
    std::vector<int32_t> jointOf; // per node: its index in the first skin's joints, −1 for none
    // Upper arm, forearm, hand; thigh, calf, foot. Each chain is whole or all −1.
    std::array<int32_t, 3> leftArm{-1, -1, -1};
    std::array<int32_t, 3> rightArm{-1, -1, -1};
    std::array<int32_t, 3> leftLeg{-1, -1, -1};
    std::array<int32_t, 3> rightLeg{-1, -1, -1};
};

// The tables and the four chains, found through the definition's bone aliases. An arm is
// taken only when the hand's grandparent is the named upper arm, a leg only when the foot's
// grandparent is the named calf's parent (its thigh).
LimbChains findLimbBones(const SkeletonNodes& skeleton, const CharacterDef& def);

// The angle between two rotations, in degrees.
float quatAngleDeg(const Quat& a, const Quat& b);

// The rotation that turns direction u onto direction v; the identity for (nearly) equal
// or opposite directions.
Mat4 rotationBetween(const Vec3& u, const Vec3& v);

// The rotation of a matrix's upper 3 × 3, with its scale taken out first.
Quat matrixRotation(const Mat4& m);

// A node's local rotation set by a pass (the sprung chains) over the clip's.
struct NodeRotation {
    int32_t node = -1;
    Quat rotation;
};

// The head turn that the hero's orientation step asks for.
struct HeadTurn {
    bool on = false;
    int32_t headBone = -1;
    int32_t neckBone = -1;
    Quat head;
    Quat neck;
};

// Writes the sprung rotations over their nodes' rotations, then the head turn (head, and
// the neck when there is one). Nodes outside the pose are left alone.
void applyRotationOverrides(std::span<Quat> rotations, std::span<const NodeRotation> springRotations,
                            const HeadTurn& headTurn);

} // namespace vorn::gameplay
