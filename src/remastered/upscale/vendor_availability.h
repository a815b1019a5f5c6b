#pragma once
// Whether each vendor temporal upscaler can run on this machine: each probe runs once per
// process and its answer and reason are kept. When the answer is false and why is given,
// why receives the reason.
#include <string>

namespace vorn::remastered::upscale {

bool dlssAvailable(std::string* why);
bool fsr3Available(std::string* why);
bool xessAvailable(std::string* why);

// The GL vendor test of the DLSS probe: a missing vendor text (no context) is no vendor.
bool isNvidiaVendor(const char* glVendor);

} // namespace vorn::remastered::upscale
