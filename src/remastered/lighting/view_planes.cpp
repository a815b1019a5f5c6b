/*
 * Turns a view-projection matrix into six planes facing inwards and tests spheres against them.
 * Dividing by the normal's length makes a plane's value at a point a distance, which the test
 * compares with the radius.
 */
#include "remastered/lighting/view_planes.h"

#include <cmath>

namespace vorn::remastered {

FrustumPlanes frustumPlanes(const Mat4& m) {
    auto row = [&](int r) { return std::array<float, 4>{m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]}; };
    const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    FrustumPlanes p{};
    for (int i = 0; i < 4; ++i) {
        p[0][size_t(i)] = r3[size_t(i)] + r0[size_t(i)];
        p[1][size_t(i)] = r3[size_t(i)] - r0[size_t(i)];
        p[2][size_t(i)] = r3[size_t(i)] + r1[size_t(i)];
        p[3][size_t(i)] = r3[size_t(i)] - r1[size_t(i)];
        p[4][size_t(i)] = r3[size_t(i)] + r2[size_t(i)];
        p[5][size_t(i)] = r3[size_t(i)] - r2[size_t(i)];
    }
    for (auto& plane : p) {
        const float l = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (l > 0)
            for (float& v : plane) v /= l;
    }
    return p;
}

void setFarPlane(FrustumPlanes& planes, const Vec3& eye, const Vec3& forward, float distance) {
    const Vec3 at = eye + forward * distance;
    // forward must have unit length. From the origin along +z with distance 50 the plane is {0, 0,
    // -1, 50}, so z = 60 gives -10.
    planes[5] = {-forward.x, -forward.y, -forward.z, dot(forward, at)};
}

// A sphere outside near a corner can still pass, so true means possibly visible.
bool sphereInFrustum(const FrustumPlanes& planes, const Vec3& c, float radius) {
    for (const auto& p : planes)
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
    return true;
}

} // namespace vorn::remastered
