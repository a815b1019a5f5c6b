/*
 * Chooses the lamps that flare into the lens and draws their flares over the finished picture.
 * flareLenses weighs each beam with flareWeight, keeps the strongest and writes their view-space
 * positions and colours; LensFlares::draw hands these arrays to the shader and draws a fixed
 * number of quads per lens.
 */
#include "remastered/effects/lens_flares.h"

#include <algorithm>
#include <cmath>

#include "remastered/effects/effect_quads.h"

namespace vorn::remastered {

namespace {

Vec3 lampOf(const FlareBeam& b) { return b.apex + b.axis * b.flashAt; }

} // namespace

float flareWeight(const FlareBeam& b, const Vec3& eye, ConeWeight cone) {
    const Vec3 toEye = eye - lampOf(b);
    const float d = length(toEye);
    // Written as a negation so that a distance that is not a number is refused as well.
    if (!(d > 0.3f)) return 0;
    const Vec3 dir = toEye * (1.0f / d);
    const float m = dot(b.axis, dir);
    if (!(m > 0)) return 0; // the beam points away
    float w;
    if (b.flash > 0) {
        // A lamp with a flash relies on the caller's cone function; without one its weight is 0.
        const float c = cone ? cone(b.axis, b.spread, dir) : 0.0f;
        w = c * c;
    } else {
        // Falls off quickly to the side and is halved at 15 m: seen head on from there it is 0.5,
        // at m = 0.5 only 0.0625.
        w = m * m * m / (d * d / 225.0f + 1.0f);
    }
    return std::isfinite(w) ? w : 0.0f;
}

FlareLenses flareLenses(std::span<const FlareBeam> beams, const Mat4& view, const Vec3& eye, float flare,
                        float lights, ConeWeight cone) {
    struct Candidate {
        const FlareBeam* beam;
        float weight;
    };
    std::array<Candidate, 64> kept{};
    size_t n = 0;
    for (const FlareBeam& b : beams) {
        // Beams under the threshold take no place, but once 64 are held the rest are not looked
        // at, so the order of the beams matters then.
        if (n == kept.size()) break;
        const float w = flareWeight(b, eye, cone);
        if (w > 0.001f) kept[n++] = {&b, w};
    }
    std::sort(kept.begin(), kept.begin() + long(n),
              [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    FlareLenses out;
    out.count = int(std::min<size_t>(n, kMaxFlares));
    for (int i = 0; i < out.count; ++i) {
        const FlareBeam& b = *kept[size_t(i)].beam;
        // Just before the lens: on the axis, 0.05 m past the flash offset.
        const Vec3 lens = transformPoint(view, b.apex + b.axis * (b.flashAt + 0.05f));
        out.position[size_t(i)] = {lens.x, lens.y, lens.z, kept[size_t(i)].weight * flare * lights};
        const float m = std::max({b.colour.x, b.colour.y, b.colour.z, 0.001f});
        // Limits the brightest channel to 2 and keeps the hue: 4, 2, 1 becomes 2, 1, 0.5, while
        // dimmer colours stay as they are. The floor of 0.001 above avoids dividing by zero for
        // black.
        const Vec3 c = b.colour * (std::min(2.0f, m) / m);
        out.colour[size_t(i)] = {c.x, c.y, c.z, b.flash > 0 ? 0.5f * b.flashRadius : 0.12f};
    }
    return out;
}

bool LensFlares::draw(const FlareFrame& f) {
    // False means that neither state nor program was changed.
    if (!ready() || !f.lenses || f.lenses->count <= 0) return false;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    gl::Program& p = *program_;
    p.use();
    p.setMat4("uProj", f.projection);
    p.setMat4("uInvProj", inverse(f.projection));
    p.setVec2("uViewport", float(f.width), float(f.height));
    // The whole array is sent whatever the count; the instance count below keeps unused entries
    // from being drawn.
    glUniform4fv(p.uniform("uFlarePos"), kMaxFlares, f.lenses->position[0].data());
    glUniform4fv(p.uniform("uFlareColor"), kMaxFlares, f.lenses->colour[0].data());
    p.setVec3("uFlareLook", {f.look.size, f.look.streak, f.look.ghosts});
    p.setInt("uFogEnable", f.fog ? 1 : 0);
    p.setVec2("uFogRange", f.fogStart, f.fogEnd);
    p.setInt("uDepth", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.sceneDepth);
    // No attributes are read, yet a core profile context still needs a vertex array bound to draw.
    glBindVertexArray(emptyVertexArray_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kFlareElements * std::min(f.lenses->count, kMaxFlares));
    glBindVertexArray(0);
    endEffectState();
    return true;
}

} // namespace vorn::remastered
