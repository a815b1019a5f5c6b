#pragma once
// The small geometry that placement, culling, the near fade, the shadow tiles and the probes
// share: the six planes of a view, the sphere test against them, an instance's centre and
// bounding sphere, the largest axis scale of a matrix and the median of a list.
#include <array>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "remastered/lighting/view_planes.h"

namespace vorn::render {
struct MeshInstance;
}

namespace vorn::remastered {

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
