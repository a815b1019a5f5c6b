/*
 * Carries a frame from GL to a vendor upscaler and back, and optionally to the screen. ensure
 * makes and prepares the backend, and evaluate then packs the inputs, runs it and copies the
 * output into the history. A failure in either drops the backend and sets latched_, which keeps
 * the vendor path off until kindChanged. The public calls take turns_, because the loading
 * screen's calls use the same backend as the frame's.
 */
#include "remastered/upscale/upscaler_handoff.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/program.h"
#include "remastered/upscale/best_upscaler.h"
#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {
namespace {

// Indexed by UpscalerKind's value, so the order must follow that enum.
constexpr Switch kJitterSwitches[kUpscalerKinds] = {Switch::OffJitter,  Switch::Fsr1Jitter, Switch::NisJitter,
                                                    Switch::SsaaJitter, Switch::TaaJitter,  Switch::DlssJitter,
                                                    Switch::Fsr3Jitter, Switch::XessJitter};

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void bindTexture(int unit, GLuint texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

} // namespace

int vulkanPresentModeOf(const char* text) {
    if (text && std::strcmp(text, "0") == 0) return 0;
    if (text && std::strcmp(text, "all") == 0) return 2;
    return 1;
}

// Mode 1 takes only DLSS and XeSS through Vulkan, while mode 2 takes whichever kind has a backend.
// Without vsync GL swaps in every mode.
bool presentsThroughVulkan(int mode, UpscalerKind kind, bool vsync, bool backend, int width, int height) {
    if (mode == 0 || !vsync || !backend || width < 1 || height < 1) return false;
    return mode == 2 || kind == UpscalerKind::Dlss || kind == UpscalerKind::Xess;
}

// True means the frame is already on the screen; on false the caller still has to swap through GL.
bool UpscalerHandoff::present(UpscalerKind kind, bool vsync, int width, int height, bool fullscreen) {
    const std::lock_guard turn(turns_);
    static const int mode = vulkanPresentModeOf(switches::text(Switch::VkPresent));
    static const bool inFullscreen = switches::set(Switch::VkPresentFullscreen);
    TemporalBackend* backend = latched_ ? nullptr : backend_.get();
    bool through = !presentFailed_ && presentsThroughVulkan(mode, kind, vsync, backend != nullptr, width, height);
    if (through && fullscreen && !inFullscreen) {
        if (!fullscreenTold_) logInfo("modern: fullscreen: GL swaps the frames (through Vulkan in a window only)");
        fullscreenTold_ = true;
        // Falls through to the end rather than returning, so that a swapchain used in the window
        // before is stopped.
        through = false;
    }
    if (through) {
        std::string why;
        if (backend->present(width, height, vsync, why)) {
            presented_ = true;
            return true;
        }
        logWarn("modern: the frame cannot be handed to the screen through Vulkan ({}): GL swaps it", why);
        // One failure ends this path for later frames as well; kindChanged and release leave the
        // flag set.
        presentFailed_ = true;
        backend->stopPresenting(false);
        presented_ = false;
        return false;
    }
    if (presented_ && backend) backend->stopPresenting(false);
    presented_ = false;
    return false;
}

// Goes through Vulkan only if the last call to present did. A failure here is logged once but
// neither stops the swapchain nor sets presentFailed_, so the next frame tries again.
bool UpscalerHandoff::presentLoadingFrame(bool vsync, int width, int height) {
    const std::lock_guard turn(turns_);
    TemporalBackend* backend = latched_ ? nullptr : backend_.get();
    if (!presented_ || presentFailed_ || !backend || width < 1 || height < 1) return false;
    std::string why;
    if (backend->present(width, height, vsync, why)) {
        if (!loadingShownTold_) logInfo("modern: the loading frames handed to the screen through Vulkan");
        loadingShownTold_ = true;
        return true;
    }
    if (!loadingFailedTold_)
        logWarn("modern: a loading frame not handed to the screen through Vulkan ({}): GL swaps it", why);
    loadingFailedTold_ = true;
    return false;
}

std::unique_ptr<TemporalBackend> makeVendorBackend(UpscalerKind kind, std::string* why) {
    switch (kind) {
    case UpscalerKind::Dlss: return makeDlss(why);
    case UpscalerKind::Fsr3: return makeFsr3(why);
    case UpscalerKind::Xess: return makeXess(why);
    default:
        if (why) *why = std::string(upscalerLabel(kind)) + " is no vendor upscaler";
        return nullptr;
    }
}

std::array<std::pair<float, float>, kUpscalerKinds> readJitterSettings() {
    std::array<std::pair<float, float>, kUpscalerKinds> pairs;
    for (int k = 0; k < kUpscalerKinds; ++k) {
        // sscanf leaves a number it cannot read untouched, so "0.5" gives (0.5, -1) and unreadable
        // text keeps both defaults.
        pairs[size_t(k)] = {1.0f, -1.0f};
        if (const char* text = switches::text(kJitterSwitches[k]))
            std::sscanf(text, "%f,%f", &pairs[size_t(k)].first, &pairs[size_t(k)].second);
    }
    return pairs;
}

const std::array<std::pair<float, float>, kUpscalerKinds>& jitterSettings() {
    static const auto pairs = readJitterSettings();
    return pairs;
}

// With the default scale (1, -1) a jitter of (0.25, 0.25) is handed on as (0.25, -0.25).
BackendFrame backendFrameOf(const std::array<float, 2>& jitter, const std::pair<float, float>& scale, int rw, int rh,
                            bool reset, float stepSeconds, const Mat4& p) {
    BackendFrame f;
    f.jitterX = jitter[0] * scale.first;
    f.jitterY = jitter[1] * scale.second;
    f.motionScaleX = float(rw);
    f.motionScaleY = float(rh);
    f.reset = reset;
    // The step is held to at least 1/240 s, about 4.17 ms, so a zero step never reaches the
    // library as no time at all.
    f.frameTimeMs = std::max(1.0f / 240.0f, stepSeconds) * 1000.0f;
    // Recovers the camera from the projection matrix. With m[10] = 2, m[14] = -3 and m[5] = 1, a
    // is 3 and h is 1.5, which gives near 1, far 3 and a field of view of 1.571. A matrix that
    // fails the test, which also guards the divisions, leaves BackendFrame's defaults.
    const float a = p.m[10] + 1.0f, h = a * 0.5f;
    if (a > 0.000001f && h > 1.000001f && p.m[5] > 0.000001f) {
        f.cameraNear = -p.m[14] / a;
        f.cameraFar = f.cameraNear * h / (h - 1.0f);
        f.fovY = 2.0f * std::atan(1.0f / p.m[5]);
    }
    return f;
}

// Expects turns_ to be held by the caller. Logging comes before the reset because the description
// belongs to the backend; the constant false lets callers return the result directly.
bool UpscalerHandoff::fallBack(UpscalerKind kind, const char* what, const std::string& reason) {
    logWarn("modern: {} {} ({}): the own TAA instead", backend_ ? backend_->description() : upscalerLabel(kind), what,
            reason);
    backend_.reset();
    latched_ = true;
    return false;
}

bool UpscalerHandoff::ensure(UpscalerKind kind, int rw, int rh, int ow, int oh, float renderScale) {
    const std::lock_guard turn(turns_);
    if (latched_) return false;
    // Stays -1 in the log when the backend already existed and was only prepared again.
    double madeMs = -1;
    if (!backend_) {
        const auto start = std::chrono::steady_clock::now();
        std::string why;
        backend_ = factory_ ? factory_(kind, &why) : nullptr;
        if (!backend_) return fallBack(kind, "not running", why);
        madeMs = msSince(start);
    }
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    if (!backend_->prepare(rw, rh, ow, oh, renderScale, reason)) return fallBack(kind, "could not be prepared", reason);
    const double preparedMs = msSince(start);
    // Called each frame, so the line is written only when the description differs from the last
    // one logged.
    if (loggedDescription_ != backend_->description()) {
        loggedDescription_ = backend_->description();
        logInfo("modern: upscaler {} (made in {:.0f} ms, prepared in {:.0f} ms)", loggedDescription_, madeMs,
                preparedMs);
    }
    return true;
}

bool UpscalerHandoff::evaluate(const HandoffRun& run) {
    const std::lock_guard turn(turns_);
    if (latched_ || !backend_ || !run.pack || !run.pack->id) return false;
    TemporalBackend& b = *backend_;
    if (!packFbo_) glGenFramebuffers(1, &packFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, packFbo_);
    const GLuint inputs[4] = {b.colorTexture(), b.depthTexture(), b.motionTexture(), b.reactiveTexture()};
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
    // Attached anew on each run, because a prepare may have remade the images under other names.
    for (int i = 0; i < 4; ++i) glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, inputs[i], 0);
    glDrawBuffers(4, buffers);
    glViewport(0, 0, run.renderWidth, run.renderHeight);
    glowSubtracted_ = run.glowReady && !run.coronasInUpscaler;
    gl::Program& p = *run.pack;
    p.use();
    p.setInt("uHdr", 0);
    p.setInt("uDepth", 1);
    p.setInt("uVel", 2);
    p.setInt("uReactive", 3);
    p.setInt("uGlowSub", 4);
    p.setInt("uGlowSubOn", glowSubtracted_ ? 1 : 0);
    // Units are bound from 4 down to 0, which leaves unit 0 active for the code that follows.
    bindTexture(4, glowSubtracted_ ? run.glow : 0);
    bindTexture(3, run.reactive);
    bindTexture(2, run.motion);
    bindTexture(1, run.sceneDepth);
    bindTexture(0, run.inputColour);
    run.drawTriangle();
    // Detached before the library runs, so that this framebuffer holds no reference to images the
    // backend may delete.
    for (int i = 0; i < 4; ++i) glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[i], GL_TEXTURE_2D, 0, 0);
    glDrawBuffers(1, buffers);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (run.mark) run.mark("upscaler pack");

    const BackendFrame frame = backendFrameOf(run.jitter, jitterSettings()[size_t(run.kind)], run.renderWidth,
                                              run.renderHeight, run.reset, run.stepSeconds, run.projection);
    std::string reason;
    if (!b.evaluate(frame, reason)) {
        // The packed colour goes unused after a failure, so the glow must not count as already
        // subtracted.
        glowSubtracted_ = false;
        return fallBack(run.kind, "failed", reason);
    }
    if (!readFbo_) glGenFramebuffers(1, &readFbo_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, b.outputTexture(), 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, run.writtenHistory);
    // The destination's rows run backwards, which turns the picture over: at height 1080, source
    // row 0 lands in row 1079. Both sizes are equal, so GL_NEAREST copies the pixels unfiltered.
    glBlitFramebuffer(0, 0, run.outputWidth, run.outputHeight, 0, run.outputHeight, run.outputWidth, 0,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (run.mark) run.mark("upscaler");
    return true;
}

void UpscalerHandoff::releaseLoadingFramebuffer() {
    const std::lock_guard turn(turns_);
    if (backend_) backend_->releaseGlFramebuffer();
}

// Clearing the latch gives the new kind its own attempt, and the emptied description makes ensure
// log again.
void UpscalerHandoff::kindChanged() {
    const std::lock_guard turn(turns_);
    backend_.reset();
    latched_ = false;
    loggedDescription_.clear();
}

void UpscalerHandoff::release() {
    const std::lock_guard turn(turns_);
    backend_.reset();
    if (packFbo_) glDeleteFramebuffers(1, &packFbo_);
    if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
    // Zeroed names let a later evaluate create the framebuffers again; latched_ is left as it was.
    packFbo_ = readFbo_ = 0;
}

} // namespace vorn::remastered::upscale
