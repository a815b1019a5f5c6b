#pragma once
// The limb chains of a fighter's skeleton, built once, and the small quaternion and matrix
// operations that the pose passes share. Every operation here answers something finite for
// degenerate input (zero-length vectors, coincident points): the identity or no change.
#include <array>
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "scene/model.h"

namespace vorn::gameplay {

struct LimbChains {
    std::vector<int32_t> parents; // per node
    std::vector<int32_t> jointOf; // per node: its index in the first skin's joints, −1 for none
    // Upper arm, forearm, hand; thigh, calf, foot. Each chain is whole or all −1.
    std::array<int32_t, 3> leftArm{-1, -1, -1};
    std::array<int32_t, 3> rightArm{-1, -1, -1};
    std::array<int32_t, 3> leftLeg{-1, -1, -1};
    std::array<int32_t, 3> rightLeg{-1, -1, -1};

    // Chain k: 0 left arm, 1 right arm, 2 left leg, 3 right leg.
    const std::array<int32_t, 3>& chain(int k) const;
};

// A node's local rotation set by a pass (the sprung chains) over the clip's.
struct NodeRotation {
    int32_t node = -1;
    Quat rotation;
};

// The node list of the model's first skin; a shared empty list without a skin.
const std::vector<int>& skinJoints(const scene::Model& model);

// The angle between two rotations, in degrees.
float quatAngleDeg(const Quat& a, const Quat& b);
// q / |q|; the identity when |q| is not above 0 (NaN included).
Quat normaliseQuat(const Quat& q);
Quat quatConjugate(const Quat& q);
// The rotation angle of a unit quaternion, 2·atan2(|xyz|, |w|), radians.
float quatAngle(const Quat& q);
// q with its rotation angle multiplied by t about the same axis; the identity when the
// vector part of q is shorter than 1e-6.
Quat quatPower(const Quat& q, float t);
// The shortest-arc rotation that carries direction a onto direction b (both unit): for
// directions opposite within 1e-5 a half turn about a × (1, 0, 0), or a × (0, 1, 0) when that
// is shorter than fallbackLength; the identity for a zero direction.
Quat arcBetween(const Vec3& a, const Vec3& b, float fallbackLength = 1e-3f);

// The rotation that turns direction u onto direction v; the identity for (nearly) equal
// or opposite directions.
Mat4 rotationBetween(const Vec3& u, const Vec3& v);
// The rotation of a matrix's upper 3 × 3, with its scale taken out first.
Quat matrixRotation(const Mat4& m);
// The turn about pivot by the shortest arc carrying direction from onto direction to; the
// identity when the two normalised directions' cross product is shorter than 1e-6.
Mat4 rotationAboutPoint(const Vec3& pivot, const Vec3& from, const Vec3& to);

inline Vec3 translationOf(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }
inline void addTranslation(Mat4& m, const Vec3& d) {
    m.m[12] += d.x;
    m.m[13] += d.y;
    m.m[14] += d.z;
}
// a · b: applying the result applies b first.
inline Mat4 matMul(const Mat4& a, const Mat4& b) { return multiply(b, a); }
// The translation of a node's matrix, (0, 0, 0) for an index outside the list.
Vec3 matrixPosition(const std::vector<Mat4>& world, int32_t node);
// True when every element is finite.
bool finiteMatrix(const Mat4& m);

// A skin-sample point carried by the skin matrices: the weighted sum of its joints'
// transforms of the point (each divided by its w when w is neither 1 nor 0).
Vec3 skinnedPosition(const scene::SkinPoint& point, const std::vector<Mat4>& skin);
// Its height alone: the weighted sum of the heights of its joints' transforms. Inline: the
// ground fitting asks it for every sample point near the floor, every frame.
inline float skinnedHeight(const scene::SkinPoint& point, const std::vector<Mat4>& skin) {
    float y = 0;
    const Vec3& v = point.position;
    for (int i = 0; i < 4; ++i) {
        const float w = point.weights[size_t(i)];
        const size_t j = point.joints[size_t(i)];
        if (!(w > 0) || j >= skin.size()) continue;
        const float* e = skin[j].m;
        y += w * (e[1] * v.x + e[5] * v.y + e[9] * v.z + e[13]);
    }
    return y;
}
// The cosine of the angle between two directions (clamped to −1 .. 1; 1 when one has no length).
float cosBetween(const Vec3& a, const Vec3& b);

} // namespace vorn::gameplay
