/*
 * Builds and combines the 4 × 4 matrices and quaternions that place objects and cameras. A caller
 * typically turns a quaternion, offset and scale into one matrix, chains it with others through
 * multiply, and ends with lookAt and perspective. The functions keep no state and report no
 * errors: a singular matrix or a zero quaternion yields the identity instead. Most matrix builders
 * start from the identity a default Mat4 holds and write only the elements that differ.
 */
#include "app/core/math.h"

#include <algorithm>
#include <cmath>

namespace vorn {

// Column i of the result is b applied to column i of a, which is why the left argument acts first.
// The sum goes into a separate matrix, so assigning the result back to an argument is fine.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[4 * i + k] * b.m[4 * k + row];
            r.m[4 * i + row] = s;
        }
    return r;
}

// Adjugate divided by determinant: inv first collects the signed 3 × 3 cofactors, already
// transposed. The identity returned for a singular matrix looks like any other result, so a caller
// that must tell them apart has to check beforehand.
Mat4 inverse(const Mat4& mat) {
    const float* m = mat.m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // Expansion along the first column (elements 0 to 3).
    float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f) return Mat4{};
    // A matrix that is singular as far as a float can tell answers as a singular one does:
    // one whose determinant is too small for its reciprocal (a node scaled to nearly nothing
    // on two axes), whose inverse holds a number no float reaches, or that holds no numbers.
    const float f = 1.0f / det;
    // The limit depends on the determinant, not on each axis: a uniform scale of 1e-13 has
    // determinant 1e-39, whose reciprocal 1e39 exceeds a float, so it answers with the identity,
    // while 1e-12 still inverts. A NaN determinant passes the zero test above and is caught here.
    if (!std::isfinite(f)) return Mat4{};
    Mat4 r;
    for (int i = 0; i < 16; ++i) {
        r.m[i] = inv[i] * f;
        if (!std::isfinite(r.m[i])) return Mat4{};
    }
    return r;
}

Mat4 transpose(const Mat4& m) {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[4 * row + c] = m.m[4 * c + row];
    return r;
}

// Turns the opposite way to rotation(quatFromAxisAngle(axis, angle)). For 90 degrees about z, m[1]
// is -1 here and +1 there, so swapping one for the other reverses the turn.
Mat4 axisAngleMatrix(const Vec3& axis, float angle) {
    const Vec3 a = normalize(axis);
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const float x = a.x, y = a.y, z = a.z;
    Mat4 m;
    // Element (row, column) sits at 4 x column + row.
    m[0] = x * x * k + c;
    m[1] = x * y * k - z * s;
    m[2] = x * z * k + y * s;
    m[4] = x * y * k + z * s;
    m[5] = y * y * k + c;
    m[6] = y * z * k - x * s;
    m[8] = x * z * k - y * s;
    m[9] = y * z * k + x * s;
    m[10] = z * z * k + c;
    return m;
}

Mat4 lookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Vec3 f = target - eye;
    float fl = length(f);
    f = fl > 0 ? f / fl : Vec3{};
    // Removes the part of up that lies along f, leaving the two perpendicular. When up is parallel
    // to f nothing remains, so the y axis is tried, then z: looking along (0, 1, 0) with the same
    // up ends with u = (0, 0, 1).
    Vec3 u = up - f * dot(up, f);
    if (length(u) < 1e-6f) {
        u = Vec3{0, 1, 0} - f * f.y;
        if (length(u) < 1e-6f) u = Vec3{0, 0, 1} - f * f.z;
    }
    u = normalize(u);
    // The order matters: u = +y and f = +z give s = +x, while cross(f, u) would mirror the
    // picture.
    Vec3 s = cross(u, f);
    Mat4 r;
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = f.x;
    r.m[6] = f.y;
    r.m[10] = f.z;
    r.m[3] = 0;
    r.m[7] = 0;
    r.m[11] = 0;
    r.m[15] = 1;
    // The rows hold the camera's axes, so these dot products bring eye itself to the origin.
    r.m[12] = -dot(s, eye);
    r.m[13] = -dot(u, eye);
    r.m[14] = -dot(f, eye);
    return r;
}

Mat4 perspective(float fovY, float ratio, float nearZ, float farZ) {
    float h = std::cos(fovY / 2) / std::sin(fovY / 2);
    Mat4 r;
    // Clears the identity's diagonal too; a 1 left in m[15] would make w depth + 1 instead of
    // depth.
    for (float& e : r.m) e = 0;
    r.m[0] = h * ratio;
    r.m[5] = h;
    // With near 1 and far 3, m[10] is 2 and m[14] is -3: depth 1 gives (2 - 3) / 1 = -1 and depth
    // 3 gives (6 - 3) / 3 = 1. Near and far must differ.
    r.m[10] = 2 * farZ / (farZ - nearZ) - 1;
    r.m[11] = 1;
    r.m[14] = -2 * farZ * nearZ / (farZ - nearZ);
    return r;
}

Vec3 rotateVector(const Mat4& m, const Vec3& v) {
    const float* e = m.m;
    return {e[0] * v.x + e[4] * v.y + e[8] * v.z, e[1] * v.x + e[5] * v.y + e[9] * v.z,
            e[2] * v.x + e[6] * v.y + e[10] * v.z};
}

Quat slerp(Quat a, Quat b, float t) {
    float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and -q are the same rotation; negating b picks the shorter way round. At t = 1 the result
    // may therefore be -b, component by component.
    if (d < 0) {
        b = {-b.w, -b.x, -b.y, -b.z};
        d = -d;
    }
    float wa, wb;
    // Nearly equal quaternions make sin(theta) approach 0, so plain linear weights replace the
    // division. Both inputs are taken to be of unit length, as acos needs.
    if (1 - d > 1e-5f) {
        float theta = std::acos(std::min(d, 1.0f));
        float st = std::sin(theta);
        wa = std::sin((1 - t) * theta) / st;
        wb = std::sin(t * theta) / st;
    } else {
        wa = 1 - t;
        wb = t;
    }
    return {wa * a.w + wb * b.w, wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z};
}

Mat4 translation(const Vec3& t) {
    Mat4 r;
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

Mat4 scaling(const Vec3& s) {
    Mat4 r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

// The length of q is not corrected: (w, x, y, z) = (0, 0, 0, 2) would put 1 - 2 · 4 = -7 in m[0].
Mat4 rotation(const Quat& q) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    Mat4 r;
    r.m[0] = 1 - 2 * (y * y + z * z);
    r.m[1] = 2 * (x * y + w * z);
    r.m[2] = 2 * (x * z - w * y);
    r.m[4] = 2 * (x * y - w * z);
    r.m[5] = 1 - 2 * (x * x + z * z);
    r.m[6] = 2 * (y * z + w * x);
    r.m[8] = 2 * (x * z + w * y);
    r.m[9] = 2 * (y * z - w * x);
    r.m[10] = 1 - 2 * (x * x + y * y);
    return r;
}

Mat4 Mat4::fromQuat(const Quat& q) { return rotation(q); }

Mat4 Mat4::fromQuatTranslation(const Quat& q, const Vec3& t) {
    Mat4 r = rotation(q);
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// Same sense as rotation() about +y: at 90 degrees +z goes to +x.
Mat4 Mat4::rotationY(float angle) {
    Mat4 r;
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    return r;
}

Mat4 composeTRS(const Vec3& t, const Quat& q, const Vec3& s) {
    Mat4 r = rotation(q);
    // Scaling whole columns equals multiplying by the scale matrix on the right, without a full
    // multiply.
    for (int i = 0; i < 3; ++i) {
        r.m[i] *= s.x;
        r.m[4 + i] *= s.y;
        r.m[8 + i] *= s.z;
    }
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
}

// The rotation of b acts first, then a, the reverse of multiply's argument order: for unit
// quaternions rotation(quatMultiply(a, b)) matches multiply(rotation(b), rotation(a)).
Quat quatMultiply(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat quatNormalize(const Quat& q) {
    float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (l <= 0) return Quat{};
    return {q.w / l, q.x / l, q.y / l, q.z / l};
}

// Unlike axisAngleMatrix this does not normalise the axis, so one of another length gives a
// quaternion that is not of unit length. The half angle is needed because rotation() doubles it.
Quat quatFromAxisAngle(const Vec3& axis, float angle) {
    float s = std::sin(angle / 2);
    return {std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s};
}

} // namespace vorn
