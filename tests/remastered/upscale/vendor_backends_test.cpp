// The vendor upscalers' probes, and their backends made by the factories' own steps against the
// project's stand-ins for the vendors' libraries (copied under the vendors' names into a folder
// of the test's own, so that the same look-up finds them): what each library is asked and in
// which order, where each backend stops for want of a vendor's record, and what is cleaned up
// on every failure. The bridges order GL and Vulkan by CPU waits, as lavapipe shares no
// semaphores with llvmpipe.
#include "remastered/upscale/vendor_availability.h"

#include <unistd.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "remastered/upscale/bridged_backend.h"
#include "remastered/upscale/upscaler_handoff.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered::upscale;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// Gives each probe test an empty folder to stand for the one beside the executable. Its name joins
// the process id and the test's name, so test processes running side by side do not see each
// other's files.
class VendorFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vorn_vendor_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    // The content is plain text on purpose: a probe that answers with an empty string for such a
    // file has gone by the file's presence and not tried to load it.
    void put(const char* name) { std::ofstream(folder_ / name) << "not a library"; }
    // The bridge is offered unless the test withdraws it, so that the probes get past that first
    // condition and on to the GPU's vendor and the files.
    VendorProbeInputs inputs(const char* vendor = "Mesa") const {
        VendorProbeInputs in;
        in.bridge = true;
        in.glVendor = vendor;
        in.folder = folder_.string();
        return in;
    }
    fs::path folder_;
};

std::string standIn(const char* name) { return std::string(VORN_BINARY_DIR) + "/bin/libfake_" + name + ".so"; }

// The NGX data folder goes under the system's temporary folder, which for this process is one
// of its own (removed at its end).
const fs::path& processTemp() {
    // Made on the first call and once only. The member initialiser reads the system's temporary
    // folder before the constructor's body points TMPDIR at the new one, so the path cannot end up
    // nested in itself. Whatever asks for the temporary folder later in this process gets the
    // private one.
    static const struct Temp {
        fs::path path = fs::temp_directory_path() / ("vorn_vendor_tmp_" + std::to_string(::getpid()));
        Temp() {
            fs::create_directories(path);
            ::setenv("TMPDIR", path.c_str(), 1);
        }
        ~Temp() {
            // The error code overload keeps a failed removal from throwing out of a destructor
            // that runs while the process ends.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } temp;
    return temp.path;
}

// A GL window, a folder for the stand-ins and the file they tell their calls in.
class VendorBackends : public GlTest {
protected:
    void SetUp() override {
        // TMPDIR has to be redirected before a test starts a backend, or the DLSS data folder
        // would land in the shared temporary folder and the directory check on it would look in
        // the wrong place.
        processTemp();
        GlTest::SetUp();
        folder_ = tmp_.path() / "beside";
        fs::create_directories(folder_);
        calls_ = std::make_unique<ScopedEnv>("FAKE_VENDOR_CALLS", (tmp_.path() / "calls.txt").string());
    }
    // The stand-in (or a file that is no library, with no stand-in named) under the vendor's name.
    void put(const char* vendorName, const char* fake = nullptr) {
        if (fake) fs::copy_file(standIn(fake), folder_ / vendorName, fs::copy_options::overwrite_existing);
        else std::ofstream(folder_ / vendorName) << "not a library";
    }
    // Makes the backend by the factory's own start function. A null result means the start failed,
    // with the reason in why; anything that is neither DLSS nor FSR 3 is taken as XeSS.
    std::unique_ptr<TemporalBackend> start(UpscalerKind kind, std::string& why) {
        const BackendStart s{folder_.string(), BridgeSync::CpuWaits};
        switch (kind) {
        case UpscalerKind::Dlss: return startDlss(s, &why);
        case UpscalerKind::Fsr3: return startFsr3(s, &why);
        default: return startXess(s, &why);
        }
    }
    // The calls told since the last look.
    std::vector<std::string> calls() {
        // When no library told anything the file does not exist: the stream fails to open, the
        // loop ends at once and the list is empty. Removing the file afterwards makes the next
        // look begin with nothing, so each expectation covers only the calls since the last one.
        std::vector<std::string> out;
        std::ifstream in(tmp_.path() / "calls.txt");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        fs::remove(tmp_.path() / "calls.txt");
        return out;
    }
    bool loaded(const char* vendorName) const {
        // RTLD_NOLOAD finds the library only if the process already holds it and never loads it. A
        // handle found this way still counts as a reference, so it is closed again; otherwise the
        // question itself would keep the library loaded and its unloading would never be told.
        void* h = ::dlopen((folder_ / vendorName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) ::dlclose(h);
        return h != nullptr;
    }

    TempDir tmp_;
    fs::path folder_;
    // Declared after tmp_, so it is destroyed first: the variable's scope ends before the folder
    // that it points into is gone.
    std::unique_ptr<ScopedEnv> calls_;
};

using Calls = std::vector<std::string>;

// What a successful XeSS start tells, in order. The two extension lines end in a space because the
// list of names after it is empty by default. The failure test replaces entries 1 and 2 by index,
// so a line added or moved here has to be followed there.
const Calls kXessMade = {"xess loaded",
                         "xessVKGetRequiredInstanceExtensions ",
                         "xessVKGetRequiredDeviceExtensions of a GPU ",
                         "xessVKGetRequiredDeviceFeatures features2 1.1 1.2 1.3",
                         "xessVKCreateContext on a device"};

} // namespace

TEST_F(VendorFolder, TheFirstMissingPieceDecidesEachProbe) {
    // NVIDIA's name is given although the bridge is missing, so that DLSS's check of the vendor
    // cannot be what fails. The folder is still empty too, which shows that the bridge's reason
    // comes before any missing file.
    VendorProbeInputs noBridge = inputs("NVIDIA Corporation");
    noBridge.bridge = false;
    noBridge.bridgeWhy = "no GL_EXT_semaphore";
    EXPECT_EQ(probeDlss(noBridge), "no GL_EXT_semaphore");
    EXPECT_EQ(probeFsr3(noBridge), "no GL_EXT_semaphore");
    EXPECT_EQ(probeXess(noBridge), "no GL_EXT_semaphore");
    // DLSS asks for NVIDIA's GPU before it looks at any file.
    put(kDlssLibrary);
    // The file is there at this point, so only the vendor can be the reason. With the vendor
    // right, the same file satisfies the probe, and removing it gives the third answer.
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

// What the game does with each vendor upscaler, through the hand-off: the backend made by the
// factory's own steps, its description, and the record it stops at, told once; afterwards the
// own TAA, and every library the backend loaded let go.
TEST_F(VendorBackends, EachBackendIsMadeAndStopsAtTheFirstRecordItsLibraryNeeds) {
    struct Case {
        UpscalerKind kind;
        const char* vendorName;
        const char* fake;
        const char* warning;
        Calls calls;
    };
    // The whole life of an XeSS backend: made, then its context destroyed before the library is
    // unloaded.
    Calls xess = kXessMade;
    xess.insert(xess.end(), {"xessDestroyContext of its context", "xess unloaded"});
    // All three are asked for 640x360 to 1280x720, a ratio of 0.5. The same ratio is Performance
    // for FSR but Balanced (102) for XeSS, as each library has its own table of steps.
    const Case cases[] = {
        {UpscalerKind::Dlss, kDlssLibrary, "dlss",
         "modern: DLSS not running (the NGX common feature information record is not part of this build): the own "
         "TAA instead",
         {"dlss loaded", "dlss unloaded"}},
        {UpscalerKind::Fsr3, kFsr3Loader, "ffx_loader",
         "modern: FSR could not be prepared (the FidelityFX upscale context description is not part of this build: "
         "Performance, flags 0x21, 640x360 to 1280x720): the own TAA instead",
         {"ffx loader loaded", "ffx loader unloaded"}},
        {UpscalerKind::Xess, kXessLibrary, "xess",
         "modern: XeSS could not be prepared (the XeSS initialisation parameter record is not part of this build: "
         "Balanced (102), flags 0x108, output 1280x720): the own TAA instead",
         xess},
    };
    for (const Case& c : cases) {
        put(c.vendorName, c.fake);
        UpscalerHandoff handoff;
        // Counts the backends that came out of the factory, not the calls to it, so that a start
        // that failed can be told from a prepare that failed.
        int made = 0;
        handoff.setFactory([&](UpscalerKind kind, std::string* why) {
            std::string reason;
            auto backend = start(kind, reason);
            made += backend != nullptr;
            *why = reason;
            return backend;
        });
        LogCapture log;
        // Three frames ask for the same upscaler and each is refused. Only the first may try: a
        // second attempt would raise the count of backends made, repeat the warning and add calls
        // to the list.
        for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(handoff.ensure(c.kind, 640, 360, 1280, 720, 0.5f));
        EXPECT_EQ(log.count(c.warning), 1) << upscalerKey(c.kind) << ": " << log.all();
        EXPECT_EQ(log.count("the own TAA instead"), 1) << log.all();
        // DLSS stops inside its start, so no backend exists and the text says "not running". The
        // other two start and stop in prepare, which gives "could not be prepared".
        EXPECT_EQ(made, c.kind == UpscalerKind::Dlss ? 0 : 1) << upscalerKey(c.kind);
        EXPECT_TRUE(handoff.latched());
        EXPECT_EQ(handoff.backend(), nullptr);
        // Checked while the hand-off is still alive, so the library was let go when the hand-off
        // gave the backend up and not by the hand-off's destructor.
        EXPECT_FALSE(loaded(c.vendorName)) << upscalerKey(c.kind);
        EXPECT_EQ(calls(), c.calls) << upscalerKey(c.kind);
    }
    // DLSS's data folder, made on its first init.
    EXPECT_TRUE(fs::is_directory(processTemp() / "TheVornRemastered" / "ngx"));
}

// The loader (FSR 3) and the library (XeSS) stay loaded while their backend lives; XeSS's
// context goes before its library.
TEST_F(VendorBackends, TheLibrariesLiveAsLongAsTheirBackend) {
    put(kFsr3Loader, "ffx_loader");
    put(kXessLibrary, "xess");
    std::string why;
    auto fsr3 = start(UpscalerKind::Fsr3, why);
    ASSERT_TRUE(fsr3) << why;
    auto xess = start(UpscalerKind::Xess, why);
    ASSERT_TRUE(xess) << why;
    EXPECT_STREQ(fsr3->description(), "FSR");
    EXPECT_STREQ(xess->description(), "XeSS");
    EXPECT_TRUE(loaded(kFsr3Loader));
    EXPECT_TRUE(loaded(kXessLibrary));
    // One file collects the calls of both libraries, so the list also fixes the order of the two
    // starts: the FSR 3 loader first, then everything XeSS tells.
    Calls expected = {"ffx loader loaded"};
    expected.insert(expected.end(), kXessMade.begin(), kXessMade.end());
    EXPECT_EQ(calls(), expected);
    // An evaluation asked of a backend that was never prepared does nothing.
    EXPECT_FALSE(xess->evaluate({}, why));
    EXPECT_EQ(why, "the upscaler is not prepared");
    // The two are let go one after the other, with a check in between, so that the final list has
    // a definite order and neither library is kept by the other backend.
    fsr3.reset();
    EXPECT_FALSE(loaded(kFsr3Loader));
    xess.reset();
    EXPECT_FALSE(loaded(kXessLibrary));
    EXPECT_EQ(calls(), (Calls{"ffx loader unloaded", "xessDestroyContext of its context", "xess unloaded"}));
}

// Every comparison "greater than": the step each ratio gives is named where the record stops.
TEST_F(VendorBackends, TheRatioPicksTheLibrarysQualityStep) {
    put(kFsr3Loader, "ffx_loader");
    put(kXessLibrary, "xess");
    struct Case {
        UpscalerKind kind;
        float ratio;
        const char* step;
    };
    // The ratios sit on and around the borders between steps. For XeSS 0.4 is still Performance
    // while 0.39 is Ultra Performance; for FSR 0.62 and 0.6 are both Balanced and 0.5 is
    // Performance. The colon in front is part of the match: without it "Performance" would also be
    // found in "Ultra Performance", and "Quality" in "Ultra Quality".
    const Case cases[] = {
        {UpscalerKind::Fsr3, 1.0f, ": Native AA,"},      {UpscalerKind::Fsr3, 0.95f, ": Quality,"},
        {UpscalerKind::Fsr3, 0.7f, ": Quality,"},        {UpscalerKind::Fsr3, 0.62f, ": Balanced,"},
        {UpscalerKind::Fsr3, 0.6f, ": Balanced,"},       {UpscalerKind::Fsr3, 0.5f, ": Performance,"},
        {UpscalerKind::Fsr3, 0.41f, ": Ultra Performance,"},
        {UpscalerKind::Xess, 1.0f, ": Native AA (106)"}, {UpscalerKind::Xess, 0.95f, ": Ultra Quality Plus (105)"},
        {UpscalerKind::Xess, 0.75f, ": Ultra Quality Plus (105)"}, {UpscalerKind::Xess, 0.65f, ": Ultra Quality (104)"},
        {UpscalerKind::Xess, 0.62f, ": Quality (103)"},  {UpscalerKind::Xess, 0.58f, ": Quality (103)"},
        {UpscalerKind::Xess, 0.5f, ": Balanced (102)"},  {UpscalerKind::Xess, 0.4f, ": Performance (101)"},
        {UpscalerKind::Xess, 0.39f, ": Ultra Performance (100)"}, {UpscalerKind::Xess, 0.3f, ": Ultra Performance (100)"},
    };
    std::string why;
    // One backend of each kind serves all the ratios, so every case also follows on a prepare that
    // failed with other numbers.
    auto fsr3 = start(UpscalerKind::Fsr3, why);
    auto xess = start(UpscalerKind::Xess, why);
    ASSERT_TRUE(fsr3 && xess) << why;
    for (const Case& c : cases) {
        TemporalBackend& b = c.kind == UpscalerKind::Fsr3 ? *fsr3 : *xess;
        std::string error;
        // A failed prepare leaves the backend unprepared: the same numbers again do it all again.
        for (int again = 0; again < 2; ++again) {
            // Prepare always fails here, at the missing record, and its error text is the only
            // place where the chosen step can be seen.
            EXPECT_FALSE(b.prepare(32, 18, 64, 36, c.ratio, error));
            EXPECT_NE(error.find(c.step), std::string::npos) << upscalerKey(c.kind) << " " << c.ratio << ": " << error;
            EXPECT_NE(b.colorTexture(), 0u); // the images were made before the record was needed
            EXPECT_NE(b.outputTexture(), 0u);
            EXPECT_STREQ(b.description(), c.kind == UpscalerKind::Fsr3 ? "FSR" : "XeSS");
        }
    }
    // DLSS's steps, which its feature would take.
    const std::pair<float, const char*> dlss[] = {{1.0f, "DLAA"},        {0.95f, "Quality"},     {0.7f, "Quality"},
                                                  {0.62f, "Balanced"},   {0.55f, "Balanced"},    {0.54f, "Performance"},
                                                  {0.5f, "Performance"}, {0.41f, "Ultra Performance"},
                                                  {0.33f, "Ultra Performance"}};
    for (const auto& [ratio, name] : dlss)
        EXPECT_STREQ(qualityFor(qualitySteps(UpscalerKind::Dlss), ratio).name, name) << ratio;
    // The numbers are the ones handed to the library and do not follow the ratio's order: the
    // full-size step is 5, the smallest one 3.
    EXPECT_EQ(qualityFor(qualitySteps(UpscalerKind::Dlss), 1.0f).value, 5);
    EXPECT_EQ(qualityFor(qualitySteps(UpscalerKind::Dlss), 0.33f).value, 3);
    // The own TAA uses no vendor's library, so it has no steps to pick from.
    EXPECT_TRUE(qualitySteps(UpscalerKind::Taa).empty());
}

TEST_F(VendorBackends, Fsr3DebugAsksForInputChecksAndTheMessageCallback) {
    put(kFsr3Loader, "ffx_loader");
    // Unset, "0" and a word that is no number leave the flags alone; 1 and above add to them: 0x21
    // with 0x280 more is 0x2a1. The comma after 0x21 belongs to the match, so that a text going on
    // with the message callback is not taken for the plain one.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "flags 0x21, "}, {"0", "flags 0x21, "}, {"one", "flags 0x21, "},
        {"1", "flags 0x2a1 with the message callback, "}, {"2", "flags 0x2a1 with the message callback, "}};
    std::string why;
    auto fsr3 = start(UpscalerKind::Fsr3, why);
    ASSERT_TRUE(fsr3) << why;
    for (const auto& [level, flags] : cases) {
        // Lasts for one pass of the loop. The backend was made before any override, so the switch
        // must be read anew in each prepare for these cases to differ.
        SwitchOverride debug(Switch::Fsr3Debug, level);
        std::string error;
        EXPECT_FALSE(fsr3->prepare(32, 18, 64, 36, 0.5f, error));
        EXPECT_NE(error.find(flags), std::string::npos) << (level ? level : "unset") << ": " << error;
    }
}

// Each way a start fails, with what the libraries were asked and that what was made went.
TEST_F(VendorBackends, AFailedStartSaysWhyAndLeavesNothingBehind) {
    // One way to start. With made true the start has to succeed in spite of the settings, and the
    // reason is not looked at; calls then also holds the teardown.
    struct Case {
        const char* what;
        UpscalerKind kind;
        const char* vendorName;
        const char* fake; // none: a file that is no library; "-": no file
        std::vector<std::pair<const char*, const char*>> env;
        std::string reason; // its beginning
        Calls calls;
        bool made = false;
    };
    // A refused context was never made, so the library is unloaded with no destroy call before it.
    Calls xessCreateFails = kXessMade;
    xessCreateFails.push_back("xess unloaded");
    Calls featuresNone = kXessMade;
    featuresNone[3] = "xessVKGetRequiredDeviceFeatures features2 1.1 1.2 1.3";
    featuresNone.insert(featuresNone.end(), {"xessDestroyContext of its context", "xess unloaded"});
    Calls extensionsAsked = kXessMade;
    extensionsAsked[1] = "xessVKGetRequiredInstanceExtensions VK_KHR_surface";
    extensionsAsked[2] = "xessVKGetRequiredDeviceExtensions of a GPU VK_KHR_external_memory_fd";
    extensionsAsked.insert(extensionsAsked.end(), {"xessDestroyContext of its context", "xess unloaded"});
    Calls deviceQueryFails = kXessMade;
    deviceQueryFails[2] = "xessVKGetRequiredDeviceExtensions of a GPU VK_KHR_not_on_this_gpu";
    deviceQueryFails.insert(deviceQueryFails.end(), {"xessDestroyContext of its context", "xess unloaded"});
    const Case cases[] = {
        {"no loader", UpscalerKind::Fsr3, kFsr3Loader, "-", {}, "libamd_fidelityfx_loader_vk.so could not be loaded (",
         {}},
        {"a loader that is no library", UpscalerKind::Fsr3, kFsr3Loader, nullptr, {},
         "libamd_fidelityfx_loader_vk.so could not be loaded (", {}},
        {"a loader without ffxQuery", UpscalerKind::Fsr3, kFsr3Loader, "ffx_loader_no_query", {},
         "the FidelityFX loader lacks its entry points", {"ffx loader loaded", "ffx loader unloaded"}},
        {"FSR 3 without a bridge", UpscalerKind::Fsr3, kFsr3Loader, "ffx_loader", {{"VORN_VK_DISABLE", "0"}},
         "VORN_VK_DISABLE", {"ffx loader loaded", "ffx loader unloaded"}},
        {"DLSS without a bridge", UpscalerKind::Dlss, kDlssLibrary, "dlss", {{"VORN_VK_DISABLE", ""}},
         "VORN_VK_DISABLE", {}},
        {"a DLSS library that is no library", UpscalerKind::Dlss, kDlssLibrary, nullptr, {},
         "libnvidia-ngx-dlss.so.310.9.16 could not be loaded (", {}},
        {"XeSS that is no library", UpscalerKind::Xess, kXessLibrary, nullptr, {}, "libxess.so could not be loaded (",
         {}},
        {"XeSS without its calls", UpscalerKind::Xess, kXessLibrary, "ffx_loader", {},
         "libxess.so lacks its entry points", {"ffx loader loaded", "ffx loader unloaded"}},
        {"XeSS's extension query failing", UpscalerKind::Xess, kXessLibrary, "xess",
         {{"FAKE_FAIL", "xessVKGetRequiredInstanceExtensions=-1"}}, "xessVKGetRequiredInstanceExtensions failed",
         {"xess loaded", "xessVKGetRequiredInstanceExtensions ", "xess unloaded"}},
        {"an instance extension the loader lacks", UpscalerKind::Xess, kXessLibrary, "xess",
         {{"FAKE_INSTANCE_EXTENSIONS", "VK_KHR_not_in_this_loader"}}, "vkCreateInstance failed (-7)",
         {"xess loaded", "xessVKGetRequiredInstanceExtensions VK_KHR_not_in_this_loader", "xess unloaded"}},
        {"a device extension the GPU lacks", UpscalerKind::Xess, kXessLibrary, "xess",
         {{"FAKE_DEVICE_EXTENSIONS", "VK_KHR_not_on_this_gpu"}},
         "the GPU lacks the device extension VK_KHR_not_on_this_gpu",
         {"xess loaded", "xessVKGetRequiredInstanceExtensions ",
          "xessVKGetRequiredDeviceExtensions of a GPU VK_KHR_not_on_this_gpu", "xess unloaded"}},
        {"a failed device-extension query asks for none", UpscalerKind::Xess, kXessLibrary, "xess",
         {{"FAKE_DEVICE_EXTENSIONS", "VK_KHR_not_on_this_gpu"}, {"FAKE_FAIL", "xessVKGetRequiredDeviceExtensions=-2"}},
         "", deviceQueryFails, true},
        {"extensions the bridge asks for anyway, listed once", UpscalerKind::Xess, kXessLibrary, "xess",
         {{"FAKE_INSTANCE_EXTENSIONS", "VK_KHR_surface"}, {"FAKE_DEVICE_EXTENSIONS", "VK_KHR_external_memory_fd"}}, "",
         extensionsAsked, true},
        {"no feature chain left: the bridge's own", UpscalerKind::Xess, kXessLibrary, "xess",
         {{"FAKE_FEATURES", "none"}}, "", featuresNone, true},
        {"the context refused", UpscalerKind::Xess, kXessLibrary, "xess", {{"FAKE_FAIL", "xessVKCreateContext=-3"}},
         "xessVKCreateContext failed (-3)", xessCreateFails},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case, or the library put there by the case before would be found
        // by one that expects no file.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (!c.fake || std::string(c.fake) != "-") put(c.vendorName, c.fake);
        // Held by pointers so that a case can set as many variables as it needs. They stay set
        // through the start and the teardown and are cleared only after the backend is gone.
        std::vector<std::unique_ptr<ScopedEnv>> env;
        for (const auto& [name, value] : c.env) env.push_back(std::make_unique<ScopedEnv>(name, value));
        std::string why;
        auto backend = start(c.kind, why);
        EXPECT_EQ(backend != nullptr, c.made) << c.what << ": " << why;
        if (!c.made) {
            // Only the beginning is compared, since what follows an opening bracket is the dynamic
            // loader's own text and differs between systems.
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.what << ": " << why;
        }
        // For a failed start this does nothing. For a successful one it destroys the backend, so
        // that both kinds are held to the same two checks: library gone, calls as listed.
        backend.reset();
        env.clear();
        EXPECT_FALSE(loaded(c.vendorName)) << c.what;
        EXPECT_EQ(calls(), c.calls) << c.what;
    }
}
