/*
 * Turns the settings into a fade range, density and segment counts, and plans from them which
 * grass cells are drawn and how fully. planGrassCells boxes each cell in world space, measures the
 * eye's distance to that box and thins the cell along the same curve that grassKeep returns. Each
 * call replaces plan.draws, while plan.tested and plan.culled keep adding up until the caller
 * resets them. grassPushers works on its own and shares no state with the planning.
 */
#include "remastered/pipeline/grass.h"

#include <algorithm>
#include <cmath>

#include "remastered/assets/geometry_library.h"
#include "remastered/settings/modern_settings.h"

namespace vorn::remastered {

GrassLook GrassLook::of(const ModernSettings& s) {
    GrassLook g;
    g.fadeStart = 14 * s.lodScale;
    g.fadeEnd = 34 * s.lodScale;
    g.density = std::clamp(s.grassDensity, 0.05f, 1.0f);
    g.nearSegments = std::clamp(s.grassSegments, 1, 4);
    g.farSegments = std::min(g.nearSegments, std::max(s.grassFarSegments, 1));
    return g;
}

// Keeps the covered area steadier as blades thin out: density 0.25 doubles the width. The lower
// clamp of 0.05 in of() keeps the divisor above zero.
float GrassLook::widthFor(float fieldWidth) const { return fieldWidth / std::sqrt(density); }

namespace {
float fadeShare(float d, const GrassLook& look) {
    // The floor of 0.001 keeps the division defined when both fade distances are equal, as with a
    // lodScale of 0.
    return std::clamp((d - look.fadeStart) / std::max(look.fadeEnd - look.fadeStart, 0.001f), 0.0f, 1.0f);
}
float keepOf(float F) { return 1 - (3 - 2 * F) * F * F; }
} // namespace

float grassKeep(float d, const GrassLook& look) { return keepOf(fadeShare(d, look)); }

void planGrassCells(std::span<const GrassCell> cells, const Mat4& world, const Vec3& eye, const FrustumPlanes& planes,
                    const GrassLook& look, bool unsorted, GrassPlan& plan) {
    plan.draws.clear();
    for (const GrassCell& cell : cells) {
        ++plan.tested;
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (int c = 0; c < 8; ++c) {
            const Vec3 corner{c & 1 ? cell.max.x : cell.min.x, c & 2 ? cell.max.y : cell.min.y,
                              c & 4 ? cell.max.z : cell.min.z};
            const Vec3 w = transformPoint(world, corner);
            lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
            hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
        }
        // An eye inside the box is its own nearest point, so the distance is 0 and the cell keeps
        // its full share.
        const Vec3 nearest{std::clamp(eye.x, lo.x, hi.x), std::clamp(eye.y, lo.y, hi.y), std::clamp(eye.z, lo.z, hi.z)};
        const float d = length(nearest - eye);
        const float F = fadeShare(d, look);
        const float keep = keepOf(F);
        bool out = keep <= 0;
        for (const auto& p : planes) {
            if (out) break;
            // The box's corner farthest along the plane's normal.
            const Vec3 far{p[0] >= 0 ? hi.x : lo.x, p[1] >= 0 ? hi.y : lo.y, p[2] >= 0 ? hi.z : lo.z};
            // If even this corner lies behind the plane, the whole box does; a box that straddles
            // the plane stays in.
            if (p[0] * far.x + p[1] * far.y + p[2] * far.z + p[3] < 0) out = true;
        }
        if (out) {
            ++plan.culled;
            continue;
        }
        // Sixteenths of the blades, rounded up: keep 0.5 at density 0.7 gives 5.6, so step 6. The
        // step runs up to 16, so counts needs 17 entries.
        const int step = std::min(int(std::ceil(keep * look.density * 16)), 16);
        const int blades = cell.counts[size_t(std::max(step, 0))];
        // A cell without blades at this step is skipped but not counted as culled.
        if (blades <= 0) continue;
        const Vec3 toBox = nearest - eye;
        plan.draws.push_back(
            {unsorted ? 0.0f : dot(toBox, toBox), cell.first, blades, F > 0 ? look.farSegments : look.nearSegments});
    }
    if (!unsorted)
        std::stable_sort(plan.draws.begin(), plan.draws.end(),
                         [](const GrassDraw& a, const GrassDraw& b) { return a.distanceSq < b.distanceSq; });
}

std::vector<std::array<float, 4>> grassPushers(std::span<const Vec3> centres, const Vec3& eye, const Vec3& forward) {
    const Vec3 focus = eye + forward * 8.0f;
    std::vector<std::array<float, 4>> out;
    for (const Vec3& c : centres) out.push_back({c.x, c.y - 0.8f, c.z, 0.6f});
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        const Vec3 da = Vec3{a[0], a[1], a[2]} - focus, db = Vec3{b[0], b[1], b[2]} - focus;
        return dot(da, da) < dot(db, db);
    });
    if (out.size() > 8) out.resize(8);
    return out;
}

} // namespace vorn::remastered
