/*
 * Supplies the parts of a temporal resolve: sub-pixel jitter, the test for dropping the history,
 * per-object previous transforms and the GPU targets. In a frame, the opaque picture is snapshot
 * before the see-through passes, and resolve later compares the two to get a reactive mask. It
 * then picks the input colour, swaps the two history buffers and lets either a vendor callback or
 * the built-in program write the new one. The snapshot and glow flags last for one resolve, while
 * the history carries over from frame to frame.
 */
#include "remastered/output/temporal_step.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/core/switches.h"
#include "gl/program.h"

namespace vorn::remastered {

// Mirrors the digits of index about the point: 6 is 110 in base 2 and gives 0.25 + 0.125 = 0.375.
// Index 0 gives 0, and the base must be at least 2 for the loop to end.
float radicalInverse(uint32_t index, uint32_t base) {
    double result = 0, digit = 1.0 / double(base);
    for (uint32_t i = index; i > 0; i /= base) {
        result += double(i % base) * digit;
        digit /= double(base);
    }
    return float(result);
}

// A render pixel covers about r * r output pixels, so 8 * r * r phases leave each of them some
// eight samples. 1920 from 1280 gives r = 1.5 and 18 phases; the cap of 128 is reached at r = 4.
int jitterPhases(int outputWidth, int renderWidth) {
    const double r = double(outputWidth) / double(std::max(1, renderWidth));
    return std::clamp(int(std::ceil(8.0 * r * r)), 8, 128);
}

// Runs from 1 to phases, skipping index 0, whose jitter would be the corner (-0.5, -0.5). The
// unsigned subtraction stays right when the frame counter wraps; frame 20 with start 2 and 18
// phases is back at 1.
uint32_t jitterIndex(uint32_t frame, uint32_t start, int phases) {
    return (frame - start) % uint32_t(std::max(1, phases)) + 1u;
}

// Offsets in render pixels, centred on 0: index 1 gives (0.5 - 0.5, 1/3 - 0.5), about (0, -0.167).
std::array<float, 2> haltonJitter(uint32_t index) {
    return {radicalInverse(index, 2) - 0.5f, radicalInverse(index, 3) - 0.5f};
}

Mat4 jitteredProjection(const Mat4& projection, float jitterX, float jitterY, int renderWidth, int renderHeight) {
    Mat4 out = projection;
    // One pixel is 2 / width in normalised coordinates. The offset sits in the column multiplied
    // by view z, so the perspective divide leaves the same shift at every depth: 0.25 pixel at
    // width 1000 is 0.0005.
    out.m[8] += 2.0f * jitterX / float(std::max(1, renderWidth));
    out.m[9] += 2.0f * jitterY / float(std::max(1, renderHeight));
    return out;
}

// Takes the view matrix's third row, the world direction in which view z grows, and normalises it.
// A degenerate matrix gives a zero vector, which historyResetReason then reports as a turn because
// its dot product is 0.
Vec3 viewForward(const Mat4& view) {
    const Vec3 f{view.m[2], view.m[6], view.m[10]};
    const float len = length(f);
    return len > 0 ? f * (1.0f / len) : Vec3{};
}

// Returns the first reason that applies, or nullptr to keep the history. Exactly 2 m still keeps
// it.
const char* historyResetReason(bool asked, const TemporalCamera& last, const TemporalCamera& now) {
    if (asked) return "asked";
    if (now.stage != last.stage) return "a new stage";
    if (length(now.eye - last.eye) > 2.0f) return "the camera moved more than 2 m";
    // Both directions must be unit length for the dot product to be the cosine; a value below cos
    // 25 degrees, about 0.906, means a wider angle.
    if (dot(now.forward, last.forward) < std::cos(0.43633232f)) return "the camera turned more than 25 degrees";
    return nullptr;
}

// Returns which copy of the part this is within the current frame, counted from 0; moved needs
// that number to find the same copy in the previous frame.
int ObjectMotionHistory::add(const void* part, const Mat4& world) {
    std::vector<Mat4>& list = current_[part];
    list.push_back(world);
    return int(list.size()) - 1;
}

// Finds last frame's transform of the same copy, or nullptr when there is none to use. The pointer
// refers into previous_ and lasts only as long as that entry is left alone.
const Mat4* ObjectMotionHistory::moved(const void* part, int ordinal, const Mat4& world) const {
    const auto before = previous_.find(part);
    const auto now = current_.find(part);
    // Copies are matched by order alone, so a changed count makes the pairing unreliable and drops
    // it for the whole part: three copies before and two now give nullptr for both. The count is
    // settled only once all copies of the frame are added.
    if (before == previous_.end() || now == current_.end() || before->second.size() != now->second.size()) return nullptr;
    if (ordinal < 0 || size_t(ordinal) >= before->second.size()) return nullptr;
    const Mat4& previous = before->second[size_t(ordinal)];
    // A bitwise comparison: the tiniest change counts as movement, and an unchanged transform
    // needs no motion of its own.
    if (std::memcmp(previous.m, world.m, sizeof(world.m)) == 0) return nullptr;
    const Vec3 a{previous.m[12], previous.m[13], previous.m[14]}, b{world.m[12], world.m[13], world.m[14]};
    // A translation beyond 1.5 is treated as a jump, not as motion. A pure rotation has distance 0
    // and is returned.
    return length(b - a) <= 1.5f ? &previous : nullptr;
}

// Gathers the resolve's tuning in one value; drawResolve passes each field on as a uniform at
// every draw.
ResolveTuning ResolveTuning::fromEnvironment() {
    ResolveTuning t;
    t.box = float(switches::number(Switch::TaaBox, 1.25));
    t.speedShare = float(switches::number(Switch::TaaSpeed, 0.04));
    t.velocityScale = float(switches::number(Switch::TaaVelScale, 1.0));
    t.bilinearHistory = switches::set(Switch::TaaBilinear);
    t.linearBlend = switches::set(Switch::TaaLinear);
    t.fixedShare = float(switches::number(Switch::TaaFixA, 0));
    t.zeroVelocity = switches::set(Switch::TaaZeroVel);
    return t;
}

// A known name gives its position from 1, so "reactive" is 2. Other text is read as a number,
// which makes an unknown word 0, and numbers above 4 pass through unchanged.
int taaViewOf(const char* text) {
    if (!text) return 0;
    static constexpr const char* kNames[] = {"velocity", "reactive", "weight", "error"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(text, kNames[i]) == 0) return i + 1;
    return std::atoi(text);
}

// Leaves unit 0 active. Without an adaptation texture, uAutoExposure is 0 and texture 0 is bound
// to the unit.
void setTemporalExposure(gl::Program& p, const TemporalExposure& e, int unit) {
    p.setInt("uAdapt", unit);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, e.adaptation);
    glActiveTexture(GL_TEXTURE0);
    p.setFloat("uExposure", e.exposure);
    p.setInt("uAutoExposure", e.adaptation ? 1 : 0);
    p.setVec4("uAutoKey", e.key[0], e.key[1], e.key[2], e.key[3]);
}

namespace {

// Replaces the texture instead of resizing it, so the framebuffer that used the old one has to be
// attached again.
void makeTargetTexture(GLuint& texture, int w, int h, GLenum internalFormat, GLenum format, GLenum filter) {
    if (texture) glDeleteTextures(1, &texture);
    texture = 0;
    gl::allocateTargetTexture(texture, internalFormat, w, h, format, GL_HALF_FLOAT, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Makes the framebuffer on first use only and leaves it bound; the caller unbinds it.
bool attach(GLuint& fbo, GLuint texture) {
    if (!fbo) glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void bindTexture(int unit, GLuint texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

} // namespace

// Does nothing while the size matches. remade tells the caller that the textures are new and hold
// nothing from earlier frames.
bool TemporalTargets::ensureMotion(int w, int h, bool& remade) {
    remade = false;
    if (motionReady(w, h)) return true;
    makeTargetTexture(motion_, w, h, GL_RG16F, GL_RG, GL_NEAREST);
    makeTargetTexture(opaque_, w, h, GL_RGBA16F, GL_RGBA, GL_NEAREST);
    makeTargetTexture(glow_, w, h, GL_RGBA16F, GL_RGBA, GL_LINEAR);
    const bool ok = attach(motionFbo_, motion_) && attach(opaqueFbo_, opaque_) && attach(glowFbo_, glow_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width_ = w;
    height_ = h;
    remade = true;
    if (!ok) {
        // A partial set is not kept: release also zeroes the size, so the next call starts from
        // scratch, and it drops the history too.
        release();
        return false;
    }
    return true;
}

bool TemporalTargets::snapshot(const SnapshotRun& run) {
    // Both flags fall before the checks, so a refused snapshot cannot leave an earlier one counted
    // as current.
    snapshotTaken_ = glowReady_ = false;
    if (!motionReady(run.renderWidth, run.renderHeight) || !opaque_) return false;
    if (glowFbo_) {
        glBindFramebuffer(GL_FRAMEBUFFER, glowFbo_);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Clearing the glow moved the binding; the scene's framebuffer is put back on either copy
        // path so that drawing can go on.
        glBindFramebuffer(GL_FRAMEBUFFER, run.sceneFramebuffer);
        glowReady_ = true;
    }
    if (run.copyImage) {
        glCopyImageSubData(run.sceneColour, GL_TEXTURE_2D, 0, 0, 0, 0, opaque_, GL_TEXTURE_2D, 0, 0, 0, 0,
                           run.renderWidth, run.renderHeight, 1);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, run.sceneFramebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, opaqueFbo_);
        glBlitFramebuffer(0, 0, run.renderWidth, run.renderHeight, 0, 0, run.renderWidth, run.renderHeight,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, run.sceneFramebuffer);
    }
    snapshotTaken_ = true;
    return true;
}

void TemporalTargets::cameraMotion(const CameraMotionRun& run) {
    glBindFramebuffer(GL_FRAMEBUFFER, motionFbo_);
    // The shader below samples the scene's depth, so no depth texture may stay attached to the
    // framebuffer being drawn, or the pass could read what it is bound to write.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    glViewport(0, 0, run.renderWidth, run.renderHeight);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBindSampler(0, 0);
    // Zero motion is also the fallback without a usable program, so the texture never keeps stale
    // vectors.
    if (run.zero || !run.program || !run.program->id) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    gl::Program& p = *run.program;
    p.use();
    p.setInt("uDepth", 0);
    // The depth was drawn with the jitter, so positions are recovered with the jittered inverse;
    // the two other matrices leave it out, so that jitter does not show up as motion.
    p.setMat4("uInvViewProjJit", run.inverseJitteredViewProjection);
    p.setMat4("uViewProj", run.viewProjection);
    p.setMat4("uViewProjPrev", run.previousViewProjection);
    p.setVec2("uSize", float(run.renderWidth), float(run.renderHeight));
    bindTexture(0, run.sceneDepth);
    run.drawTriangle();
}

bool TemporalTargets::resolve(const ResolveRun& run) {
    const int rw = run.renderWidth, rh = run.renderHeight, ow = run.outputWidth, oh = run.outputHeight;
    if (!history_[0].ensure(ow, oh, GL_RGBA16F, false) || !history_[1].ensure(ow, oh, GL_RGBA16F, false) ||
        !reactive_.ensure(rw, rh, GL_R8, false))
        return false;
    // A sampler object overrides a texture's own filtering, so units 0 to 5, all that drawResolve
    // uses, are freed of them.
    for (int unit = 5; unit >= 0; --unit) glBindSampler(GLuint(unit), 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);

    // The reactive mask: where the see-through passes changed the opaque picture.
    glBindFramebuffer(GL_FRAMEBUFFER, reactive_.fbo);
    glViewport(0, 0, rw, rh);
    if (snapshotTaken_ && run.reactive && run.reactive->id) {
        gl::Program& p = *run.reactive;
        p.use();
        p.setInt("uHdr", 0);
        p.setInt("uOpaque", 1);
        setTemporalExposure(p, run.exposure, 2);
        p.setInt("uGlow", 3);
        p.setInt("uGlowOn", glowReady_ ? 1 : 0);
        p.setFloat("uGain", 10.0f);
        p.setFloat("uForce", run.reactiveForce);
        bindTexture(3, glowReady_ ? glow_ : 0);
        bindTexture(1, opaque_);
        bindTexture(0, run.sceneColour);
        run.drawTriangle();
    } else {
        // No snapshot (the render size changed, the history restarts): nothing is reactive,
        // the forced value included.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The snapshot is used up here; a frame that takes no new one gets the cleared mask instead.
    snapshotTaken_ = false;

    // The input colour, with the dissolve pattern averaged away where this frame has it.
    input_ = run.sceneColour;
    // The target is allocated only when there is a pattern to remove; if that fails, the scene
    // colour stays the input.
    if (run.ditherMask && run.ditherApply && run.ditherApply->id && dither_.ensure(rw, rh, GL_RGBA16F, false)) {
        glBindFramebuffer(GL_FRAMEBUFFER, dither_.fbo);
        glViewport(0, 0, rw, rh);
        gl::Program& p = *run.ditherApply;
        p.use();
        p.setInt("uHdr", 0);
        p.setInt("uMask", 1);
        bindTexture(1, run.ditherMask);
        bindTexture(0, run.sceneColour);
        run.drawTriangle();
        input_ = dither_.colour;
    }

    // From here pingPong_ names the buffer being written and pingPong_ ^ 1 the previous result.
    // With 0 before, this frame writes history 1 and reads history 0; the vendor path swaps as
    // well.
    pingPong_ ^= 1;
    if (run.markInputs) run.markInputs();
    // The callback's true means it has filled the history buffer itself; false falls through to
    // the built-in resolve.
    const bool vendor = run.vendor && run.vendor(input_, history_[size_t(pingPong_)].fbo);
    // The glow layer is this frame's until the next snapshot clears it.
    glowReady_ = false;
    if (vendor) return true;
    glBindFramebuffer(GL_FRAMEBUFFER, history_[size_t(pingPong_)].fbo);
    glViewport(0, 0, ow, oh);
    drawResolve(run, input_, 0);
    return true;
}

// Redraws with the input and buffers of the last resolve into whatever framebuffer and viewport
// the caller has set, without swapping the history.
void TemporalTargets::resolveView(const ResolveRun& run, int view) { drawResolve(run, input_, view); }

void TemporalTargets::drawResolve(const ResolveRun& run, uint32_t input, int view) {
    if (!run.taa || !run.taa->id) return;
    gl::Program& p = *run.taa;
    p.use();
    p.setInt("uColor", 0);
    p.setInt("uVel", 1);
    p.setInt("uDepth", 2);
    p.setInt("uReactive", 3);
    p.setInt("uHistory", 4);
    setTemporalExposure(p, run.exposure, 5);
    p.setVec2("uInSize", float(run.renderWidth), float(run.renderHeight));
    p.setVec2("uOutSize", float(run.outputWidth), float(run.outputHeight));
    p.setVec2("uJitter", run.jitter[0], run.jitter[1]);
    p.setInt("uReset", run.reset ? 1 : 0);
    p.setInt("uZeroVel", run.tuning.zeroVelocity ? 1 : 0);
    p.setInt("uDebugView", view);
    p.setFloat("uBox", run.tuning.box);
    p.setFloat("uSpeedShare", run.tuning.speedShare);
    p.setFloat("uVelScale", run.tuning.velocityScale);
    p.setInt("uHistBilinear", run.tuning.bilinearHistory ? 1 : 0);
    p.setInt("uLinearBlend", run.tuning.linearBlend ? 1 : 0);
    p.setFloat("uFixShare", run.tuning.fixedShare);
    // The buffer not being written, since sampling the current target would be a feedback loop.
    bindTexture(4, history_[size_t(pingPong_ ^ 1)].colour);
    bindTexture(3, reactive_.colour);
    bindTexture(2, run.sceneDepth);
    bindTexture(1, motion_);
    bindTexture(0, input);
    run.drawTriangle();
    // This texture becomes the render target at the next swap, so it is not left bound for
    // sampling.
    bindTexture(4, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Draws into the framebuffer bound by the caller, which must not be the one that holds run.source.
void TemporalTargets::sharpen(const SharpenRun& run) {
    if (!run.program || !run.program->id) return;
    gl::Program& r = *run.program;
    r.use();
    r.setInt("uSrc", 0);
    r.setFloat("uSharpness", run.sharpness);
    r.setFloat("uRange", run.range);
    r.setFloat("uGrain", run.grain);
    r.setFloat("uTime", run.time);
    bindTexture(0, run.source);
    run.drawTriangle();
}

// May be called repeatedly, as names already 0 are skipped. pingPong_ is left alone because either
// value still picks a valid pair.
void TemporalTargets::release() {
    const GLuint textures[] = {motion_, opaque_, glow_};
    const GLuint framebuffers[] = {motionFbo_, opaqueFbo_, glowFbo_};
    for (GLuint t : textures)
        if (t) glDeleteTextures(1, &t);
    for (GLuint f : framebuffers)
        if (f) glDeleteFramebuffers(1, &f);
    motion_ = opaque_ = glow_ = motionFbo_ = opaqueFbo_ = glowFbo_ = 0;
    width_ = height_ = 0;
    snapshotTaken_ = glowReady_ = false;
    for (gl::Framebuffer& f : history_) f.release();
    reactive_.release();
    dither_.release();
    final_.release();
    blur_.release();
}

} // namespace vorn::remastered
