#pragma once
// The arithmetic of the occlusion volume's bake, apart from its GL work: the occluder-set key,
// the occluders' world boxes, the volume's box and voxel grid with the 64 directions it is
// seen from, and the dirt field's cells over the same box.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::remastered {

constexpr int kAoDirections = 64;
constexpr int kAoBatch = 8;             // directions drawn into one depth array
constexpr int kAoDepthSize = 2048;      // side of one orthographic depth view
constexpr float kFieldBand = 0.5f;      // the dirt field's reach on either side of a surface
constexpr float kAoLargestExtent = 8192; // a box wider than this is not a stage: nothing is baked

// The occluder-set key the frame passes to the volume: 0 when there is nothing to key on.
// With lights: their count and rounded positions and the fog's red; without: the stage id when
// more than 50 solid instances stand; then the stage key (stageKeyOf) folded in.
uint64_t aoVolumeKey(std::span<const render::SceneLight> lights, const Vec3& fogColour, size_t solidInstances,
                     const std::string& stageId, const std::string& stageKey);

// One occluder's world box.
struct OccluderBox {
    Vec3 min, max, centre;
};
// The eight corners of the part's local box through the matrix; false for a part without a box
// or a box that is not finite after the transform.
bool occluderBoxOf(const scene::GpuMesh& part, const Mat4& world, OccluderBox& box);

struct AoGridPlan {
    bool ok = false;    // a grid to bake
    int kept = 0;       // occluders inside the bounds
    int far = 0;        // occluders left out of the bounds as far from the rest
    std::string refusal; // why nothing is baked when there were occluders (a warning)
    Vec3 boxMin, boxSize;
    float voxelSize = 0;
    int nx = 0, ny = 0, nz = 0;
    Vec3 centre;
    float radius = 0;
    std::array<Vec3, kAoDirections> directions{};
    std::array<Mat4, kAoDirections> viewProj{};
    std::array<float, 6> invWeight{}; // +X, -X, +Y, -Y, +Z, -Z
    float bias = 0, maxOcclusion = 0; // in the depth views' 0..1 range
    // The two textures' bytes (RGBA16F and RG16F).
    double textureBytes() const { return double(nx) * double(ny) * double(nz) * 12.0; }
};
// The grid over the boxes: outliers beyond 2.5 times the 90th-percentile distance from the
// median centre (at least 80 m) left out of the bounds, a 1 m margin, voxels of at least
// 0.25 m and at most 384 x 96 x 384 of them.
AoGridPlan planAoGrid(std::span<const OccluderBox> boxes);

struct FieldPlan {
    float cell = 0;
    int nx = 0, ny = 0, nz = 0;
    Vec3 min, size; // whole cells from the volume's minimum
    double textureBytes() const { return double(nx) * double(ny) * double(nz); }
};
// Cells of at least 0.15 m, at most 768 x 128 x 768 of them, over the volume's box.
FieldPlan planDirtField(const Vec3& boxMin, const Vec3& boxSize);
// Whether two boxes meet (touching counts).
bool boxesMeet(const Vec3& aMin, const Vec3& aMax, const Vec3& bMin, const Vec3& bMax);

} // namespace vorn::remastered
