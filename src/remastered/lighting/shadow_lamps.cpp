/*
 * Decides each frame which lights cast shadows and where their maps lie in one shared atlas.
 * ShadowLampChooser::choose ranks the lights around the focus, reserves fixed tiles for the
 * characters' occlusion view and the sun, and hands what is left to the lamps in order of rank.
 * Results go two ways: the views into the ShadowChoice, and the view index and fade into the
 * lights themselves. The map fades_ carries state from one call to the next, both to fade shadows
 * in and to favour lamps that already have a map.
 */
#include "remastered/lighting/shadow_lamps.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::remastered {
namespace {

// The point limit is tested before any of a lamp's six faces is added: starting from 144 views,
// the lamp ends at exactly 150.
constexpr int kMaxViews = 150;
constexpr int kPointViewsLimit = 144; // a point lamp needs six more

float luma(const std::array<float, 4>& c) { return 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]; }

float planeValue(const std::array<float, 4>& p, const Vec3& v) { return p[0] * v.x + p[1] * v.y + p[2] * v.z + p[3]; }

// With the lamp's range as margin this tests a sphere against the planes. It errs towards inside
// near the corners of the frustum. The margin is a true distance only when the plane normals have
// unit length.
bool insidePlanes(const FrustumPlanes& planes, const Vec3& p, float margin) {
    return std::all_of(planes.begin(), planes.end(),
                       [&](const auto& plane) { return planeValue(plane, p) >= -margin; });
}

// An orthographic projection of a square of the given half side, depth near to far onto -1..1.
Mat4 orthographic(float halfSide, float nearZ, float farZ) {
    // With near 0.1 and far 40, z = 0.1 gives (0.2 - 40.1) / 39.9 = -1 and z = 40 gives 1. Depth
    // grows along positive view z.
    Mat4 m;
    m.m[0] = m.m[5] = 1 / halfSide;
    m.m[10] = 2 / (farZ - nearZ);
    m.m[14] = -(farZ + nearZ) / (farZ - nearZ);
    return m;
}

// The view's translation in x and y held to multiples of a texel, so that the map does not
// shimmer as its centre follows the camera.
void snapToTexels(Mat4& view, float texel) {
    // Rounding down keeps the steps even across zero: with a texel of 0.5, 3.7 becomes 3.5 and
    // -3.7 becomes -4. This steadies the map only while the view's direction stays the same.
    view.m[12] = std::floor(view.m[12] / texel) * texel;
    view.m[13] = std::floor(view.m[13] / texel) * texel;
}

// A zero vector comes back as zero instead of being divided by its length.
Vec3 unitOr0(const Vec3& v) {
    const float l = length(v);
    return l > 0 ? v / l : Vec3{};
}

// Expects a unit vector. Within about 26 degrees of the vertical, z serves as up, since a y axis
// nearly parallel to the view direction would leave lookAt without a stable sideways axis.
Vec3 upFor(const Vec3& d) { return std::abs(d.y) > 0.9f ? Vec3{0, 0, 1} : Vec3{0, 1, 0}; }

// The 16 x 16 cells of the atlas.
struct Cells {
    std::array<std::array<bool, kAtlasCells>, kAtlasCells> taken{}; // [row][column]

    // Does not check bounds or whether the cells are free; the caller has to know both.
    void take(int row, int column, int k) {
        for (int r = row; r < row + k; ++r)
            for (int c = column; c < column + k; ++c) taken[size_t(r)][size_t(c)] = true;
    }
    bool free(int row, int column, int k) const {
        for (int r = row; r < row + k; ++r)
            for (int c = column; c < column + k; ++c)
                if (taken[size_t(r)][size_t(c)]) return false;
        return true;
    }
    // The first free block of k x k cells, aligned to k: rows top to bottom, columns left to
    // right; false when none is free (it is then taken).
    bool claim(int k, int& row, int& column) {
        // Stepping by k keeps blocks of 1, 2 and 4 cells nested in one another, which limits the
        // gaps. With the sun's 8 x 8 block taken, the first 2 x 2 block is at row 0, column 8.
        for (int r = 0; r + k <= kAtlasCells; r += k)
            for (int c = 0; c + k <= kAtlasCells; c += k)
                if (free(r, c, k)) {
                    take(r, c, k);
                    row = r;
                    column = c;
                    return true;
                }
        return false;
    }
};

// The fall-off the reach report prints: the light's at d metres.
float reachFalloff(const render::SceneLight& l, float d) {
    // The window brings the light smoothly to zero at its range. For range 10, constant
    // attenuation 1 and d = 8: q^4 = 0.41, w = 0.59, result 0.35.
    if (d >= l.range) return 0;
    const float q = d / std::max(0.001f, l.range);
    const float w = std::clamp(1 - q * q * q * q, 0.0f, 1.0f);
    return w * w / std::max(0.0001f, l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d);
}

} // namespace

// Identifies a lamp across frames by its position in whole centimetres, 21 bits an axis. Negative
// values wrap into the 21 bits, and positions repeat after about 20,971 m. Lamps that round to the
// same centimetre share a key and therefore a fade.
uint64_t lampPositionKey(const FrameLight& f) {
    auto axis = [](float v) { return uint64_t(std::lround(double(v) * 100.0)) & 0x1fffffu; };
    const Vec3& p = f.light.position;
    return axis(p.x) | axis(p.y) << 21 | axis(p.z) << 42;
}

// The lights must arrive with a negative shadowView: a light that gets no map keeps the value it
// came with, and the fade step uses any other value as an index into out.views.
void ShadowLampChooser::choose(std::span<FrameLight> lights, const ShadowChoiceInputs& in, ShadowChoice& out) {
    out.views.clear();
    out.occlusionView = out.sunView = -1;
    out.occlusionTop = -1e30f;
    out.candidates = out.budget = 0;
    if (in.shadows <= 0) return;
    if (!in.environmentLights && !in.characters) return;

    // The camera's planes, the far one at the fog's end.
    FrustumPlanes planes = frustumPlanes(multiply(in.view, in.projection));
    if (in.fogOn && in.fogEnd > 0)
        setFarPlane(planes, in.eye, unitOr0({in.view.m[2], in.view.m[6], in.view.m[10]}), in.fogEnd);

    // The hero selection's spot.
    static const bool menuShadowsOff = switches::set(Switch::MenuShadowsOff);
    auto heroLight = [](const FrameLight& f) {
        return !f.environment && f.light.shadowRequest && f.light.type == render::LightType::Spot;
    };
    const bool heroSpot = !menuShadowsOff && std::any_of(lights.begin(), lights.end(), heroLight);
    // Logs the change, not the state, so the line does not repeat every frame.
    if (heroSpot != heroSpotLogged_) {
        heroSpotLogged_ = heroSpot;
        logInfo("modern: the hero selection's spot {} shadows", heroSpot ? "casts" : "no longer casts");
    }

    // The candidates: the brightest directional light is the sun, the other lights in view are
    // scored by their distance from the focus.
    int sun = -1;
    float sunLuma = 0;
    std::vector<std::pair<float, int>> candidates;
    for (size_t i = 0; i < lights.size(); ++i) {
        const FrameLight& f = lights[i];
        if (f.noShadow || !(f.environment || (heroSpot && heroLight(f)))) continue;
        if (f.light.type == render::LightType::Directional) {
            const float y = luma(f.light.diffuse);
            // The test for sun < 0 lets even a black directional light become the sun when it is
            // the first. Of two equally bright ones the earlier stays.
            if (sun < 0 || y > sunLuma) {
                sun = int(i);
                sunLuma = y;
            }
            continue;
        }
        // The lamp's whole sphere counts, not just its position, since it can light what is in
        // view from outside it. The extra 3 m keep a lamp at the border from dropping out at once.
        if (!insidePlanes(planes, f.light.position, std::min(f.light.range, 1e6f) + 3)) continue;
        float score = length(f.light.position - in.focus);
        // A lamp that had a map in the last choice gets a better score, so two lamps at similar
        // distances do not swap maps from frame to frame. At 10 m it scores 7.5, or 6 with a big
        // tile, and a newcomer has to be nearer than that to pass it.
        if (const auto it = fades_.find(lampPositionKey(f)); it != fades_.end())
            score *= it->second.bigTile ? 0.6f : 0.75f;
        // Lamps with their own near distance go to the front, whatever their distance.
        if (f.shadowNear > 0) score = 0;
        candidates.push_back({score, int(i)});
    }
    // Equal scores are ordered by the light's index, so the result is the same on each run over
    // the same list.
    std::sort(candidates.begin(), candidates.end());
    out.candidates = int(candidates.size());
    out.budget = in.shadows < 2 ? 12 : 24;

    // Written once when the stage changes. It lists the luminance of each environment point or
    // spot light at five distances.
    if (switches::set(Switch::LightReach) && in.stage != reachStage_) {
        reachStage_ = std::string(in.stage);
        logInfo("light reach {}: ambient {:.3f}, {} lights", in.stage, in.ambientLuma, lights.size());
        for (const FrameLight& f : lights) {
            const render::SceneLight& l = f.light;
            if (!f.environment || l.type == render::LightType::Directional) continue;
            std::string table;
            for (float d : {1.0f, 2.0f, 4.0f, 8.0f, 16.0f})
                table += fmt::format(" {:g}m {:.4f}", d, luma(l.diffuse) * in.lightScale * reachFalloff(l, d));
            logInfo("light reach {}: {} at ({:.1f},{:.1f},{:.1f}) range {:.1f} att {:g} {:g} {:g} lum {:.3f}:{}",
                    in.stage, l.type == render::LightType::Point ? "point" : "spot", l.position.x, l.position.y,
                    l.position.z, l.range, l.attenuation0, l.attenuation1, l.attenuation2, luma(l.diffuse), table);
        }
    }

    // The fixed tiles are marked before any lamp claims cells, so a claim cannot land on them.
    Cells cells;
    const int cell = in.cellSize;
    // Returns an index, not a reference, because a later push_back may move the views in memory.
    auto addView = [&](const Mat4& viewProj, int row, int column, int k) {
        ShadowView v;
        v.viewProj = viewProj;
        v.tileX = column * cell;
        v.tileY = row * cell;
        v.tileSize = k * cell;
        out.views.push_back(v);
        return int(out.views.size()) - 1;
    };

    // The occlusion view: the characters from below, in the last 4 x 4 cells.
    if (in.characters) {
        cells.take(12, 12, 4);
        const float w = in.shadows < 2 ? 20.0f : 24.0f;
        // Looks straight up from 20 m below the focus, so z has to be the up vector. The depth
        // range of 40 m reaches about 20 m above the focus, and 39.9 is that range less the near
        // distance.
        Mat4 view = lookAt(in.focus - Vec3{0, 20, 0}, in.focus, {0, 0, 1});
        snapToTexels(view, w / float(4 * cell));
        const int at = addView(multiply(view, orthographic(w / 2, 0.1f, 40)), 12, 12, 4);
        out.views[size_t(at)].charactersOnly = 1;
        out.views[size_t(at)].occlusionDepth = 39.9f;
        out.occlusionView = at;
        out.occlusionTop = in.characterTop;
    }

    // The sun's view: 60 m across, in the first 8 x 8 cells.
    if (sun >= 0) {
        cells.take(0, 0, 8);
        const Vec3 d = unitOr0(lights[size_t(sun)].light.direction);
        // The eye stands 60 m back against the light's direction with a depth of 120 m, so the
        // focus is in the middle and casters up to about 60 m towards the sun are included.
        Mat4 view = lookAt(in.focus - d * 60, in.focus, upFor(d));
        snapToTexels(view, 60.0f / float(8 * cell));
        const int at = addView(multiply(view, orthographic(30, 0.1f, 120)), 0, 0, 8);
        out.views[size_t(at)].occlusionDepth = 119.9f;
        lights[size_t(sun)].shadowView = at;
        out.sunView = at;
    }

    // The lamps, nearest first.
    static const Vec3 faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const Vec3 faceUps[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    bool full = false;
    for (size_t n = 0; n < candidates.size() && int(n) < out.budget && !full; ++n) {
        FrameLight& f = lights[size_t(candidates[n].second)];
        const render::SceneLight& l = f.light;
        // The floor of 0.6 keeps the far plane beyond the usual near distance of 0.3 for lamps
        // with a tiny range.
        const float farZ = std::max(0.6f, l.range);
        const float nearZ = f.shadowNear > 0 ? f.shadowNear : 0.3f;
        const float reach = lampReach(f, in.moverShare);
        if (l.type == render::LightType::Point) {
            if (out.views.size() > size_t(kPointViewsLimit)) break;
            // The four best candidates get 2 x 2 cells a view, the rest one cell.
            const int k = n < 4 ? 2 : 1;
            // Slightly wider than a right angle, to leave a border of about 4 texels on each side
            // for filtering across face edges. With a 256 texel tile the tangent is 1.031 and the
            // angle about 91.8 degrees.
            const Mat4 projection = perspective(2 * std::atan(1 + 8.0f / float(k * cell)), 1, nearZ, farZ);
            const size_t first = out.views.size();
            for (int face = 0; face < 6; ++face) {
                int row = 0, column = 0;
                if (!cells.claim(k, row, column)) {
                    // A point lamp gets all six faces or none, so the faces already added are
                    // removed. With the sun and characters present, 176 cells are left: four point
                    // lamps take 96, thirteen more take 78, and the next one fails at its third
                    // face. Its cells stay marked, which does not matter because full ends the
                    // loop.
                    out.views.resize(first);
                    full = true;
                    break;
                }
                const Mat4 view = lookAt(l.position, l.position + faces[face], faceUps[face]);
                const int at = addView(multiply(view, projection), row, column, k);
                out.views[size_t(at)].lampPos = l.position;
                out.views[size_t(at)].range = l.range;
                out.views[size_t(at)].casterReach = reach;
            }
            if (!full) f.shadowView = int(first);
        } else if (l.type == render::LightType::Spot) {
            if (out.views.size() >= size_t(kMaxViews)) break;
            const bool hero = !f.environment;
            const int k = hero ? 4 : (n < 4 ? 2 : 1);
            int row = 0, column = 0;
            // When no block of this size is free the search stops, and lower ranked lamps are not
            // tried even if they would fit.
            if (!cells.claim(k, row, column)) break;
            const Vec3 d = unitOr0(l.direction);
            // The 5 percent leaves a border around the cone. The clamp keeps the angle at 2.94 at
            // most, below pi, where the projection's tangent would break down.
            float fov = std::clamp(l.phi, 0.2f, 2.8f) * 1.05f;
            if (hero) fov = std::max(fov, 0.6f);
            const Mat4 view = lookAt(l.position, l.position + d, upFor(d));
            const Mat4 projection = perspective(fov, 1, hero ? 2.0f : nearZ, hero ? 40.0f : farZ);
            const int at = addView(multiply(view, projection), row, column, k);
            out.views[size_t(at)].lampPos = l.position;
            out.views[size_t(at)].range = l.range;
            out.views[size_t(at)].casterReach = reach;
            f.shadowView = at;
            if (hero) f.shadowBias = 0.0015f;
        }
    }

    // The fade of each lamp's shadow: in over 0.35 s from its first frame with a view.
    std::unordered_map<uint64_t, Fade> fades;
    for (FrameLight& f : lights) {
        if (f.light.type == render::LightType::Directional || f.shadowView < 0) continue;
        const uint64_t key = lampPositionKey(f);
        const auto old = fades_.find(key);
        const float fade = old != fades_.end() ? std::min(1.0f, old->second.fade + in.step / 0.35f) : 0.0f;
        // The first frame has a fade of 0, but the light is given 0.001, so its value stays above
        // zero.
        f.shadowFade = std::max(fade, 0.001f);
        // The tile size is remembered for the score of the next choice.
        fades[key] = {fade, out.views[size_t(f.shadowView)].tileSize > cell};
    }
    fades_ = std::move(fades);
    report(lights, in, out, planes);
}

void ShadowLampChooser::report(std::span<const FrameLight> lights, const ShadowChoiceInputs& in,
                               const ShadowChoice& out, const FrustumPlanes& planes) {
    if (switches::set(Switch::LightLog)) {
        uint64_t signature = 0;
        int cast = 0, inView = 0, withoutMap = 0;
        for (const FrameLight& f : lights) {
            if (!f.environment || f.light.type == render::LightType::Directional) continue;
            const bool hasView = f.shadowView >= 0;
            if (hasView) {
                ++cast;
                const bool big = out.views[size_t(f.shadowView)].tileSize > in.cellSize;
                // Folds the key and tile size of each casting lamp into one number, in list order,
                // so the line is logged when the set, the order or a tile size changes.
                signature = signature * 1099511628211ull + lampPositionKey(f) + (big ? 1 : 0);
            }
            // Without the 3 m margin used for choosing, so a lamp can cast without being counted
            // as in view.
            if (insidePlanes(planes, f.light.position, std::min(f.light.range, 1e6f))) {
                ++inView;
                if (!hasView) ++withoutMap;
            }
        }
        if (signature != logSignature_) {
            logSignature_ = signature;
            logDebug("shadows: frame {} {} lamps cast, {} in view, {} in view without a map (budget {}, {} candidates)",
                     in.frame, cast, inView, withoutMap, out.budget, out.candidates);
        }
    }
    // The counter advances only while the switch is set, giving one report in 120 calls from the
    // first on.
    if (switches::set(Switch::ModernDebug) && debugCalls_++ % 120 == 0) {
        logDebug("shadows: focus ({:.1f},{:.1f},{:.1f}) cam ({:.1f},{:.1f},{:.1f}), {} candidates", in.focus.x,
                 in.focus.y, in.focus.z, in.eye.x, in.eye.y, in.eye.z, out.candidates);
        for (const FrameLight& f : lights) {
            if (f.shadowView < 0) continue;
            const render::SceneLight& l = f.light;
            logDebug("  caster slot {} type {} pos ({:.1f},{:.1f},{:.1f}) range {:.1f}", f.shadowView, int(l.type),
                     l.position.x, l.position.y, l.position.z, l.range);
        }
    }
}

std::vector<ShadowView> defaultShadowViews(size_t n) { return std::vector<ShadowView>(n); }

} // namespace vorn::remastered
