#include "remastered/pipeline/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/core/switches.h"
#include "render/world/render_world.h"
#include "scene/model.h"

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
    planes[5] = {-forward.x, -forward.y, -forward.z, dot(forward, at)};
}

bool sphereInFrustum(const FrustumPlanes& planes, const Vec3& c, float radius) {
    for (const auto& p : planes)
        if (p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3] < -radius) return false;
    return true;
}

float maxAxisScale(const Mat4& m) {
    float best = 0;
    for (int c = 0; c < 3; ++c) best = std::max(best, length(Vec3{m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]}));
    return best;
}

bool isSkinned(const render::MeshInstance& i) { return i.part && i.part->skinned && i.bones && i.boneCount > 0; }

namespace {

Vec3 boxCentre(const scene::GpuMesh& mesh) { return (mesh.boundsMin + mesh.boundsMax) * 0.5f; }

float halfDiagonal(const scene::GpuMesh& mesh) { return length(mesh.boundsMax - mesh.boundsMin) * 0.5f; }

BoundingSphere sphereAround(const render::MeshInstance& i, const Vec3& centre) {
    if (!i.part) return {};
    const float r = halfDiagonal(*i.part);
    return {centre, isSkinned(i) ? r * 1.5f + 0.5f : r * maxAxisScale(i.world)};
}

} // namespace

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
    for (const Entry& e : entries_)
        if (e.bones == i.bones && e.mesh == i.part) return e.centre;
    const Vec3 c = skinnedCentre(i);
    entries_.push_back({i.bones, i.part, c});
    return c;
}

BoundingSphere InstanceCentres::sphereOf(const render::MeshInstance& i) { return sphereAround(i, centreOf(i)); }

float medianOf(std::span<float> values) {
    auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

} // namespace vorn::remastered
