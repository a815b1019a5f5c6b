#pragma once
// Whether each vendor temporal upscaler can run on this machine, tested once per process.
// When the answer is false and why is given, why receives the reason.
#include <string>

namespace vorn::remastered::upscale {

bool dlssAvailable(std::string* why);
bool fsr3Available(std::string* why);
bool xessAvailable(std::string* why);

} // namespace vorn::remastered::upscale
