#include "remastered/upscale/vendor_availability.h"

#include <GL/glew.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>

#include "platform/gl_context.h"
#include "platform/paths.h"
#include "platform/shared_library.h"
#include "remastered/upscale/vulkan_bridge.h"

namespace vorn::remastered::upscale {
namespace {

struct Probe {
    std::once_flag once;
    std::string reason; // empty: available
};

VendorProbeInputs probeInputs() {
    VendorProbeInputs in;
    in.bridge = VulkanBridge::available(&in.bridgeWhy);
    const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    in.glVendor = vendor ? vendor : "";
    in.folder = besideExecutable();
    return in;
}

// A probe is decided by its first call with a GL context current; without one nothing is kept.
bool ask(Probe& probe, std::string (*check)(const VendorProbeInputs&), std::string* why) {
    if (!platform::glContextCurrent()) {
        if (why) VulkanBridge::available(why);
        return false;
    }
    std::call_once(probe.once, [&] { probe.reason = check(probeInputs()); });
    if (!probe.reason.empty() && why) *why = probe.reason;
    return probe.reason.empty();
}

Probe g_dlss, g_fsr3, g_xess;

bool beside(const std::string& folder, const char* name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(folder) / name, ec);
}

std::string missing(const char* name) { return std::string("no ") + name + " next to the executable"; }

// Loads a vendor library from the folder and checks that it exports every entry point;
// empty when it does, else the reason.
std::string load(platform::SharedLibrary& library, const std::string& folder, const char* name,
                 std::initializer_list<const char*> entries, const std::string& lacks) {
    if (!library.open((std::filesystem::path(folder) / name).string()))
        return std::string(name) + " could not be loaded (" + library.error() + ")";
    for (const char* entry : entries)
        if (!library.symbol(entry)) return lacks;
    return {};
}

std::unique_ptr<TemporalBackend> make(Probe& probe, std::string (*check)(const VendorProbeInputs&),
                                      std::string (*start)(const std::string&), std::string* why) {
    std::string reason;
    if (!ask(probe, check, &reason)) {
        if (why) *why = reason;
        return nullptr;
    }
    reason = start(besideExecutable());
    if (why) *why = reason;
    return nullptr;
}

} // namespace

std::string besideExecutable() { return platform::executableFile().parent_path().string(); }

std::string probeDlss(const VendorProbeInputs& in) {
    if (!in.bridge) return in.bridgeWhy;
    if (!isNvidiaVendor(in.glVendor.c_str())) return "not an NVIDIA GPU (DLSS is NVIDIA's)";
    if (!beside(in.folder, kDlssLibrary)) return missing(kDlssLibrary);
    return {};
}

std::string probeFsr3(const VendorProbeInputs& in) {
    if (!in.bridge) return in.bridgeWhy;
    for (const char* name : {kFsr3Loader, kFsr3Upscaler})
        if (!beside(in.folder, name)) return missing(name);
    return {};
}

std::string probeXess(const VendorProbeInputs& in) {
    if (!in.bridge) return in.bridgeWhy;
    if (!beside(in.folder, kXessLibrary)) return missing(kXessLibrary);
    return {};
}

// NGX's Vulkan entry points come from NVIDIA's SDK kit linked into the program, which loads
// the DLSS library itself; the library is loaded here only to know it can be.
std::string startDlss(const std::string& folder) {
    platform::SharedLibrary library;
    if (std::string why = load(library, folder, kDlssLibrary, {}, {}); !why.empty()) return why;
    return "the NGX SDK is not part of this build";
}

std::string startFsr3(const std::string& folder) {
    platform::SharedLibrary library;
    if (std::string why = load(library, folder, kFsr3Loader,
                               {"ffxCreateContext", "ffxDestroyContext", "ffxQuery", "ffxDispatch"},
                               "the FidelityFX loader lacks its entry points");
        !why.empty())
        return why;
    return "the FidelityFX description records are not part of this build";
}

std::string startXess(const std::string& folder) {
    platform::SharedLibrary library;
    if (std::string why = load(library, folder, kXessLibrary,
                               {"xessVKGetRequiredInstanceExtensions", "xessVKGetRequiredDeviceExtensions",
                                "xessVKGetRequiredDeviceFeatures", "xessVKCreateContext", "xessGetVersion", "xessVKInit",
                                "xessSetVelocityScale", "xessVKExecute", "xessDestroyContext"},
                               std::string(kXessLibrary) + " lacks its entry points");
        !why.empty())
        return why;
    return "the XeSS parameter records are not part of this build";
}

bool dlssAvailable(std::string* why) { return ask(g_dlss, probeDlss, why); }
bool fsr3Available(std::string* why) { return ask(g_fsr3, probeFsr3, why); }
bool xessAvailable(std::string* why) { return ask(g_xess, probeXess, why); }

std::unique_ptr<TemporalBackend> makeDlss(std::string* why) { return make(g_dlss, probeDlss, startDlss, why); }
std::unique_ptr<TemporalBackend> makeFsr3(std::string* why) { return make(g_fsr3, probeFsr3, startFsr3, why); }
std::unique_ptr<TemporalBackend> makeXess(std::string* why) { return make(g_xess, probeXess, startXess, why); }

bool isNvidiaVendor(const char* glVendor) { return glVendor && std::strstr(glVendor, "NVIDIA") != nullptr; }

} // namespace vorn::remastered::upscale
