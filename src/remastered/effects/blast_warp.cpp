/*
 * Turns recent blasts and hits into expanding screen-space shock waves and draws them over the
 * scene. planShockWaves derives each wave's radius and strength from its age, drops those too
 * near, small or weak, and gathers the pixel rectangle that the rest cover. copyScene then copies
 * that rectangle of the scene to a texture, and drawWaves samples the copy while drawing, so the
 * copy must come first with the same plan. The target framebuffer has to be bound between the two
 * calls.
 */
#include "remastered/effects/blast_warp.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {
namespace {

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

} // namespace

void ageBlasts(std::vector<HitBlast>& blasts, float clock) {
    std::erase_if(blasts, [clock](const HitBlast& b) { return clock - b.birth > kBlastListLife; });
}

// The age limits repeat those in planShockWaves, so change them together.
bool hitsWarping(std::span<const HitState> hits, float clock, bool hitsOn) {
    if (!hitsOn) return false;
    return std::any_of(hits.begin(), hits.end(), [clock](const HitState& h) {
        const float age = clock - h.birth;
        return (h.warp == 1 && age < 0.3f) || (h.warp == 2 && age < 0.45f);
    });
}

void planShockWaves(const ShockInputs& in, ShockPlan& out) {
    out.waves.clear();
    out.x0 = out.y0 = 0;
    out.x1 = out.y1 = 0;
    std::vector<ShockWave> candidates;
    for (const HitBlast& b : in.blasts) {
        const float age = in.clock - b.birth;
        // Written as a negated test so that an age that is NaN is skipped too, as are blasts born
        // after the clock.
        if (!(age >= 0 && age <= kBlastWarpLife)) continue;
        // Grows fast, then levels off: 0.9 at age 0, about 6.9 at age 0.5, and never beyond 9.9.
        const float radius = 1.5f * (0.6f + 6.0f * (1.0f - std::exp(-2.2f * age)));
        // The last factor fades the wave in from 0 over the first 0.04, so it does not pop into
        // view; at age 0.02 it is one half.
        const float strength = std::exp(-2.0f * age) * in.warpStrength * clamp01(age / 0.04f);
        candidates.push_back({b.position, radius, strength, 0});
    }
    if (in.hitsOn)
        for (const HitState& h : in.hits) {
            const float age = in.clock - h.birth;
            if (!(age >= 0)) continue;
            if (h.warp == 2 && age <= 0.45f)
                candidates.push_back({h.position, 0.1f + 0.85f * (1.0f - std::exp(-9.0f * age)),
                                      0.85f * std::exp(-7.0f * age) * clamp01(age / 0.02f), 0});
            else if (h.warp == 1 && age <= 0.3f)
                candidates.push_back({h.position, 0.06f + 0.44f * (1.0f - std::exp(-12.0f * age)),
                                      0.55f * std::exp(-10.0f * age) * clamp01(age / 0.02f), 0});
        }
    const Mat4& v = in.view;
    const Mat4& p = in.projection;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (ShockWave w : candidates) {
        const Vec3& c = w.centre;
        const float ex = v[0] * c.x + v[4] * c.y + v[8] * c.z + v[12];
        const float ey = v[1] * c.x + v[5] * c.y + v[9] * c.z + v[13];
        const float ez = v[2] * c.x + v[6] * c.y + v[10] * c.z + v[14];
        const float ahead = ez; // the eye looks down its +z axis
        // Also keeps the division by ahead below away from zero and from centres behind the eye.
        if (!(ahead >= 0.3f)) continue;
        // Half the wave's height in pixels, with a 1.3 margin: radius 2, p[5] 1.5, distance 10 and
        // height 1080 give about 211, and w.pixels gets 162 once the margin is taken out again.
        const float size = w.radius * 1.3f * p[5] / ahead * 0.5f * float(in.height);
        if (!(size >= 4) || !(w.strength >= 0.01f)) continue;
        const float cx = p[0] * ex + p[4] * ey + p[8] * ez + p[12];
        const float cy = p[1] * ex + p[5] * ey + p[9] * ez + p[13];
        const float cw = p[3] * ex + p[7] * ey + p[11] * ez + p[15];
        if (!(std::fabs(cw) > 1e-6f)) continue;
        // From -1..1 after the divide to pixels, with y counted from the bottom as OpenGL does.
        const float px = (cx / cw * 0.5f + 0.5f) * float(in.width), py = (cy / cw * 0.5f + 0.5f) * float(in.height);
        w.pixels = size / 1.3f;
        out.waves.push_back(w);
        minX = std::min(minX, px - size - 2);
        minY = std::min(minY, py - size - 2);
        maxX = std::max(maxX, px + size + 2);
        maxY = std::max(maxY, py + size + 2);
    }
    if (out.waves.empty()) return;
    // Clamping before the cast keeps the conversion to int in range. A rectangle wholly off one
    // side collapses to zero width or height: -50 to -10 becomes 0 to 0.
    auto clampTo = [](float x, int side) { return int(std::clamp(x, 0.0f, float(side))); };
    out.x0 = clampTo(std::floor(minX), in.width);
    out.y0 = clampTo(std::floor(minY), in.height);
    out.x1 = clampTo(std::ceil(maxX), in.width);
    out.y1 = clampTo(std::ceil(maxY), in.height);
}

bool BlastWarp::copyScene(const ShockPlan& plan, GLuint sceneFramebuffer, int width, int height) {
    if (!ready() || plan.empty()) return false;
    if (!copy_.ensure(width, height, GL_RGBA16F, false)) return false;
    glBindTexture(GL_TEXTURE_2D, copy_.colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, copy_.fbo);
    // A blit obeys the scissor test, so a leftover scissor box would cut the copy short.
    glDisable(GL_SCISSOR_TEST);
    // Source and destination rectangles are equal, so each pixel keeps its place and the copy can
    // be sampled at scene coordinates. Outside the rectangle this call writes nothing.
    glBlitFramebuffer(plan.x0, plan.y0, plan.x1, plan.y1, plan.x0, plan.y0, plan.x1, plan.y1, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

void BlastWarp::drawWaves(const ShockPlan& plan, const Mat4& view, const Mat4& projection, int width, int height) {
    if (!ready() || plan.empty()) return;
    glViewport(0, 0, width, height);
    // These states are not restored here; later passes must set blending, depth and culling for
    // themselves.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    gl::Program& s = *shock_;
    s.use();
    s.setMat4("uView", view);
    s.setMat4("uProj", projection);
    s.setInt("uScene", 0);
    s.setVec2("uViewport", float(width), float(height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, copy_.colour);
    glBindVertexArray(vao_);
    // All waves read the same copy, and with blending off a later wave replaces an earlier one
    // wherever both write.
    for (const ShockWave& w : plan.waves) {
        s.setVec4("uWave", w.centre.x, w.centre.y, w.centre.z, w.radius);
        s.setFloat("uStrength", w.strength);
        s.setFloat("uPixels", w.pixels);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glBindVertexArray(0);
}

} // namespace vorn::remastered
