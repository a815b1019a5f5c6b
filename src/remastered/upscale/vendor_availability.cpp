#include "remastered/upscale/vendor_availability.h"

#include <cstring>
#include <mutex>

namespace vorn::remastered::upscale {
namespace {

// Every vendor upscaler runs its library on a Vulkan device that shares its images with
// OpenGL. The first check of each probe is whether that bridge can exist; it is not part of
// this build, so every probe ends there and no vendor library is looked for.
constexpr const char* kNoBridge = "the Vulkan bridge is not part of this build";

struct Probe {
    std::once_flag once;
    bool available = false;
    std::string reason;
};

bool ask(Probe& probe, std::string* why) {
    std::call_once(probe.once, [&] {
        probe.available = false;
        probe.reason = kNoBridge;
    });
    if (!probe.available && why) *why = probe.reason;
    return probe.available;
}

Probe g_dlss, g_fsr3, g_xess;

} // namespace

bool dlssAvailable(std::string* why) { return ask(g_dlss, why); }
bool fsr3Available(std::string* why) { return ask(g_fsr3, why); }
bool xessAvailable(std::string* why) { return ask(g_xess, why); }

bool isNvidiaVendor(const char* glVendor) { return glVendor && std::strstr(glVendor, "NVIDIA") != nullptr; }

} // namespace vorn::remastered::upscale
