/*
 * Builds a screen-space occlusion texture in a fixed chain of full-screen passes that Ssao::run
 * drives. It gathers depth and a character flag, writes one signed trace depth from them, traces
 * raw occlusion against that, blurs it and, at half resolution, upsamples it to the render size.
 * The passes hand results on through the class's own framebuffers, and the triangle, programs and
 * kernel come from the caller in SsaoRun. The result counts as valid only once the whole chain has
 * run.
 */
#include "remastered/output/ssao.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gl/program.h"
#include "remastered/output/screen_pass.h"

namespace vorn::remastered {
namespace {

static_assert(sizeof(Vec3) == 3 * sizeof(float), "the kernel goes to GL as packed triples");

constexpr float kCharacterFlagClear[4] = {0.5f, 0.5f, 0, 1};
// Stencil bit 7 set and bit 6 clear: a character that is not a corpse.
constexpr GLint kCharacterStencil = 128;
constexpr GLuint kCharacterStencilMask = 192;

} // namespace

// Integer halving rounds down, and the floor of 1 keeps a target from having no size: 1921 x 1
// traces at 960 x 1.
TargetSize ssaoTraceSize(int w, int h, bool half) {
    if (!half) return {w, h};
    return {std::max(1, w / 2), std::max(1, h / 2)};
}

float ssaoFadeDepth(const Mat4& p, float end) { return end > 0 ? (p.m[14] / end + p.m[10] + 1) * 0.5f : 0.0f; }

bool Ssao::ensureTargets(const SsaoRun& run, TargetSize trace) {
    if (!occlusion_.ensure(run.renderWidth, run.renderHeight, GL_R8, false)) return false;
    if (!raw_.ensure(trace.width, trace.height, GL_R8, false)) return false;
    if (run.half && !blurred_.ensure(trace.width, trace.height, GL_R8, false)) return false;
    // At full size the blur writes straight into occlusion_, so the intermediate target is given
    // back.
    if (!run.half) blurred_.release();
    if (!traceDepth_.ensure(trace.width, trace.height, GL_R32F, false)) return false;
    glBindTexture(GL_TEXTURE_2D, traceDepth_.colour);
    // The sign of this depth carries the character flag, so neighbours must not be mixed: -4 and 6
    // would average to 1, a depth neither surface has.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Without stencil texturing the characters' flag goes into the normals' alpha through the
// stencil test, on a framebuffer of the normals' colour and the scene's depth and stencil.
void Ssao::flagCharacters(const SsaoRun& run) {
    // The attachments are redone only when a texture or the size differs from the remembered ones.
    if (!flagFramebuffer_ || flagColour_ != run.normals || flagDepth_ != run.sceneDepthStencil ||
        flagWidth_ != run.renderWidth || flagHeight_ != run.renderHeight) {
        if (!flagFramebuffer_) glGenFramebuffers(1, &flagFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, flagFramebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, run.normals, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, run.sceneDepthStencil, 0);
        flagColour_ = run.normals;
        flagDepth_ = run.sceneDepthStencil;
        flagWidth_ = run.renderWidth;
        flagHeight_ = run.renderHeight;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, flagFramebuffer_);
    glViewport(0, 0, run.renderWidth, run.renderHeight);
    glClearColor(kCharacterFlagClear[0], kCharacterFlagClear[1], kCharacterFlagClear[2], kCharacterFlagClear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_STENCIL_TEST);
    // The stencil is only tested here, so writes are masked off; the mask is restored at the end
    // because it would also hold back later stencil clears.
    glStencilMask(0);
    // Both sides are masked with 192 first: a stencil of 0x85 becomes 0x80 and passes, 0xC5
    // becomes 0xC0 and fails.
    glStencilFunc(GL_EQUAL, kCharacterStencil, kCharacterStencilMask);
    run.flag->use();
    run.drawTriangle();
    glDisable(GL_STENCIL_TEST);
    glStencilMask(0xFF);
}

bool Ssao::run(const SsaoRun& run) {
    // Cleared first, so that each early return leaves occlusion() and rawOcclusion() at 0.
    valid_ = false;
    if (!run.depth || !run.trace || !run.blur || !run.flag || !run.drawTriangle || !run.normalsFramebuffer ||
        !run.kernel)
        return false;
    const TargetSize trace = ssaoTraceSize(run.renderWidth, run.renderHeight, run.half);
    if (!ensureTargets(run, trace)) return false;

    // 1. Depth and the characters' flags.
    const bool stencil = run.fromPrepass && run.depthStencil && run.depthStencil->id;
    if (run.fromPrepass) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, run.sceneFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, run.normalsFramebuffer);
        glBlitFramebuffer(0, 0, run.renderWidth, run.renderHeight, 0, 0, run.renderWidth, run.renderHeight,
                          GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        if (!stencil) flagCharacters(run);
    }
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    if (run.markNormals) run.markNormals();

    // 2. The trace depth, negative on characters.
    const Mat4& p = run.projection;
    const float fadeDepth = ssaoFadeDepth(p, run.nearFade[1]);
    drawInto(traceDepth_);
    gl::Program& z = stencil ? *run.depthStencil : *run.depth;
    z.use();
    z.setInt("uDepth", 0);
    z.setInt(stencil ? "uStencil" : "uNormals", 1);
    z.setFloat("uFadeDepth", fadeDepth);
    z.setInt("uHalf", run.half ? 1 : 0);
    z.setVec2("uDepthZ", p.m[10], p.m[14]);
    bindTexture2D(0, run.normalsDepth);
    if (stencil) {
        bindTexture2D(1, run.sceneDepthStencil);
        // This mode belongs to the texture bound on the active unit, hence unit 1 is bound last.
        // It is set back after the draw so that later samplers of this texture read depth again.
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
    } else {
        bindTexture2D(1, run.normals);
    }
    run.drawTriangle();
    if (stencil) glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);

    // 3. The trace.
    drawInto(raw_);
    gl::Program& t = *run.trace;
    t.use();
    t.setInt("uDepth", 0);
    t.setInt("uZ", 1);
    t.setMat4("uProj", p);
    t.setMat4("uInvProj", inverse(p));
    // Uploads all 48 floats whatever run.samples says, reading on from the first x; this relies on
    // the packed Vec3 asserted above.
    glUniform3fv(t.uniform("uKernel"), 16, &(*run.kernel)[0].x);
    t.setInt("uSamples", run.samples);
    t.setFloat("uRadius", run.radius);
    t.setInt("uDiag", run.diagnostic);
    t.setVec2("uNearFade", run.nearFade[0], run.nearFade[1]);
    bindTexture2D(1, traceDepth_.colour);
    bindTexture2D(0, run.normalsDepth);
    run.drawTriangle();

    // 4. The blur over the 4 x 4 rotations, at the trace size.
    gl::Program& b = *run.blur;
    b.use();
    b.setInt("uAO", 0);
    b.setInt("uDepth", 1);
    b.setInt("uZ", 2);
    b.setVec2("uTexel", 1.0f / float(trace.width), 1.0f / float(trace.height));
    b.setInt("uUpsample", 0);
    b.setInt("uFade", 0);
    // At full size this is the last pass and its output is already the final occlusion.
    drawInto(run.half ? blurred_ : occlusion_);
    glViewport(0, 0, trace.width, trace.height);
    bindTexture2D(1, traceDepth_.colour);
    bindTexture2D(0, raw_.colour);
    run.drawTriangle();

    // 5. At half resolution, back to the render size along the depth.
    if (run.half) {
        drawInto(occlusion_);
        // The blur program is still in use and keeps its other uniforms, so uTexel goes on
        // describing the trace grid, not the render size.
        b.setInt("uUpsample", 1);
        b.setInt("uFade", fadeDepth > 0 ? 1 : 0);
        bindTexture2D(2, traceDepth_.colour);
        bindTexture2D(1, run.normalsDepth);
        bindTexture2D(0, blurred_.colour);
        run.drawTriangle();
    }
    for (int unit = 2; unit >= 0; --unit) bindTexture2D(unit, 0);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    valid_ = true;
    return true;
}

void Ssao::release() {
    traceDepth_.release();
    raw_.release();
    blurred_.release();
    occlusion_.release();
    if (flagFramebuffer_) glDeleteFramebuffers(1, &flagFramebuffer_);
    // A zero framebuffer forces flagCharacters to attach everything anew, so the remembered width
    // and height need no reset.
    flagFramebuffer_ = flagColour_ = flagDepth_ = 0;
    valid_ = false;
}

} // namespace vorn::remastered
