#include "gameplay/characters/pose_maths.h"

#include <algorithm>
#include <cmath>

#include "gameplay/characters/character_def.h"

namespace vorn::gameplay {

LimbChains findLimbBones(const SkeletonNodes& skeleton, const CharacterDef& def) {
    LimbChains limbs;
    limbs.parents = skeleton.parents;
    limbs.jointOf.assign(skeleton.parents.size(), -1);
    for (size_t k = 0; k < skeleton.jointNodes.size(); ++k) {
        const int32_t node = skeleton.jointNodes[k];
        if (node >= 0 && node < skeleton.nodeCount()) limbs.jointOf[size_t(node)] = int32_t(k);
    }
    auto bone = [&](const char* alias) { return boneIndex(skeleton, def, alias); };

    auto arm = [&](const char* hand, const char* upper) {
        const int32_t h = bone(hand);
        const int32_t f = skeleton.parentOf(h);
        const int32_t u = bone(upper);
        if (h >= 0 && f >= 0 && u >= 0 && u == skeleton.parentOf(f)) return std::array<int32_t, 3>{u, f, h};
        return std::array<int32_t, 3>{-1, -1, -1};
    };
    // The named calf only tells which node is the thigh (its parent); the chain's calf is
    // the foot's parent.
    auto leg = [&](const char* foot, const char* calf) {
        const int32_t t = skeleton.parentOf(bone(calf));
        const int32_t ft = bone(foot);
        const int32_t c = skeleton.parentOf(ft);
        if (ft >= 0 && c >= 0 && t >= 0 && t == skeleton.parentOf(c)) return std::array<int32_t, 3>{t, c, ft};
        return std::array<int32_t, 3>{-1, -1, -1};
    };
    limbs.leftArm = arm("lHand", "lUpperArm");
    limbs.rightArm = arm("rHand", "rUpperArm");
    limbs.leftLeg = leg("lFoot", "lCalf");
    limbs.rightLeg = leg("rFoot", "rCalf");
    return limbs;
}

float quatAngleDeg(const Quat& a, const Quat& b) {
    const float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0f * std::acos(std::min(1.0f, d)) * 57.29578f;
}

Mat4 rotationBetween(const Vec3& u, const Vec3& v) {
    const Vec3 a = normalize(u), b = normalize(v);
    const Vec3 axis = cross(a, b);
    const float s = length(axis);
    Mat4 r;
    if (s < 1e-6f) return r;
    const Vec3 n = axis / s;
    const float c = dot(a, b);
    // Rodrigues: I + s·K + (1 − c)·K², K the cross-product matrix of n. K(i, j) by row, column.
    const float k[3][3] = {{0, -n.z, n.y}, {n.z, 0, -n.x}, {-n.y, n.x, 0}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            float k2 = 0;
            for (int i = 0; i < 3; ++i) k2 += k[row][i] * k[i][col];
            r.m[4 * col + row] = (row == col ? 1.0f : 0.0f) + s * k[row][col] + (1 - c) * k2;
        }
    return r;
}

Quat matrixRotation(const Mat4& m) {
    float r[3][3]; // row, column
    for (int col = 0; col < 3; ++col) {
        const float l = std::sqrt(m.m[4 * col] * m.m[4 * col] + m.m[4 * col + 1] * m.m[4 * col + 1] +
                                  m.m[4 * col + 2] * m.m[4 * col + 2]);
        const float inv = l > 0 ? 1.0f / l : 1.0f;
        for (int row = 0; row < 3; ++row) r[row][col] = m.m[4 * col + row] * inv;
    }
    Quat q;
    const float trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q = {s / 4, (r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s};
    } else if (r[1][1] < r[0][0] && r[0][0] > r[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]);
        q = {(r[2][1] - r[1][2]) / s, s / 4, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s};
    } else if (r[1][1] > r[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]);
        q = {(r[0][2] - r[2][0]) / s, (r[0][1] + r[1][0]) / s, s / 4, (r[1][2] + r[2][1]) / s};
    } else {
        const float s = 2.0f * std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]);
        q = {(r[1][0] - r[0][1]) / s, (r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, s / 4};
    }
    return quatNormalize(q);
}

void applyRotationOverrides(std::span<Quat> rotations, std::span<const NodeRotation> springRotations,
                            const HeadTurn& headTurn) {
    auto put = [&](int32_t node, const Quat& q) {
        if (node >= 0 && size_t(node) < rotations.size()) rotations[size_t(node)] = q;
    };
    for (const NodeRotation& r : springRotations) put(r.node, r.rotation);
    if (!headTurn.on) return;
    put(headTurn.headBone, headTurn.head);
    if (headTurn.neckBone >= 0) put(headTurn.neckBone, headTurn.neck);
}

} // namespace vorn::gameplay
