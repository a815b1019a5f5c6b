// Intel XeSS on the backend's own Vulkan device. The XeSS library is loaded from the
// executable's folder once the probe has found it there and stays loaded for the backend's
// life. XeSS names the instance and device extensions and the device features it needs, and
// one XeSS context lives as long as the backend. Initialising the context for a prepare, the
// version query and the execution take XeSS's parameter records, which are Intel's and not part
// of this build, so a prepare stops where the first of them is needed and the version is not
// read. What the backend decides itself around those records (xess_backend.h) is kept beside it.
#include "remastered/upscale/xess_backend.h"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/shared_library.h"
#include "remastered/upscale/vendor_availability.h"

namespace vorn::remastered::upscale {
namespace {

// The XeSS calls this backend makes, in the shapes it calls them with: the values named come
// back through the pointers, and a negative result is a failure (0 and above are success).
using GetInstanceExtensions = int32_t (*)(uint32_t* count, const char* const** names, uint32_t* lowestVulkan);
using GetDeviceExtensions = int32_t (*)(VkInstance, VkPhysicalDevice, uint32_t* count, const char* const** names);
using GetDeviceFeatures = int32_t (*)(VkInstance, VkPhysicalDevice, void** chain);
using CreateContext = int32_t (*)(VkInstance, VkPhysicalDevice, VkDevice, void** context);
using DestroyContext = int32_t (*)(void* context);

// The initialisation flags: a responsive-pixel mask given, automatic exposure.
constexpr uint32_t kInitFlags = 0x8 | 0x100;

std::vector<std::string> namesOf(uint32_t count, const char* const* names) {
    std::vector<std::string> out;
    for (uint32_t i = 0; names && i < count; ++i)
        if (names[i]) out.emplace_back(names[i]);
    return out;
}

class XessBackend final : public BridgedBackend {
public:
    XessBackend() : BridgedBackend("XeSS", qualitySteps(UpscalerKind::Xess)) {}
    ~XessBackend() override {
        bridge().waitIdle();
        if (context_) destroy_(context_);
        releaseImages();
        bridge().shutdown(); // the library closes after the device it served
    }

    bool init(const BackendStart& start, std::string& error) {
        if (std::string why = openVendorLibrary(
                library_, start.folder, kXessLibrary,
                {"xessVKGetRequiredInstanceExtensions", "xessVKGetRequiredDeviceExtensions",
                 "xessVKGetRequiredDeviceFeatures", "xessVKCreateContext", "xessGetVersion", "xessVKInit",
                 "xessSetVelocityScale", "xessVKExecute", "xessDestroyContext"},
                std::string(kXessLibrary) + " lacks its entry points");
            !why.empty()) {
            error = why;
            return false;
        }
        const auto instanceExtensions = library_.function<GetInstanceExtensions>("xessVKGetRequiredInstanceExtensions");
        const auto deviceExtensions = library_.function<GetDeviceExtensions>("xessVKGetRequiredDeviceExtensions");
        const auto deviceFeatures = library_.function<GetDeviceFeatures>("xessVKGetRequiredDeviceFeatures");
        const auto createContext = library_.function<CreateContext>("xessVKCreateContext");
        destroy_ = library_.function<DestroyContext>("xessDestroyContext");

        uint32_t count = 0, lowestVulkan = 0;
        const char* const* names = nullptr;
        if (instanceExtensions(&count, &names, &lowestVulkan) < 0) {
            error = "xessVKGetRequiredInstanceExtensions failed";
            return false;
        }
        const auto extensionsOf = [deviceExtensions](VkInstance instance, VkPhysicalDevice gpu) {
            uint32_t n = 0;
            const char* const* list = nullptr;
            if (deviceExtensions(instance, gpu, &n, &list) < 0) return std::vector<std::string>{};
            return namesOf(n, list);
        };
        // XeSS may put records of its own in front of the bridge's feature chain.
        const auto featuresOf = [deviceFeatures](VkInstance instance, VkPhysicalDevice gpu, void* chain) -> void* {
            void* head = chain;
            if (deviceFeatures(instance, gpu, &head) < 0 || !head) return chain;
            return head;
        };
        if (!bridge().init(namesOf(count, names), extensionsOf, error, featuresOf, start.sync)) return false;
        void* context = nullptr;
        if (const int32_t r = createContext(bridge().instance(), bridge().physicalDevice(), bridge().device(), &context);
            r < 0) {
            error = xessFailure("xessVKCreateContext", r);
            return false;
        }
        context_ = context;
        // xessGetVersion answers in XeSS's version record: the version stays unknown, as when
        // that query fails.
        return true;
    }

protected:
    // The context is initialised for a prepare through its parameter record: never here.
    bool upscalerMade() const override { return false; }
    void dropUpscaler() override {}
    // What the initialisation would carry is said with the record it needs.
    bool makeUpscaler(const PrepareSizes& s, const QualityStep& step, std::string&, std::string& error) override {
        error = fmt::format("the XeSS initialisation parameter record is not part of this build: {} ({}), flags {:#x}, "
                            "output {}x{}",
                            step.name, step.value, kInitFlags, s.outputWidth, s.outputHeight);
        return false;
    }
    bool dispatch(const BackendFrame&, Dispatch&, std::string& error) override {
        error = "the XeSS execution parameter record is not part of this build";
        return false;
    }

private:
    platform::SharedLibrary library_;
    DestroyContext destroy_ = nullptr;
    void* context_ = nullptr;
};

} // namespace

std::string xessFailure(std::string_view call, int32_t result) {
    return result < 0 ? fmt::format("{} failed ({})", call, result) : std::string();
}

int32_t setXessVelocityScale(XessSetVelocityScale call, void* context, const PrepareSizes& sizes) {
    return call(context, float(sizes.renderWidth), float(sizes.renderHeight));
}

std::string xessDescription(std::string_view version, const QualityStep& step, const PrepareSizes& sizes,
                            std::string_view device) {
    return describePrepared(fmt::format("XeSS {}", version), step, sizes, device);
}

std::unique_ptr<TemporalBackend> startXess(const BackendStart& start, std::string* why) {
    return startBackend<XessBackend>(start, why);
}

} // namespace vorn::remastered::upscale
