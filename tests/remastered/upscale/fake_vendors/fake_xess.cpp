// A stand-in for the XeSS library with the calls the XeSS backend makes in the shapes it makes
// them, each said with what it was given. FAKE_INSTANCE_EXTENSIONS and FAKE_DEVICE_EXTENSIONS
// (comma-separated) are the extensions it asks for; FAKE_FEATURES "none" leaves no feature
// chain; FAKE_FAIL "call=code" makes that call answer the code. The velocity scale is said with
// its two factors; every other entry point exists and refuses.
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include "fake_calls.h"

FAKE_LIBRARY("xess")

namespace {

// Splits a comma-separated list and keeps it in the two forms needed: owned strings, and the array
// of C pointers that a caller is given. The pointers lead into `texts`, so they are valid only
// until the next `fill`.
struct Names {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    void fill(const std::string& list) {
        texts.clear();
        pointers.clear();
        size_t at = 0;
        while (at < list.size()) {
            // "a,b" gives two names and an empty list gives none. A trailing comma adds nothing,
            // because `at` then equals the size and the loop ends, but "a,,b" keeps an empty name
            // in the middle.
            const size_t comma = list.find(',', at);
            texts.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        // Taken only once all the strings are in place: a growing vector moves its strings, and
        // pointers taken earlier could dangle.
        for (const std::string& t : texts) pointers.push_back(t.c_str());
    }
};
// Globals, because the callers receive pointers into them that must outlive the call.
Names g_instance, g_device;
int g_context = 0; // the context handed out is this object's address

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

} // namespace

// The outputs are filled even when FAKE_FAIL makes the call answer a code, so a caller has to go
// by the result.
FAKE_EXPORT int32_t xessVKGetRequiredInstanceExtensions(uint32_t* count, const char* const** names,
                                                        uint32_t* lowestVulkan) {
    g_instance.fill(fakeSetting("INSTANCE_EXTENSIONS"));
    *count = uint32_t(g_instance.pointers.size());
    *names = g_instance.pointers.data();
    *lowestVulkan = VK_API_VERSION_1_2;
    fakeCall("xessVKGetRequiredInstanceExtensions " + joined(g_instance.texts));
    return fakeResult("xessVKGetRequiredInstanceExtensions");
}

// The line tells whether both an instance and a GPU were handed in; one null handle is enough for
// "without a GPU".
FAKE_EXPORT int32_t xessVKGetRequiredDeviceExtensions(VkInstance instance, VkPhysicalDevice gpu, uint32_t* count,
                                                      const char* const** names) {
    g_device.fill(fakeSetting("DEVICE_EXTENSIONS"));
    *count = uint32_t(g_device.pointers.size());
    *names = g_device.pointers.data();
    fakeCall(std::string("xessVKGetRequiredDeviceExtensions") + (instance && gpu ? " of a GPU " : " without a GPU ") +
             joined(g_device.texts));
    return fakeResult("xessVKGetRequiredDeviceExtensions");
}

// `chain` goes both ways: the caller passes the head of its feature structures, and the answer is
// left in the same pointer. The structures themselves are only read.
FAKE_EXPORT int32_t xessVKGetRequiredDeviceFeatures(VkInstance, VkPhysicalDevice, void** chain) {
    const auto* head = static_cast<const VkBaseInStructure*>(*chain);
    std::string seen = "no chain";
    if (head) {
        seen = "features2";
        // Vulkan's extensible structures all begin with `sType` and `pNext`, which is enough to
        // walk them. The order is kept: a head followed by the 1.1 and 1.3 structures is told as
        // "features2 1.1 1.3".
        for (const VkBaseInStructure* s = head->pNext; s; s = s->pNext)
            seen += s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES   ? " 1.1"
                    : s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES ? " 1.2"
                    : s->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES ? " 1.3"
                                                                                        : " other";
        // A head of another type replaces the whole text, including what the walk added.
        if (head->sType != VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2) seen = "not features2";
    }
    if (fakeSetting("FEATURES") == "none") *chain = nullptr;
    fakeCall("xessVKGetRequiredDeviceFeatures " + seen);
    return fakeResult("xessVKGetRequiredDeviceFeatures");
}

// Only a negative code withholds the context. "xessVKCreateContext=-3" gives null and -3, whereas
// a code of 2 is returned along with a usable context.
FAKE_EXPORT int32_t xessVKCreateContext(VkInstance instance, VkPhysicalDevice gpu, VkDevice device, void** context) {
    const int32_t r = fakeResult("xessVKCreateContext");
    *context = r < 0 ? nullptr : &g_context;
    fakeCall(std::string("xessVKCreateContext") + (instance && gpu && device ? " on a device" : " without a device"));
    return r;
}

// Nothing is freed, as the context is a static object; the address shows whether the caller gave
// back the one it received.
FAKE_EXPORT int32_t xessDestroyContext(void* context) {
    fakeCall(std::string("xessDestroyContext") + (context == &g_context ? " of its context" : " of another"));
    return 0;
}

// Refuses with -1 whatever FAKE_FAIL says, as do `xessVKInit` and `xessVKExecute`.
FAKE_EXPORT int32_t xessGetVersion(void*) {
    fakeCall("xessGetVersion");
    return -1;
}
FAKE_EXPORT int32_t xessVKInit(void*, const void*) {
    fakeCall("xessVKInit");
    return -1;
}
FAKE_EXPORT int32_t xessSetVelocityScale(void* context, float x, float y) {
    char scale[64];
    // `%g` drops trailing zeros, so factors of 640 and -0.5 are written as " 640 -0.5".
    std::snprintf(scale, sizeof scale, " %g %g", double(x), double(y));
    fakeCall(std::string("xessSetVelocityScale") + (context == &g_context ? " of its context" : " of another") + scale);
    return fakeResult("xessSetVelocityScale");
}
FAKE_EXPORT int32_t xessVKExecute(void*, VkCommandBuffer, const void*) {
    fakeCall("xessVKExecute");
    return -1;
}
