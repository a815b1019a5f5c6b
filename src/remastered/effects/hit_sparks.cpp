/*
 * Draws the flagged hits of a frame in one of two looks. For the remaster look draw copies them
 * into looksHits_ and passes them to HitLooks; for the sprite look buildSprites fills one vertex
 * list per sheet, ordinary blows first, and drawSprites puts both in one buffer and draws each
 * with its own texture. Ages are the frame's time minus the hit's birth in both. Either way draw
 * then resets the depth, culling and blend state that the looks changed.
 */
#include "remastered/effects/hit_sparks.h"

#include <algorithm>
#include <cmath>

#include "remastered/effects/effect_quads.h"

namespace vorn::remastered {

bool sheetFrameAt(const FxSheet& sheet, float age, float duration, SheetFrame& out) {
    const int step = std::max(1, sheet.steps);
    const int n = std::max(0, sheet.frames - 1) / step + 1;
    // The age in key frames. With 29 frames in steps of 4, n is 8; at half the duration e is 4,
    // which shows frame 16 at full strength.
    const float e = age / std::max(duration, 1e-4f) * float(n);
    const int frame = int(std::min(float(n - 1), e) * float(step) + 0.5f);
    // A hit whose birth lies ahead of the time gives a negative frame, which is held at 0.
    out.frame = std::clamp(frame, 0, std::max(0, sheet.frames - 1));
    // The fade starts as the last key frame is reached. In the example above e is 8 at the full
    // duration, leaving 1 - 1 / 1.5 = 0.33, and it ends at 8.5.
    out.fade = 1 - std::clamp((e - float(n - 1)) / 1.5f, 0.0f, 1.0f);
    return out.fade > 0;
}

void HitSparks::buildSprites(const Frame& f) {
    sprites_[0].clear();
    sprites_[1].clear();
    // Comes after the clearing, so that without usable sheets no quads of an earlier frame are
    // left to draw.
    if (!sheetsUsable()) return;
    const Vec3 R{f.view[0], f.view[4], f.view[8]};
    const Vec3 U{f.view[1], f.view[5], f.view[9]};
    for (int pass = 0; pass < 2; ++pass) {
        const FxSheet& sheet = pass == 0 ? setup_.sparks : setup_.finisher;
        std::vector<float>& list = sprites_[size_t(pass)];
        for (const HitState& h : f.hits) {
            // The second test puts a hit in exactly one pass.
            if (!h.flag || (pass == 0) != (h.strong == 0)) continue;
            SheetFrame at;
            if (!sheetFrameAt(sheet, f.time - h.birth, h.lifetime, at)) continue;
            Vec3 u, v;
            float scale;
            if (pass == 1) {
                // The burst's direction, 1 to 4, picks a 2 x 2 matrix whose columns become the
                // quad's axes. The clamp keeps the index within the four.
                const float* m = sheet.rotations[std::clamp(h.strong, 1, 4) - 1];
                u = R * m[0] + U * m[2];
                v = R * m[1] + U * m[3];
                scale = 1.25f;
            } else {
                // The fraction of the phase tilts the sprite by up to 0.3 radians either way, and
                // the next line may mirror it, so that repeated blows look different. Phase 10.25
                // gives -0.15 radians and, as 71.75 mod 2 is 1.75, a mirrored quad. The phase is
                // fixed, so the sprite does not flicker.
                const float alpha = (h.phase - std::floor(h.phase) - 0.5f) * 0.6f;
                const float mirror = std::fmod(7 * h.phase, 2.0f) < 1 ? 1.0f : -1.0f;
                u = (R * std::cos(alpha) + U * std::sin(alpha)) * mirror;
                v = U * std::cos(alpha) - R * std::sin(alpha);
                scale = 1.35f;
            }
            SparkQuad q;
            // Moved towards the eye, then shifted by the sheet's centre along the quad's own axes,
            // so the shift turns, mirrors and scales with the picture.
            q.centre = h.position + normalize(f.eye - h.position) * sheet.towardsCamera +
                       (u * sheet.centre[0] + v * sheet.centre[1]) * scale;
            q.u = u;
            q.v = v;
            q.size = scale * sheet.half;
            q.frame = float(at.frame);
            q.colour = (h.blocked ? Vec3{0.36f, 0.66f, 1.2f} : Vec3{1.15f, 1.0925f, 0.9775f}) * at.fade;
            q.flag = h.blocked != 0;
            static constexpr float kCorners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : kCorners) emitSparkQuad(list, q, c[0], c[1]);
        }
    }
}

void HitSparks::drawSprites(const Frame& f) {
    buildSprites(f);
    const size_t total = sprites_[0].size() + sprites_[1].size();
    if (total == 0) return;
    const bool first = !vertexArray_.id;
    vertexArray_.bind();
    // Reserves room for both lists first; the two updates then fill it back to back, the strong
    // blows behind the ordinary ones.
    buffer_.upload(GL_ARRAY_BUFFER, nullptr, GLsizeiptr(total * sizeof(float)), GL_STREAM_DRAW);
    buffer_.update(sprites_[0].data(), GLsizeiptr(sprites_[0].size() * sizeof(float)), 0);
    buffer_.update(sprites_[1].data(), GLsizeiptr(sprites_[1].size() * sizeof(float)),
                   GLintptr(sprites_[0].size() * sizeof(float)));
    if (first)
        for (GLuint k = 0; k < 3; ++k) gl::vertexAttrib(k, 4, GL_FLOAT, false, kSparkFloats * 4, 16 * k);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    gl::Program& p = *setup_.spriteProgram;
    p.use();
    p.setMat4("uView", f.view);
    p.setMat4("uProj", f.projection);
    p.setInt("uTex", 0);
    p.setFloat("uHotBoost", 0.8f);
    // Runs on over the passes in the order of the buffer, so the second pass starts where its
    // vertices begin. An empty pass adds nothing.
    GLint firstVertex = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const GLsizei count = GLsizei(sprites_[size_t(pass)].size() / kSparkFloats);
        if (count == 0) continue;
        const FxSheet& sheet = pass == 0 ? setup_.sparks : setup_.finisher;
        (pass == 0 ? setup_.sparksTexture : setup_.finisherTexture)->bind(0);
        p.setVec2("uGrid", float(sheet.cols), float(sheet.rows));
        glDrawArrays(GL_TRIANGLES, firstVertex, count);
        firstVertex += count;
    }
    glBindVertexArray(0);
}

void HitSparks::draw(const Frame& f) {
    // Returns before any state is touched, so the resets below happen only for a list with hits.
    if (f.hits.empty()) return;
    if (f.look == HitLook::Remaster) {
        looksHits_.clear();
        for (const HitState& h : f.hits) {
            if (!h.flag) continue;
            HitLooks::Hit hit;
            hit.position = h.position;
            hit.direction = h.direction;
            hit.age = f.time - h.birth;
            hit.seed = h.phase;
            hit.blocked = h.blocked != 0;
            hit.strong = h.strong != 0 || h.warp >= 2;
            looksHits_.push_back(hit);
        }
        if (setup_.looks) setup_.looks->draw(looksHits_, f.view, f.projection, f.eye, f.viewportHeight);
    } else {
        drawSprites(f);
    }
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}

} // namespace vorn::remastered
