// DLSS through NVIDIA's NGX on the backend's own Vulkan device. NGX's Vulkan entry points and
// its records (the feature discovery and common feature information, the parameter object,
// the evaluation parameters) come with NVIDIA's SDK kit, which this build does not carry: the
// backend goes as far as the program's own part takes it and stops where NGX would start. What
// the backend decides itself around NGX's calls (dlss_backend.h) is kept beside it.
#include "remastered/upscale/dlss_backend.h"

#include <filesystem>

#include <fmt/format.h>

#include "app/core/switches.h"
#include "platform/shared_library.h"
#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {
namespace {

// The version of the DLSS library the backend is made for (its file name carries it too).
constexpr const char* kDlssVersion = "310.9.16";

// NGX's data folder, made once on the first init: the system's temporary folder, then
// "TheVornRemastered", then "ngx" (a folder that cannot be made is left to NGX).
const std::filesystem::path& ngxDataFolder() {
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        if (ec) return std::filesystem::path();
        std::filesystem::path f = temp / "TheVornRemastered" / "ngx";
        std::filesystem::create_directories(f, ec);
        return f;
    }();
    return folder;
}

class DlssBackend final : public BridgedBackend {
public:
    DlssBackend() : BridgedBackend("DLSS", qualitySteps(UpscalerKind::Dlss)) {}

    bool init(const BackendStart& start, std::string& error) {
        ngxDataFolder();
        // The extensions DLSS needs come from NGX's two requirement queries, whose discovery
        // record is NGX's: as when those queries fail, the bridge is made without extras.
        if (!bridge().init({}, {}, error, {}, start.sync)) return false;
        // NGX loads the DLSS library from the feature path (the folder) as it starts; one that
        // cannot be loaded is the reason before NGX's own record is.
        platform::SharedLibrary library;
        if (std::string why = openVendorLibrary(library, start.folder, kDlssLibrary, {}, {}); !why.empty()) {
            error = why;
            return false;
        }
        error = "the NGX common feature information record is not part of this build";
        return false;
    }

protected:
    // Without NGX started there is no DLSS feature, so no prepare gets this far.
    bool upscalerMade() const override { return false; }
    void dropUpscaler() override {}
    // What the feature's creation would carry is said with the record it needs.
    bool makeUpscaler(const PrepareSizes& s, const QualityStep& step, std::string&, std::string& error) override {
        error = fmt::format("the NGX parameter record is not part of this build: {} ({}), preset {}, flags {:#x}, "
                            "{}x{} to {}x{}",
                            step.name, step.value, dlssPreset(), kDlssCreationFlags, s.renderWidth, s.renderHeight,
                            s.outputWidth, s.outputHeight);
        return false;
    }
    bool dispatch(const BackendFrame&, Dispatch&, std::string& error) override {
        error = "the NGX evaluation parameter record is not part of this build";
        return false;
    }
};

} // namespace

int dlssPresetOf(const char* text) {
    if (!text || *text < 'J' || *text > 'M') return 0;
    return *text - 'A' + 1;
}

int dlssPreset() { return dlssPresetOf(switches::text(Switch::DlssPreset)); }

bool ngxFailed(uint32_t code) { return (code & 0xFFF00000u) == kNgxFailure; }

std::string ngxFailure(std::string_view call, uint32_t code) { return fmt::format("{} failed ({:#x})", call, code); }

std::string dlssUnavailableReason(int available, int needsUpdatedDriver) {
    if (available) return {};
    return needsUpdatedDriver ? "DLSS needs a newer NVIDIA driver" : "DLSS is not available on this GPU";
}

std::string dlssDescription(const QualityStep& step, const PrepareSizes& sizes, std::string_view device, int preset) {
    std::string text = describePrepared(fmt::format("DLSS {}", kDlssVersion), step, sizes, device);
    if (preset) text += fmt::format(", preset {}", char('A' + preset - 1));
    return text;
}

std::unique_ptr<TemporalBackend> startDlss(const BackendStart& start, std::string* why) {
    return startBackend<DlssBackend>(start, why);
}

} // namespace vorn::remastered::upscale
