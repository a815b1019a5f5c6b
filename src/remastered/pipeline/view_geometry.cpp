/*
 * Works out the world centre and bounding sphere of a mesh instance from the middle of its mesh
 * box and either its world matrix or its bone palette. The cached and the uncached calls end in
 * the same sphere helper, so they differ only in where the centre comes from.
 */
#include "remastered/pipeline/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/core/switches.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::remastered {

float maxAxisScale(const Mat4& m) {
    float best = 0;
    for (int c = 0; c < 3; ++c) best = std::max(best, length(Vec3{m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]}));
    return best;
}

bool isSkinned(const render::MeshInstance& i) { return i.part && i.part->skinned && i.bones && i.boneCount > 0; }

namespace {

Vec3 boxCentre(const scene::GpuMesh& mesh) { return (mesh.boundsMin + mesh.boundsMax) * 0.5f; }

float halfDiagonal(const scene::GpuMesh& mesh) { return length(mesh.boundsMax - mesh.boundsMin) * 0.5f; }

// A skinned radius ignores the world matrix and gets slack for the pose instead: a half diagonal
// of 1 gives 1 * 1.5 + 0.5 = 2. Without a part the default radius of -1 stands.
BoundingSphere sphereAround(const render::MeshInstance& i, const Vec3& centre) {
    if (!i.part) return {};
    const float r = halfDiagonal(*i.part);
    return {centre, isSkinned(i) ? r * 1.5f + 0.5f : r * maxAxisScale(i.world)};
}

} // namespace

// Needs a part and at least one bone, as isSkinned checks, because medianOf cannot take an empty
// list.
Vec3 skinnedCentre(const render::MeshInstance& i) {
    thread_local std::vector<float> xs, ys, zs;
    xs.clear();
    ys.clear();
    zs.clear();
    const Vec3 c = boxCentre(*i.part);
    for (int b = 0; b < i.boneCount; ++b) {
        const Vec3 p = transformPoint(i.bones[b], c);
        xs.push_back(p.x);
        ys.push_back(p.y);
        zs.push_back(p.z);
    }
    return {medianOf(xs), medianOf(ys), medianOf(zs)};
}

Vec3 instanceCentre(const render::MeshInstance& i) {
    if (!i.part) return {};
    const Vec3 c = boxCentre(*i.part);
    if (isSkinned(i)) {
        if (switches::set(Switch::SkinCentreRoot)) return transformPoint(i.bones[0], c);
        return skinnedCentre(i);
    }
    return transformPoint(i.world, c);
}

BoundingSphere boundingSphere(const render::MeshInstance& i) { return sphereAround(i, instanceCentre(i)); }

Vec3 InstanceCentres::centreOf(const render::MeshInstance& i) {
    if (!isSkinned(i) || switches::set(Switch::SkinCentreRoot)) return instanceCentre(i);
    // The key is the palette's address, not its contents: bones rewritten in place would still get
    // the old centre until clear().
    for (const Entry& e : entries_)
        if (e.bones == i.bones && e.mesh == i.part) return e.centre;
    const Vec3 c = skinnedCentre(i);
    entries_.push_back({i.bones, i.part, c});
    return c;
}

BoundingSphere InstanceCentres::sphereOf(const render::MeshInstance& i) { return sphereAround(i, centreOf(i)); }

// For {5, 1, 3, 2} the middle index is 2 and the result 3.
float medianOf(std::span<float> values) {
    auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

} // namespace vorn::remastered
