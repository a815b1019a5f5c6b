/*
 * Keeps the fog's clocks and draws the banks in two steps. FogClock::advance runs once per frame
 * step and packs the drift, the rotor's easing and the stage's settings into the uniforms;
 * FogBanks::march draws them into small targets, and composite lays the result over the scene. The
 * small fog target and depth copy are the state march and composite share, so composite has to
 * follow a march that returned true, with the full-size target bound again in between.
 */
#include "remastered/effects/fog_banks.h"

#include <algorithm>
#include <cmath>

#include "remastered/effects/effect_quads.h"
#include "remastered/effects/volume_composite.h"

namespace vorn::remastered {

int fogSide(int full, float scale) {
    // A scale that is not finite falls back to 0.25. A side of 1080 at that scale becomes 270, and
    // a side of 1 rounds to 0 and is raised to 1, since a target needs at least one pixel.
    const float s = std::clamp(std::isfinite(scale) ? scale : 0.25f, 0.25f, 1.0f);
    return std::max(1, int(std::lround(float(full) * s)));
}

FogUniforms FogClock::advance(const FogSettings& bank, const FogLook& look, const FogRotor& rotor,
                              std::span<const render::WorldRotor> rotors, float step, bool& cleared) {
    cleared = false;
    // The clocks integrate the speed: a change of speed never makes the banks jump.
    const float k = look.speed * step;
    drift_.x += k * bank.wind[0];
    drift_.z += k * bank.wind[1];
    churn_ += k;

    // The strongest rotor wins. With no rotor above 0 the hub keeps its last place, so the
    // clearing fades out where it was instead of jumping.
    float target = 0;
    for (const render::WorldRotor& r : rotors)
        if (r.strength > target) {
            target = r.strength;
            hub_ = {r.position.x, r.groundHeight, r.position.z};
        }
    // The amount moves by at most this much a step: an ease time of 3 s and a step of 0.03 s give
    // 0.01. The floor of 0.05 s keeps a zero ease time from dividing by zero.
    const float rate = step / std::max(0.05f, rotor.values[4]);
    amount_ = std::clamp(amount_ + std::clamp(target - amount_, -rate, rate), 0.0f, 1.0f);
    // Smoothstep, flat at both ends: an amount of 0.25 gives 0.16 and 0.5 gives 0.5. A cleared
    // radius of 0 or less switches the effect off while the amount goes on easing underneath.
    const float w = rotor.cleared() > 0 ? amount_ * amount_ * (3 - 2 * amount_) : 0.0f;
    // Wrapped to stay small, as a sum that grew for hours would lose float precision.
    flow_ = std::fmod(flow_ + step * rotor.values[2] * bank.scale, 10.0f);
    // The number of noise tiles round a circle at the given radius, made whole so that the pattern
    // meets itself without a seam. Radius 8 and scale 0.08 give 4.02, so 4 tiles.
    const float tiles = std::max(1.0f, std::round(rotor.values[3] * 6.2831853f * bank.scale));
    if (w > 0 && !told_) {
        told_ = true;
        cleared = true;
    }

    FogUniforms u;
    u.drift = drift_;
    u.churn = churn_;
    u.rotor = {hub_.x, hub_.y, hub_.z, w};
    u.rotor2 = {rotor.values[0], rotor.values[1], 0, flow_};
    u.rotor3 = {tiles, std::max(1.0f, std::round(2.7f * tiles)), 0, 0};
    u.fog = {look.clouds * bank.density, look.height * bank.height, bank.base, bank.scale};
    u.fog2 = {bank.wind[0], bank.wind[1], std::clamp(look.coverage * bank.coverage, 0.0f, 1.0f), bank.distance};
    u.colour = bank.colour * look.light;
    u.lampFall = {bank.lampFalloff, bank.lampReach};
    return u;
}

bool FogBanks::ready() const {
    return setup_.volume && setup_.volume->id && setup_.copy && setup_.copy->id && setup_.composite &&
           setup_.composite->id && setup_.noise;
}

void FogBanks::triangle() const { fullScreenTriangle(setup_.emptyVertexArray); }

bool FogBanks::march(const FogFrame& f) {
    if (!ready() || !f.uniforms) return false;
    const int w = fogSide(f.width, f.scale), h = fogSide(f.height, f.scale);
    if (!beginVolumeMarch(fog_, depthCopy_, w, h, *setup_.copy, f.sceneDepth, setup_.emptyVertexArray))
        return false;

    // The march.
    const FogUniforms& u = *f.uniforms;
    glBindFramebuffer(GL_FRAMEBUFFER, fog_.fbo);
    gl::Program& p = *setup_.volume;
    p.use();
    p.setInt("uDepth", 0);
    p.setInt("uNoise", 1);
    p.setMat4("uInvProj", inverse(f.projection));
    p.setMat4("uInvView", inverse(f.view));
    p.setVec3("uCamPos", f.eye);
    p.setVec3("uFogDrift", u.drift);
    p.setFloat("uFogChurn", u.churn);
    p.setVec4("uRotor", u.rotor);
    p.setVec4("uRotor2", u.rotor2);
    p.setVec4("uRotor3", u.rotor3);
    p.setInt("uFrame", int(f.frame % 64));
    p.setVec4("uFog", u.fog);
    p.setVec4("uFog2", u.fog2);
    p.setVec3("uFogColor", u.colour);
    p.setVec2("uLampFall", u.lampFall[0], u.lampFall[1]);
    // A count above 8 would run past the uniform arrays; with either lamp array absent it is 0,
    // and the lamp uniforms are not uploaded.
    p.setInt("uLightNum", f.lampPositions && f.lampColours ? std::clamp(f.lampCount, 0, 8) : 0);
    if (f.lampPositions && f.lampColours) {
        glUniform4fv(p.uniform("uLightPos"), 8, (*f.lampPositions)[0].data());
        // The lamp colours hold four floats but the uniform takes three, so they are packed
        // tightly first.
        float colours[8][3];
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 3; ++c) colours[i][c] = (*f.lampColours)[size_t(i)][size_t(c)];
        glUniform3fv(p.uniform("uLightColor"), 8, colours[0]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depthCopy_.colour);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, setup_.noise);
    triangle();
    // Unit 1 is still active here, so this frees the noise's own binding; unit 0 is made active
    // again afterwards for code that binds without choosing a unit.
    glBindTexture(GL_TEXTURE_3D, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void FogBanks::composite(const FogFrame& f) {
    compositeVolume(*setup_.composite, fog_, depthCopy_, f.sceneDepth, f.width, f.height, setup_.emptyVertexArray);
    endEffectState();
}

} // namespace vorn::remastered
