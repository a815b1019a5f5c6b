/*
 * Draws the guide arrows as a blended glow and, for those lying nearly flat, drapes them over the
 * ground beneath. The draw asks for a ground capture per flat arrow: a small depth image of the
 * occluders seen from straight above, rendered once and then found again by the arrow's placement.
 * Captures belong to one stage and are freed when the stage key changes. Rendering one disturbs
 * the GL state, so the glow state is set again after every request.
 */
#include "remastered/effects/guide_arrows.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "gl/texture.h"
#include "remastered/lighting/ao_volume.h"
#include "render/mesh_part.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

// The material is required here because the draw reads its texture without checking the pointer
// again.
bool isArrow(const render::MeshInstance& i) {
    return i.kind == render::InstanceKind::GuideArrow && i.material && render::hasGeometry(i);
}

// The smallest and largest corner of a part's box through a matrix; false for a part without
// a box.
bool worldBox(const scene::GpuMesh& part, const Mat4& m, Vec3& lo, Vec3& hi) {
    // Inverted bounds mark a part without a box; lo and hi are then left untouched, so the caller
    // must supply its own.
    if (part.boundsMin.x > part.boundsMax.x) return false;
    lo = {1e30f, 1e30f, 1e30f};
    hi = {-1e30f, -1e30f, -1e30f};
    for (int c = 0; c < 8; ++c) {
        const Vec3 corner{c & 1 ? part.boundsMax.x : part.boundsMin.x, c & 2 ? part.boundsMax.y : part.boundsMin.y,
                          c & 4 ? part.boundsMax.z : part.boundsMin.z};
        const Vec3 p = transformPoint(m, corner);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return true;
}

// The translation and the first axis: an arrow that moves, turns about the vertical or changes its
// length along that axis gets a new key.
std::array<float, 6> arrowKey(const Mat4& m) { return {m[12], m[13], m[14], m[0], m[1], m[2]}; }

} // namespace

// An orthographic view from above: world x becomes clip x and world z becomes clip y, with the
// box's half sizes mapped to 1. For a centre of 10 and a half size of 2, x 12 gives 1 and x 8
// gives -1. The half sizes must not be zero.
Mat4 groundCaptureMatrix(const float box[4], float top) {
    Mat4 m;
    m.m[0] = 1 / box[2];
    m.m[12] = -box[0] / box[2];
    m.m[5] = 0;
    m.m[9] = 1 / box[3];
    m.m[13] = -box[1] / box[3];
    m.m[10] = 0;
    // Height runs into depth: y at top gives clip z -1 and y at top - kGroundCaptureDepth gives 1,
    // so a smaller depth means a higher surface.
    m.m[6] = -2 / kGroundCaptureDepth;
    m.m[14] = top * 2 / kGroundCaptureDepth - 1;
    m.m[15] = 1;
    return m;
}

// The records hold plain GL names, so these are deleted before the list is cleared; the GL context
// must be current.
void GuideArrows::releaseCaptures() {
    for (GroundCapture& c : cache_) {
        if (c.framebuffer) glDeleteFramebuffers(1, &c.framebuffer);
        if (c.depth) glDeleteTextures(1, &c.depth);
    }
    cache_.clear();
}

// Frees the captures as soon as the stage changes, even if no arrow is drawn there; with the same
// key it does nothing.
void GuideArrows::keepOnly(std::string_view stageKey) {
    if (stageKey == cacheStage_) return;
    releaseCaptures();
    cacheStage_ = std::string(stageKey);
}

// Sets everything the glow shares between arrows. It is called again after each drape, which
// leaves another program, no polygon offset, no blending and depth writes on.
void GuideArrows::glowState(const Frame& f) {
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // The negative offset pulls the glow towards the viewer in depth, so it wins against the
    // surface it lies on.
    glPolygonOffset(-1, -8);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::Program& p = *setup_.glow;
    p.use();
    p.setMat4("uView", f.camera->view);
    p.setMat4("uProj", f.camera->projection);
    p.setFloat("uTime", f.time);
    p.setInt("uTex", 0);
    p.setVec4("uGlow", setup_.look);
    p.setVec2("uSpan", 0.27109375f, 0.74609375f);
    p.setInt("uGround", 1);
    p.setFloat("uLift", 0.015f);
}

// Returns the capture for an arrow's placement, rendering it on a miss. The reference points into
// cache_, so it holds only until the next call or release.
const GroundCapture& GuideArrows::drape(const render::MeshInstance& arrow, const Frame& f) {
    // 1. The cache belongs to a stage.
    if (f.stageKey != cacheStage_) {
        releaseCaptures();
        cacheStage_ = std::string(f.stageKey);
    }
    // 2. A cached capture.
    const std::array<float, 6> key = arrowKey(arrow.world);
    for (GroundCapture& c : cache_) {
        bool same = true;
        // Each of the six numbers may differ by up to 0.001, which lets rounding noise in the
        // matrix still hit the cache.
        for (size_t k = 0; k < 6 && same; ++k) same = std::fabs(c.key[k] - key[k]) <= 0.001f;
        if (same) {
            c.lastUsed = f.frameNumber;
            return c;
        }
    }
    // 3. The least recently used gives way.
    if (cache_.size() >= kMaxGroundCaptures) {
        auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const GroundCapture& a, const GroundCapture& b) {
            return a.lastUsed < b.lastUsed;
        });
        // Erasing the record would not free its GL objects, so they go first.
        if (oldest->framebuffer) glDeleteFramebuffers(1, &oldest->framebuffer);
        if (oldest->depth) glDeleteTextures(1, &oldest->depth);
        cache_.erase(oldest);
    }
    // 4-5. The box and the view.
    GroundCapture c;
    c.key = key;
    Vec3 lo, hi;
    // A part without a box falls back to the arrow's origin as a single point.
    if (!worldBox(*arrow.part, arrow.world, lo, hi)) lo = hi = {arrow.world[12], arrow.world[13], arrow.world[14]};
    c.box[0] = (lo.x + hi.x) / 2;
    c.box[1] = (lo.z + hi.z) / 2;
    // The margin of 0.3 widens the view past the arrow and also keeps the half sizes above zero
    // for the matrix. A box from x 2 to 4 gives the centre 3 and the half size 1.3.
    c.box[2] = (hi.x - lo.x) / 2 + 0.3f;
    c.box[3] = (hi.z - lo.z) / 2 + 0.3f;
    // Starting 0.25 above the arrow's plane includes ground that rises slightly over it, while
    // anything wholly higher is left out.
    c.top = arrow.world[13] + 0.25f;
    const Mat4 view = groundCaptureMatrix(c.box, c.top);
    // 6. The target, remembering what the frame had bound.
    GLint draw = 0, read = 0, viewport[4] = {}, depthFunc = GL_LEQUAL;
    GLfloat clearDepth = 1;
    // These values are put back in step 9. The remaining state changed here is left to the caller,
    // which runs glowState again.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    glGenTextures(1, &c.depth);
    glBindTexture(GL_TEXTURE_2D, c.depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, kGroundCaptureSize, kGroundCaptureSize, 0,
                 GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Without comparison a sampler returns the stored depth itself.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glGenFramebuffers(1, &c.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, c.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, c.depth, 0);
    // The target has depth only, so no colour buffer is drawn to or read.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, kGroundCaptureSize, kGroundCaptureSize);
    // An active offset would shift the stored depths and with them the heights computed below.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Depth writes must be on before the clear as well, since glClear obeys the mask and glowState
    // has switched it off.
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
    // 7. The occluders that reach the box.
    if (setup_.groundDepth && setup_.groundDepth->id) {
        gl::Program& p = *setup_.groundDepth;
        p.use();
        p.setMat4("uViewProj", view);
        p.setInt("uTex", 0);
        for (const render::MeshInstance& i : f.placed) {
            if (!countsAsOccluder(i) || !render::hasGeometry(i)) continue;
            Vec3 ilo, ihi;
            if (!worldBox(*i.part, i.world, ilo, ihi)) continue;
            // Boxes that miss the capture's rectangle are skipped, then those entirely above its
            // top or below its depth range.
            if (ihi.x < c.box[0] - c.box[2] || ilo.x > c.box[0] + c.box[2] || ihi.z < c.box[1] - c.box[3] ||
                ilo.z > c.box[1] + c.box[3])
                continue;
            if (ilo.y > c.top || ihi.y < c.top - kGroundCaptureDepth) continue;
            const MeshMaterial& m = *i.material;
            // Alpha testing needs a loaded texture and a part with texture coordinates; otherwise
            // the part is drawn solid with the white texture.
            const bool cutout = (m.blend == gl::BlendMode::AlphaTest || m.alphaTest) && m.texture && m.texture->id &&
                                i.part->textured;
            p.setMat4("uWorld", i.world);
            p.setInt("uAlphaTest", cutout ? 1 : 0);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, cutout ? m.texture->id : setup_.whiteTexture);
            render::drawPart(*i.part);
            ++c.casters;
        }
        glBindVertexArray(0);
    }
    // 8. What the capture found.
    readback_.assign(size_t(kGroundCaptureSize) * kGroundCaptureSize, 1.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kGroundCaptureSize, kGroundCaptureSize, GL_DEPTH_COMPONENT, GL_FLOAT, readback_.data());
    c.lowest = 1e30f;
    c.highest = -1e30f;
    for (float d : readback_) {
        // A depth of 1 means nothing was drawn at that texel.
        if (!(d < 1)) continue;
        ++c.found;
        // Inverts the height mapping of groundCaptureMatrix. For an arrow at height 1 the top is
        // 1.25, and a surface 0.25 below it comes back as 1.
        const float y = c.top - d * kGroundCaptureDepth;
        c.lowest = std::min(c.lowest, y);
        c.highest = std::max(c.highest, y);
    }
    // Replaces the search's start values, which would otherwise reach the log.
    if (c.found == 0) c.lowest = c.highest = 0;
    // 9. What was bound before.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDepthFunc(GLenum(depthFunc));
    glClearDepth(clearDepth);
    logInfo("modern: guide arrow ground at ({:.2f},{:.2f},{:.2f}): {} casters, {:.0f} % found, {:.3f}..{:.3f} m (the "
            "arrow's plane {:.3f}; frame {})",
            arrow.world[12], arrow.world[13], arrow.world[14], c.casters,
            double(c.found) * 100.0 / double(kGroundCaptureSize * kGroundCaptureSize), c.lowest, c.highest,
            arrow.world[13], f.frameNumber);
    // 10. Kept.
    c.lastUsed = f.frameNumber;
    cache_.push_back(c);
    return cache_.back();
}

// Returns false, with no GL state touched, when there is no camera, no usable program or no arrow;
// true means the glow was drawn and the state at the end applies.
bool GuideArrows::draw(const Frame& f) {
    if (!f.camera || !setup_.glow || !setup_.glow->id) return false;
    const size_t count = size_t(std::count_if(f.instances.begin(), f.instances.end(), isArrow));
    if (count == 0) return false;
    if (f.time - lastLog_ >= 1) {
        lastLog_ = f.time;
        logInfo("modern: guide arrows glowing: {} (frame {})", count, f.frameNumber);
    }
    glowState(f);
    gl::Program& p = *setup_.glow;
    for (const render::MeshInstance& a : f.instances) {
        if (!isArrow(a)) continue;
        const Vec3 up = normalize(Vec3{a.world[4], a.world[5], a.world[6]});
        const GroundCapture* capture = nullptr;
        // The second axis of the matrix is the arrow's up. A y above 0.95 allows a tilt of about
        // 18 degrees; steeper arrows are drawn undraped.
        if (setup_.drape && up.y > 0.95f) {
            // The pointer is used only within this turn of the loop, because the next drape may
            // move or erase the cache's entries.
            capture = &drape(a, f);
            glowState(f);
            p.setVec4("uGroundBox", capture->box[0], capture->box[1], capture->box[2], capture->box[3]);
            p.setVec2("uGroundY", capture->top, capture->span);
        }
        p.setInt("uDrape", capture ? 1 : 0);
        glActiveTexture(GL_TEXTURE1);
        // Binding 0 for an undraped arrow removes the previous arrow's capture from unit 1.
        glBindTexture(GL_TEXTURE_2D, capture ? capture->depth : 0);
        p.setMat4("uWorld", a.world);
        p.setFloat("uFade", std::clamp(a.opacity, 0.0f, 1.0f));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, a.material->texture && a.material->texture->id ? a.material->texture->id
                                                                                  : setup_.whiteTexture);
        render::drawPart(*a.part);
    }
    glBindVertexArray(0);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Unit 1 ends empty, so a later pass that samples it has to bind its own texture; unit 0 is
    // left active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

} // namespace vorn::remastered
