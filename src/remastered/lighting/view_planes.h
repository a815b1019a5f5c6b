#pragma once
// The six planes of a view and the sphere test against them, which the culling, the shadow
// lamps' choice and tiles and the probes share.
#include <array>

#include "app/core/math.h"

namespace vorn::remastered {

// Six planes (a, b, c, d), a point p inside where a p.x + b p.y + c p.z + d >= 0: left,
// right, bottom, top, near, far.
using FrustumPlanes = std::array<std::array<float, 4>, 6>;

// The planes of a view-projection matrix, each normalised by the length of (a, b, c).
FrustumPlanes frustumPlanes(const Mat4& viewProjection);
// Replaces the far plane by the one facing the camera at distance metres along forward.
void setFarPlane(FrustumPlanes& planes, const Vec3& eye, const Vec3& forward, float distance);
// False when the centre lies more than the radius outside any plane.
bool sphereInFrustum(const FrustumPlanes& planes, const Vec3& centre, float radius);
// The radius a cull test uses: 12 % and half a metre more, so that swaying plants, skinned
// limbs and level-of-detail swaps do not pop at the edges.
inline float cullRadius(float r) { return r + 0.5f + 0.12f * r; }

} // namespace vorn::remastered
