/*
 * Expands the frame's quads into triangles in one stream buffer, then draws them one at a time in
 * list order, since later quads blend over earlier ones. Before that, draw() asks the pane mask
 * for a texture of the marked instances' silhouettes, rendered with the world's camera; a result
 * of 0 makes panes draw uncut. Each quad then picks a shader variant and a sampler from its
 * texture and flags. init() must have succeeded before draw(), while the mask makes its own
 * program and targets when first needed.
 */
#include "render/overlay_pass.h"

#include <algorithm>
#include <string>

#include "app/core/log.h"
#include "gl/blend.h"
#include "render/mesh_part.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "shaders/overlay.h"
#include "shaders/texture_alpha_weighted.h"

namespace vorn::render {
namespace {

bool isMarked(const MeshInstance& i) { return i.kind == InstanceKind::FrontOfPanes && hasGeometry(i); }

} // namespace

OverlayMapping overlayMapping(int width, int height, bool keepAspect) {
    const float w = float(width), h = float(height);
    const float sx = w / 640.0f, sy = h / 480.0f;
    OverlayMapping m;
    if (keepAspect) {
        // The smaller scale fits the whole virtual screen. At 1920 x 1080 the scales are 3 and
        // 2.25, so s is 2.25, offsetX is 240 and the margin is 240 / 2.25, about 106.7 virtual
        // pixels. A frame taller than 4:3 gets offsetY instead and a margin of 0.
        const float s = std::min(sx, sy);
        m.scaleX = m.scaleY = s;
        m.offsetX = (w - 640.0f * s) / 2;
        m.offsetY = (h - 480.0f * s) / 2;
        m.margin = s > 0 ? m.offsetX / s : 0;
    } else {
        m.scaleX = sx;
        m.scaleY = sy;
    }
    return m;
}

// ---------------------------------------------------------------- pane mask

void PaneMask::release() {
    if (msFbo_) glDeleteFramebuffers(1, &msFbo_);
    if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
    if (msRenderbuffer_) glDeleteRenderbuffers(1, &msRenderbuffer_);
    if (resolveTexture_) glDeleteTextures(1, &resolveTexture_);
    // Zeroed names make a second release() harmless, and the zeroed size goes with them so that
    // ensure() starts afresh.
    msFbo_ = resolveFbo_ = msRenderbuffer_ = resolveTexture_ = 0;
    width = height = 0;
}

bool PaneMask::ensure(int w, int h) {
    // A nonzero resolve texture means that the last ensure() completed, because a failed one
    // releases everything.
    if (resolveTexture_ && w == width && h == height) return true;
    release();
    // Binding GL_FRAMEBUFFER changes both the draw and the read binding, so both are saved and put
    // back, on failure too.
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);

    glGenRenderbuffers(1, &msRenderbuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, msRenderbuffer_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_R8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &msFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msRenderbuffer_);
    const bool msComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    // The texture is made on unit 0, whose binding and the active unit are restored afterwards so
    // that the caller's texture state is unchanged.
    GLint activeUnit = 0, unit0 = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    glGenTextures(1, &resolveTexture_);
    glBindTexture(GL_TEXTURE_2D, resolveTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, GLuint(unit0));
    glActiveTexture(GLenum(activeUnit));

    glGenFramebuffers(1, &resolveFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTexture_, 0);
    const bool resolveComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    if (!msComplete || !resolveComplete) {
        release();
        return false;
    }
    width = w;
    height = h;
    return true;
}

GLuint PaneMask::build(const RenderWorld& world, int w, int h) {
    const bool pane =
        std::any_of(world.quads.begin(), world.quads.end(), [](const Quad2D& q) { return q.kind == QuadKind::Pane; });
    const bool marked = std::any_of(world.instances.begin(), world.instances.end(), isMarked);
    if (!pane || !marked || disabled) {
        release();
        return 0;
    }
    // built_ is set before the attempt, so the program is compiled at most once, and not until a
    // frame has both a pane and a marked instance.
    if (!built_) {
        built_ = true;
        if (!program_.build("paneMask", shaders::kPaneMaskVertex, shaders::kPaneMaskFragment)) {
            disabled = true;
            return 0;
        }
    }

    GLint drawFbo = 0, readFbo = 0, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const bool depthTest = glIsEnabled(GL_DEPTH_TEST);

    GLuint result = 0;
    // A failure at one size turns the mask off for later sizes as well. As disabled is public and
    // could be cleared, warned_ separately keeps the log to one line.
    if (!ensure(w, h)) {
        disabled = true;
        if (!warned_) {
            warned_ = true;
            logWarn("overlay: no pane mask of {} x {} (the scene's instances before a pane are drawn under it)", w, h);
        }
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
        glViewport(0, 0, w, h);
        // Without a depth test or culling the mask holds the full silhouette of the marked
        // instances, including parts that other geometry hides in the scene.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        program_.use();
        program_.setMat4("uView", world.camera.view);
        program_.setMat4("uProj", world.camera.projection);
        for (const MeshInstance& instance : world.instances) {
            if (!isMarked(instance)) continue;
            program_.setMat4("uWorld", instance.world);
            drawPart(*instance.part);
        }
        glBindVertexArray(0);
        // The multisampled renderbuffer cannot be sampled as a texture, so the blit resolves it
        // into one. Source and destination rectangles must be equal in size for a multisample
        // resolve.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        result = resolveTexture_;
    }

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFbo));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFbo));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (depthTest) glEnable(GL_DEPTH_TEST);
    return result;
}

// ---------------------------------------------------------------- overlay

namespace {

// Whether what the quad leaves depends on its alpha: tested by it, or blended by it.
bool byItsAlpha(const Quad2D& q) {
    // Opaque and Add blending ignore alpha, so without the alpha test such a quad can still change
    // the picture when its alpha is zero.
    return q.alphaTest || q.blend == gl::BlendMode::Alpha || q.blend == gl::BlendMode::AddAlpha;
}

} // namespace

bool OverlayPass::leavesNothing(const Quad2D& q) {
    if (!byItsAlpha(q)) return false;
    // Alpha is the top byte, so 0x00FFFFFF counts as empty. All four corners must be zero, as a
    // single nonzero one would be interpolated across the quad.
    return std::all_of(q.colour.begin(), q.colour.end(), [](uint32_t argb) { return (argb >> 24) == 0; });
}

bool OverlayPass::init() {
    if (!buildProgram()) return false;
    createVertexArray();
    return true;
}

bool OverlayPass::buildProgram() {
    const std::string fragment = std::string(shaders::kTextureAlphaWeighted) + shaders::kOverlayFragment;
    static constexpr const char* kNames[kVariants] = {
        "overlay", "overlay.alphaweighted", "overlay.pane", "overlay.alphaweighted.pane", "overlay.white",
        nullptr,   "overlay.white.pane",    nullptr};
    // The bits of k choose the defines: k = 3 gives ALPHA_WEIGHTED and PANE. draw() computes its
    // index from the same bits, so the two must change together, along with the order of the
    // names.
    for (int k = 0; k < kVariants; ++k) {
        if (!kNames[k]) continue; // a white texel is never filtered by alpha
        std::vector<std::string> defines;
        if (k & 1) defines.push_back("ALPHA_WEIGHTED");
        if (k & 2) defines.push_back("PANE");
        if (k & 4) defines.push_back("WHITE");
        Variant& v = variants_[k];
        if (!v.program.build(kNames[k], shaders::kOverlayVertex, fragment, defines)) return false;
        // A variant may lack some of these uniforms; a location of -1 is ignored by the glUniform
        // calls.
        v.u.scale = v.program.uniform("uScale");
        v.u.offset = v.program.uniform("uOffset");
        v.u.framebuffer = v.program.uniform("uFramebuffer");
        v.u.tex = v.program.uniform("uTex");
        v.u.mask = v.program.uniform("uMask");
        v.u.alphaTest = v.program.uniform("uAlphaTest");
    }
    buffer_.upload(GL_ARRAY_BUFFER, nullptr, kInitialBufferBytes, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    static const unsigned char texel[4] = {255, 255, 255, 255};
    white_.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texel, gl::TextureDesc{false, false, true});
    glBindTexture(GL_TEXTURE_2D, 0);
    linear_.set(GL_LINEAR, GL_LINEAR, GL_REPEAT);
    nearest_.set(GL_NEAREST, GL_NEAREST, GL_REPEAT);
    trilinear_.set(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    glyphs_.set(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    glSamplerParameterf(glyphs_.id, GL_TEXTURE_LOD_BIAS, kGlyphLodBias);
    return true;
}

void OverlayPass::createVertexArray() {
    vertexArray_.bind();
    // Each attribute records the buffer bound at the time of the call, so buildProgram() has to
    // create buffer_ before this runs.
    glBindBuffer(GL_ARRAY_BUFFER, buffer_.id);
    gl::vertexAttrib(0, 2, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, x));
    gl::vertexAttrib(1, 2, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, u));
    gl::vertexAttrib(2, 4, GL_FLOAT, false, sizeof(Vertex), offsetof(Vertex, r));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void OverlayPass::releaseVertexArray() {
    gl::VertexArray gone;
    std::swap(gone, vertexArray_);
}

void OverlayPass::draw(const RenderWorld& world, int w, int h) {
    if (world.quads.empty()) return;
    // This comes before the pass sets its own state, because building the mask changes the
    // program, vertex array, blending and culling.
    const GLuint mask = paneMask.build(world, w, h);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    const OverlayMapping m = overlayMapping(w, h, world.keepAspect);
    // -1 marks a variant as not yet used this frame, which makes its first use send the size and
    // mapping again.
    for (Variant& v : variants_) v.alphaTest = -1;
    if (mask) {
        glActiveTexture(GL_TEXTURE1);
        glBindSampler(1, 0);
        glBindTexture(GL_TEXTURE_2D, mask);
        glActiveTexture(GL_TEXTURE0);
    }

    vertexArray_.bind();
    staging_.clear();
    staging_.reserve(world.quads.size() * 6);
    static constexpr int kCorners[6] = {0, 1, 2, 0, 2, 3};
    for (const Quad2D& q : world.quads) {
        // An anchor of 0 shifts the quad left by the whole margin, 0.5 leaves it in place and 1
        // shifts it right by the margin. The shift is applied in virtual pixels, before scaling.
        const float shift = (2.0f * q.anchor - 1.0f) * m.margin;
        for (int k : kCorners) {
            const uint32_t c = q.colour[size_t(k)];
            staging_.push_back(Vertex{q.pos[size_t(k)].x + shift, q.pos[size_t(k)].y, q.uv[size_t(k)].x,
                                      q.uv[size_t(k)].y, float((c >> 16) & 0xFF) / 255.0f,
                                      float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                                      float((c >> 24) & 0xFF) / 255.0f});
        }
    }
    const GLsizeiptr needed = GLsizeiptr(staging_.size() * sizeof(Vertex));
    // Uploading null asks for fresh storage, so the driver need not wait for draws still reading
    // the old contents. The size never shrinks: after a frame of 2000 quads (384000 bytes), a
    // frame of 10 still allocates 384000 and fills 1920.
    buffer_.upload(GL_ARRAY_BUFFER, nullptr, std::max(needed, buffer_.size), GL_STREAM_DRAW);
    buffer_.update(staging_.data(), needed, 0);

    GLint first = 0;
    const Variant* current = nullptr;
    for (const Quad2D& q : world.quads) {
        if (leavesNothing(q)) {
            // Skipped quads were staged too, so first must still move past their six vertices or
            // every later quad would draw its neighbour's corners.
            first += 6;
            continue;
        }
        gl::setBlend(q.blend, false);
        const gl::Texture* t = q.texture ? q.texture : &white_;
        // A texture of one texel filters to that texel either way: the cheaper sampling does.
        const bool single = t->width == 1 && t->height == 1;
        // The alpha-weighted filter is kept for smooth sampling of a texture without mipmaps, and
        // only where alpha affects the result.
        const bool weighted = q.texture && byItsAlpha(q) && !q.nearest && !t->hasMips && !single;
        const bool pane = mask && q.kind == QuadKind::Pane;
        Variant& v = variants_[(weighted ? 1 : 0) + (pane ? 2 : 0) + (t->white ? 4 : 0)];
        if (&v != current) {
            current = &v;
            v.program.use();
            // Uniforms stay with their program, so coming back to a variant later in the frame
            // needs no resend.
            if (v.alphaTest < 0) {
                glUniform2f(v.u.scale, m.scaleX, m.scaleY);
                glUniform2f(v.u.offset, m.offsetX, m.offsetY);
                glUniform2f(v.u.framebuffer, float(w), float(h));
                glUniform1i(v.u.tex, 0);
                glUniform1i(v.u.mask, 1);
            }
        }
        // The -1 of a first use differs from both 0 and 1, so the flag is also sent then.
        if (const int test = q.alphaTest ? 1 : 0; test != v.alphaTest) {
            glUniform1i(v.u.alphaTest, test);
            v.alphaTest = test;
        }
        t->bind(0);
        // The order matters: nearest wins over everything, and a texture without mipmaps must
        // avoid the mipmapping samplers, with which it could be incomplete. The glyph flag
        // therefore counts only for mipmapped textures.
        const gl::Sampler& s = q.nearest ? nearest_ : !t->hasMips ? linear_ : q.glyph ? glyphs_ : trilinear_;
        glBindSampler(0, s.id);
        glDrawArrays(GL_TRIANGLES, first, 6);
        first += 6;
    }

    // A bound sampler overrides a texture's own parameters, so leaving one on unit 0 would affect
    // whatever is drawn there next.
    glBindSampler(0, 0);
    if (mask) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(0);
    gl::setBlend(gl::BlendMode::Opaque, true);
    glEnable(GL_DEPTH_TEST);
}

} // namespace vorn::render
