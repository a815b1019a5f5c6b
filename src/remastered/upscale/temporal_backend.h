#pragma once
// A vendor temporal upscaler (DLSS, FSR 3, XeSS) driven by the modern pipeline's temporal
// step. No backend can be made in this build (the Vulkan bridge they run on is not part of
// it), so the pipeline never owns one; the interface is what the temporal step talks to.
#include <string>

#include <GL/glew.h>

namespace vorn::remastered::upscale {

class TemporalBackend {
public:
    virtual ~TemporalBackend() = default;
    virtual std::string description() const = 0;
    // Deletes the GL framebuffer the presentation made on the loading screen's context.
    virtual void releaseGlFramebuffer() = 0;
};

} // namespace vorn::remastered::upscale
