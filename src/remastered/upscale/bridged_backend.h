#pragma once
// What every vendor upscaler backend shares: its own Vulkan bridge, the five images it shares
// with GL (colour, depth, motion and reactive mask at the render size, the output at the output
// size), the five numbers of its last successful prepare, its description, the common steps of
// prepare and evaluate, and presenting through the bridge's swapchain. A backend adds its
// library: the object it makes for a prepare, the work it records for a frame, and its texts.
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "remastered/upscale/temporal_backend.h"
#include "remastered/upscale/upscaler_kind.h"
#include "remastered/upscale/vulkan_bridge.h"

namespace vorn::platform {
class SharedLibrary;
}

namespace vorn::remastered::upscale {

// One quality step of a vendor library, taken when the ratio is greater than `above`.
struct QualityStep {
    float above;
    int value;        // the library's own number for the step
    const char* name; // as the backend's texts name it
};
// The steps of a vendor kind's library, highest first; the last one is taken otherwise. An
// empty table for a kind that is no vendor upscaler.
std::span<const QualityStep> qualitySteps(UpscalerKind kind);
// The step a ratio selects; the table must not be empty.
const QualityStep& qualityFor(std::span<const QualityStep> steps, float ratio);

// Where a backend starts: the folder its library is looked for in, and how its bridge orders
// the two APIs (shared semaphores in the game; CPU waits on drivers that share no semaphores,
// for tools and tests).
struct BackendStart {
    std::string folder;
    BridgeSync sync = BridgeSync::Semaphores;
};

// The sizes of one prepare.
struct PrepareSizes {
    int renderWidth = 0, renderHeight = 0, outputWidth = 0, outputHeight = 0;
    bool operator==(const PrepareSizes&) const = default;
};

// A prepared backend's description: "{head} {quality} ({w}x{h} to {W}x{H}) on {device}", the
// head naming the library and its version, the sizes render then output.
std::string describePrepared(std::string_view head, const QualityStep& step, const PrepareSizes& sizes,
                             std::string_view device);

class BridgedBackend : public TemporalBackend {
public:
    ~BridgedBackend() override;
    BridgedBackend(const BridgedBackend&) = delete;
    BridgedBackend& operator=(const BridgedBackend&) = delete;

    const char* description() const final { return description_.c_str(); }
    // The step of the ratio; nothing when the library's object exists for the same five
    // numbers; else the device waits, the old object goes, the five images are made anew in
    // the order colour, depth, motion, reactive, output, and the library makes its object.
    bool prepare(int renderWidth, int renderHeight, int outputWidth, int outputHeight, float ratio,
                 std::string& error) final;
    GLuint colorTexture() const final { return colour_.texture; }
    GLuint depthTexture() const final { return depth_.texture; }
    GLuint motionTexture() const final { return motion_.texture; }
    GLuint reactiveTexture() const final { return reactive_.texture; }
    GLuint outputTexture() const final { return output_.texture; }
    // The library's work on the bridge between GL's hand-over and GL's wait. When the run
    // fails, the library's text for a failing code it kept replaces the bridge's reason.
    bool evaluate(const BackendFrame& frame, std::string& error) final;
    bool present(int width, int height, bool vsync, std::string& error) final;
    void stopPresenting(bool keepSurface) final;
    void releaseGlFramebuffer() final;

    VulkanBridge& bridge() { return bridge_; }

protected:
    // The description until the first successful prepare, and the library's quality steps.
    BridgedBackend(const char* description, std::span<const QualityStep> steps);

    // What one evaluation hands the bridge: the library's work recorded into the frame's
    // command buffer (keeping the library's result code, true when that code means success),
    // and the library's text for the kept code when it is a failure (empty when it is none).
    struct Dispatch {
        VulkanBridge::Record record;
        std::function<std::string()> failure;
    };

    // Whether the library's object of the last successful prepare exists.
    virtual bool upscalerMade() const = 0;
    // Lets it go (the device is idle); afterwards upscalerMade() is false.
    virtual void dropUpscaler() = 0;
    // Makes it for these sizes and this step once the images are made; true with the
    // backend's new description, else false with the reason.
    virtual bool makeUpscaler(const PrepareSizes& sizes, const QualityStep& step, std::string& description,
                              std::string& error) = 0;
    // The frame in the library's terms; false with the reason when it cannot be put so.
    virtual bool dispatch(const BackendFrame& frame, Dispatch& out, std::string& error) = 0;

    // The five images go (the device must be idle). A backend's destructor calls it after its
    // vendor objects went and before what its library needs freed after the images.
    void releaseImages();
    const SharedImage& colourImage() const { return colour_; }
    const SharedImage& outputImage() const { return output_; }
    const PrepareSizes& preparedSizes() const { return last_; }

private:
    VulkanBridge bridge_;
    SharedImage colour_, depth_, motion_, reactive_, output_;
    std::span<const QualityStep> steps_;
    PrepareSizes last_;
    int lastQuality_ = 0;
    std::string description_;
};

// Opens the vendor library of that file name in the folder; empty when it is open and exports
// every entry point named, else the reason (lacks when an entry point is missing).
std::string openVendorLibrary(platform::SharedLibrary& library, const std::string& folder, const char* name,
                              std::initializer_list<const char*> entries, const std::string& lacks);

// The factory's steps after its probe: the backend is made and started with its init(start,
// error); one whose init fails is destroyed at once (releasing whatever it made), and nothing
// comes back, with the reason in why.
template <class Backend>
std::unique_ptr<TemporalBackend> startBackend(const BackendStart& start, std::string* why) {
    auto backend = std::make_unique<Backend>();
    std::string error;
    if (backend->init(start, error)) return backend;
    backend.reset();
    if (why) *why = error;
    return nullptr;
}

} // namespace vorn::remastered::upscale
