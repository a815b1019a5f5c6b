/*
 * Decides for each vendor upscaler whether it can be tried, and makes its backend if so. A
 * question goes through ask(), which gathers the bridge's verdict, the GL vendor and the
 * executable's folder, runs the vendor's check once and keeps the reason text. A factory asks the
 * same question first and starts the backend only after a yes, so both share one kept answer. The
 * deciding call needs a GL context current.
 */
#include "remastered/upscale/vendor_availability.h"

#include <GL/glew.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/gl_context.h"
#include "platform/paths.h"
#include "remastered/upscale/bridged_backend.h"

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
        // The bridge supplies the text for the lacking context. call_once is not reached, so a
        // later call with a context can still decide.
        if (why) VulkanBridge::available(why);
        return false;
    }
    std::call_once(probe.once, [&] { probe.reason = check(probeInputs()); });
    // why is left as it was when the answer is yes.
    if (!probe.reason.empty() && why) *why = probe.reason;
    return probe.reason.empty();
}

Probe g_dlss, g_fsr3, g_xess;

bool beside(const std::string& folder, const char* name) {
    std::error_code ec;
    // The error_code form returns false for a missing folder or file instead of throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(folder) / name, ec);
}

std::string missing(const char* name) { return std::string("no ") + name + " next to the executable"; }

// Factory steps 1 and 2 (the probe, shared with the availability test), then the backend's own.
std::unique_ptr<TemporalBackend> make(bool (*available)(std::string*),
                                      std::unique_ptr<TemporalBackend> (*start)(const BackendStart&, std::string*),
                                      std::string* why) {
    if (!available(why)) return nullptr;
    return start(BackendStart{besideExecutable(), BridgeSync::Semaphores}, why);
}

} // namespace

std::string besideExecutable() { return platform::executableFile().parent_path().string(); }

std::string probeDlss(const VendorProbeInputs& in) {
    // The first failed check gives the reason, so without a bridge neither the GPU vendor nor the
    // library file is looked at.
    if (!in.bridge) return in.bridgeWhy;
    if (!isNvidiaVendor(in.glVendor.c_str())) return "not an NVIDIA GPU (DLSS is NVIDIA's)";
    if (!beside(in.folder, kDlssLibrary)) return missing(kDlssLibrary);
    return {};
}

std::string probeFsr3(const VendorProbeInputs& in) {
    if (!in.bridge) return in.bridgeWhy;
    // Both libraries must be present; the first absent one is named.
    for (const char* name : {kFsr3Loader, kFsr3Upscaler})
        if (!beside(in.folder, name)) return missing(name);
    return {};
}

std::string probeXess(const VendorProbeInputs& in) {
    if (!in.bridge) return in.bridgeWhy;
    if (!beside(in.folder, kXessLibrary)) return missing(kXessLibrary);
    return {};
}

bool dlssAvailable(std::string* why) { return ask(g_dlss, probeDlss, why); }
bool fsr3Available(std::string* why) { return ask(g_fsr3, probeFsr3, why); }
bool xessAvailable(std::string* why) { return ask(g_xess, probeXess, why); }

std::unique_ptr<TemporalBackend> makeDlss(std::string* why) { return make(dlssAvailable, startDlss, why); }
std::unique_ptr<TemporalBackend> makeFsr3(std::string* why) { return make(fsr3Available, startFsr3, why); }
std::unique_ptr<TemporalBackend> makeXess(std::string* why) { return make(xessAvailable, startXess, why); }

bool isNvidiaVendor(const char* glVendor) { return glVendor && std::strstr(glVendor, "NVIDIA") != nullptr; }

} // namespace vorn::remastered::upscale
