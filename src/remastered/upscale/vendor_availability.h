#pragma once
// Whether each vendor temporal upscaler can run on this machine, and its factory. Each probe
// runs once per process and its answer and reason are kept (the factory shares them). When
// the answer is false and why is given, why receives the reason.
//
// The probes load nothing: a vendor library is looked for in the executable's folder by its
// Linux name; the factory then loads it and starts the backend.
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

// The factories' steps after their probe, from the start's folder: the backend made and
// started (its library loaded, its bridge made with what the library asks for), as far as
// this build carries the vendor's records; nothing, with the reason in why, when it stops.
struct BackendStart;
std::unique_ptr<TemporalBackend> startDlss(const BackendStart& start, std::string* why);
std::unique_ptr<TemporalBackend> startFsr3(const BackendStart& start, std::string* why);
std::unique_ptr<TemporalBackend> startXess(const BackendStart& start, std::string* why);

} // namespace vorn::remastered::upscale
