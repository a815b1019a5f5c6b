/*
 * Turns the screen velocities of fighters into a blur. drawVelocities fills the velocity target,
 * reduces it to a maximum per tile and spreads that over the neighbouring tiles; gather then
 * samples the colour along the result, and readTrace reads the first two stages back for the log.
 * Both wait for ready_, which a completed drawVelocities sets and a failed target or release
 * clears, so a frame's velocities have to be drawn before its gather. PreviousPalettes stands
 * apart from the passes as a double buffer of bone matrices.
 */
#include "remastered/output/motion_blur.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gl/program.h"
#include "remastered/output/screen_pass.h"

namespace vorn::remastered {
namespace {

// Linear filtering would mix a fighter's vector with the zero background at its outline. Leaves
// the active unit without a 2D texture.
void nearestFilter(uint32_t texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Four floats a texel, bottom row first. The read waits until the GPU has finished drawing, and
// the framebuffer stays bound for reading.
std::vector<float> readRgba(uint32_t framebuffer, int width, int height) {
    std::vector<float> texels(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
    return texels;
}

} // namespace

// Rounds up so that a partial tile at the edge is covered: 1920 x 1080 gives 120 x 68, since 1080
// / 16 is 67.5.
MotionTiles motionTilesOf(int w, int h) {
    return {std::max(1, (w + kMotionTile - 1) / kMotionTile), std::max(1, (h + kMotionTile - 1) / kMotionTile)};
}

// A shutter of 1/120 s over a step of 1/60 s gives 0.5. The clamp also keeps a zero step from
// dividing by zero.
float motionBlurBaseScale(float shutter, float step) { return shutter / std::clamp(step, 1.0f / 240.0f, 0.1f); }

int motionBlurSampleLimit(int maxSamples) { return std::clamp(maxSamples, 8, 64); }

// For a longest smear of 129.6 pixels (0.12 of 1080 rows), half is 64.8 pixels or 4.05 tiles,
// rounded up to 5, and the extra tile makes 6.
int motionBlurReach(float maxPx) { return int(std::ceil(maxPx * 0.5f / float(kMotionTile))) + 1; }

// ----- The previous bone palettes -----

const Mat4* PreviousPalettes::find(const Mat4* bones, int count) const {
    // The address serves as a key and is not read through. The size check lets a caller index
    // count matrices without running past the copy.
    const auto it = stored_.find(bones);
    return it != stored_.end() && count > 0 && it->second.size() == size_t(count) ? it->second.data() : nullptr;
}

void PreviousPalettes::begin() { next_.clear(); }

void PreviousPalettes::keep(const Mat4* bones, int count) {
    if (!bones || count < 1) return;
    auto [slot, fresh] = next_.try_emplace(bones);
    // The matrices are copied, so the caller's array may change afterwards.
    if (fresh) slot->second.assign(bones, bones + count);
}

// Until this swap, find still answers from the last frame while the new set is gathered. Palettes
// not kept since begin are dropped, and pointers that find returned earlier are no longer valid.
void PreviousPalettes::finish() {
    stored_.swap(next_);
    next_.clear();
}

float PreviousPalettes::largestBoneMove(const Mat4* bones, int count) const {
    const Mat4* before = find(bones, count);
    if (!before) return -1;
    float largest = 0;
    for (int i = 0; i < count; ++i) {
        // Elements 12 to 14 hold the translation, so a bone that turns in place counts as 0.
        const float dx = bones[i].m[12] - before[i].m[12], dy = bones[i].m[13] - before[i].m[13],
                    dz = bones[i].m[14] - before[i].m[14];
        largest = std::max(largest, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return largest;
}

// ----- The passes -----

bool MotionBlur::ensureTargets(int w, int h) {
    const MotionTiles t = motionTilesOf(w, h);
    // Taken before the ensure calls, after which the sizes would already match and the filters of
    // new textures would not be set.
    const bool resized = velocity_.width != w || velocity_.height != h || !velocity_.fbo;
    if (!velocity_.ensure(w, h, GL_RGBA16F, false) || !colourCopy_.ensure(w, h, GL_RGBA16F, false) ||
        !tileMax_.ensure(t.x, t.y, GL_RGBA16F, false) || !neighbour_[0].ensure(t.x, t.y, GL_RGBA16F, false) ||
        !neighbour_[1].ensure(t.x, t.y, GL_RGBA16F, false)) {
        ready_ = false;
        return false;
    }
    if (resized || !(t == tiles_)) {
        for (const gl::Framebuffer* f : {&velocity_, &tileMax_, &neighbour_[0], &neighbour_[1]})
            nearestFilter(f->colour);
    }
    tiles_ = t;
    return true;
}

bool MotionBlur::drawVelocities(const MotionVelocityRun& run) {
    const int w = run.renderWidth, h = run.renderHeight;
    if (!run.velocity || !run.tileMax || !run.neighborMax || !ensureTargets(w, h)) return false;
    const float maxPx = float(h) * run.maxSmear;

    // The fighters' velocities, depth-tested against the scene without writing depth; the
    // polygon offset lets their own surfaces pass.
    glBindFramebuffer(GL_FRAMEBUFFER, velocity_.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, run.sceneDepthStencil, 0);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -4.0f);
    gl::Program& v = *run.velocity;
    v.use();
    v.setMat4("uViewProj", run.viewProjection);
    v.setVec2("uViewport", float(w), float(h));
    v.setFloat("uMaxPx", maxPx);
    if (run.drawFighters) run.drawFighters(v);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    // The scene's depth was only borrowed for the depth test; the target gets its own depth buffer
    // back, so it no longer refers to a texture it does not own.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, velocity_.depth);

    // The longest velocity of each tile, then the neighbourhood's across and down.
    drawInto(tileMax_);
    run.tileMax->use();
    run.tileMax->setInt("uVel", 0);
    run.tileMax->setInt("uTile", kMotionTile);
    bindTexture2D(0, velocity_.colour);
    run.drawTriangle();
    run.neighborMax->use();
    run.neighborMax->setInt("uTileMax", 0);
    run.neighborMax->setInt("uReach", motionBlurReach(maxPx));
    const GLint axis = run.neighborMax->uniform("uAxis");
    // Pass 0 works along x from the tile maximum, pass 1 along y from pass 0's result. Two targets
    // are needed because a pass cannot sample the texture it draws into.
    for (int pass = 0; pass < 2; ++pass) {
        drawInto(neighbour_[pass]);
        glUniform2i(axis, pass == 0 ? 1 : 0, pass == 0 ? 0 : 1);
        bindTexture2D(0, pass == 0 ? tileMax_.colour : neighbour_[0].colour);
        run.drawTriangle();
    }
    bindTexture2D(0, 0);
    ready_ = true;
    return true;
}

MotionTrace MotionBlur::readTrace() const {
    MotionTrace t;
    if (!ready_) return t;
    const std::vector<float> tiles = readRgba(tileMax_.fbo, tiles_.x, tiles_.y);
    for (size_t i = 0; i + 3 < tiles.size(); i += 4) {
        const float l = std::hypot(tiles[i], tiles[i + 1]);
        t.largestTile = std::max(t.largestTile, l);
        if (l > 2) ++t.movingTiles;
    }
    const std::vector<float> texels = readRgba(velocity_.fbo, velocity_.width, velocity_.height);
    for (size_t i = 0; i + 3 < texels.size(); i += 4) {
        // Alpha stays 0 where only the clear wrote, which tells the background from a fighter at
        // rest, whose vector is zero too.
        if (texels[i + 3] <= 0) continue;
        ++t.drawnTexels;
        t.largestTexel = std::max(t.largestTexel, std::hypot(texels[i], texels[i + 1]));
    }
    return t;
}

// Does nothing until drawVelocities has created the copy's target. Leaves framebuffer 0 bound, so
// the caller must bind its own target again before drawing.
void MotionBlur::copyColour(uint32_t sceneFramebuffer, int w, int h) {
    if (!colourCopy_.fbo) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, colourCopy_.fbo);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool MotionBlur::gather(const MotionGatherRun& run) {
    if (!ready_ || !run.gather || !run.colour) return false;
    gl::Program& p = *run.gather;
    p.use();
    p.setInt("uColor", 0);
    p.setInt("uVel", 1);
    p.setInt("uNeighbor", 2);
    p.setInt("uDepth", 3);
    // Linear depth z = m32 / (2d - 1 - m22).
    p.setFloat("uZa", run.projection.m[10]);
    // With a near plane of 1 and a far plane of 3, m22 is 2 and m32 is -3: d = 0 gives -3 / -3 = 1
    // and d = 1 gives -3 / -1 = 3.
    p.setFloat("uZb", run.projection.m[14]);
    p.setFloat("uSoftZ", 0.25f);
    p.setFloat("uCore", run.core);
    p.setVec2("uTexel", 1.0f / float(run.renderWidth), 1.0f / float(run.renderHeight));
    // Output pixels per render pixel: 1920 over 1280 gives 1.5.
    p.setVec2("uOutScale", float(run.outputWidth) / float(run.renderWidth),
              float(run.outputHeight) / float(run.renderHeight));
    p.setInt("uTile", kMotionTile);
    p.setInt("uMaxSamples", motionBlurSampleLimit(run.maxSamples));
    bindTexture2D(3, run.depth);
    bindTexture2D(2, neighbour_[1].colour);
    bindTexture2D(1, velocity_.colour);
    bindTexture2D(0, run.colour);
    glDisable(GL_CULL_FACE);
    run.drawTriangle();
    // Counting down leaves unit 0 active.
    for (int unit = 3; unit >= 0; --unit) bindTexture2D(unit, 0);
    return true;
}

void MotionBlur::release() {
    velocity_.release();
    tileMax_.release();
    neighbour_[0].release();
    neighbour_[1].release();
    colourCopy_.release();
    ready_ = false;
}

} // namespace vorn::remastered
