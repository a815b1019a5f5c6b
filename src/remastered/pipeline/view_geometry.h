#pragma once
// The small geometry that placement, culling, the near fade, the shadow tiles and the probes
// share: the six planes of a view, the sphere test against them, an instance's centre and
// bounding sphere, the largest axis scale of a matrix and the median of a list.
#include <array>
#include <span>
#include <vector>

#include "app/core/math.h"

namespace vorn::render {
struct MeshInstance;
}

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

struct BoundingSphere {
    Vec3 centre;
    float radius = -1; // negative: never culled
};

// The largest length of the first three columns.
float maxAxisScale(const Mat4& m);
// A skinned instance's centre: per axis the median of its mesh box's centre through each bone.
Vec3 skinnedCentre(const render::MeshInstance& instance);
bool isSkinned(const render::MeshInstance& instance);

// The instance centres of a frame: a skinned instance's is worked out once per palette and
// mesh (a character's parts share one palette); emptied at every placement.
class InstanceCentres {
public:
    void clear() { entries_.clear(); }
    Vec3 centreOf(const render::MeshInstance& instance);
    BoundingSphere sphereOf(const render::MeshInstance& instance);

private:
    struct Entry {
        const Mat4* bones;
        const void* mesh;
        Vec3 centre;
    };
    std::vector<Entry> entries_;
};

// Without a cache: the same answers, worked out each time.
Vec3 instanceCentre(const render::MeshInstance& instance);
BoundingSphere boundingSphere(const render::MeshInstance& instance);

// Reorders the values so that the element at n / 2 is the one an ascending sort puts there,
// and returns it (the upper median of an even count). The list must not be empty.
float medianOf(std::span<float> values);

} // namespace vorn::remastered
