#pragma once
// A temporal backend of the tests' own behind the vendor upscalers' interface, on a real
// Vulkan bridge: its "library" is a linear blit of the colour input onto the output, run by
// Vulkan on the images it shares with GL. The bridge orders the two APIs by CPU waits, as the
// drivers here share images but no semaphores.
#include <memory>
#include <string>

#include "remastered/upscale/temporal_backend.h"
#include "remastered/upscale/vulkan_bridge.h"

namespace vorn::test {

class BridgeBlitBackend final : public remastered::upscale::TemporalBackend {
public:
    // Nothing, with the bridge's reason in why, when it cannot be made.
    static std::unique_ptr<BridgeBlitBackend> make(std::string* why);
    ~BridgeBlitBackend() override;

    const char* description() const override { return description_.c_str(); }
    bool prepare(int renderWidth, int renderHeight, int outputWidth, int outputHeight, float ratio,
                 std::string& error) override;
    GLuint colorTexture() const override { return colour_.texture; }
    GLuint depthTexture() const override { return depth_.texture; }
    GLuint motionTexture() const override { return motion_.texture; }
    GLuint reactiveTexture() const override { return reactive_.texture; }
    GLuint outputTexture() const override { return output_.texture; }
    bool evaluate(const remastered::upscale::BackendFrame& frame, std::string& error) override;
    bool present(int width, int height, bool vsync, std::string& error) override;
    void stopPresenting(bool keepSurface) override { bridge_.releaseSwapchain(keepSurface); }
    void releaseGlFramebuffer() override { bridge_.releaseGlFramebuffer(); }

    remastered::upscale::VulkanBridge& bridge() { return bridge_; }
    int evaluations = 0;

private:
    BridgeBlitBackend() = default;
    remastered::upscale::VulkanBridge bridge_;
    remastered::upscale::SharedImage colour_, depth_, motion_, reactive_, output_;
    int size_[4] = {0, 0, 0, 0};
    bool prepared_ = false;
    std::string description_ = "BLIT";
};

} // namespace vorn::test
