// FSR 3 upscaling through AMD's FidelityFX API on the backend's own Vulkan device. The
// FidelityFX loader is loaded from the executable's folder for the backend's life and its four
// entry points found by name; every call through them takes one of FidelityFX's description
// records, which are AMD's and not part of this build, so the backend stops where its first
// record is needed: making the upscale context.
#include <fmt/format.h>

#include "app/core/switches.h"
#include "platform/shared_library.h"
#include "remastered/upscale/bridged_backend.h"
#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {
namespace {

// The context's flags: high-dynamic-range input and automatic exposure; with a debug level
// above 0 also FidelityFX's input checking and debug visualisation.
constexpr uint32_t kContextFlags = 0x1 | 0x20;
constexpr uint32_t kDebugFlags = 0x80 | 0x200;

class Fsr3Backend final : public BridgedBackend {
public:
    Fsr3Backend() : BridgedBackend("FSR", qualitySteps(UpscalerKind::Fsr3)) {}
    ~Fsr3Backend() override {
        bridge().waitIdle();
        // No upscale context is ever made here, so there is none for ffxDestroyContext.
        releaseImages();
        loader_.close(); // after the images, before the bridge
    }

    bool init(const BackendStart& start, std::string& error) {
        if (std::string why = openVendorLibrary(loader_, start.folder, kFsr3Loader,
                                                {"ffxCreateContext", "ffxDestroyContext", "ffxQuery", "ffxDispatch"},
                                                "the FidelityFX loader lacks its entry points");
            !why.empty()) {
            error = why;
            return false;
        }
        return bridge().init({}, {}, error, {}, start.sync);
    }

protected:
    bool upscalerMade() const override { return false; }
    void dropUpscaler() override {}
    // What the context description would carry is said with the record it needs.
    bool makeUpscaler(const PrepareSizes& s, const QualityStep& step, std::string&, std::string& error) override {
        const bool debug = switches::integer(Switch::Fsr3Debug, 0) > 0;
        const uint32_t flags = kContextFlags | (debug ? kDebugFlags : 0u);
        error = fmt::format("the FidelityFX upscale context description is not part of this build: {}, flags {:#x}{}, "
                            "{}x{} to {}x{}",
                            step.name, flags, debug ? " with the message callback" : "", s.renderWidth, s.renderHeight,
                            s.outputWidth, s.outputHeight);
        return false;
    }
    bool dispatch(const BackendFrame&, Dispatch&, std::string& error) override {
        error = "the FidelityFX upscale dispatch description is not part of this build";
        return false;
    }

private:
    platform::SharedLibrary loader_;
};

} // namespace

std::unique_ptr<TemporalBackend> startFsr3(const BackendStart& start, std::string* why) {
    return startBackend<Fsr3Backend>(start, why);
}

} // namespace vorn::remastered::upscale
