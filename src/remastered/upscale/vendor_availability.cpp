#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {
namespace {

// Every vendor upscaler runs its library on a Vulkan device shared with OpenGL. Until that
// bridge is part of the build no vendor library is looked for, and each test says so.
constexpr const char* kNoBridge = "the Vulkan bridge is not part of this build";

bool answer(std::string* why) {
    if (why) *why = kNoBridge;
    return false;
}

} // namespace

bool dlssAvailable(std::string* why) { return answer(why); }
bool fsr3Available(std::string* why) { return answer(why); }
bool xessAvailable(std::string* why) { return answer(why); }

} // namespace vorn::remastered::upscale
