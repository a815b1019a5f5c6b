/*
 * Sorts placed instances into fade classes by flags, names and size, and tests whether the fade
 * can touch an instance in the current view. NearFadeView::of prepares the view's terms once, and
 * nearFadeReaches then tries the cheap sphere test before it goes through the corners of the box.
 * An invalid view makes that test answer false throughout.
 */
#include "remastered/pipeline/near_fade.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "remastered/pipeline/frame_rules.h"
#include "remastered/pipeline/view_geometry.h"
#include "scene/model.h"

namespace vorn::remastered {

namespace {

std::string_view baseName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

} // namespace

bool nameStartsWith(std::string_view meshName, std::initializer_list<std::string_view> fragments) {
    const std::string_view base = baseName(meshName);
    for (std::string_view f : fragments) {
        if (f.size() > base.size()) continue;
        bool match = true;
        // The cast matters, as tolower is undefined for negative char values. Only the mesh name
        // is lower-cased, so a fragment with capitals in it would not match.
        for (size_t j = 0; j < f.size() && match; ++j)
            match = char(std::tolower(static_cast<unsigned char>(base[j]))) == f[j];
        if (match) return true;
    }
    return false;
}

// The first matching rule decides, so the order counts: a wire is caught by name before its size
// is looked at, and flat pieces are excluded before the small ones get class 1.
float nearFadeClassOf(const render::MeshInstance& inst, const NearFadeFacts& facts) {
    if (facts.character) return 0;
    const scene::GpuMesh* mesh = inst.part;
    if (!mesh) return -1;
    const Vec3 s = mesh->boundsMax - mesh->boundsMin;
    if (isSkinned(inst)) return length(s) <= 7 ? 0.0f : -1.0f;
    if (facts.swaysInWind) return 0;
    if (nameStartsWith(mesh->name, {"wire", "bandierin"})) return 0;
    if (!facts.vehiclesOff) {
        const scene::GpuMesh* source = facts.source ? facts.source : mesh;
        if (nameStartsWith(source->name, {"elicott", "camion", "barca", "demolitor"})) return 1;
    }
    // World-axis extents of the turned box: a 2 x 3 x 1 box rotated a quarter turn about y gives
    // ex 1, ey 3 and ez 2.
    const float* w = inst.world.m;
    const float ex = std::fabs(w[0]) * s.x + std::fabs(w[4]) * s.y + std::fabs(w[8]) * s.z;
    const float ey = std::fabs(w[1]) * s.x + std::fabs(w[5]) * s.y + std::fabs(w[9]) * s.z;
    const float ez = std::fabs(w[2]) * s.x + std::fabs(w[6]) * s.y + std::fabs(w[10]) * s.z;
    if (ey <= 0.3f) return -1; // flat: the ground, a road piece
    if (maxAxisScale(inst.world) * length(s) <= 7) return 1;
    // The middle one of the three extents. A post of 0.2 x 9 x 0.3 gives max(0.2, 0.3) = 0.3,
    // which counts as thin.
    const float middle = std::max(std::min(ex, ey), std::min(std::max(ex, ey), ez));
    if (middle <= 1 && !facts.thinOff) return 0; // a post, a pole: long and thin
    return -1;
}

NearFadeView NearFadeView::of(const render::Camera& camera, float reach, bool heroView) {
    NearFadeView v;
    const Mat4& p = camera.projection;
    const std::array<float, 2> u = nearFadeUniform(p, reach, heroView);
    if (u[0] <= 0) return v;
    v.valid = true;
    v.reach = reach;
    v.eye = camera.eye;
    v.forward = normalize(Vec3{camera.view.m[2], camera.view.m[6], camera.view.m[10]});
    auto inverseSquare = [](float e) { return e == 0 ? 4.0f : 1.0f / (e * e); };
    // How much longer the ray through a frustum corner is than its depth: scales of 1 and 1 give
    // sqrt(3), about 1.732. The 0.001 is a margin against rounding.
    v.corner = std::sqrt(inverseSquare(p.m[0]) + 1 + inverseSquare(p.m[5])) + 0.001f;
    return v;
}

bool nearFadeReaches(const render::MeshInstance& inst, const Vec3& c, float radius, const NearFadeView& view,
                     float nearClass) {
    if (!view.valid || !inst.part) return false;
    // A sphere at depth 10 with radius 2 starts at 8, so a reach of 5 cannot touch it.
    if (radius >= 0 && dot(c - view.eye, view.forward) - radius >= view.reach) return false;
    // Skinned instances are accepted on the sphere alone, without asking their class or testing
    // the mesh's box.
    if (isSkinned(inst) || radius < 0) return true;
    if (nearClass < 0) return false;
    const scene::GpuMesh& mesh = *inst.part;
    float dMin = 1e30f;
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner{k & 1 ? mesh.boundsMax.x : mesh.boundsMin.x, k & 2 ? mesh.boundsMax.y : mesh.boundsMin.y,
                          k & 4 ? mesh.boundsMax.z : mesh.boundsMin.z};
        const Vec3 p = transformPoint(inst.world, corner);
        dMin = std::min(dMin, dot(p - view.eye, view.forward));
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // The point of the world box closest to the eye, or the eye itself when it is inside, giving
    // distance 0.
    const Vec3 q{std::clamp(view.eye.x, lo.x, hi.x), std::clamp(view.eye.y, lo.y, hi.y),
                 std::clamp(view.eye.z, lo.z, hi.z)};
    return dMin < view.reach && length(q - view.eye) < view.reach * view.corner;
}

} // namespace vorn::remastered
