// DLSS through NVIDIA's NGX on the backend's own Vulkan device. NGX's Vulkan entry points and
// its records (the feature discovery and common feature information, the parameter object,
// the evaluation parameters) come with NVIDIA's SDK kit, which this build does not carry: the
// backend goes as far as the program's own part takes it and stops where NGX would start.
#include <filesystem>

#include "platform/shared_library.h"
#include "remastered/upscale/bridged_backend.h"
#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {
namespace {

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
    bool makeUpscaler(const PrepareSizes&, const QualityStep&, std::string&, std::string& error) override {
        error = "the NGX parameter record is not part of this build";
        return false;
    }
    bool dispatch(const BackendFrame&, Dispatch&, std::string& error) override {
        error = "the NGX evaluation parameter record is not part of this build";
        return false;
    }
};

} // namespace

std::unique_ptr<TemporalBackend> startDlss(const BackendStart& start, std::string* why) {
    return startBackend<DlssBackend>(start, why);
}

} // namespace vorn::remastered::upscale
