/*
 * Draws the rain as a fixed number of instanced quads whose motion depends only on uniforms, so no
 * drop is stored or updated here. draw combines the gust with the frame's amount, centres the box
 * ahead of the eye and uploads the lamps between beginSoftEffectState and endEffectState.
 */
#include "remastered/effects/rain_streaks.h"

#include <algorithm>
#include <cmath>

#include "remastered/effects/effect_quads.h"

namespace vorn::remastered {

Vec3 rainBoxCentre(const Vec3& eye, const Mat4& view) {
    // The view's forward axis is its third row; the box stays level.
    const float fx = view[2], fz = view[10];
    // Dividing by the level length keeps the full distance ahead however far the view is pitched;
    // near the vertical that length goes to nought and gives no direction.
    const float n = std::sqrt(fx * fx + fz * fz);
    if (!(n > 1e-4f)) return eye;
    return {eye.x + fx / n * kRainAhead, eye.y, eye.z + fz / n * kRainAhead};
}

float rainGust(float t) {
    // Two sines with periods of about 70 s and 27 s keep the gusts from repeating soon. Their sum
    // runs from 0.26 to 0.98, just inside the clamp.
    return std::clamp(0.62f + 0.22f * std::sin(0.09f * t) + 0.14f * std::sin(0.23f * t + 1.7f), 0.25f, 1.0f);
}

bool RainStreaks::draw(const RainFrame& f) {
    if (!ready()) return false;
    // A drop sits out while its number is above the amount: at nought, those whose number
    // rounds to nought would still fall.
    const float amount = std::clamp(rainGust(f.time) * f.amount, 0.0f, 1.0f);
    // No rain counts as success, and returning here leaves the GL state untouched.
    if (!(amount > 0)) return true;
    static const RainLamps kNone;
    const RainLamps& lamps = f.lamps ? *f.lamps : kNone;
    beginSoftEffectState(f.sceneDepth);
    gl::Program& p = *program_;
    p.use();
    p.setMat4("uView", f.view);
    p.setMat4("uProj", f.projection);
    p.setMat4("uInvProj", inverse(f.projection));
    p.setVec3("uCameraPos", f.eye);
    p.setVec3("uBoxCentre", rainBoxCentre(f.eye, f.view));
    p.setFloat("uAhead", kRainAhead);
    p.setFloat("uTime", f.time);
    p.setVec2("uWind", kRainWind[0], kRainWind[1]);
    p.setFloat("uBox", kRainBox);
    p.setFloat("uHeight", kRainHeight);
    p.setVec2("uViewport", float(f.width), float(f.height));
    glUniform4fv(p.uniform("uLightPos"), kRainLamps, lamps.position[0].data());
    glUniform4fv(p.uniform("uLightCol"), kRainLamps, lamps.colour[0].data());
    glUniform4fv(p.uniform("uLightAtt"), kRainLamps, lamps.attenuation[0].data());
    // Reads 24 floats in a row from the first direction, so Vec3 must stay three packed floats.
    glUniform3fv(p.uniform("uLightDir"), kRainLamps, &lamps.direction[0].x);
    p.setInt("uLightCount", std::clamp(lamps.count, 0, kRainLamps));
    p.setVec3("uAmbient", f.ambient);
    p.setFloat("uAmount", amount);
    p.setInt("uDepth", 0);
    glBindVertexArray(emptyVertexArray_);
    // All the drops are submitted whatever the amount; uAmount does the thinning.
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, kRainDrops);
    glBindVertexArray(0);
    endEffectState();
    return true;
}

} // namespace vorn::remastered
