/*
 * Builds two camera-facing quads per missile in flight, a flame and a glow, and draws them all in
 * one additive call. draw calls build first, which refills the shared vertex list from scratch,
 * then uploads that list and sets the state. Nothing is carried from one frame to the next but the
 * GL objects and the list's storage.
 */
#include "remastered/effects/missile_flames.h"

#include <algorithm>

#include "remastered/effects/effect_quads.h"

namespace vorn::remastered {

void MissileFlames::build(std::span<const MissileExhaust> missiles, const FlameLook& look, const Mat4& view,
                          const Vec3& eye) {
    vertices_.clear();
    // R and U are the first two rows of the view's rotation: the camera's right and up in world
    // space.
    const Vec3 R{view[0], view[4], view[8]};
    const Vec3 U{view[1], view[5], view[9]};
    for (const MissileExhaust& m : missiles) {
        if (m.gone) continue;
        // The flame fades in over the first 0.05 s: at an age of 0.025 s it has half the look's
        // brightness.
        const float brightness = std::clamp(m.age / 0.05f, 0.0f, 1.0f) * look.brightness;
        const Vec3 back = -m.direction;
        const Vec3& nozzle = m.position;
        const Vec3 V = normalize(eye - nozzle);
        // The side is square to both the flame and the line of sight, so the flat quad shows its
        // full width. Seen straight along the flame the cross product vanishes, and the camera's
        // right stands in.
        Vec3 side = cross(back, V);
        side = length(side) > 0.001f ? normalize(side) : R;
        const float L = look.length, W = look.halfWidth;
        auto corner = [&](const Vec3& p, float x, float y, float kind) {
            emitFlameQuad(vertices_, p, x, y, kind, m.phase, brightness);
        };
        const Vec3 a = nozzle - side * W, b = nozzle + back * L - side * W, c = nozzle + back * L + side * W,
                   d = nozzle + side * W;
        corner(a, 0, -1, 0);
        corner(b, 1, -1, 0);
        corner(c, 1, 1, 0);
        corner(a, 0, -1, 0);
        corner(c, 1, 1, 0);
        corner(d, 0, 1, 0);
        // Moved 5 cm towards the eye, so that the depth test is less likely to cut the glow on the
        // missile itself.
        const Vec3 centre = nozzle + back * 0.02f + V * 0.05f;
        const float Q = 2.4f * W;
        const Vec3 g0 = centre - R * Q - U * Q, g1 = centre + R * Q - U * Q, g2 = centre + R * Q + U * Q,
                   g3 = centre - R * Q + U * Q;
        corner(g0, -1, -1, 1);
        corner(g1, 1, -1, 1);
        corner(g2, 1, 1, 1);
        corner(g0, -1, -1, 1);
        corner(g2, 1, 1, 1);
        corner(g3, -1, 1, 1);
    }
}

void MissileFlames::draw(std::span<const MissileExhaust> missiles, const FlameLook& look, const Mat4& view,
                         const Mat4& projection, const Vec3& eye, float time) {
    build(missiles, look, view, eye);
    if (vertices_.empty() || !program_ || !program_->id) return;
    const bool first = !vertexArray_.id;
    vertexArray_.bind();
    buffer_.upload(GL_ARRAY_BUFFER, vertices_.data(), GLsizeiptr(vertices_.size() * sizeof(float)), GL_STREAM_DRAW);
    // The vertex array remembers the layout, so it is set only once, after the first upload.
    if (first)
        for (GLuint k = 0; k < 3; ++k) gl::vertexAttrib(k, 4, GL_FLOAT, false, kFlameFloats * 4, 16 * k);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    program_->use();
    program_->setMat4("uView", view);
    program_->setMat4("uProj", projection);
    program_->setFloat("uTime", time);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size() / kFlameFloats));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

} // namespace vorn::remastered
