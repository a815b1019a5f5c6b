#pragma once
// The hand-off of the temporal step to a vendor upscaler: the backend made on first need and
// prepared each frame, the frame's colour, depth, motion and reactive mask packed into its
// inputs in one draw, the evaluation, and its output copied back upright into the history the
// temporal step writes. Any failure warns once, drops the backend and latches: the own TAA
// does the work (in that very frame) until the player chooses another upscaler kind.
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <GL/glew.h>

#include "app/core/math.h"
#include "remastered/upscale/temporal_backend.h"
#include "remastered/upscale/upscaler_kind.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered::upscale {

// Makes the backend of a kind, or nothing with the reason in why.
using BackendFactory = std::function<std::unique_ptr<TemporalBackend>(UpscalerKind kind, std::string* why)>;
// The vendor backend of a kind (its factory), or nothing with the reason in why.
std::unique_ptr<TemporalBackend> makeVendorBackend(UpscalerKind kind, std::string* why);

// Per upscaler kind the factors on the temporal jitter handed to its backend: (1, -1) unless
// VORN_<KEY>_JITTER gives "x,y" (one number sets x only). Read once per process.
const std::array<std::pair<float, float>, kUpscalerKinds>& jitterSettings();
std::array<std::pair<float, float>, kUpscalerKinds> readJitterSettings();

// The record a backend reads: the jitter times the kind's factors, the motion scale of the
// render size, the reset, the frame time (at least 1/240 s) and the camera's near, far and
// vertical field of view from the unjittered projection (0.5, 140, 0.785 when it is no
// left-handed perspective).
BackendFrame backendFrameOf(const std::array<float, 2>& jitter, const std::pair<float, float>& scale, int renderWidth,
                            int renderHeight, bool reset, float stepSeconds, const Mat4& projection);

// VORN_VK_PRESENT's mode: "0" never (0), "all" with any vendor backend (2), anything else or
// unset with DLSS and XeSS only (1).
int vulkanPresentModeOf(const char* text);
// Whether a frame may go to the screen through the backend's swapchain: only with vsync, a
// backend that exists, a frame of some size and a kind the mode allows.
bool presentsThroughVulkan(int mode, UpscalerKind kind, bool vsync, bool backend, int width, int height);

// The frame the temporal step hands over.
struct HandoffRun {
    UpscalerKind kind = UpscalerKind::Taa;
    GLuint inputColour = 0, sceneDepth = 0, motion = 0, reactive = 0, glow = 0;
    bool glowReady = false;
    int renderWidth = 1, renderHeight = 1, outputWidth = 1, outputHeight = 1;
    float renderScale = 1;
    std::array<float, 2> jitter{};
    bool reset = false;
    float stepSeconds = 0;
    Mat4 projection;
    GLuint writtenHistory = 0; // the framebuffer of the history written this frame
    gl::Program* pack = nullptr;
    bool coronasInUpscaler = false; // VORN_CORONA_IN_UPSCALER: the glow stays in the input
    std::function<void()> drawTriangle;
    std::function<void(const char*)> mark; // the GPU timer's sections
};

class UpscalerHandoff {
public:
    UpscalerHandoff() = default;
    ~UpscalerHandoff() { release(); }
    UpscalerHandoff(const UpscalerHandoff&) = delete;
    UpscalerHandoff& operator=(const UpscalerHandoff&) = delete;

    // The backends' maker (the vendor backends of this build unless replaced).
    void setFactory(BackendFactory factory) { factory_ = std::move(factory); }
    // A prepared backend of the kind for these sizes; false (warned once, latched) when it
    // cannot be made or prepared, and at once while latched.
    bool ensure(UpscalerKind kind, int renderWidth, int renderHeight, int outputWidth, int outputHeight,
                float renderScale);
    // Packs, evaluates and copies the output into the written history; false after a failure.
    bool evaluate(const HandoffRun& run);
    // Shows the window's drawn back buffer through the backend's swapchain when the rules
    // allow (in a window, or in fullscreen with VORN_VK_PRESENT_FULLSCREEN); true when it did.
    // A failure is told once and GL swaps from then on; a frame that goes out through GL after
    // one that went through Vulkan ends the swapchain.
    bool present(UpscalerKind kind, bool vsync, int width, int height, bool fullscreen);
    // A loading frame, drawn on the loading screen's context into the window's back buffer,
    // shown through the same swapchain while the game's frames go out that way; true when it
    // did. The first success and the first failure are told once; a failure (a swapchain
    // that would have to be made again there) leaves the frame to GL's swap and the game's
    // next frame to the swapchain.
    bool presentLoadingFrame(bool vsync, int width, int height);
    // At the end of the loading frames, on the loading screen's context: the presentation's
    // framebuffer made there goes.
    void releaseLoadingFramebuffer();
    // The player chose another kind: the backend goes, the latch and the logged line clear.
    void kindChanged();
    bool latched() const { return latched_; }
    TemporalBackend* backend() const { return backend_.get(); }
    // The coronas were taken out of this frame's input: the tone map adds them back.
    bool glowSubtracted() const { return glowSubtracted_; }
    void clearGlowSubtracted() { glowSubtracted_ = false; }
    void release();

private:
    bool fallBack(UpscalerKind kind, const char* what, const std::string& reason);

    BackendFactory factory_ = makeVendorBackend;
    std::unique_ptr<TemporalBackend> backend_;
    bool latched_ = false, glowSubtracted_ = false;
    bool presented_ = false, presentFailed_ = false, fullscreenTold_ = false;
    bool loadingShownTold_ = false, loadingFailedTold_ = false;
    std::string loggedDescription_;
    GLuint packFbo_ = 0, readFbo_ = 0;
    // The loading screen's thread presents beside the main thread's frames; the backend's
    // device and queue serve one of them at a time.
    std::mutex turns_;
};

} // namespace vorn::remastered::upscale
