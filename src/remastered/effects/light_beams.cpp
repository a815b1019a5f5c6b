/*
 * Turns the frame's light cones into fixed-size arrays in view space and draws them additively
 * from an empty vertex array, one instance per entry. The caller fills the arrays first with
 * coneArrays and lampArrays, which touch no GL state, and then hands them to drawCones and
 * drawLamps. Both draws run between begin and end, which set and undo the shared blend, depth and
 * culling state. The depth test is off there, and the scene's depth is bound as a texture on unit
 * 0 instead.
 */
#include "remastered/effects/light_beams.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {
namespace {

// A vector shorter than the threshold gives zero instead of a division by nearly nought, so a cone
// without a direction puts no NaN in the uniforms.
Vec3 unitOrZero(const Vec3& v) {
    const float l = length(v);
    return l > 1e-12f ? v * (1.0f / l) : Vec3{};
}

// The far plane's distance of the projection (the eye looks down +z): where the clip z and w
// agree, P14 / (1 - P10), kept finite for a projection without a far plane.
float farDistance(const Mat4& p) { return p[14] / std::min(1.0f - p[10], -1e-6f); }

} // namespace

void coneArrays(std::span<const LightCone> cones, const Mat4& view, float setting, ConeArrays& out) {
    // Clearing everything also zeroes the entries past count, which matters because the draw
    // uploads the whole arrays.
    out = ConeArrays{};
    for (const LightCone& c : cones) {
        if (out.count >= kMaxConeDraws) break;
        const size_t i = size_t(out.count++);
        const Vec3 apex = transformPoint(view, c.apex);
        const Vec3 axis = unitOrZero(rotateVector(view, c.direction));
        const bool longBeam = c.length > kLongBeam;
        out.anyLong = out.anyLong || longBeam;
        const Vec3 colour = c.colour * (0.42f * setting);
        out.apex[i] = {apex.x, apex.y, apex.z, c.length};
        out.axis[i] = {axis.x, axis.y, axis.z, c.tangent};
        out.colour[i] = {colour.x, colour.y, colour.z, longBeam ? 1.0f : 0.0f};
    }
}

// Tests each cone in the order given and keeps those that pass until the array is full, so
// rejected cones take up no slot.
void lampArrays(std::span<const LightCone> cones, const Mat4& view, const Vec3& eye, float lookLights,
                ConeFalloff falloff, LampArrays& out) {
    out = LampArrays{};
    for (const LightCone& c : cones) {
        if (out.count >= kMaxBeamLamps) break;
        // Written as a negated comparison so that a NaN is skipped too; the tests of d and v below
        // do the same.
        if (!(c.flash > 0)) continue;
        const Vec3 centre = c.apex + c.direction * c.flashAt;
        const Vec3 toEye = eye - centre;
        const float d = length(toEye);
        if (!(d >= 0.3f)) continue;
        const float v = falloff(c.direction, c.tangent, toEye * (1.0f / d));
        if (!(v > 0)) continue;
        const size_t i = size_t(out.count++);
        const Vec3 at = transformPoint(view, centre);
        const Vec3 axis = unitOrZero(rotateVector(view, c.direction));
        // Dividing by the largest component leaves the hue and lets v, the flash and the look set
        // the brightness. Colour (2, 1, 0.5) with v 0.5 and flash and lights 1 is scaled by 0.25 /
        // 2 and becomes (0.25, 0.125, 0.0625). The floor of 0.001 keeps a black lamp from dividing
        // by nought.
        const float top = std::max({c.colour.x, c.colour.y, c.colour.z, 0.001f});
        const Vec3 colour = c.colour * (v * v * c.flash * lookLights / top);
        // The disc shrinks towards the beam's edge, but never below 0.4 of the flash radius: v 0.5
        // gives 0.7 of it.
        out.position[i] = {at.x, at.y, at.z, (0.6f * v + 0.4f) * c.flashRadius};
        out.axis[i] = {axis.x, axis.y, axis.z, 0};
        out.colour[i] = {colour.x, colour.y, colour.z, 0};
    }
}

void LightBeams::begin(const BeamFrame& f) const {
    glViewport(0, 0, f.width, f.height);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.sceneDepth);
    glBindVertexArray(vao_);
}

void LightBeams::end() const {
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

bool LightBeams::drawCones(const ConeArrays& cones, const BeamFrame& f) {
    if (!ready() || cones.count < 1) return false;
    begin(f);
    gl::Program& p = *cone_;
    p.use();
    p.setMat4("uProj", f.projection);
    p.setMat4("uInvProj", inverse(f.projection));
    p.setMat4("uInvView", inverse(f.view));
    p.setFloat("uTime", f.time);
    p.setFloat("uFar", farDistance(f.projection));
    p.setVec2("uViewport", float(f.width), float(f.height));
    glUniform4fv(p.uniform("uConeApex"), kMaxConeDraws, cones.apex[0].data());
    glUniform4fv(p.uniform("uConeAxis"), kMaxConeDraws, cones.axis[0].data());
    glUniform4fv(p.uniform("uConeColor"), kMaxConeDraws, cones.colour[0].data());
    p.setInt("uFogEnable", f.fog ? 1 : 0);
    p.setVec2("uFogRange", f.fogStart, f.fogEnd);
    p.setInt("uDepth", 0);
    // A long beam reaches past the far plane, which would cut its cone open.
    if (cones.anyLong) glEnable(GL_DEPTH_CLAMP);
    // The instance count cannot exceed the uniform arrays, since coneArrays stops at
    // kMaxConeDraws. Each cone is 144 vertices, or 48 triangles.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 144, cones.count);
    if (cones.anyLong) glDisable(GL_DEPTH_CLAMP);
    end();
    return true;
}

bool LightBeams::drawLamps(const LampArrays& lamps, const BeamFrame& f) {
    if (!ready() || lamps.count < 1) return false;
    begin(f);
    gl::Program& p = *lamp_;
    p.use();
    p.setMat4("uProj", f.projection);
    p.setMat4("uInvProj", inverse(f.projection));
    p.setVec2("uViewport", float(f.width), float(f.height));
    glUniform4fv(p.uniform("uLampPos"), kMaxBeamLamps, lamps.position[0].data());
    glUniform4fv(p.uniform("uLampAxis"), kMaxBeamLamps, lamps.axis[0].data());
    glUniform4fv(p.uniform("uLampColor"), kMaxBeamLamps, lamps.colour[0].data());
    p.setInt("uDepth", 0);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, lamps.count);
    end();
    return true;
}

} // namespace vorn::remastered
