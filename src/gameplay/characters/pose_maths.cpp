/*
 * Supplies the rotation, matrix and skinning arithmetic for posing a skeleton. Quaternions are
 * listed w, x, y, z, and a matrix holds row r of column c at element 4c + r, with the translation
 * in 12 to 14. Several guards are written negated, as in !(l > 0), because NaN fails such a
 * comparison and so takes the fallback too.
 */
#include "gameplay/characters/pose_maths.h"

#include <algorithm>
#include <cmath>

#include "scene/model.h"

namespace vorn::gameplay {

const std::array<int32_t, 3>& LimbChains::chain(int k) const {
    switch (k) {
    case 0: return leftArm;
    case 1: return rightArm;
    case 2: return leftLeg;
    default: return rightLeg;
    }
}

const std::vector<int>& skinJoints(const scene::Model& model) {
    // Static, so that the returned reference stays valid after the call.
    static const std::vector<int> none;
    return model.skins.empty() ? none : model.skins[0].joints;
}

float quatAngleDeg(const Quat& a, const Quat& b) {
    // The dot product of unit quaternions is the cosine of half the angle, and its sign does not
    // matter: 0.7071 gives 45 degrees, doubled to 90.
    const float d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0f * std::acos(std::min(1.0f, d)) * 57.29578f;
}

Quat normaliseQuat(const Quat& q) {
    const float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(l > 0) || !std::isfinite(l)) return Quat{};
    return {q.w / l, q.x / l, q.y / l, q.z / l};
}

Quat quatConjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

// Taking |w| keeps the result within 0 to pi, so a turn of 270 degrees answers 90.
float quatAngle(const Quat& q) {
    return 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), std::fabs(q.w));
}

Quat quatPower(const Quat& q, float t) {
    const float v = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(v >= 1e-6f)) return Quat{};
    // w keeps its sign here, so a 270 degree turn at t = 0.5 becomes 135 degrees, not 45 the other
    // way.
    const float half = std::atan2(v, q.w) * t;
    const float s = std::sin(half) / v;
    return {std::cos(half), q.x * s, q.y * s, q.z * s};
}

Quat arcBetween(const Vec3& a, const Vec3& b, float fallbackLength) {
    const float d = dot(a, b);
    if (!(d >= -0.99999f)) {
        if (!(d < 0)) return Quat{}; // NaN or a zero direction
        // A half turn may use any axis at right angles to a; the second cross product serves when
        // a lies along x.
        Vec3 axis = cross(a, Vec3{1, 0, 0});
        if (length(axis) < fallbackLength) axis = cross(a, Vec3{0, 1, 0});
        axis = normalize(axis);
        return normaliseQuat({0, axis.x, axis.y, axis.z});
    }
    const Vec3 c = cross(a, b);
    // Normalising (1 + cos, sin) halves the angle: at 90 degrees (1, 1) becomes (0.7071, 0.7071),
    // the cosine and sine of 45.
    return normaliseQuat({1 + d, c.x, c.y, c.z});
}

Mat4 rotationBetween(const Vec3& u, const Vec3& v) {
    const Vec3 a = normalize(u), b = normalize(v);
    const Vec3 axis = cross(a, b);
    const float s = length(axis);
    Mat4 r;
    // Opposite directions also have no usable cross product and give the identity, unlike the half
    // turn of arcBetween.
    if (!(s >= 1e-6f)) return r;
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
    // Each branch divides by four times a component chosen to be well away from zero. A half turn
    // about x has diagonal 1, -1, -1 and trace -1, so s is 4 and q is (0, 1, 0, 0).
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
    return normaliseQuat(q);
}

Mat4 rotationAboutPoint(const Vec3& pivot, const Vec3& from, const Vec3& to) {
    const Mat4 r = rotationBetween(from, to);
    if (r == Mat4{}) return r;
    return matMul(translation(pivot), matMul(r, translation(-pivot)));
}

Vec3 matrixPosition(const std::vector<Mat4>& world, int32_t node) {
    return node >= 0 && size_t(node) < world.size() ? translationOf(world[size_t(node)]) : Vec3{};
}

bool finiteMatrix(const Mat4& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

Vec3 skinnedPosition(const scene::SkinPoint& point, const std::vector<Mat4>& skin) {
    Vec3 p;
    for (int i = 0; i < 4; ++i) {
        const float w = point.weights[size_t(i)];
        const size_t j = point.joints[size_t(i)];
        // Weights are not rescaled, so a skipped joint's share is simply left out of the sum.
        if (!(w > 0) || j >= skin.size()) continue;
        p += transformPoint(skin[j], point.position) * w;
    }
    return p;
}

float cosBetween(const Vec3& a, const Vec3& b) {
    const float l = std::sqrt(dot(a, a) * dot(b, b));
    // Rounding can push the quotient just past 1 for parallel directions, hence the clamp.
    return l > 0 ? std::clamp(dot(a, b) / l, -1.0f, 1.0f) : 1.0f;
}

} // namespace vorn::gameplay
