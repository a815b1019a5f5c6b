/*
 * Turns flames, hit sparks and blood into interleaved vertex floats, appended to lists the caller
 * owns, and sets the GL state of soft effect passes. The emit functions write one vertex each, in
 * the order and count of the layout constants (12, 12 and 28 floats), so a value added or moved
 * here has to change there and in the vertex attributes too. For blood, the light made by
 * bloodLight travels in the view to buildBloodQuads, which shapes the quad and passes its six
 * corners through emitSplashQuad.
 */
#include "remastered/effects/effect_quads.h"

#include <algorithm>
#include <cmath>


namespace vorn::remastered {

void beginSoftEffectState(GLuint sceneDepth) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneDepth);
}

// The blend function and the texture on unit 0 stay as the pass left them, so a later pass that
// blends has to set its own.
void endEffectState() {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void emitFlameQuad(std::vector<float>& list, const Vec3& p, float a, float b, float kind, float missileValue,
                   float passValue) {
    list.insert(list.end(), {p.x, p.y, p.z, 1.0f, a, b, kind, missileValue, passValue, 0.0f, 0.0f, 0.0f});
}

void emitSparkQuad(std::vector<float>& list, const SparkQuad& q, float a, float b) {
    // The corner runs from -1 to 1 while the texture runs from 0 to 1 with v turned over: corner
    // (-1, 1) gets (0, 0) and corner (1, -1) gets (1, 1).
    const Vec3 p = q.centre + q.u * (q.size * a) + q.v * (q.size * b);
    list.insert(list.end(), {p.x, p.y, p.z, 1.0f, (a + 1) / 2, (1 - b) / 2, q.frame, 0.0f, q.colour.x, q.colour.y,
                             q.colour.z, q.flag ? 1.0f : 0.0f});
}

void emitSplashQuad(std::vector<float>& list, const Vec3& p, float a, float b, float v0, float v1,
                    const BloodLight& light, const float values[4], const Vec3& side, const Vec3& up) {
    list.insert(list.end(), {p.x,
                             p.y,
                             p.z,
                             1.0f,
                             a,
                             b,
                             v0,
                             v1,
                             light.colour.x,
                             light.colour.y,
                             light.colour.z,
                             values[0],
                             values[1],
                             values[2],
                             values[3],
                             0.0f,
                             side.x,
                             side.y,
                             side.z,
                             0.0f,
                             up.x,
                             up.y,
                             up.z,
                             0.0f,
                             light.direction.x,
                             light.direction.y,
                             light.direction.z,
                             light.scale});
}

BloodLight bloodLight(const Vec3& colour, const Vec3& direction, const Vec3& ambient, const Vec3& sky) {
    const Vec3 sum = ambient + sky + colour;
    // The brightest channel of the sum decides. With a sum of (2, 1, 0.5) the scale is 0.5 and the
    // light's colour is halved; ambient and sky are not changed here, so the scale is returned to
    // be applied to them. A sum within 1 is left alone.
    const float m = std::max({sum.x, sum.y, sum.z});
    const float s = m > 1 ? 1 / m : 1.0f;
    return {colour * s, direction, s};
}

void buildBloodQuads(std::vector<float>& list, const BloodView& view, const Vec3& P, const Vec3& v, float size,
                     bool drop, float alpha) {
    const Vec3 toEye = view.eye - P;
    const float eyeDistance = length(toEye);
    const Vec3 n = eyeDistance > 0 ? toEye / eyeDistance : Vec3{};
    // Only the motion across the line of sight stretches the quad; a particle flying straight at
    // the eye stays round. At 10 units a second across, the half length grows by 0.06.
    const Vec3 across = v - n * dot(v, n);
    const float speed = length(across);
    Vec3 U = view.fallbackUp;
    float L = size;
    if (!drop && speed > 0.05f) {
        U = across / speed;
        L = size + 0.006f * speed;
    }
    // side x up must face the eye: the blood shader takes it as the quad's normal (the other
    // way round a drop would be lit from behind and reflect far more than all of the light).
    Vec3 R = cross(U, n);
    const float r = length(R);
    // No side axis exists when the fallback up lies along the line of sight or the eye is exactly
    // at the particle (n is zero then).
    if (r < 1e-6f) return;
    R = R / r;
    float W = size;
    if (!drop && !view.oldLook) {
        const float d = std::max(eyeDistance, 0.05f);
        const float pixels = size / (d * view.pixelSize);
        if (pixels < 0.8f) {
            const float k = 0.8f / std::max(pixels, 0.001f);
            const float w2 = k * size;
            const float l2 = (k - 1) * size + L;
            // The opacity falls by as much as the area grows, so a distant particle keeps its
            // total weight instead of flickering. Size 0.002 at distance 10 with a pixel size of
            // 0.001 covers 0.2 pixel: k is 4, an unstretched quad becomes 0.008 each way and alpha
            // drops to a sixteenth.
            alpha *= (size * L) / (l2 * w2);
            W = w2;
            L = l2;
        }
    }
    const float aspect = L / W;
    const float values[4] = {alpha, size, 0, 0};
    static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : kCorners) {
        const Vec3 corner = P + R * (c[0] * W) + U * (c[1] * L);
        emitSplashQuad(list, corner, c[0], c[1], aspect, drop ? 1.0f : 0.0f, view.light, values, R, U);
    }
}

} // namespace vorn::remastered
