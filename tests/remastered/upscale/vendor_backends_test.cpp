// The vendor upscalers' probes and factories against folders the tests lay out: which file
// decides, and what a loader without its entry points gives.
#include "remastered/upscale/vendor_availability.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn::remastered::upscale;
namespace fs = std::filesystem;

namespace {

class VendorFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vorn_vendor_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    void put(const char* name, const std::string& from = {}) {
        if (from.empty()) std::ofstream(folder_ / name) << "not a library";
        else fs::copy_file(from, folder_ / name, fs::copy_options::overwrite_existing);
    }
    VendorProbeInputs inputs(const char* vendor = "Mesa") const {
        VendorProbeInputs in;
        in.bridge = true;
        in.glVendor = vendor;
        in.folder = folder_.string();
        return in;
    }
    fs::path folder_;
};

std::string fakeLoader(const char* variant) {
    return std::string(VORN_BINARY_DIR) + "/bin/libfake_ffx_loader" + variant + ".so";
}

} // namespace

TEST_F(VendorFolder, TheFirstMissingPieceDecidesEachProbe) {
    VendorProbeInputs noBridge = inputs("NVIDIA Corporation");
    noBridge.bridge = false;
    noBridge.bridgeWhy = "no GL_EXT_semaphore";
    EXPECT_EQ(probeDlss(noBridge), "no GL_EXT_semaphore");
    EXPECT_EQ(probeFsr3(noBridge), "no GL_EXT_semaphore");
    EXPECT_EQ(probeXess(noBridge), "no GL_EXT_semaphore");
    // DLSS asks for NVIDIA's GPU before it looks at any file.
    put(kDlssLibrary);
    EXPECT_EQ(probeDlss(inputs("Mesa")), "not an NVIDIA GPU (DLSS is NVIDIA's)");
    EXPECT_EQ(probeDlss(inputs("NVIDIA Corporation")), "");
    fs::remove(folder_ / kDlssLibrary);
    EXPECT_EQ(probeDlss(inputs("NVIDIA Corporation")), "no libnvidia-ngx-dlss.so.310.9.16 next to the executable");
    // FSR 3 needs its loader and its upscaler.
    EXPECT_EQ(probeFsr3(inputs()), "no libamd_fidelityfx_loader_vk.so next to the executable");
    put(kFsr3Loader);
    EXPECT_EQ(probeFsr3(inputs()), "no libamd_fidelityfx_upscaler_vk.so next to the executable");
    put(kFsr3Upscaler);
    EXPECT_EQ(probeFsr3(inputs()), "");
    EXPECT_EQ(probeXess(inputs()), "no libxess.so next to the executable");
    put(kXessLibrary);
    EXPECT_EQ(probeXess(inputs()), "");
}

TEST_F(VendorFolder, TheFactoriesLoadTheLibraryAndLookForItsEntryPoints) {
    struct Case {
        const char* what;
        const char* file;
        std::string from;
        std::string (*start)(const std::string&);
        std::string reason;
    };
    const Case cases[] = {
        {"no library", nullptr, {}, startFsr3, "libamd_fidelityfx_loader_vk.so could not be loaded ("},
        {"not a library", kFsr3Loader, {}, startFsr3, "libamd_fidelityfx_loader_vk.so could not be loaded ("},
        {"without ffxQuery", kFsr3Loader, fakeLoader("_no_query"), startFsr3,
         "the FidelityFX loader lacks its entry points"},
        {"whole loader", kFsr3Loader, fakeLoader(""), startFsr3,
         "the FidelityFX description records are not part of this build"},
        {"XeSS without its calls", kXessLibrary, fakeLoader(""), startXess, "libxess.so lacks its entry points"},
        {"DLSS not a library", kDlssLibrary, {}, startDlss, "libnvidia-ngx-dlss.so.310.9.16 could not be loaded ("},
        {"DLSS library", kDlssLibrary, fakeLoader(""), startDlss, "the NGX SDK is not part of this build"},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (c.file) put(c.file, c.from);
        const std::string reason = c.start(folder_.string());
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.what << ": " << reason;
    }
}
