#pragma once
// A vendor temporal upscaler (DLSS, FSR 3, XeSS) behind one interface: it owns the four input
// images and the output image it shares with GL, is prepared for a render size, an output
// size and a quality step, and evaluates once a frame; the same device can present the frame.
// Failures come back as false with a short reason in plain words.
#include <memory>
#include <string>

#include <GL/glew.h>

namespace vorn::remastered::upscale {

// What one evaluation reads besides the images (the caller fills it each frame).
struct BackendFrame {
    float jitterX = 0, jitterY = 0;          // this frame's sub-pixel jitter in render pixels
    float motionScaleX = 1, motionScaleY = 1; // the motion image's channels times these: render pixels
    bool reset = false;                      // the history is discarded this frame
    float frameTimeMs = 0;
    float cameraNear = 0.5f, cameraFar = 140.0f, fovY = 0.785f;
};

class TemporalBackend {
public:
    virtual ~TemporalBackend() = default;
    // The library's name before the first prepare; after it a line naming the version, the
    // quality step, the sizes and the GPU. Valid until the next prepare.
    virtual const char* description() const = 0;
    // Ready for these sizes; ratio (render over output along one axis) picks the quality step.
    // The same five numbers as the last success return true at once.
    virtual bool prepare(int renderWidth, int renderHeight, int outputWidth, int outputHeight, float ratio,
                         std::string& error) = 0;
    // The GL names of the shared images; asked every frame (a prepare may remake them).
    virtual GLuint colorTexture() const = 0;
    virtual GLuint depthTexture() const = 0;
    virtual GLuint motionTexture() const = 0;
    virtual GLuint reactiveTexture() const = 0;
    virtual GLuint outputTexture() const = 0;
    // Runs the library on the inputs' current contents into the output.
    virtual bool evaluate(const BackendFrame& frame, std::string& error) = 0;
    // Shows the window's drawn back buffer through the backend's own swapchain.
    virtual bool present(int width, int height, bool vsync, std::string& error) = 0;
    virtual void stopPresenting(bool keepSurface) = 0;
    // Deletes the GL framebuffer the presentation made on the loading screen's context.
    virtual void releaseGlFramebuffer() = 0;
};

} // namespace vorn::remastered::upscale
