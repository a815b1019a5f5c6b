/*
 * Draws the classic effect meshes of one pass with the scene's program, leaving out the kinds that
 * the rules switch off and the meshes taken over elsewhere. draw filters the world's list and then
 * the extra one, resets the uniforms that earlier draws may have left, and hands each mesh to
 * drawOne. drawOne changes a scratch copy of the vertices, never the mesh itself: it turns and
 * moves fireballs, tints halos, uploads to buffers shared by all meshes, draws, and undoes its
 * special state. The next mesh relies on that undoing.
 */
#include "remastered/effects/dynamic_sprites.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"

namespace vorn::remastered {
namespace {

using render::EffectKind;

// Matrices are stored by columns, so a row's elements lie four apart. Rows 0, 1 and 2 of the view
// matrix are the camera's right, up and forward axes in world space.
Vec3 rowOf(const Mat4& m, int r) { return {m[r], m[4 + r], m[8 + r]}; }

uint8_t channel(uint32_t c, int shift) { return uint8_t((c >> shift) & 255u); }

} // namespace

// A kind is dropped while the rule covering it is on, with two exceptions: classic rain also needs
// a presence of at least 0.5, and hit sparks go only when both hits and hitSheets are on.
bool dynamicKindDrawn(EffectKind kind, const DynamicRules& r) {
    switch (kind) {
    case EffectKind::BlobShadow: return !r.shadowLamps;
    case EffectKind::SkyDome: return !r.nightSky;
    case EffectKind::Rain: return !r.rain && r.rainPresence >= 0.5f;
    case EffectKind::SmokeColumn: return !r.smoke;
    case EffectKind::BlowTrail: return !r.trails;
    case EffectKind::Blood: return !r.blood;
    case EffectKind::HitSpark: return !r.hits || !r.hitSheets;
    default: return true;
    }
}

bool dynamicsHiddenInView(int v) { return v == 1 || v == 25 || v == 28 || v == 29 || v == 30; }

// The input counts keys, and each key spans a number of atlas frames. With 8 keys, 4 steps and 32
// frames, 2.6 becomes 10.4: frame 10, next 11, mix 0.4. On the last frame next equals frame and
// the mix is 0, so nothing blends past the end.
FireballFrame fireballFrame(const ExplosionAtlas& a, float f) {
    FireballFrame out;
    const float o = std::min(float(std::max(a.keys - 1, 0)), f) * float(a.steps);
    const int last = std::max(a.frames - 1, 0);
    out.frame = std::clamp(int(o), 0, last);
    out.next = std::min(out.frame + 1, last);
    out.mix = out.next > out.frame ? std::clamp(o - float(out.frame), 0.0f, 1.0f) : 0.0f;
    return out;
}

// Works in two steps on the vertices in place: a nearby fireball is brought inside the view, then
// slid towards the eye. The returned centre, moved distance and scale describe the first step
// only; distance and ahead are measured before either.
FireballMove moveFireballIntoView(std::span<render::DynamicVertex> vertices, const Vec3& centre,
                                  const render::Camera& camera) {
    const Mat4& P = camera.projection;
    const Mat4& V = camera.view;
    const Vec3 R = rowOf(V, 0), U = rowOf(V, 1), F = rowOf(V, 2);
    // Recovers the near plane's distance from the projection: near 1 and far 3 give P[10] = 2 and
    // P[14] = -3, hence 3 / 3 = 1. A matrix of another form falls back to 1.5.
    const float near = P[10] + 1 > 1e-4f ? -P[14] / (P[10] + 1) : 1.5f;
    // The reciprocals are the tangents of the half view angles, so sx times a depth is half the
    // picture's width there.
    const float sx = P[0] != 0 ? 1 / std::fabs(P[0]) : 1.0f;
    const float sy = P[5] != 0 ? 1 / std::fabs(P[5]) : 1.0f;
    const Vec3 eye = camera.eye;
    const Vec3 d = centre - eye;
    FireballMove m;
    m.centre = centre;
    m.distance = length(d);
    m.ahead = dot(d, F);
    const float x = dot(d, R), y = dot(d, U);
    // Full effect up to 12 m from the eye, half at 14 m, none from 16 m, so a fireball does not
    // jump as the camera crosses a limit.
    const float w = 1 - std::clamp((m.distance - 12) * 0.25f, 0.0f, 1.0f);
    if (w > 0) {
        // Even a blast behind the camera gets a depth in front of it: near 1.5 and ahead -3 give D
        // = 2.5, a move of 5.5 m forward. The centre is then held within 85% of the half width and
        // height at that depth.
        const float D = std::max(near + 1, m.ahead);
        const float xc = std::clamp(x, -0.85f * sx * D, 0.85f * sx * D);
        const float yc = std::clamp(y, -0.85f * sy * D, 0.85f * sy * D);
        const Vec3 shift = (R * (xc - x) + U * (yc - y) + F * (D - m.ahead)) * w;
        m.centre = centre + shift;
        m.moved = length(shift);
        // Brought closer, the fireball would look too big, so it shrinks by the ratio of new depth
        // to true distance: 5 m away drawn at depth 2.5 gives 0.5.
        m.scale = 1 + w * (D / std::max(D, m.distance) - 1);
        for (render::DynamicVertex& v : vertices) v.position = (v.position - centre) * m.scale + m.centre;
    }
    // Pulled towards the camera, keeping its size on the screen, so that nearby geometry in
    // front of it does not cut it.
    const Vec3 toCentre = m.centre - eye;
    const float e = length(toCentre), a = dot(toCentre, F);
    if (e > 3.5f && a > 0) {
        // Scaling about the eye leaves the screen position unchanged. The pull is 2.5 m, but the
        // centre stays 0.3 m beyond the near plane: with near 1.5 and the centre straight ahead,
        // 10 m becomes 7.5 m, while 4 m becomes 1.8 m rather than 1.5 m. The cap of 1 prevents a
        // push away.
        const float k = std::min(1.0f, std::max((near + 0.3f) / a, (e - 2.5f) / e));
        for (render::DynamicVertex& v : vertices) v.position = eye + (v.position - eye) * k;
    }
    return m;
}

bool DynamicSprites::qualifies(const render::DynamicMesh& d, const Frame& f) const {
    if (d.pass != f.pass || !d.material || d.vertexCount < 1 || d.indexCount < 1 || !d.vertices || !d.indices)
        return false;
    // Matched by address, so takenOver has to point at the very elements of the lists being drawn;
    // a copy of a mesh would not be found.
    if (std::find(f.takenOver.begin(), f.takenOver.end(), &d) != f.takenOver.end()) return false;
    return dynamicKindDrawn(d.kind, f.rules);
}

int DynamicSprites::draw(const Frame& f) {
    if (!f.world || !f.program || !f.setMaterial || dynamicsHiddenInView(f.rules.debugView)) return 0;
    auto any = [&](std::span<const render::DynamicMesh> list) {
        return std::any_of(list.begin(), list.end(), [&](const render::DynamicMesh& d) { return qualifies(d, f); });
    };
    // With nothing to draw, the program and the GL state stay untouched.
    if (!any(f.world->dynamicMeshes) && !any(f.extra)) return 0;
    glBindVertexArray(setup_.vertexArray);
    // The index buffer binding belongs to the bound vertex array, so the array has to be bound
    // first.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, setup_.indexBuffer);
    // The classic vertices have no normal: the scene program reads an upward one rather than
    // a zero vector, which it could not normalise.
    glVertexAttrib4f(1, 0, 1, 0, 0);
    // Only uniforms are set here, without a call to use(), so the program has to be current by the
    // time drawOne draws.
    gl::Program& p = *f.program;
    p.setInt("uInstanced", 0);
    p.setFloat("uDither", 0);
    p.setFloat("uLodLevel", 1);
    p.setInt("uSkinned", 0);
    p.setInt("uSkinnedReceiver", 0);
    p.setInt("uLightNum", 0);
    // What the instance draws leave on the program for their own draws: an effect is drawn as
    // it is, unswayed, fading near the camera pixel by pixel.
    p.setFloat("uSaturation", 1);
    p.setFloat("uShade", 1);
    p.setFloat("uTitleSoft", -1);
    p.setVec4("uPickupLight", 0, 0, 0, 0);
    p.setFloat("uGrassGround", 0);
    p.setFloat("uNearClass", 0);
    p.setInt("uUpgraded", 0);
    p.setFloat("uSway", 0);
    p.setVec4("uRotorSway", 0, 0, 0, 0);
    p.setVec2("uMorph", 0, 0);
    p.setInt("uGrass", 0);
    p.setInt("uDepthOnly", 0);
    int drawn = 0;
    for (const render::DynamicMesh& d : f.world->dynamicMeshes)
        if (qualifies(d, f)) {
            drawOne(d, f);
            ++drawn;
        }
    for (const render::DynamicMesh& d : f.extra)
        if (qualifies(d, f)) {
            drawOne(d, f);
            ++drawn;
        }
    p.setInt("uFadeBlend", 0);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
    // This constant attribute value is not part of the vertex array, so it would otherwise carry
    // over to later draws that have no normals; (0, 0, 0, 1) is GL's default.
    glVertexAttrib4f(1, 0, 0, 0, 1);
    return drawn;
}

void DynamicSprites::drawOne(const render::DynamicMesh& d, const Frame& f) {
    gl::Program& p = *f.program;
    const render::Camera& camera = f.world->camera;
    // 1. The mesh's own vertices, or a changed copy of them.
    scratch_.assign(d.vertices, d.vertices + d.vertexCount);
    const bool explosion = d.kind == EffectKind::ExplosionFire && f.rules.explosions;
    const ExplosionAtlas* atlas = setup_.atlas;
    // A negative extra means there is no flip-book position; the mesh then keeps its own texture
    // coordinates and takes the other branch below.
    const bool flipBook = explosion && d.vertexCount == 4 && atlas && atlas->on && setup_.flipBook && d.extra >= 0;
    FireballFrame cell;
    if (explosion && d.vertexCount == 4) {
        const Vec3 R = rowOf(camera.view, 0), U = rowOf(camera.view, 1);
        const Vec3 c = d.position;
        if (flipBook) {
            cell = fireballFrame(*atlas, d.extra);
            const float col = float(cell.frame % std::max(atlas->cols, 1)), row = float(cell.frame / std::max(atlas->cols, 1));
            const float l = atlas->extent[0], b = atlas->extent[1], r = atlas->extent[2], t = atlas->extent[3];
            // Top left, bottom left, bottom right, top right, the order the mesh's own quad uses.
            // In an atlas of 8 columns frame 10 is column 2, row 1, so u runs from 0.25 to 0.375.
            const float corner[4][4] = {{l, t, col, row}, {l, b, col, row + 1}, {r, b, col + 1, row + 1},
                                        {r, t, col + 1, row}};
            for (int k = 0; k < 4; ++k) {
                scratch_[size_t(k)].position = c + R * corner[k][0] + U * corner[k][1];
                scratch_[size_t(k)].u = corner[k][2] / float(std::max(atlas->cols, 1));
                scratch_[size_t(k)].v = corner[k][3] / float(std::max(atlas->rows, 1));
            }
        } else {
            // Measures each corner along the quad's own right and up edges and lays it out again
            // along the camera's axes, so the quad faces the camera at its old size.
            const Vec3 a = normalize(d.vertices[3].position - d.vertices[0].position);
            const Vec3 b = normalize(d.vertices[0].position - d.vertices[1].position);
            for (render::DynamicVertex& v : scratch_) {
                const Vec3 q = v.position - c;
                v.position = c + R * dot(q, a) + U * dot(q, b);
            }
        }
        const FireballMove move = moveFireballIntoView(scratch_, c, camera);
        const Vec3 fromLast = c - loggedFireball_;
        // The 4 is a squared distance: a fireball is logged again only when more than 2 m from the
        // last one logged, which keeps one blast from filling the log every frame.
        if (move.moved > 0.5f && dot(fromLast, fromLast) > 4) {
            loggedFireball_ = c;
            logInfo("modern: fireball at ({:.2f},{:.2f},{:.2f}) moved into view by {:.2f} m ({:.2f} m ahead of the "
                    "camera, {:.2f} m away; drawn at x{:.2f})",
                    c.x, c.y, c.z, move.moved, move.ahead, move.distance, move.scale);
        }
    }
    // 2. A lamp's halo in its lamp type's colour, flickering with it.
    Vec3 tint;
    if (d.kind == EffectKind::LightSprite && f.haloTint && f.haloTint(d, tint)) {
        for (render::DynamicVertex& v : scratch_) {
            const float k[3] = {tint.z, tint.y, tint.x}; // blue, green, red: the packed order
            uint32_t c = v.colour & 0xFF000000u;
            for (int i = 0; i < 3; ++i) {
                // Rounds to the nearest step and caps: 200 with a tint of 1.5 gives 255 rather
                // than wrapping round. The top byte, alpha, is kept.
                const float s = std::clamp(float(channel(v.colour, 8 * i)) * k[i] + 0.5f, 0.0f, 255.0f);
                c |= uint32_t(s) << (8 * i);
            }
            v.colour = c;
        }
    }
    // 3. Into the shared stream buffers, which only grow.
    const size_t vbytes = scratch_.size() * sizeof(render::DynamicVertex);
    const size_t ibytes = size_t(d.indexCount) * sizeof(uint16_t);
    glBindBuffer(GL_ARRAY_BUFFER, setup_.vertexBuffer);
    // The first draw takes these sizes for granted without allocating, so the setup's buffers must
    // hold at least 65536 and 16384 bytes.
    if (vertexCapacity_ == 0) vertexCapacity_ = 65536;
    if (indexCapacity_ == 0) indexCapacity_ = 16384;
    // Grows to twice the need, so 70000 bytes allocate 140000 and slightly larger meshes do not
    // reallocate each time. Each mesh is written from offset 0 over the last one, which GL allows
    // because earlier draws keep the data they were issued with.
    if (vbytes > vertexCapacity_) {
        vertexCapacity_ = 2 * vbytes;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vbytes), scratch_.data());
    if (ibytes > indexCapacity_) {
        indexCapacity_ = 2 * ibytes;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indexCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(ibytes), d.indices);
    // 4-5. The material, and how the surface fades near the camera.
    const MeshMaterial& m = *d.material;
    // Has to come before the explosion's step, whose texture on unit 0 must be the one that stays
    // bound.
    f.setMaterial(m);
    p.setFloat("uAlphaScale", d.opacity);
    int fade = 0;
    if (!setup_.nearDither) {
        if (m.blend == gl::BlendMode::Add) fade = 2;
        else if (m.blend == gl::BlendMode::Alpha || m.blend == gl::BlendMode::AddAlpha) fade = 1;
    }
    p.setInt("uFadeBlend", fade);
    // 6. An explosion: the flip-book or the upgraded texture, raised in HDR.
    if (explosion) {
        if (flipBook) setup_.flipBook->bind(0);
        else if (setup_.explosion && setup_.explosion->id) setup_.explosion->bind(0);
        p.setFloat("uHotBoost", 2.5f);
        // Starts inside out so that the first vertex sets all four sides; the result is the
        // texture rectangle of the current cell. uUvBox2 is the same for the next cell, which
        // uFrameMix blends in.
        float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const render::DynamicVertex& v : scratch_) {
            box[0] = std::min(box[0], v.u);
            box[1] = std::min(box[1], v.v);
            box[2] = std::max(box[2], v.u);
            box[3] = std::max(box[3], v.v);
        }
        p.setVec4("uUvBox", box[0], box[1], box[2], box[3]);
        if (flipBook) {
            const float cols = float(std::max(atlas->cols, 1)), rows = float(std::max(atlas->rows, 1));
            const float col = float(cell.next % std::max(atlas->cols, 1)), row = float(cell.next / std::max(atlas->cols, 1));
            p.setFloat("uFrameMix", cell.mix);
            p.setVec4("uUvBox2", col / cols, row / rows, (col + 1) / cols, (row + 1) / rows);
        } else {
            p.setFloat("uFrameMix", 0);
        }
    }
    // 7. A lamp's halo shows as much as its bulb is seen.
    const Mat4 world = f.spriteMatrix ? f.spriteMatrix(d) : d.world;
    const bool corona =
        d.kind == EffectKind::LightSprite && f.mainView && f.prepassDepth != 0 && !setup_.coronaDepthTest;
    if (corona) {
        // If spriteMatrix moves the halo away from the mesh's own matrix, the bulb's point moves
        // by the same offset, so visibility is judged where the halo is drawn.
        const Vec3 bulb = d.position + (transformPoint(world, {}) - transformPoint(d.world, {}));
        p.setVec4("uCorona", bulb.x, bulb.y, bulb.z, 0.4f);
        glActiveTexture(GL_TEXTURE13);
        glBindTexture(GL_TEXTURE_2D, f.prepassDepth);
        glActiveTexture(GL_TEXTURE0);
        // With the depth test on, geometry would cut the quad pixel by pixel, while the halo is
        // meant to fade as a whole.
        glDisable(GL_DEPTH_TEST);
    }
    // 8. The 2001 sky dome graded by the look.
    const bool sky = d.kind == EffectKind::SkyDome;
    if (sky)
        p.setVec4("uSkyGrade", f.skyBrightness, f.skyContrast, f.skyLuminance ? f.skyLuminance(m.texture) : 0.18f, 1);
    // 9. The draw.
    p.setMat4("uWorld", world);
    glDrawElements(GL_TRIANGLES, GLsizei(d.indexCount), GL_UNSIGNED_SHORT, nullptr);
    // 10. A lamp's halo once more into the temporal step's glow layer.
    if (d.kind == EffectKind::LightSprite && f.mainView && f.markReactive) f.markReactive(int(d.indexCount));
    // 11. Undone.
    if (sky) p.setVec4("uSkyGrade", 0, 0, 0, 0);
    // Uniforms stay on the program between draws, so without these resets the next mesh would be
    // treated as a halo or an explosion too.
    if (corona) {
        glEnable(GL_DEPTH_TEST);
        p.setVec4("uCorona", 0, 0, 0, 0);
    }
    if (explosion) {
        p.setFloat("uHotBoost", 0);
        p.setFloat("uFrameMix", 0);
    }
}

} // namespace vorn::remastered
