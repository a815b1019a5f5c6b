/*
 * Turns the bursts, drops and mist in the air into one vertex list and the stains on the ground
 * into one instance list, then draws each list with its own program. drawAir and drawSplats run
 * the matching build step themselves and return false when the list comes out empty, before any GL
 * state is changed. The lists are members that each build clears and refills. Vertex layouts are
 * set at the first draw only; later draws just refill the buffers.
 */
#include "remastered/effects/blood_draw.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {
namespace {

// The unit box the splats are drawn as, two triangles a face.
constexpr float kBox[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Each triangle runs counter-clockwise seen from outside the box. drawSplats culls faces, so with
// mixed winding a pixel could be covered by a near and a far face and multiplied by the stain
// twice.
constexpr int kBoxOrder[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                               3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};

} // namespace

// The product of two ramps that never overlap: age 0.075 gives 0.5, ages from 0.15 to 14 give 1,
// age 17 gives 0.5. At age 0 the result is 0, so buildSplats leaves a splat out at the instant of
// its birth.
float splatAlpha(float age) {
    // A splat from a later clock (the clock went back) counts as just born, not as negative.
    return std::clamp(age / 0.15f, 0.0f, 1.0f) * std::clamp((20 - age) / 6, 0.0f, 1.0f);
}

void BloodDraw::setUp(Setup setup) { setup_ = std::move(setup); }

// Without a light callback the colour stays black and the direction stays straight up, so
// bloodLight still gets a usable direction. The callback overwrites the direction in place.
BloodLight BloodDraw::lightAt(const Vec3& point, const Vec3& ambient) const {
    Vec3 direction{0, 1, 0};
    const Vec3 colour = setup_.lightAt ? setup_.lightAt(point, direction) : Vec3{};
    return bloodLight(colour, direction, ambient, Vec3{});
}

void BloodDraw::buildAir(const AirFrame& f) {
    air_.clear();
    if (!f.camera) return;
    const render::Camera& cam = f.camera[0];
    // The view matrix is stored by columns, so elements 1, 5 and 9 form its second row, the
    // camera's up axis in world space.
    const Vec3 up{cam.view[1], cam.view[5], cam.view[9]};
    air_.reserve((f.bursts.size() + f.drops.size()) * 6 * kSplashFloats);
    const bool splash = splashMode();
    const SplashAtlas& atlas = setup_.splash;
    const float life = splash ? float(atlas.frames) / std::max(1.0f, atlas.fps) : kBloodBurstSeconds;
    for (const BloodBurst& b : f.bursts) {
        const float age = f.time - b.startTime;
        const float t = std::clamp(age / life, 0.0f, 1.0f);
        const float eyeDistance = length(cam.eye - b.origin);
        const Vec3 toEye = eyeDistance > 0 ? (cam.eye - b.origin) / eyeDistance : Vec3{0, 0, 1};
        // The part of the spray's direction that lies across the line of sight. For a unit
        // direction N is the sine of the angle between them: 30 degrees gives N 0.5 and radial
        // 0.5. Below 0.05 the spray points almost at or away from the eye and the remainder is too
        // short to normalise reliably, so the camera's up stands in.
        Vec3 along = b.direction - toEye * dot(b.direction, toEye);
        const float N = length(along);
        along = N > 0.05f ? along / N : up;
        Vec3 side = cross(along, toEye);
        const float s = length(side);
        // When the two axes are parallel no quad can be spanned, and the division below would be
        // by nearly zero.
        if (s < 1e-6f) continue;
        side = side / s;
        const float radial = 1 - std::clamp(N, 0.0f, 1.0f);
        const BloodLight light = lightAt(b.origin, f.ambient);
        const Vec3 centre = b.origin + toEye * 0.05f;
        if (splash) {
            // Size 0.55 draws the atlas at its own scale; size 0.3 would give 0.545 and is held at
            // 0.75.
            const float l = std::clamp(b.size / 0.55f, 0.75f, 1.3f);
            // The quad spans both the side and the front picture's extents, since the shader is
            // handed both rectangles together with radial.
            const float x0 = std::min(atlas.side[0], atlas.front[0]), x1 = std::max(atlas.side[1], atlas.front[1]);
            const float y0 = std::min(atlas.side[2], atlas.front[2]), y1 = std::max(atlas.side[3], atlas.front[3]);
            // Mirroring changes only the local x handed to the shader, not the corner's position,
            // so the picture flips inside an unchanged quad.
            const float m = b.mirrored ? -1.0f : 1.0f;
            const float values[4] = {1.0f, age, radial, float(b.variant)};
            for (const auto& c : kCorners) {
                const float x = c[0] < 0 ? x0 : x1, y = c[1] < 0 ? y0 : y1;
                emitSplashQuad(air_, centre + side * (x * l) + along * (y * l), m * x, y, m * l, 3, light, values,
                               side, along);
            }
        } else {
            // The procedural burst gets its age as a fraction of its life, where the splash quad
            // above gets seconds.
            const float values[4] = {0.95f, t, radial, 0};
            for (const auto& c : kCorners)
                emitSplashQuad(air_, centre + side * (c[0] * b.size) + along * (c[1] * b.size), c[0], c[1], b.random,
                               2, light, values, side, along);
        }
    }
    BloodView view;
    view.eye = cam.eye;
    view.fallbackUp = up;
    // The width of one pixel at distance 1: a height of 1000 and a projection scale of 2 give
    // 0.001, so a pixel covers 0.01 at distance 10.
    view.pixelSize = 2 / std::max(1.0f, float(f.height) * cam.projection.m[5]);
    view.oldLook = setup_.oldLook;
    for (const BloodDrop& d : f.drops) {
        float alpha = setup_.oldLook ? 0.95f : 1.0f, size = d.size;
        if (d.mist) {
            // Mist thins as it spreads: halfway through its life alpha is 0.075 and the size 1.75
            // times the first. The lower bound keeps a zero life from dividing by zero.
            const float k = d.age / std::max(d.life, 0.001f);
            alpha = 0.3f * (1 - k) * (1 - k);
            size = d.size * (1 + 1.5f * k);
        }
        view.light = lightAt(d.position, f.ambient);
        buildBloodQuads(air_, view, d.position, d.velocity, size, d.mist != 0, alpha);
    }
}

bool BloodDraw::drawAir(const AirFrame& f) {
    gl::Program* p = setup_.blood;
    if (!p || !p->id || !f.camera) return false;
    buildAir(f);
    if (air_.empty()) return false;
    const bool first = !airArray_.id;
    airArray_.bind();
    airBuffer_.upload(GL_ARRAY_BUFFER, air_.data(), GLsizeiptr(air_.size() * sizeof(float)), GL_STREAM_DRAW);
    // The vertex array remembers the buffer bound when the attributes are set, so this has to
    // follow the upload. A vertex is seven groups of four floats.
    if (first)
        for (GLuint k = 0; k < 7; ++k) gl::vertexAttrib(k, 4, GL_FLOAT, false, kSplashFloats * 4, 16 * k);
    beginSoftEffectState(f.depth);
    const bool splash = splashMode();
    if (splash) setup_.splashTexture->bind(18);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, f.environment);
    const render::Camera& cam = *f.camera;
    const SplashAtlas& a = setup_.splash;
    p->use();
    p->setMat4("uView", cam.view);
    p->setMat4("uProj", cam.projection);
    p->setMat4("uInvProj", inverse(cam.projection));
    p->setInt("uDepth", 0);
    p->setVec2("uViewport", float(f.width), float(f.height));
    p->setVec3("uFogColor", f.fogColour);
    p->setVec2("uFogRange", f.fogStart, f.fogEnd);
    p->setVec3("uCamPos", cam.eye);
    p->setVec3("uAmbient", f.ambient);
    p->setInt("uEnv", 1);
    p->setInt("uHasEnv", f.environment != 0 ? 1 : 0);
    p->setInt("uOld", setup_.oldLook ? 1 : 0);
    p->setInt("uSplash", 18);
    p->setVec4("uSplashInfo", float(a.frames), a.fps, float(a.cols), float(a.rows));
    p->setVec4("uSplashSide", a.side[0], a.side[1], a.side[2], a.side[3]);
    p->setVec4("uSplashFront", a.front[0], a.front[1], a.front[2], a.front[3]);
    p->setFloat("uSplashThick", a.thick);
    p->setVec4("uBloodShade", setup_.shade);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(air_.size() / kSplashFloats));
    glBindVertexArray(0);
    // Unit 1 is still the active one here, so this releases the cube map; switching units earlier
    // would leave it bound.
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    if (splash) {
        glActiveTexture(GL_TEXTURE0 + 18);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    return true;
}

void BloodDraw::buildSplats(std::span<const BloodSplat> splats, float time) {
    instances_.clear();
    instances_.reserve(splats.size() * kSplatFloats);
    for (const BloodSplat& s : splats) {
        const float age = time - s.birth;
        const float alpha = splatAlpha(age);
        if (alpha <= 0) continue;
        // Four groups of four floats, read as attributes 1 to 4 in drawSplats; a change of order
        // or count has to be made there and in kSplatFloats too.
        instances_.insert(instances_.end(), {s.position.x, s.position.y, s.position.z, s.size, s.direction[0],
                                             s.direction[1], s.stretch, s.variant, 0, 0, 0, alpha, age,
                                             kSplatDepthBelow, kSplatHeightAbove, 0});
    }
}

bool BloodDraw::drawSplats(const SplatFrame& f) {
    gl::Program* p = setup_.splat;
    if (!p || !p->id || !f.camera || f.depth == 0 || f.splats.empty()) return false;
    buildSplats(f.splats, f.time);
    if (instances_.empty()) return false;
    const bool first = !splatArray_.id;
    splatArray_.bind();
    if (first) {
        float box[36 * 3];
        for (int i = 0; i < 36; ++i)
            for (int k = 0; k < 3; ++k) box[i * 3 + k] = kBox[kBoxOrder[i]][k];
        boxBuffer_.upload(GL_ARRAY_BUFFER, box, sizeof(box), GL_STATIC_DRAW);
        gl::vertexAttrib(0, 3, GL_FLOAT, false, 12, 0);
    }
    instanceBuffer_.upload(GL_ARRAY_BUFFER, instances_.data(), GLsizeiptr(instances_.size() * sizeof(float)),
                           GL_STREAM_DRAW);
    if (first)
        for (GLuint k = 1; k <= 4; ++k) {
            gl::vertexAttrib(k, 4, GL_FLOAT, false, kSplatFloats * 4, 16 * (k - 1));
            // One step per instance, while attribute 0 steps through the 36 box vertices.
            glVertexAttribDivisor(k, 1);
        }
    // The box only marks where to look; the fragments find the surface from the depth texture, so
    // depth-testing the box's own faces would wrongly drop stains whose faces are hidden.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // The result is the target times the shader's colour: white changes nothing, 0.5 over 0.8
    // leaves 0.4, and overlapping stains give the same result in either order.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    if (f.depthNormals) {
        glEnable(GL_STENCIL_TEST);
        // The stencil is only read: pixels with the top bit set are skipped, the other bits are
        // ignored. The write mask goes back to 0xFF after the draw, or later stencil writes and
        // clears would do nothing.
        glStencilMask(0);
        glStencilFunc(GL_EQUAL, 0, 0x80);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.depth);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, f.normals);
    const render::Camera& cam = *f.camera;
    p->use();
    p->setMat4("uView", cam.view);
    p->setMat4("uProj", cam.projection);
    p->setMat4("uInvProj", inverse(cam.projection));
    p->setMat4("uInvView", inverse(cam.view));
    p->setVec2("uViewport", float(f.width), float(f.height));
    p->setInt("uDepth", 0);
    p->setInt("uNormals", 1);
    p->setInt("uDepthNormals", f.depthNormals ? 1 : 0);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 36, GLsizei(instances_.size() / kSplatFloats));
    if (f.depthNormals) {
        glDisable(GL_STENCIL_TEST);
        glStencilMask(0xFF);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    return true;
}

} // namespace vorn::remastered
