/*
 * Drives FramePacing for the main loop: measuring starts at the first frame, when a GL context can
 * exist, and the frame rate cap is passed on before each frame begins.
 */
#include "app/loop_pacing.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include "platform/gl_context.h"

namespace vorn {
namespace {

// Returns 0 for an unknown rate, as SDL itself does for an unspecified one.
int currentRefreshRate() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) return 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

} // namespace

LoopPacing::LoopPacing() : device_(&currentRefreshRate), pacing_(device_, std::make_unique<Nvml>()) {}

void LoopPacing::beginFrame(int frameRateCap) {
    if (!started_) {
        // Set whatever the check below finds, so measuring is decided once.
        started_ = true;
        // A pipeline that draws without OpenGL (a test's) is not measured.
        if (platform::glContextCurrent() && glQueryCounter) pacing_.start(GlPacingDevice::hasMemoryInfo());
    }
    pacing_.setFrameRateCap(frameRateCap);
    pacing_.beginFrame();
}

} // namespace vorn
