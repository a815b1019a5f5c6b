#pragma once
// Vectors, matrices and quaternions shared by cameras, models, animation, the stage and
// both pipelines. Matrices are column-major (column c, row r at 4c + r), applied to column
// vectors on the right and handed to OpenGL untransposed. View space is left-handed: the
// camera looks down +Z. Projections map view depth near..far to clip depth -1..+1.
#include <cmath>

namespace vorn {

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(const Vec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;
};

constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }
constexpr float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3& v) { return std::sqrt(dot(v, v)); }
inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// v divided by its length; (0, 0, 0) stays (0, 0, 0).
inline Vec3 normalize(const Vec3& v) {
    float l = length(v);
    return l > 0 ? v / l : Vec3{};
}

struct Quat;

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4() = default; // the identity
    // The rotation of a quaternion (w, x, y, z) as given, not normalised; no translation.
    static Mat4 fromQuat(const Quat& q);
    // The same rotation with the translation t.
    static Mat4 fromQuatTranslation(const Quat& q, const Vec3& t);
    // Rotation about the y axis: column 0 = (cos, 0, -sin), column 2 = (sin, 0, cos).
    static Mat4 rotationY(float angle);
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    const float* data() const { return m; }
    float* data() { return m; }
    bool operator==(const Mat4&) const = default;
};

// Quaternion in the order w, x, y, z; the default is the identity.
struct Quat {
    float w = 1, x = 0, y = 0, z = 0;
    bool operator==(const Quat&) const = default;
};

// b · a: applying the result applies a first, then b. A view-projection is
// multiply(view, projection).
Mat4 multiply(const Mat4& a, const Mat4& b);
// The general inverse; the identity for a singular matrix: one whose determinant is 0, or
// whose inverse no float holds (a determinant too small to divide by, or not a number).
Mat4 inverse(const Mat4& m);
Mat4 transpose(const Mat4& m);
// The system's rotation by angle about an axis (normalised; a zero axis gives cos(angle) on
// the diagonal): about z it turns +x towards -y, clockwise on the screen of a camera that
// looks down +z.
Mat4 axisAngleMatrix(const Vec3& axis, float angle);
// The view matrix of a camera at eye looking at target (left-handed, looks down +Z).
Mat4 lookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
// Projection from the vertical field of view (radians) and the height-to-width ratio.
Mat4 perspective(float fovY, float ratio, float nearZ, float farZ);
// m · (p, 1), divided by w when w is neither 0 nor 1. Inline: models transform every vertex.
inline Vec3 transformPoint(const Mat4& m, const Vec3& p) {
    const float* e = m.m;
    const float x = e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12];
    const float y = e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13];
    const float z = e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14];
    const float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
    if (w != 1.0f && w != 0.0f) return {x / w, y / w, z / w};
    return {x, y, z};
}
// The upper-left 3 × 3 of m applied to v.
Vec3 rotateVector(const Mat4& m, const Vec3& v);
// Spherical blend from a (t = 0) to b (t = 1) along the shorter arc; not normalised.
Quat slerp(Quat a, Quat b, float t);

// Helpers built on the conventions above.
Mat4 translation(const Vec3& t);
Mat4 scaling(const Vec3& s);
// Rotation matrix of a unit quaternion.
Mat4 rotation(const Quat& q);
// Translation · rotation · scale (scale applied first).
Mat4 composeTRS(const Vec3& t, const Quat& r, const Vec3& s);
Quat quatMultiply(const Quat& a, const Quat& b);
Quat quatNormalize(const Quat& q);
// The rotation by angle (radians) about a unit axis.
Quat quatFromAxisAngle(const Vec3& axis, float angle);

} // namespace vorn
