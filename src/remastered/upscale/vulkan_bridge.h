#pragma once
// A Vulkan 1.3 device on the GPU of the game's GL context, sharing images (and, where both
// drivers can, semaphores) with that context: each vendor upscaler backend owns one. Images
// are allocated and exported by Vulkan and imported by GL, so one image is a Vulkan image and
// a GL texture at once. `run` hands a frame's images from GL to Vulkan, records the
// upscaler's work into a command buffer of a small ring, submits it and hands them back; the
// presentation side shows what GL drew in the window through a swapchain of its own.
//
// GPU ordering between the two APIs goes through exported semaphores. A bridge made with
// BridgeSync::CpuWaits orders them on the CPU instead (glFinish before a submit, a fence wait
// after it): that is how it runs on drivers without shared semaphores, for tools and tests.
// Failures come back as false with a short reason in plain words; nothing here logs a failure.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <volk.h>

namespace vorn::remastered::upscale {

// One image shared by Vulkan and GL; all zero is empty.
struct SharedImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t width = 0, height = 0;
    GLuint memoryObject = 0;
    GLuint texture = 0;
};

enum class BridgeSync { Semaphores, CpuWaits };

// The GL side of the interop (GL_EXT_memory_object(_fd), GL_EXT_semaphore(_fd)).
struct GlInterop {
    PFNGLCREATEMEMORYOBJECTSEXTPROC createMemoryObjects = nullptr;
    PFNGLDELETEMEMORYOBJECTSEXTPROC deleteMemoryObjects = nullptr;
    PFNGLMEMORYOBJECTPARAMETERIVEXTPROC memoryObjectParameteriv = nullptr;
    PFNGLIMPORTMEMORYFDEXTPROC importMemoryFd = nullptr;
    PFNGLTEXSTORAGEMEM2DEXTPROC texStorageMem2D = nullptr;
    PFNGLGETUNSIGNEDBYTEVEXTPROC getUnsignedBytev = nullptr;
    PFNGLGETUNSIGNEDBYTEI_VEXTPROC getUnsignedBytei_v = nullptr;
    PFNGLGENSEMAPHORESEXTPROC genSemaphores = nullptr;
    PFNGLDELETESEMAPHORESEXTPROC deleteSemaphores = nullptr;
    PFNGLIMPORTSEMAPHOREFDEXTPROC importSemaphoreFd = nullptr;
    PFNGLSIGNALSEMAPHOREEXTPROC signalSemaphore = nullptr;
    PFNGLWAITSEMAPHOREEXTPROC waitSemaphore = nullptr;
    bool memoryComplete() const;
    bool semaphoresComplete() const;
};
// The interop entry points of the current GL context (GLEW's, resolved at its start).
GlInterop currentGlInterop();

// What the drivers offer a bridge, asked of the current GL context and the Vulkan loader.
struct BridgeSupport {
    bool disabled = false;                             // VORN_VK_DISABLE set (any value)
    std::vector<std::pair<std::string, bool>> glExtensions; // the four, in the order they are needed
    bool memoryFunctions = false, semaphoreFunctions = false;
    bool loader = false;           // the Vulkan loader could be opened
    uint32_t loaderVersion = 0;    // its instance version (1.0.0 when it cannot say)
};
BridgeSupport probeBridgeSupport();
// Whether a bridge of that kind is possible: empty, or the first reason it is not.
std::string bridgeVerdict(const BridgeSupport& s, BridgeSync sync);
// What the drivers offer, one line each, as the game's log tells it.
std::vector<std::string> describeBridgeSupport(const BridgeSupport& s);

// The Vulkan devices beside the current GL context, one line each: which one carries GL's
// UUIDs, its Vulkan version and whether it can share memory and semaphores and present. A
// short-lived instance is made for it (no device). Empty without a loader.
std::vector<std::string> describeBridgeDevices();
// Once per process, with the game's GL context current: what the drivers offer the bridge
// and its devices, each line in the log as "modern: Vulkan bridge: ...".
void logBridgeOnce();

// VORN_VK_RING's ring size: 2 unset, else clamped to 1..3.
int ringSizeOf(const char* text);

// After the upscaler's submit: GL queues its wait on the semaphore Vulkan signals only when
// the submit went in; a semaphore nothing will signal would leave the GPU waiting for ever.
// True when the wait was queued.
bool handBackToGl(const GlInterop& gl, GLuint semaphore, bool submitted, const std::vector<GLuint>& inputs,
                  GLuint output);

class VulkanBridge {
public:
    using DeviceExtensions = std::function<std::vector<std::string>(VkInstance, VkPhysicalDevice)>;
    using DeviceFeatures = std::function<void*(VkInstance, VkPhysicalDevice, void*)>;
    using Record = std::function<bool(VkCommandBuffer)>;
    using Submit = std::function<VkResult(VkQueue, uint32_t, const VkSubmitInfo*, VkFence)>;

    VulkanBridge() = default;
    ~VulkanBridge() { shutdown(); }
    VulkanBridge(const VulkanBridge&) = delete;
    VulkanBridge& operator=(const VulkanBridge&) = delete;

    // Whether a bridge with shared semaphores is possible; decided once per process, so the
    // first call comes with the game's GL context current.
    static bool available(std::string* why);
    // The drivers' offer as the first call of `available` found it.
    static const BridgeSupport& support();

    bool init(const std::vector<std::string>& instanceExtensions, DeviceExtensions deviceExtensions,
              std::string& error, DeviceFeatures deviceFeatures = {}, BridgeSync sync = BridgeSync::Semaphores);
    bool makeSharedImage(SharedImage& image, uint32_t width, uint32_t height, VkFormat vkFormat, GLenum glFormat,
                         std::string& error);
    void releaseSharedImage(SharedImage& image);
    bool makeSharedSemaphore(int index, std::string& error);
    bool runOnce(const Record& record, std::string& error);
    bool run(const std::vector<SharedImage*>& inputs, SharedImage* output, const Record& record, std::string& error);
    void waitIdle();

    // The presentation side: shows what GL drew into the default framebuffer's back buffer.
    bool makeSwapchain(uint32_t width, uint32_t height, bool vsync, std::string& error);
    bool present(uint32_t width, uint32_t height, bool vsync, std::string& error);
    void releaseSwapchain(bool keepSurface);
    void releaseGlFramebuffer();

    void shutdown();

    // The layouts the images are in while Vulkan holds them in `run`.
    VkImageLayout inputLayout() const { return sync_ == BridgeSync::Semaphores ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
                                                                              : VK_IMAGE_LAYOUT_GENERAL; }
    VkInstance instance() const { return instance_; }
    VkPhysicalDevice physicalDevice() const { return physical_; }
    VkDevice device() const { return device_; }
    const std::string& deviceName() const { return deviceName_; }
    bool swapchainPossible() const { return swapchainPossible_; }
    int ringSize() const { return ringSize_; }
    BridgeSync sync() const { return sync_; }
    // Replaces vkQueueSubmit for the upscaler's work (a test makes it fail).
    void setSubmit(Submit submit) { submit_ = std::move(submit); }

private:
    struct Slot {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
        bool vulkanTimes = false, glTimes = false;
    };
    struct PresentSlot {
        VkCommandBuffer commands = VK_NULL_HANDLE;
        VkFence fence = VK_NULL_HANDLE;
    };
    struct Timing {
        double waitSum = 0, waitMax = 0, recordSum = 0, submitSum = 0, allMax = 0, workSum = 0;
        double toVulkanSum = 0, toVulkanMax = 0, toGlSum = 0, toGlMax = 0;
        int frames = 0, handovers = 0;
    };
    VkFence makeFence(bool signalled);
    bool allocateCommands(VkCommandBuffer& commands, std::string& error);
    void readTimes(int slot);
    void waitForCopy();
    bool attachCopy(GLuint& framebuffer);

    GlInterop gl_;
    BridgeSync sync_ = BridgeSync::Semaphores;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    int queueFamily_ = -1;
    VkCommandPool pool_ = VK_NULL_HANDLE;
    std::array<Slot, 3> ring_{};
    int ringSize_ = 2, nextSlot_ = 0;
    VkQueryPool queries_ = VK_NULL_HANDLE;
    float timestampPeriod_ = 0;
    std::array<GLuint, 6> glQueries_{};
    Timing timing_;
    std::array<VkSemaphore, 4> semaphores_{};
    std::array<GLuint, 4> glSemaphores_{};
    std::string deviceName_;
    bool swapchainPossible_ = false;
    Submit submit_;

    // Presentation.
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkExtent2D extent_{};
    bool vsync_ = false, outOfDate_ = false;
    std::vector<VkImage> images_;
    std::vector<VkSemaphore> imageSemaphores_;
    std::array<PresentSlot, 3> presentRing_{};
    int nextPresent_ = 0, lastPresent_ = -1;
    VkFence acquireFence_ = VK_NULL_HANDLE;
    SharedImage copy_;
    GLuint copyFramebuffer_ = 0, secondFramebuffer_ = 0;
    void* swapchainContext_ = nullptr;
    bool glMustWaitForCopy_ = false;
};

// "{call} failed ({result})", the form of every Vulkan failure's reason.
std::string vulkanFailure(const char* call, VkResult r);
// A barrier over the whole colour image: its layouts, queue families and accesses.
VkImageMemoryBarrier imageBarrier(VkImage image, VkImageLayout from, VkImageLayout to, uint32_t srcFamily,
                                  uint32_t dstFamily, VkAccessFlags srcAccess, VkAccessFlags dstAccess);

// The swapchain's image count: with VORN_VK_SWAP_IMAGES (swapImages >= 0) the larger of the
// surface's minimum and that, else the larger of the minimum and 2, plus 1; a maximum above 0
// lowers it.
uint32_t swapchainImageCount(uint32_t minimum, uint32_t maximum, int swapImages);

} // namespace vorn::remastered::upscale
