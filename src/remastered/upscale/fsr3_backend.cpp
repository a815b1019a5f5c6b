// FSR 3 upscaling through AMD's FidelityFX API on the backend's own Vulkan device. The
// FidelityFX loader is loaded from the executable's folder for the backend's life and its four
// entry points found by name; every call through them takes one of FidelityFX's description
// records, which are AMD's and not part of this build, so the backend stops where its first
// record is needed: making the upscale context. What the backend decides itself around those
// records (fsr3_backend.h) is kept beside it.
#include "remastered/upscale/fsr3_backend.h"

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/shared_library.h"
#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {
namespace {

constexpr uint32_t kContextFlags = 0x1 | 0x20; // high-dynamic-range input, automatic exposure
constexpr uint32_t kDebugFlags = 0x80 | 0x200; // input checking, debug visualisation
constexpr uint32_t kDrawDebugView = 0x1;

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
        const int level = fsr3DebugLevel();
        const uint32_t flags = fsr3ContextFlags(level);
        const bool debug = level > 0;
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

int fsr3DebugLevel() { return switches::integer(Switch::Fsr3Debug, 0); }

uint32_t fsr3ContextFlags(int debugLevel) { return kContextFlags | (debugLevel > 0 ? kDebugFlags : 0u); }

uint32_t fsr3DispatchFlags(int debugLevel) { return debugLevel > 1 ? kDrawDebugView : 0u; }

std::string ffxFailure(std::string_view call, uint32_t result) {
    return result ? fmt::format("{} failed ({})", call, result) : std::string();
}

std::string fsr3MessageText(std::wstring_view message) {
    std::string text;
    text.reserve(message.size());
    for (const wchar_t unit : message) text += uint32_t(unit) < 128 ? char(unit) : '?';
    return text;
}

void fsr3OnMessage(uint32_t type, const wchar_t* message) {
    logWarn("modern: FSR {}: {}", type == 0 ? "error" : "warning",
            fsr3MessageText(message ? std::wstring_view(message) : std::wstring_view()));
}

void Fsr3InputsLine::note(const BackendFrame& f, int debugLevel) {
    if (debugLevel <= 0 || written_) return;
    logInfo("modern: FSR given near {:.3f} far {:.1f} fov {:.4f} jitter ({:.3f}, {:.3f}) motion scale ({}, {}) dt "
            "{:.2f} ms",
            f.cameraNear, f.cameraFar, f.fovY, f.jitterX, f.jitterY, f.motionScaleX, f.motionScaleY, f.frameTimeMs);
    written_ = true;
}

std::string fsr3Description(const char* versionName, const QualityStep& step, const PrepareSizes& sizes,
                            std::string_view device) {
    return describePrepared(fmt::format("FSR {}", versionName && *versionName ? versionName : "?"), step, sizes,
                            device);
}

std::unique_ptr<TemporalBackend> startFsr3(const BackendStart& start, std::string* why) {
    return startBackend<Fsr3Backend>(start, why);
}

} // namespace vorn::remastered::upscale
