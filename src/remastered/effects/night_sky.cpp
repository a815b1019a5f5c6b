/*
 * Draws the sky as one full-screen triangle without vertex data, after nightSkyUniforms has worked
 * out the cloud cover, the stars and the pixel size from the frame.
 */
#include "remastered/effects/night_sky.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {

NightSkyUniforms nightSkyUniforms(const NightSkyFrame& f) {
    NightSkyUniforms u;
    u.cloud = f.rain ? 0.55f : 0.3f;
    u.stars = f.probe ? 0.0f : 1.0f;
    // For a perspective projection this element is the cotangent of half the vertical field of
    // view; a flipped projection makes it negative. At 90 degrees it is 1, so a view 1000 pixels
    // high gives 2 / 1000 = 0.002 radians per pixel.
    float scale = std::fabs(f.projection.m[5]);
    if (scale == 0) scale = 1;
    u.pixel = 2 / (scale * float(std::max(f.height, 1)));
    return u;
}

bool NightSky::draw(const NightSkyFrame& f) {
    if (!ready()) return false;
    const NightSkyUniforms u = nightSkyUniforms(f);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    gl::Program& p = *program_;
    p.use();
    p.setMat4("uInvProj", inverse(f.projection));
    p.setMat4("uInvView", inverse(f.view));
    p.setVec3("uHaze", f.haze);
    p.setFloat("uTime", f.time);
    p.setFloat("uCloud", u.cloud);
    p.setFloat("uStars", u.stars);
    p.setVec2("uSkyLook", f.brightness, f.contrast);
    p.setFloat("uPixel", u.pixel);
    glBindVertexArray(emptyVertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    return true;
}

} // namespace vorn::remastered
