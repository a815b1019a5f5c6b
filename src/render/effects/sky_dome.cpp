/*
 * Builds a cap of a sphere as rings of vertices around an apex, then hands the mesh to the render
 * world for the transparent pass. build() replaces the earlier geometry and works on the CPU;
 * draw() submits whatever the last build left, which is nothing after a refused one. The index
 * order relies on the vertex layout: the apex is vertex 0 and the rings follow from the top down.
 */
#include "render/effects/sky_dome.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "render/effects/effect_geometry.h"

namespace vorn::render {
namespace {
constexpr float kDegrees = 3.1415927f / 180.0f;
}

std::unique_ptr<SkyDome> SkyDome::create() { return std::make_unique<SkyDome>(); }

void SkyDome::build(gl::Texture* texture, const Mat4& transform_, const DomeParams& params) {
    material.texture = texture;
    transform = transform_;
    vertices.clear();
    indices.clear();

    // The test of n alone comes first because the product below it could overflow even 64 bits for
    // a huge n. The largest count accepted is 127, with 64644 vertices; 128 would need 65665.
    const int n = std::max(params.numSubdiv, 1);
    // 16-bit indices address at most 65536 vertices; the count is checked in 64 bits before
    // anything is made, as a subdivision count from a file may be anything.
    if (n > 65536 || 1 + int64_t(n) * (4 * int64_t(n) + 1) > 65536) {
        logWarn("sky dome: {} subdivisions are too many vertices; no dome", n);
        return;
    }
    // Each ring repeats its first position at 360 degrees, so that u can end at textureScaleU
    // instead of running back to 0 across the last segment.
    const int perRing = 4 * n + 1;
    const float sweep = std::clamp(params.vertSweep, 0.001f, 90.0f);
    // The sphere is sized so that the ring at the full sweep has exactly params.radius and height
    // 0. For a sweep of 30 and a radius of 1, c is 60 degrees, R is 2 and h0 about 1.73, which
    // puts the apex about 0.27 above the rim. The lower clamp on sweep keeps the divisor above
    // zero.
    const float c = (90.0f - sweep) * kDegrees;
    const float R = params.radius / std::cos(c);
    const float h0 = R * std::sin(c);
    const Vec3& o = params.origin;

    DynamicVertex apex;
    apex.position = o + Vec3{0, (R - h0) * params.heightScale, 0};
    apex.u = 0.5f;
    vertices.push_back(apex);
    for (int i = 1; i <= n; ++i) {
        const float p = float(i) * sweep / float(n) * kDegrees;
        const float rho = R * std::sin(p);
        const float y = (R * std::cos(p) - h0) * params.heightScale;
        for (int j = 0; j < perRing; ++j) {
            const float a = float(j) * 90.0f / float(n) * kDegrees;
            DynamicVertex v;
            v.position = o + Vec3{rho * std::sin(a), y, rho * std::cos(a)};
            v.u = float(j) * params.textureScaleU / float(4 * n);
            v.v = float(i) * params.textureScaleV / float(n);
            vertices.push_back(v);
        }
    }

    std::vector<uint16_t> ids;
    ids.push_back(0);
    // The first ring goes in backwards, which sets the winding of the cap's fan.
    for (int j = perRing; j >= 1; --j) ids.push_back(uint16_t(j));
    appendFan(indices, ids.data(), int(ids.size()));
    if (n >= 2) {
        // One strip per segment runs from the first ring down to the rim. With n = 2 a ring has 9
        // vertices, so the strip for k = 0 is 1, 2, 10, 11.
        for (int k = 0; k < 4 * n; ++k) {
            ids.clear();
            ids.push_back(uint16_t(k + 1));
            ids.push_back(uint16_t(k + 2));
            for (int l = 1; l < n; ++l) {
                ids.push_back(uint16_t(k + perRing * l + 1));
                ids.push_back(uint16_t(k + perRing * l + 2));
            }
            appendStrip(indices, ids.data(), int(ids.size()));
        }
    }
}

void SkyDome::draw(RenderWorld& world) {
    if (vertices.empty() || indices.empty()) return;
    addEffectMesh(world, material, vertices.data(), int(vertices.size()), indices.data(), int(indices.size()),
                  transform, DrawPass::Transparent, EffectKind::SkyDome);
}

} // namespace vorn::render
