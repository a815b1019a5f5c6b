#pragma once
// Whether each vendor temporal upscaler can run on this machine, and its factory. Each probe
// runs once per process and its answer and reason are kept (the factory shares them). When
// the answer is false and why is given, why receives the reason.
//
// The probes load nothing: a vendor library is looked for in the executable's folder by its
// Linux name; the factory then loads it and looks up its entry points.
#include <memory>
#include <string>

#include "remastered/upscale/temporal_backend.h"

namespace vorn::remastered::upscale {

bool dlssAvailable(std::string* why);
bool fsr3Available(std::string* why);
bool xessAvailable(std::string* why);

std::unique_ptr<TemporalBackend> makeDlss(std::string* why);
std::unique_ptr<TemporalBackend> makeFsr3(std::string* why);
std::unique_ptr<TemporalBackend> makeXess(std::string* why);

// The GL vendor test of the DLSS probe: a missing vendor text (no context) is no vendor.
bool isNvidiaVendor(const char* glVendor);

// The vendor libraries' Linux names, looked for next to the executable.
inline constexpr const char* kDlssLibrary = "libnvidia-ngx-dlss.so.310.9.16";
inline constexpr const char* kFsr3Loader = "libamd_fidelityfx_loader_vk.so";
inline constexpr const char* kFsr3Upscaler = "libamd_fidelityfx_upscaler_vk.so";
inline constexpr const char* kXessLibrary = "libxess.so";

// The folder of the running executable, where the backends look for their libraries.
std::string besideExecutable();

// What a probe looks at, and the probes themselves: empty when the upscaler may be tried,
// else the first reason it may not.
struct VendorProbeInputs {
    bool bridge = false;
    std::string bridgeWhy;
    std::string glVendor;
    std::string folder;
};
std::string probeDlss(const VendorProbeInputs& in);
std::string probeFsr3(const VendorProbeInputs& in);
std::string probeXess(const VendorProbeInputs& in);

// The factories' steps after their probe, from a given folder: the library loaded and its
// entry points found, then what this build lacks to go further. Always the reason no backend
// is made.
std::string startDlss(const std::string& folder);
std::string startFsr3(const std::string& folder);
std::string startXess(const std::string& folder);

} // namespace vorn::remastered::upscale
