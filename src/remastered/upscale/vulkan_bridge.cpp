/*
 * Lets GL and Vulkan work on the same images of one GPU. The support probes and their verdict say
 * whether that is possible; init then makes an instance, a device on GL's own GPU, a queue, a ring
 * of command slots and, if asked, a pair of shared semaphores. makeSharedImage gives memory that
 * both sides see. Each run hands the images from GL to Vulkan, submits one recorded command buffer
 * and hands them back, ordered by the semaphores or by CPU waits. The GL context must be current
 * for the calls that touch GL.
 */
#include "remastered/upscale/vulkan_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/gl_context.h"

namespace vorn::remastered::upscale {
namespace {

constexpr const char* kNoContext = "no GL context (the bridge asks the game's)";
// Vulkan packs major, minor and patch from high bits to low, so versions compare as plain
// integers: 1.2.198 is below this value and any 1.3 patch is not.
constexpr uint32_t kVulkan13 = VK_MAKE_API_VERSION(0, 1, 3, 0);
// The GL extensions in the order a bridge needs them; the semaphore pair only with shared
// semaphores.
constexpr const char* kGlExtensions[4] = {"GL_EXT_memory_object", "GL_EXT_memory_object_fd", "GL_EXT_semaphore",
                                          "GL_EXT_semaphore_fd"};

std::string failed(const char* call, VkResult r) { return vulkanFailure(call, r); }

std::string versionText(uint32_t v) {
    return fmt::format("{}.{}.{}", VK_API_VERSION_MAJOR(v), VK_API_VERSION_MINOR(v), VK_API_VERSION_PATCH(v));
}

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

bool glHasExtension(const char* name) {
    GLint count = 0;
    // A core profile has no single extension string, so the names are fetched one by one by index.
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
}

// Empties GL's error queue so that a later glGetError speaks only of the calls made in between.
// The cap of 16 ends the loop even when GL keeps reporting an error.
void clearGlErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

bool listed(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The loader, opened once per process (volk keeps it).
bool openLoader(uint32_t& version) {
    static std::once_flag once;
    static bool opened = false;
    static uint32_t loaderVersion = 0;
    std::call_once(once, [] {
        opened = volkInitialize() == VK_SUCCESS;
        if (opened) {
            // A 1.0 loader lacks vkEnumerateInstanceVersion, so the version starts at 1.0.0 and is
            // replaced only when the call exists.
            loaderVersion = VK_MAKE_API_VERSION(0, 1, 0, 0);
            if (vkEnumerateInstanceVersion) vkEnumerateInstanceVersion(&loaderVersion);
        }
    });
    version = loaderVersion;
    return opened;
}


} // namespace

std::string vulkanFailure(const char* call, VkResult r) { return fmt::format("{} failed ({})", call, int(r)); }

// Covers the colour aspect of one mip level and one layer, which is all a shared image has.
// Different source and destination families make the barrier one half of an ownership transfer;
// VK_QUEUE_FAMILY_IGNORED on both sides leaves ownership alone.
VkImageMemoryBarrier imageBarrier(VkImage image, VkImageLayout from, VkImageLayout to, uint32_t srcFamily,
                                  uint32_t dstFamily, VkAccessFlags srcAccess, VkAccessFlags dstAccess) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = srcFamily;
    b.dstQueueFamilyIndex = dstFamily;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return b;
}

// ----- What the drivers offer -----

bool GlInterop::memoryComplete() const {
    // The UUID getters count as part of the memory set because init calls them without a test of
    // its own.
    return createMemoryObjects && deleteMemoryObjects && memoryObjectParameteriv && importMemoryFd && texStorageMem2D &&
           getUnsignedBytev && getUnsignedBytei_v;
}

bool GlInterop::semaphoresComplete() const {
    return genSemaphores && deleteSemaphores && importSemaphoreFd && signalSemaphore && waitSemaphore;
}

GlInterop currentGlInterop() {
    // These are GLEW's function pointers, which stay null until GLEW has been initialised and for
    // extensions the driver lacks. The completeness tests look for those nulls.
    GlInterop g;
    g.createMemoryObjects = glCreateMemoryObjectsEXT;
    g.deleteMemoryObjects = glDeleteMemoryObjectsEXT;
    g.memoryObjectParameteriv = glMemoryObjectParameterivEXT;
    g.importMemoryFd = glImportMemoryFdEXT;
    g.texStorageMem2D = glTexStorageMem2DEXT;
    g.getUnsignedBytev = glGetUnsignedBytevEXT;
    g.getUnsignedBytei_v = glGetUnsignedBytei_vEXT;
    g.genSemaphores = glGenSemaphoresEXT;
    g.deleteSemaphores = glDeleteSemaphoresEXT;
    g.importSemaphoreFd = glImportSemaphoreFdEXT;
    g.signalSemaphore = glSignalSemaphoreEXT;
    g.waitSemaphore = glWaitSemaphoreEXT;
    return g;
}

BridgeSupport probeBridgeSupport() {
    BridgeSupport s;
    s.disabled = switches::set(Switch::VkDisable);
    // The list keeps the order of kGlExtensions, and bridgeVerdict relies on it: the first two
    // entries are the memory pair, the last two the semaphore pair.
    for (const char* name : kGlExtensions) s.glExtensions.emplace_back(name, glHasExtension(name));
    const GlInterop g = currentGlInterop();
    s.memoryFunctions = g.memoryComplete();
    s.semaphoreFunctions = g.semaphoresComplete();
    s.loader = openLoader(s.loaderVersion);
    return s;
}

// Gives the first obstacle found, or an empty text when the bridge is possible. Semaphores needs
// all four extensions and CpuWaits only the first two, so a driver without GL_EXT_semaphore fails
// the one and can still pass the other.
std::string bridgeVerdict(const BridgeSupport& s, BridgeSync sync) {
    if (s.disabled) return "VORN_VK_DISABLE";
    const size_t needed = sync == BridgeSync::Semaphores ? 4 : 2;
    for (size_t i = 0; i < needed && i < s.glExtensions.size(); ++i)
        if (!s.glExtensions[i].second) return "no " + s.glExtensions[i].first;
    if (!s.memoryFunctions || (sync == BridgeSync::Semaphores && !s.semaphoreFunctions))
        return "the GL interop functions are missing";
    if (!s.loader) return "no Vulkan loader";
    if (s.loaderVersion < kVulkan13)
        return fmt::format("the Vulkan loader is {} (the upscalers' bridge asks for 1.3)", versionText(s.loaderVersion));
    return {};
}

std::vector<std::string> describeBridgeSupport(const BridgeSupport& s) {
    std::vector<std::string> lines;
    if (s.disabled) lines.push_back("the Vulkan bridge is turned off by VORN_VK_DISABLE");
    std::string gl = "GL interop:";
    for (const auto& [name, has] : s.glExtensions) gl += fmt::format(" {} {}", name, has ? "yes" : "no");
    lines.push_back(gl);
    lines.push_back(fmt::format("GL interop functions: memory {}, semaphores {}", s.memoryFunctions ? "yes" : "no",
                                s.semaphoreFunctions ? "yes" : "no"));
    lines.push_back(s.loader ? fmt::format("Vulkan loader {}", versionText(s.loaderVersion)) : "no Vulkan loader");
    const std::string shared = bridgeVerdict(s, BridgeSync::Semaphores);
    const std::string cpu = bridgeVerdict(s, BridgeSync::CpuWaits);
    lines.push_back(shared.empty() ? "the upscalers' bridge is possible (shared images and semaphores)"
                                   : "the upscalers' bridge is not possible (" + shared + ")");
    if (!shared.empty())
        lines.push_back(cpu.empty() ? "images can still be shared, ordered by CPU waits (tools and tests only)"
                                    : "no images can be shared either (" + cpu + ")");
    return lines;
}

// Lists the GPUs and whether each is the one behind the GL context, using an instance of its own
// that is destroyed before returning. The list is empty when the loader is absent or older than
// 1.3; the lines of describeBridgeSupport already show the loader.
std::vector<std::string> describeBridgeDevices() {
    std::vector<std::string> lines;
    uint32_t loaderVersion = 0;
    if (!openLoader(loaderVersion) || loaderVersion < kVulkan13) return lines;
    const GlInterop gl = currentGlInterop();
    GLubyte glDevice[GL_UUID_SIZE_EXT] = {}, glDriver[GL_UUID_SIZE_EXT] = {};
    if (gl.getUnsignedBytei_v && gl.getUnsignedBytev) {
        gl.getUnsignedBytei_v(GL_DEVICE_UUID_EXT, 0, glDevice);
        gl.getUnsignedBytev(GL_DRIVER_UUID_EXT, glDriver);
    }
    // The UUID queries raise an error where the driver does not know them; it is dropped here so
    // that it does not surface in unrelated code.
    clearGlErrors();
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "The Vorn Remastered";
    app.pEngineName = "TheVorn";
    app.apiVersion = kVulkan13;
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (VkResult r = vkCreateInstance(&ici, nullptr, &instance); r != VK_SUCCESS) {
        lines.push_back(failed("vkCreateInstance", r));
        return lines;
    }
    // This instance's own entry points: volk's table keeps serving a bridge's instance.
    auto get = [instance](const char* name) { return vkGetInstanceProcAddr(instance, name); };
    const auto enumerateDevices = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(get("vkEnumeratePhysicalDevices"));
    const auto properties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2>(get("vkGetPhysicalDeviceProperties2"));
    const auto deviceExtensions =
        reinterpret_cast<PFN_vkEnumerateDeviceExtensionProperties>(get("vkEnumerateDeviceExtensionProperties"));
    const auto destroy = reinterpret_cast<PFN_vkDestroyInstance>(get("vkDestroyInstance"));
    if (!enumerateDevices || !properties2 || !deviceExtensions || !destroy) {
        if (destroy) destroy(instance, nullptr);
        lines.push_back("the Vulkan instance lacks its entry points");
        return lines;
    }
    uint32_t gpus = 0;
    enumerateDevices(instance, &gpus, nullptr);
    std::vector<VkPhysicalDevice> devices(gpus);
    enumerateDevices(instance, &gpus, devices.data());
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceIDProperties id{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
        VkPhysicalDeviceProperties2 p{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        p.pNext = &id;
        properties2(d, &p);
        const bool deviceSame = std::memcmp(id.deviceUUID, glDevice, VK_UUID_SIZE) == 0;
        const bool driverSame = std::memcmp(id.driverUUID, glDriver, VK_UUID_SIZE) == 0;
        uint32_t count = 0;
        deviceExtensions(d, nullptr, &count, nullptr);
        std::vector<VkExtensionProperties> offer(count);
        deviceExtensions(d, nullptr, &count, offer.data());
        auto has = [&](const char* name) {
            return std::any_of(offer.begin(), offer.end(),
                               [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
        };
        lines.push_back(fmt::format("device {} (Vulkan {}): {}; memory fd {}, semaphore fd {}, swapchain {}",
                                    p.properties.deviceName, versionText(p.properties.apiVersion),
                                    deviceSame && driverSame ? "the GL context's (device and driver UUIDs match)"
                                    : deviceSame             ? "the GL context's device UUID but another driver's"
                                                             : "not the GL context's",
                                    has("VK_KHR_external_memory_fd") ? "yes" : "no",
                                    has("VK_KHR_external_semaphore_fd") ? "yes" : "no",
                                    has("VK_KHR_swapchain") ? "yes" : "no"));
    }
    if (devices.empty()) lines.push_back("no Vulkan device");
    destroy(instance, nullptr);
    return lines;
}

void logBridgeOnce() {
    static std::once_flag once;
    // The one run happens on the first call, so that call needs the GL context current: support()
    // has nothing to tell without it.
    std::call_once(once, [] {
        for (const std::string& line : describeBridgeSupport(VulkanBridge::support()))
            logInfo("modern: Vulkan bridge: {}", line);
        if (!VulkanBridge::support().disabled)
            for (const std::string& line : describeBridgeDevices()) logInfo("modern: Vulkan bridge: {}", line);
    });
}

// How many command slots run() cycles through. Unset gives 2, "5" is held to 3, and text that is
// no number reads as 0 and becomes 1. The ceiling of 3 matches the six timestamp queries made in
// init, two per slot.
int ringSizeOf(const char* text) {
    if (!text) return 2;
    return std::clamp(std::atoi(text), 1, 3);
}

// A swapImages of 0 or more asks for that many images, though not fewer than the minimum; a
// negative one takes one more than the minimum, which then counts as at least 2. A maximum of 0
// means no limit, as in Vulkan's surface capabilities. A minimum of 2 with -1 gives 3, and a
// maximum of 2 cuts that to 2.
uint32_t swapchainImageCount(uint32_t minimum, uint32_t maximum, int swapImages) {
    uint32_t count = swapImages >= 0 ? std::max(minimum, uint32_t(swapImages)) : std::max(minimum, 2u) + 1;
    if (maximum > 0) count = std::min(count, maximum);
    return count;
}

bool handBackToGl(const GlInterop& gl, GLuint semaphore, bool submitted, const std::vector<GLuint>& inputs,
                  GLuint output) {
    // A wait queued for a signal that never comes would stall GL for good, so nothing is queued
    // after a failed submission.
    if (!submitted || !gl.waitSemaphore || !semaphore) return false;
    std::vector<GLuint> textures = inputs;
    textures.push_back(output);
    // The layouts name the state Vulkan left each image in: the inputs read-only, the output, last
    // in both lists, general. They must agree with the closing barriers in run().
    std::vector<GLenum> layouts(inputs.size(), GL_LAYOUT_SHADER_READ_ONLY_EXT);
    layouts.push_back(GL_LAYOUT_GENERAL_EXT);
    gl.waitSemaphore(semaphore, 0, nullptr, GLuint(textures.size()), textures.data(), layouts.data());
    return true;
}

// ----- The bridge -----

// Decided by the first call made with a GL context current; a call without one is answered
// from nothing and keeps nothing.
const BridgeSupport& VulkanBridge::support() {
    static std::once_flag once;
    static BridgeSupport found;
    static const BridgeSupport none;
    if (!platform::glContextCurrent()) return none;
    std::call_once(once, [] { found = probeBridgeSupport(); });
    return found;
}

bool VulkanBridge::available(std::string* why) {
    static std::once_flag once;
    static std::string reason;
    if (!platform::glContextCurrent()) {
        if (why) *why = kNoContext;
        return false;
    }
    // The verdict kept is the one for shared semaphores; a bridge ordered by CPU waits is judged
    // separately in init.
    std::call_once(once, [] { reason = bridgeVerdict(support(), BridgeSync::Semaphores); });
    if (!reason.empty() && why) *why = reason;
    return reason.empty();
}

// One primary command buffer from the bridge's pool; on failure the handle stays empty.
bool VulkanBridge::allocateCommands(VkCommandBuffer& commands, std::string& error) {
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = pool_;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    if (VkResult r = vkAllocateCommandBuffers(device_, &ai, &commands); r != VK_SUCCESS) {
        commands = VK_NULL_HANDLE;
        error = failed("vkAllocateCommandBuffers", r);
        return false;
    }
    return true;
}

VkFence VulkanBridge::makeFence(bool signalled) {
    VkFenceCreateInfo info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // A signalled fence lets the first wait on it return at once, as if earlier work had finished.
    if (signalled) info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkFence fence = VK_NULL_HANDLE;
    if (vkCreateFence(device_, &info, nullptr, &fence) != VK_SUCCESS) return VK_NULL_HANDLE;
    return fence;
}

// Builds the bridge step by step and stops at the first failure with its text in error. Handles
// made up to then stay in the members, where shutdown() finds them. The order is fixed: GL's UUIDs
// choose the GPU, the GPU decides the queue family and the extensions, and the pool, slots and
// semaphores need the device.
bool VulkanBridge::init(const std::vector<std::string>& instanceExtensions, DeviceExtensions deviceExtensions,
                        std::string& error, DeviceFeatures deviceFeatures, BridgeSync sync) {
    sync_ = sync;
    // CpuWaits does not require the semaphore extensions, so it cannot use the answer kept by
    // available() and probes anew.
    if (sync == BridgeSync::Semaphores) {
        if (!available(&error)) return false;
    } else if (std::string why = platform::glContextCurrent() ? bridgeVerdict(probeBridgeSupport(), sync) : kNoContext;
               !why.empty()) {
        error = why;
        return false;
    }
    gl_ = currentGlInterop();
    if (!gl_.memoryComplete() || (sync == BridgeSync::Semaphores && !gl_.semaphoresComplete())) {
        error = "the GL interop functions are missing";
        return false;
    }
    // GL's identity.
    GLint glUuids = 0;
    glGetIntegerv(GL_NUM_DEVICE_UUIDS_EXT, &glUuids);
    GLubyte glDevice[GL_UUID_SIZE_EXT] = {}, glDriver[GL_UUID_SIZE_EXT] = {};
    gl_.getUnsignedBytei_v(GL_DEVICE_UUID_EXT, 0, glDevice);
    gl_.getUnsignedBytev(GL_DRIVER_UUID_EXT, glDriver);
    clearGlErrors();

    // The instance: the backend's extensions, then the surface pair when the loader has it.
    uint32_t offered = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &offered, nullptr);
    std::vector<VkExtensionProperties> instanceOffer(offered);
    vkEnumerateInstanceExtensionProperties(nullptr, &offered, instanceOffer.data());
    auto instanceOffers = [&](const char* name) {
        return std::any_of(instanceOffer.begin(), instanceOffer.end(),
                           [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
    };
    std::vector<std::string> extensions = instanceExtensions;
    // Stays true only if the loader has both surface extensions and the device has
    // VK_KHR_swapchain. Lacking them costs the swapchain alone; init goes on.
    swapchainPossible_ = true;
    for (const char* name : {"VK_KHR_surface", "VK_KHR_xlib_surface"}) {
        if (!instanceOffers(name)) {
            swapchainPossible_ = false;
            continue;
        }
        if (!listed(extensions, name)) extensions.push_back(name);
    }
    std::vector<const char*> names;
    // The pointers refer into the strings of extensions, so that list must not change from here
    // until the instance has been created.
    for (const std::string& e : extensions) names.push_back(e.c_str());
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "The Vorn Remastered";
    app.pEngineName = "TheVorn";
    app.apiVersion = kVulkan13;
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = uint32_t(names.size());
    ici.ppEnabledExtensionNames = names.data();
    const char* validation = "VK_LAYER_KHRONOS_validation";
    // With the layer not installed, vkCreateInstance refuses and init fails, so the switch needs
    // the validation layer on the machine.
    if (switches::set(Switch::VkValidation)) {
        ici.enabledLayerCount = 1;
        ici.ppEnabledLayerNames = &validation;
    }
    if (VkResult r = vkCreateInstance(&ici, nullptr, &instance_); r != VK_SUCCESS) {
        instance_ = VK_NULL_HANDLE;
        error = failed("vkCreateInstance", r);
        return false;
    }
    volkLoadInstanceOnly(instance_);

    // The device whose UUIDs are GL's (the last of several).
    uint32_t gpus = 0;
    vkEnumeratePhysicalDevices(instance_, &gpus, nullptr);
    std::vector<VkPhysicalDevice> devices(gpus);
    vkEnumeratePhysicalDevices(instance_, &gpus, devices.data());
    uint32_t apiVersion = 0;
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceIDProperties id{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ID_PROPERTIES};
        VkPhysicalDeviceProperties2 p{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        p.pNext = &id;
        vkGetPhysicalDeviceProperties2(d, &p);
        // Both UUIDs must match: an opaque memory descriptor can only be shared within the same
        // device and driver.
        if (std::memcmp(id.deviceUUID, glDevice, VK_UUID_SIZE) != 0 ||
            std::memcmp(id.driverUUID, glDriver, VK_UUID_SIZE) != 0)
            continue;
        physical_ = d;
        deviceName_ = p.properties.deviceName;
        timestampPeriod_ = p.properties.limits.timestampPeriod;
        apiVersion = p.properties.apiVersion;
    }
    if (!physical_) {
        error = fmt::format("no Vulkan device with the GL context's UUID ({} GPUs, {} GL UUIDs)", gpus, glUuids);
        return false;
    }
    // The GPU's own version can be lower than the loader's, and the 1.3 feature structure used
    // below needs a 1.3 device.
    if (apiVersion < kVulkan13) {
        error = fmt::format("the GPU's Vulkan driver is {} (the upscalers' bridge asks for 1.3)", versionText(apiVersion));
        return false;
    }
    uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, nullptr);
    std::vector<VkQueueFamilyProperties> family(families);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &families, family.data());
    // Takes the first family that offers graphics and compute together, as one queue serves all of
    // the bridge's work. For the families transfer, compute, and graphics with compute, the result
    // is 2.
    for (uint32_t i = 0; i < families && queueFamily_ < 0; ++i)
        if ((family[i].queueFlags & (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT)) ==
            (VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT))
            queueFamily_ = int(i);
    if (queueFamily_ < 0) {
        error = "no graphics and compute queue";
        return false;
    }

    // Device extensions: the backend's, then the external-memory (and semaphore) ones.
    std::vector<std::string> deviceNames;
    if (deviceExtensions) deviceNames = deviceExtensions(instance_, physical_);
    std::vector<const char*> ours = {"VK_KHR_external_memory_fd"};
    if (sync == BridgeSync::Semaphores) ours.push_back("VK_KHR_external_semaphore_fd");
    for (const char* name : ours)
        if (!listed(deviceNames, name)) deviceNames.push_back(name);
    uint32_t deviceOffered = 0;
    vkEnumerateDeviceExtensionProperties(physical_, nullptr, &deviceOffered, nullptr);
    std::vector<VkExtensionProperties> deviceOffer(deviceOffered);
    vkEnumerateDeviceExtensionProperties(physical_, nullptr, &deviceOffered, deviceOffer.data());
    auto deviceOffers = [&](const std::string& name) {
        return std::any_of(deviceOffer.begin(), deviceOffer.end(),
                           [&](const VkExtensionProperties& e) { return name == e.extensionName; });
    };
    for (const std::string& name : deviceNames)
        if (!deviceOffers(name)) {
            error = "the GPU lacks the device extension " + name;
            return false;
        }
    if (deviceOffers("VK_KHR_swapchain")) {
        if (!listed(deviceNames, "VK_KHR_swapchain")) deviceNames.push_back("VK_KHR_swapchain");
    } else {
        swapchainPossible_ = false;
    }
    std::vector<const char*> deviceNamePtrs;
    for (const std::string& e : deviceNames) deviceNamePtrs.push_back(e.c_str());

    // Every feature the device reports, enabled.
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceVulkan12Features f12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceVulkan11Features f11{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_1_FEATURES};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    // The four structures form one chain: the query fills them, and the same chain goes into
    // vkCreateDevice through pNext, which is what turns the features on. pEnabledFeatures stays
    // null, as Vulkan demands when VkPhysicalDeviceFeatures2 is in the chain.
    features.pNext = &f11;
    f11.pNext = &f12;
    f12.pNext = &f13;
    vkGetPhysicalDeviceFeatures2(physical_, &features);
    void* chain = &features;
    // The callback may put structures of its own in front of the chain and return the new head;
    // null keeps the chain as it is.
    if (deviceFeatures)
        if (void* head = deviceFeatures(instance_, physical_, chain)) chain = head;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = uint32_t(queueFamily_);
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    dci.pNext = chain;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = uint32_t(deviceNamePtrs.size());
    dci.ppEnabledExtensionNames = deviceNamePtrs.data();
    if (VkResult r = vkCreateDevice(physical_, &dci, nullptr, &device_); r != VK_SUCCESS) {
        device_ = VK_NULL_HANDLE;
        error = failed("vkCreateDevice", r);
        return false;
    }
    // From here volk's global device functions go straight to this device, so a second device
    // loaded this way would take them over.
    volkLoadDevice(device_);
    vkGetDeviceQueue(device_, uint32_t(queueFamily_), 0, &queue_);
    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // run() resets a slot's command buffer on its own each turn, which needs this flag on the
    // pool.
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = uint32_t(queueFamily_);
    if (VkResult r = vkCreateCommandPool(device_, &pci, nullptr, &pool_); r != VK_SUCCESS) {
        pool_ = VK_NULL_HANDLE;
        error = failed("vkCreateCommandPool", r);
        return false;
    }
    ringSize_ = ringSizeOf(switches::text(Switch::VkRing));
    for (Slot& slot : ring_) {
        if (!allocateCommands(slot.commands, error)) return false;
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        // The first turn of a slot waits on this fence with nothing submitted yet; unsignalled, it
        // would wait for ever.
        fi.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        if (VkResult r = vkCreateFence(device_, &fi, nullptr, &slot.fence); r != VK_SUCCESS) {
            slot.fence = VK_NULL_HANDLE;
            error = failed("vkCreateFence", r);
            return false;
        }
    }
    // Timing is optional: a family without timestamp bits, or a failed pool, leaves queries_ empty
    // and the frames run unmeasured. The six queries are a start and an end for three slots.
    if (family[size_t(queueFamily_)].timestampValidBits > 0 && timestampPeriod_ > 0) {
        VkQueryPoolCreateInfo qp{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        qp.queryType = VK_QUERY_TYPE_TIMESTAMP;
        qp.queryCount = 6;
        if (vkCreateQueryPool(device_, &qp, nullptr, &queries_) != VK_SUCCESS) queries_ = VK_NULL_HANDLE;
    }
    if (sync == BridgeSync::Semaphores)
        for (int i = 0; i < 2; ++i)
            if (!makeSharedSemaphore(i, error)) return false;
    submit_ = [](VkQueue q, uint32_t n, const VkSubmitInfo* s, VkFence f) { return vkQueueSubmit(q, n, s, f); };
    return true;
}

// Makes one image in Vulkan, exports its memory as a file descriptor and imports that as a GL
// texture over the same memory. The caller has to pass a vkFormat and a glFormat with the same
// texel layout. After a failure the parts already made remain in image until releaseSharedImage,
// which also runs first here, so a call with another size replaces the old image.
bool VulkanBridge::makeSharedImage(SharedImage& image, uint32_t width, uint32_t height, VkFormat vkFormat,
                                   GLenum glFormat, std::string& error) {
    releaseSharedImage(image);
    image.width = width;
    image.height = height;
    image.format = vkFormat;
    // Vulkan must be told at creation that the memory will be exported; the same handle type
    // returns in the allocation, the export and the GL import.
    VkExternalMemoryImageCreateInfo external{VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO};
    external.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkImageCreateInfo ici{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ici.pNext = &external;
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = vkFormat;
    ici.extent = {width, height, 1};
    ici.mipLevels = 1;
    ici.arrayLayers = 1;
    ici.samples = VK_SAMPLE_COUNT_1_BIT;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = 0x1F; // transfer source and destination, sampled, storage, colour attachment
    ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (VkResult r = vkCreateImage(device_, &ici, nullptr, &image.image); r != VK_SUCCESS) {
        image.image = VK_NULL_HANDLE;
        error = failed("vkCreateImage", r);
        return false;
    }
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(device_, image.image, &req);
    VkPhysicalDeviceMemoryProperties mem{};
    vkGetPhysicalDeviceMemoryProperties(physical_, &mem);
    int type = -1;
    // Picks the first memory type the image allows that is device-local. With memoryTypeBits
    // 0b0110, types 1 and 2 are candidates, and type 1 wins if it is device-local.
    for (uint32_t i = 0; i < mem.memoryTypeCount && type < 0; ++i)
        if ((req.memoryTypeBits & (1u << i)) && (mem.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
            type = int(i);
    if (type < 0) {
        error = "no device-local memory for a shared image";
        return false;
    }
    // The allocation belongs to this one image. GL is told the same with
    // GL_DEDICATED_MEMORY_OBJECT_EXT below; both sides have to agree on it.
    VkMemoryDedicatedAllocateInfo dedicated{VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO};
    dedicated.image = image.image;
    VkExportMemoryAllocateInfo exportInfo{VK_STRUCTURE_TYPE_EXPORT_MEMORY_ALLOCATE_INFO};
    exportInfo.pNext = &dedicated;
    exportInfo.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.pNext = &exportInfo;
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = uint32_t(type);
    if (VkResult r = vkAllocateMemory(device_, &ai, nullptr, &image.memory); r != VK_SUCCESS) {
        image.memory = VK_NULL_HANDLE;
        error = failed("vkAllocateMemory", r);
        return false;
    }
    if (VkResult r = vkBindImageMemory(device_, image.image, image.memory, 0); r != VK_SUCCESS) {
        error = failed("vkBindImageMemory", r);
        return false;
    }
    VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vci.image = image.image;
    vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vci.format = vkFormat;
    vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (VkResult r = vkCreateImageView(device_, &vci, nullptr, &image.view); r != VK_SUCCESS) {
        image.view = VK_NULL_HANDLE;
        error = failed("vkCreateImageView", r);
        return false;
    }
    VkMemoryGetFdInfoKHR fdInfo{VK_STRUCTURE_TYPE_MEMORY_GET_FD_INFO_KHR};
    fdInfo.memory = image.memory;
    fdInfo.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_OPAQUE_FD_BIT;
    int fd = -1;
    if (VkResult r = vkGetMemoryFdKHR(device_, &fdInfo, &fd); r != VK_SUCCESS) {
        error = failed("vkGetMemoryFdKHR", r);
        return false;
    }
    // GL takes the descriptor over on a successful import; it is closed here otherwise.
    clearGlErrors();
    gl_.createMemoryObjects(1, &image.memoryObject);
    const GLint yes = GL_TRUE;
    // The parameter has to be set before the import, after which the memory object can no longer
    // be changed.
    gl_.memoryObjectParameteriv(image.memoryObject, GL_DEDICATED_MEMORY_OBJECT_EXT, &yes);
    gl_.importMemoryFd(image.memoryObject, req.size, GL_HANDLE_TYPE_OPAQUE_FD_EXT, fd);
    if (glGetError() != GL_NO_ERROR) close(fd);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &image.texture);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    // The tiling must match VK_IMAGE_TILING_OPTIMAL and be set before the storage call, which
    // makes the texture immutable.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_TILING_EXT, GL_OPTIMAL_TILING_EXT);
    gl_.texStorageMem2D(GL_TEXTURE_2D, 1, glFormat, GLsizei(width), GLsizei(height), image.memoryObject, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    // This also catches a failed import: its own error was consumed above, but a memory object
    // without memory makes the storage call fail in turn.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = fmt::format("the GL import of a shared image failed (GL error {:#x})", e);
        return false;
    }
    // Without GL's layout hand-over the image lives in the general layout from the start.
    if (sync_ == BridgeSync::CpuWaits) {
        const VkImageMemoryBarrier b = imageBarrier(image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL,
                                                    VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, 0,
                                                    VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT);
        return runOnce(
            [&](VkCommandBuffer cb) {
                vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                                     nullptr, 0, nullptr, 1, &b);
                return true;
            },
            error);
    }
    return true;
}

// Frees both sides' objects and resets the record, so a second call finds nothing to free. The
// image goes before the memory it is bound to. GL's context must be current and the GPU done with
// the image.
void VulkanBridge::releaseSharedImage(SharedImage& image) {
    if (image.texture) glDeleteTextures(1, &image.texture);
    if (image.memoryObject && gl_.deleteMemoryObjects) gl_.deleteMemoryObjects(1, &image.memoryObject);
    if (device_) {
        if (image.view) vkDestroyImageView(device_, image.view, nullptr);
        if (image.image) vkDestroyImage(device_, image.image, nullptr);
        if (image.memory) vkFreeMemory(device_, image.memory, nullptr);
    }
    image = SharedImage{};
}

// Makes a Vulkan semaphore and imports it into GL under the same index. Index 0 carries GL's
// signal to Vulkan, index 1 Vulkan's signal to GL.
bool VulkanBridge::makeSharedSemaphore(int index, std::string& error) {
    VkExportSemaphoreCreateInfo exportInfo{VK_STRUCTURE_TYPE_EXPORT_SEMAPHORE_CREATE_INFO};
    exportInfo.handleTypes = VK_EXTERNAL_SEMAPHORE_HANDLE_TYPE_OPAQUE_FD_BIT;
    VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    sci.pNext = &exportInfo;
    VkSemaphore& vk = semaphores_[size_t(index)];
    if (VkResult r = vkCreateSemaphore(device_, &sci, nullptr, &vk); r != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        error = failed("vkCreateSemaphore", r);
        return false;
    }
    VkSemaphoreGetFdInfoKHR fdInfo{VK_STRUCTURE_TYPE_SEMAPHORE_GET_FD_INFO_KHR};
    fdInfo.semaphore = vk;
    fdInfo.handleType = VK_EXTERNAL_SEMAPHORE_HANDLE_TYPE_OPAQUE_FD_BIT;
    int fd = -1;
    if (!vkGetSemaphoreFdKHR) {
        error = failed("vkGetSemaphoreFdKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return false;
    }
    if (VkResult r = vkGetSemaphoreFdKHR(device_, &fdInfo, &fd); r != VK_SUCCESS) {
        error = failed("vkGetSemaphoreFdKHR", r);
        return false;
    }
    clearGlErrors();
    GLuint& name = glSemaphores_[size_t(index)];
    gl_.genSemaphores(1, &name);
    gl_.importSemaphoreFd(name, GL_HANDLE_TYPE_OPAQUE_FD_EXT, fd);
    if (glGetError() != GL_NO_ERROR) {
        close(fd);
        error = "the GL semaphore import failed";
        return false;
    }
    return true;
}

// Serves one-off work outside the frame ring: it records into a temporary buffer and blocks until
// the whole queue is idle, so the buffer can be freed at once. A record that returns false is
// submitted all the same and reported as an error afterwards.
bool VulkanBridge::runOnce(const Record& record, std::string& error) {
    VkCommandBuffer cb = VK_NULL_HANDLE;
    if (!allocateCommands(cb, error)) return false;
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &bi);
    const bool recorded = record(cb);
    vkEndCommandBuffer(cb);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cb;
    VkResult r = vkQueueSubmit(queue_, 1, &si, VK_NULL_HANDLE);
    if (r == VK_SUCCESS) r = vkQueueWaitIdle(queue_);
    vkFreeCommandBuffers(device_, pool_, 1, &cb);
    if (r != VK_SUCCESS) {
        error = failed("vkQueueSubmit", r);
        return false;
    }
    if (!recorded) {
        error = "recording failed";
        return false;
    }
    return true;
}

// Collects the timestamps of a slot's previous turn. run() calls it after the slot's fence wait,
// when Vulkan's results are due, and before the queries are written again. A slot that has not run
// yet, results that are not ready and an end before the start are passed over.
void VulkanBridge::readTimes(int index) {
    Slot& slot = ring_[size_t(index)];
    uint64_t stamps[2] = {};
    if (!slot.vulkanTimes || !queries_ ||
        vkGetQueryPoolResults(device_, queries_, uint32_t(index * 2), 2, sizeof(stamps), stamps, sizeof(uint64_t),
                              VK_QUERY_RESULT_64_BIT) != VK_SUCCESS ||
        stamps[1] < stamps[0])
        return;
    // Ticks times nanoseconds per tick, times 1e-6, gives milliseconds: 25,000 ticks of 10 ns are
    // 0.25 ms.
    timing_.workSum += double(stamps[1] - stamps[0]) * double(timestampPeriod_) * 1e-6;
    if (slot.glTimes && glQueries_[size_t(index * 2 + 1)]) {
        // Asking for availability first avoids a stall. The end query is issued after the start
        // query, so a finished end means the start is finished too.
        GLint ready = 0;
        glGetQueryObjectiv(glQueries_[size_t(index * 2 + 1)], GL_QUERY_RESULT_AVAILABLE, &ready);
        if (ready) {
            GLuint64 glStart = 0, glEnd = 0;
            glGetQueryObjectui64v(glQueries_[size_t(index * 2)], GL_QUERY_RESULT, &glStart);
            glGetQueryObjectui64v(glQueries_[size_t(index * 2 + 1)], GL_QUERY_RESULT, &glEnd);
            // Both differences set a GL time in nanoseconds against a Vulkan time converted to
            // nanoseconds; they mean something only where both APIs count on the same clock.
            const double toVulkan = (double(stamps[0]) * timestampPeriod_ - double(glStart)) * 1e-6;
            const double toGl = (double(glEnd) - double(stamps[1]) * timestampPeriod_) * 1e-6;
            timing_.toVulkanSum += toVulkan;
            timing_.toVulkanMax = std::max(timing_.toVulkanMax, toVulkan);
            timing_.toGlSum += toGl;
            timing_.toGlMax = std::max(timing_.toGlMax, toGl);
            ++timing_.handovers;
        }
    }
    // The averages are told once per 300 measured turns and the sums then start over. handovers is
    // counted apart, since GL's timestamps are taken only with the VkTimes switch.
    if (++timing_.frames < 300) return;
    const Timing& t = timing_;
    if (t.handovers > 0)
        logInfo("modern: the handover on the GPU's clock: GL's signal to Vulkan's start {:.2f} ms (max {:.2f}), "
                "Vulkan's end to GL past its wait {:.2f} ms (max {:.2f}) ({} frames)",
                t.toVulkanSum / t.handovers, t.toVulkanMax, t.toGlSum / t.handovers, t.toGlMax, t.handovers);
    logInfo("modern: the upscaler's Vulkan work {:.2f} ms a frame (300 frames); CPU: slot wait {:.2f} (max {:.2f}), "
            "recording {:.2f}, submit {:.2f}, all max {:.2f} ms ({} slots)",
            t.workSum / 300, t.waitSum / 300, t.waitMax, t.recordSum / 300, t.submitSum / 300, t.allMax, ringSize_);
    timing_ = Timing{};
}

// Takes the images from GL, lets record fill the slot's command buffer and returns them to GL.
// With semaphores the CPU does not wait for this frame's GPU work, only for an earlier turn of the
// same slot. False means a failed submission or a record that returned false.
bool VulkanBridge::run(const std::vector<SharedImage*>& inputs, SharedImage* output, const Record& record,
                       std::string& error) {
    const bool semaphores = sync_ == BridgeSync::Semaphores;
    std::vector<GLuint> inputTextures;
    for (const SharedImage* in : inputs) inputTextures.push_back(in->texture);
    if (semaphores) {
        std::vector<GLuint> textures = inputTextures;
        textures.push_back(output->texture);
        std::vector<GLenum> layouts(inputs.size(), GL_LAYOUT_SHADER_READ_ONLY_EXT);
        layouts.push_back(GL_LAYOUT_GENERAL_EXT);
        // GL finishes its writes, moves the images to the listed layouts and signals. The inputs'
        // barriers below must name the same layout as their old one.
        gl_.signalSemaphore(glSemaphores_[0], 0, nullptr, GLuint(textures.size()), textures.data(), layouts.data());
    }
    static const bool times = switches::set(Switch::VkTimes);
    if (times && !glQueries_[0]) glGenQueries(GLsizei(glQueries_.size()), glQueries_.data());
    // Without a shared semaphore GL's writes are finished before Vulkan reads them.
    if (semaphores) glFlush();
    else glFinish();

    const auto start = std::chrono::steady_clock::now();
    const int index = nextSlot_;
    // With two slots the frames take 0, 1, 0, 1, so the third frame waits until the first has left
    // the GPU.
    nextSlot_ = (index + 1) % ringSize_;
    Slot& slot = ring_[size_t(index)];
    vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, UINT64_MAX);
    // Vulkan wants the fence unsignalled at submission, and it may be reset only once the work
    // using it is done, hence the wait before it.
    vkResetFences(device_, 1, &slot.fence);
    const double waited = msSince(start);
    readTimes(index);
    timing_.waitSum += waited;
    timing_.waitMax = std::max(timing_.waitMax, waited);
    if (times) glQueryCounter(glQueries_[size_t(index * 2)], GL_TIMESTAMP);

    vkResetCommandBuffer(slot.commands, 0);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.commands, &bi);
    if (queries_) {
        // A query has to be reset before it is written again, and each slot has its own pair: slot
        // 1 uses queries 2 and 3.
        vkCmdResetQueryPool(slot.commands, queries_, uint32_t(index * 2), 2);
        vkCmdWriteTimestamp(slot.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, queries_, uint32_t(index * 2));
    }
    slot.vulkanTimes = queries_ != VK_NULL_HANDLE;
    const uint32_t family = uint32_t(queueFamily_);
    std::vector<VkImageMemoryBarrier> before, after;
    for (const SharedImage* in : inputs) {
        // The two barriers take an input from its external owner into the bridge's queue family
        // and give it back, the layout unchanged. Without the transfer Vulkan does not guarantee
        // that the contents survive the change of owner.
        before.push_back(imageBarrier(in->image, inputLayout(), inputLayout(), VK_QUEUE_FAMILY_EXTERNAL, family, 0,
                                      VK_ACCESS_SHADER_READ_BIT));
        after.push_back(imageBarrier(in->image, inputLayout(), inputLayout(), family, VK_QUEUE_FAMILY_EXTERNAL,
                                     VK_ACCESS_SHADER_READ_BIT, 0));
    }
    // The undefined old layout lets Vulkan discard what the output held, so record has to write
    // every texel that will be read.
    before.push_back(imageBarrier(output->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, VK_QUEUE_FAMILY_EXTERNAL,
                                  family, 0, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT));
    after.push_back(imageBarrier(output->image, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, family,
                                 VK_QUEUE_FAMILY_EXTERNAL, VK_ACCESS_SHADER_WRITE_BIT, 0));
    vkCmdPipelineBarrier(slot.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, uint32_t(before.size()), before.data());
    const auto recordStart = std::chrono::steady_clock::now();
    // The result is not acted on until the end: the buffer is closed and submitted even when
    // record returns false, so that GL's signal is consumed, the fence is signalled and GL's wait
    // is answered. Leaving early would break that pairing for the next frame.
    const bool recorded = record(slot.commands);
    timing_.recordSum += msSince(recordStart);
    vkCmdPipelineBarrier(slot.commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 0, nullptr, uint32_t(after.size()), after.data());
    if (queries_)
        vkCmdWriteTimestamp(slot.commands, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queries_, uint32_t(index * 2 + 1));
    vkEndCommandBuffer(slot.commands);

    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = 1;
    si.pCommandBuffers = &slot.commands;
    // Semaphore 0 is waited on and semaphore 1 signalled once per run, as binary semaphores need
    // one wait for each signal. The wait covers all commands, so none of them starts before GL's
    // signal.
    if (semaphores) {
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &semaphores_[0];
        si.pWaitDstStageMask = &waitStage;
        si.signalSemaphoreCount = 1;
        si.pSignalSemaphores = &semaphores_[1];
    }
    const auto submitStart = std::chrono::steady_clock::now();
    const VkResult submitted = submit_(queue_, 1, &si, slot.fence);
    timing_.submitSum += msSince(submitStart);
    timing_.allMax = std::max(timing_.allMax, msSince(start));
    if (submitted != VK_SUCCESS) {
        // Nothing will signal the slot's fence now: a fresh signalled one keeps the ring's next
        // turn from waiting for ever, and GL queues no wait on the semaphore either.
        vkDestroyFence(device_, slot.fence, nullptr);
        slot.fence = makeFence(true);
        // This turn's timestamps were not written, so the slot's next readTimes must skip it.
        slot.vulkanTimes = false;
        slot.glTimes = false;
        error = failed("vkQueueSubmit", submitted);
        return false;
    }
    // GL's later use of the output queues behind Vulkan's signal on the GPU without holding up the
    // CPU; with CPU waits the frame is finished here instead.
    if (semaphores) handBackToGl(gl_, glSemaphores_[1], true, inputTextures, output->texture);
    else vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, UINT64_MAX);
    if (times) {
        // Issued after GL's semaphore wait, so it dates the moment GL can go on.
        glQueryCounter(glQueries_[size_t(index * 2 + 1)], GL_TIMESTAMP);
        slot.glTimes = true;
    }
    if (!recorded) {
        error = "the upscaler's evaluation failed";
        return false;
    }
    return true;
}

void VulkanBridge::waitIdle() {
    if (device_) vkDeviceWaitIdle(device_);
}

// The GPU is drained first, then objects go before what they depend on: the swapchain before its
// surface, the surface before the instance, the device's objects before the device. Handles are
// cleared along the way, so a second call finds nothing left, and a call after a failed init frees
// just what was made. GL objects are deleted here too, so the GL context must be current.
void VulkanBridge::shutdown() {
    if (device_) {
        vkDeviceWaitIdle(device_);
        for (VkSemaphore s : imageSemaphores_) vkDestroySemaphore(device_, s, nullptr);
        imageSemaphores_.clear();
        images_.clear();
        if (swapchain_) vkDestroySwapchainKHR(device_, swapchain_, nullptr);
        swapchain_ = VK_NULL_HANDLE;
    }
    if (surface_ && instance_) vkDestroySurfaceKHR(instance_, surface_, nullptr);
    surface_ = VK_NULL_HANDLE;
    if (device_) {
        for (PresentSlot& p : presentRing_)
            if (p.fence) vkDestroyFence(device_, p.fence, nullptr);
        if (acquireFence_) vkDestroyFence(device_, acquireFence_, nullptr);
    }
    presentRing_ = {};
    acquireFence_ = VK_NULL_HANDLE;
    if (copyFramebuffer_) glDeleteFramebuffers(1, &copyFramebuffer_);
    copyFramebuffer_ = 0;
    // This comes before vkDestroyDevice because releaseSharedImage frees the Vulkan half only
    // while device_ is set.
    releaseSharedImage(copy_);
    for (size_t i = 0; i < 4; ++i) {
        if (glSemaphores_[i] && gl_.deleteSemaphores) gl_.deleteSemaphores(1, &glSemaphores_[i]);
        if (semaphores_[i] && device_) vkDestroySemaphore(device_, semaphores_[i], nullptr);
        glSemaphores_[i] = 0;
        semaphores_[i] = VK_NULL_HANDLE;
    }
    if (device_) {
        for (Slot& s : ring_)
            if (s.fence) vkDestroyFence(device_, s.fence, nullptr);
        if (queries_) vkDestroyQueryPool(device_, queries_, nullptr);
        if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
        vkDestroyDevice(device_, nullptr);
    }
    ring_ = {};
    queries_ = VK_NULL_HANDLE;
    pool_ = VK_NULL_HANDLE;
    device_ = VK_NULL_HANDLE;
    if (glQueries_[0]) glDeleteQueries(GLsizei(glQueries_.size()), glQueries_.data());
    glQueries_ = {};
    if (instance_) vkDestroyInstance(instance_, nullptr);
    instance_ = VK_NULL_HANDLE;
    // The GPU and queue handles are not destroyed themselves; they end with the instance and the
    // device.
    physical_ = VK_NULL_HANDLE;
    queue_ = VK_NULL_HANDLE;
    // init picks a family only while this is negative, so a later init would otherwise keep the
    // old one.
    queueFamily_ = -1;
    swapchainContext_ = nullptr;
    glMustWaitForCopy_ = false;
    lastPresent_ = -1;
}

} // namespace vorn::remastered::upscale
