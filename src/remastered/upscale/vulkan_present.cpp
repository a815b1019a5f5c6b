// The bridge's presentation side: what GL drew into the window's back buffer is blitted on the
// GPU into a shared copy image, turned upside down, and Vulkan blits that into an image of a
// swapchain on the window and presents it.
#include <algorithm>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/gl_context.h"
#include "platform/x11_window.h"
#include "remastered/upscale/vulkan_bridge.h"

namespace vorn::remastered::upscale {
namespace {

std::string failed(const char* call, VkResult r) { return vulkanFailure(call, r); }

// Serves the log line in makeSwapchain, which picks from mailbox, immediate and FIFO alone, so the
// default branch stands for FIFO.
const char* modeName(VkPresentModeKHR mode) {
    switch (mode) {
    case VK_PRESENT_MODE_MAILBOX_KHR: return "mailbox";
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "immediate";
    default: return "vsync (FIFO)";
    }
}

} // namespace

// GL writes the copy texture again only after Vulkan's last read of it.
void VulkanBridge::waitForCopy() {
    // The flag is set by a present whose submit went in and cleared here, so each signal of
    // semaphore 3 is waited for once. A second wait on the same signal would have nothing left to
    // release it.
    if (!glMustWaitForCopy_) return;
    if (sync_ == BridgeSync::Semaphores) {
        GLuint texture = copy_.texture;
        GLenum layout = GL_LAYOUT_GENERAL_EXT;
        // The wait is queued on the GPU and does not block the CPU. The layout named must be the
        // one Vulkan's last barrier left the copy in, which is GENERAL in present.
        gl_.waitSemaphore(glSemaphores_[3], 0, nullptr, 1, &texture, &layout);
    } else if (lastPresent_ >= 0) {
        // Without shared semaphores, the fence of the last submitted present tells that Vulkan has
        // finished reading the copy.
        vkWaitForFences(device_, 1, &presentRing_[size_t(lastPresent_)].fence, VK_TRUE, UINT64_MAX);
    }
    glMustWaitForCopy_ = false;
}

// Points a framebuffer at the current copy texture, generating the framebuffer first when its name
// is 0. The caller's draw binding is put back, so this can run in the middle of a frame.
bool VulkanBridge::attachCopy(GLuint& framebuffer) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    if (!framebuffer) glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, copy_.texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previous));
    return true;
}

// Builds the swapchain for a frame of the given size and, on the first call, the objects that
// outlive it: semaphores 2 and 3, the present ring and the acquire fence. surface_ must exist
// already. A failure before vkCreateSwapchainKHR leaves the old swapchain in place.
bool VulkanBridge::makeSwapchain(uint32_t width, uint32_t height, bool vsync, std::string& error) {
    waitIdle();
    // Uses up a pending signal of semaphore 3 before the copy image may be replaced. The flag is
    // then clear, so the waitForCopy that follows in present returns at once.
    waitForCopy();
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_, surface_, &caps);
    VkExtent2D extent = caps.currentExtent;
    // This width is Vulkan's mark for a surface that takes its size from the swapchain. The
    // frame's size is then used, held within the surface's limits: a width of 1920 with limits 1
    // and 1600 becomes 1600. Otherwise the window's own size is used, which may differ from the
    // frame's.
    if (extent.width == 0xFFFFFFFFu) {
        extent.width = std::clamp(width, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height = std::clamp(height, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    if (extent.width == 0 || extent.height == 0) {
        error = "the window has no area (minimized)";
        return false;
    }
    if (!(caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT)) {
        error = "the swapchain's images cannot be copied into";
        return false;
    }
    uint32_t formats = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, surface_, &formats, nullptr);
    std::vector<VkSurfaceFormatKHR> format(formats);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, surface_, &formats, format.data());
    if (format.empty()) {
        error = "the window's surface has no formats";
        return false;
    }
    // The surface's first format is the fallback. The UNORM formats are preferred because a blit
    // stores the copy's UNORM values in them as they are, while an sRGB format would encode them
    // once more. The blit also sorts out the BGRA component order.
    VkSurfaceFormatKHR chosen = format[0];
    auto offered = [&](VkFormat f) {
        return std::find_if(format.begin(), format.end(), [&](const VkSurfaceFormatKHR& s) {
                   return s.format == f && s.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
               }) != format.end();
    };
    if (offered(VK_FORMAT_B8G8R8A8_UNORM)) chosen = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    else if (offered(VK_FORMAT_R8G8B8A8_UNORM)) chosen = {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    uint32_t modes = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, surface_, &modes, nullptr);
    std::vector<VkPresentModeKHR> mode(modes);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, surface_, &modes, mode.data());
    auto hasMode = [&](VkPresentModeKHR m) { return std::find(mode.begin(), mode.end(), m) != mode.end(); };
    // FIFO is the mode every Vulkan surface must offer, so it needs no check. Without vsync,
    // mailbox comes first because it does not tear, then immediate; with neither offered,
    // presentation stays on FIFO.
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    if (!vsync) {
        if (hasMode(VK_PRESENT_MODE_MAILBOX_KHR)) presentMode = VK_PRESENT_MODE_MAILBOX_KHR;
        else if (hasMode(VK_PRESENT_MODE_IMMEDIATE_KHR)) presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
    // Here -1 means the switch is unset, which keeps it apart from a switch set to 0.
    const int swapImages = switches::set(Switch::VkSwapImages) ? switches::integer(Switch::VkSwapImages, 0) : -1;
    VkSwapchainCreateInfoKHR sci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    sci.surface = surface_;
    sci.minImageCount = swapchainImageCount(caps.minImageCount, caps.maxImageCount, swapImages);
    sci.imageFormat = chosen.format;
    sci.imageColorSpace = chosen.colorSpace;
    sci.imageExtent = extent;
    sci.imageArrayLayers = 1;
    // The images are only ever blitted into, so transfer destination is the one usage asked for
    // and checked above.
    sci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    sci.preTransform = caps.currentTransform;
    sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    sci.presentMode = presentMode;
    sci.clipped = VK_TRUE;
    // Passing the old swapchain lets the driver reuse its resources. It must still be destroyed by
    // hand, which happens below once the new one exists.
    sci.oldSwapchain = swapchain_;
    VkSwapchainKHR made = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSwapchainKHR(device_, &sci, nullptr, &made); r != VK_SUCCESS) {
        error = failed("vkCreateSwapchainKHR", r);
        return false;
    }
    for (VkSemaphore s : imageSemaphores_) vkDestroySemaphore(device_, s, nullptr);
    imageSemaphores_.clear();
    if (swapchain_) vkDestroySwapchainKHR(device_, swapchain_, nullptr);
    swapchain_ = made;
    uint32_t count = 0;
    // The driver may make more images than the minimum asked for, so the count is read back and
    // sizes both lists.
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, nullptr);
    images_.assign(count, VK_NULL_HANDLE);
    vkGetSwapchainImagesKHR(device_, swapchain_, &count, images_.data());
    // There is one semaphore per image and not per ring slot, because presentation may hold a
    // semaphore until its image is acquired again. A failed creation still adds a null entry, so
    // that indexes keep matching images_.
    for (uint32_t i = 0; i < count; ++i) {
        VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore s = VK_NULL_HANDLE;
        if (vkCreateSemaphore(device_, &si, nullptr, &s) != VK_SUCCESS) s = VK_NULL_HANDLE;
        imageSemaphores_.push_back(s);
    }
    extent_ = extent;
    vsync_ = vsync;
    outOfDate_ = false;
    // The copy has the frame's size, not the swapchain's, so a change of vsync alone keeps it. The
    // blit in present scales between the two sizes.
    if (!copy_.image || copy_.width != width || copy_.height != height) {
        if (!makeSharedImage(copy_, width, height, VK_FORMAT_R8G8B8A8_UNORM, GL_RGBA8, error)) return false;
    }
    attachCopy(copyFramebuffer_);
    // Semaphore 2 goes from GL to Vulkan (the copy is written) and 3 from Vulkan to GL (the copy
    // is read). They are made once and kept when the swapchain is made again.
    if (sync_ == BridgeSync::Semaphores)
        for (int i = 2; i < 4; ++i)
            if (!semaphores_[size_t(i)] && !makeSharedSemaphore(i, error)) return false;
    // The fences start signalled because present waits on a slot's fence before its first submit;
    // an unsignalled one would block there for ever.
    for (PresentSlot& p : presentRing_) {
        if (p.commands) continue;
        if (!allocateCommands(p.commands, error)) return false;
        p.fence = makeFence(true);
    }
    // This one starts unsignalled, as vkAcquireNextImageKHR requires of the fence it is given.
    if (!acquireFence_) acquireFence_ = makeFence(false);
    logInfo("modern: the frame handed to the screen through Vulkan: {}x{} swapchain of {} images, {}, frame {}x{}",
            extent.width, extent.height, count, modeName(presentMode), width, height);
    return true;
}

// Copies the back buffer to the shared image, then submits a blit to a swapchain image and
// presents it. True does not promise that the frame was shown: when the swapchain no longer fits
// the window, the frame may be dropped, and outOfDate_ makes the next call build a new swapchain.
bool VulkanBridge::present(uint32_t width, uint32_t height, bool vsync, std::string& error) {
    if (!swapchainPossible_) {
        error = "no Vulkan swapchain or xlib surface extensions";
        return false;
    }
    if (!surface_) {
        const platform::X11Window window = platform::x11CurrentGlWindow();
        if (!window.valid()) {
            error = "no window handle";
            return false;
        }
        uint64_t surface = 0;
        const int r = platform::x11MakeVulkanSurface(window, instance_, reinterpret_cast<void*>(vkGetInstanceProcAddr),
                                                     surface);
        if (r != VK_SUCCESS) {
            error = failed("vkCreateXlibSurfaceKHR", VkResult(r));
            return false;
        }
        surface_ = VkSurfaceKHR(surface);
    }
    VkBool32 canPresent = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(physical_, uint32_t(queueFamily_), surface_, &canPresent);
    if (!canPresent) {
        error = "the upscaler's queue cannot present to the window";
        return false;
    }
    void* context = platform::currentGlContext();
    // GL framebuffer objects belong to a single context, while textures can be shared. A context
    // other than the one that built the swapchain therefore needs a framebuffer of its own on the
    // same copy texture.
    const bool other = swapchainContext_ && context != swapchainContext_;
    // The frame's size is compared with the copy, not with extent_, because a window of another
    // size is served by scaling and needs no rebuild.
    if (!swapchain_ || outOfDate_ || width != copy_.width || height != copy_.height || vsync != vsync_) {
        // makeSwapchain attaches copyFramebuffer_, whose name is valid only in the context that
        // first built the swapchain.
        if (other) {
            error = "the swapchain cannot be made again on the loading thread";
            return false;
        }
        if (!makeSwapchain(width, height, vsync, error)) return false;
        swapchainContext_ = context;
    } else if (other && !secondFramebuffer_) {
        attachCopy(secondFramebuffer_);
    }
    // The blit below overwrites the copy, so Vulkan's read for the previous present has to be over
    // first.
    waitForCopy();

    GLint draw = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other ? secondFramebuffer_ : copyFramebuffer_);
    // The destination's y range runs backwards because GL counts rows from the bottom and Vulkan
    // from the top. With a height of 1080, GL's bottom row 0 lands in row 1079 of the copy.
    glBlitFramebuffer(0, 0, GLint(width), GLint(height), 0, GLint(height), GLint(width), 0, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    if (sync_ == BridgeSync::Semaphores) {
        GLuint texture = copy_.texture;
        GLenum layout = GL_LAYOUT_GENERAL_EXT;
        gl_.signalSemaphore(glSemaphores_[2], 0, nullptr, 1, &texture, &layout);
        // Pushes the signal to the GPU. Left in GL's command queue, it could keep the Vulkan
        // submit below waiting.
        glFlush();
    } else {
        glFinish();
    }

    // Three slots take turns: 0, 1, 2, 0. Waiting for the slot's fence ensures that the GPU is
    // done with its command buffer before it is reset, and it holds the CPU to at most three
    // presents in flight.
    const int index = nextPresent_;
    nextPresent_ = (index + 1) % 3;
    PresentSlot& slot = presentRing_[size_t(index)];
    vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, UINT64_MAX);
    vkResetFences(device_, 1, &slot.fence);
    uint32_t imageIndex = 0;
    bool acquired = false;
    // An image's index can come back before the image is ready. Waiting on a fence settles that on
    // the CPU, so the submit needs no acquire semaphore.
    const VkResult a = vkAcquireNextImageKHR(device_, swapchain_, UINT64_MAX, VK_NULL_HANDLE, acquireFence_, &imageIndex);
    if (a == VK_SUCCESS || a == VK_SUBOPTIMAL_KHR) {
        vkWaitForFences(device_, 1, &acquireFence_, VK_TRUE, UINT64_MAX);
        vkResetFences(device_, 1, &acquireFence_);
        // A suboptimal image can still be shown, so this frame goes on and the rebuild is left to
        // the next call.
        if (a == VK_SUBOPTIMAL_KHR) outOfDate_ = true;
        acquired = true;
    } else {
        // The frame goes on without a target instead of returning. GL has already signalled
        // semaphore 2, and the submit must still consume that signal and signal 3, or the two APIs
        // would lose step.
        outOfDate_ = true;
    }
    vkResetCommandBuffer(slot.commands, 0);
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.commands, &bi);
    const uint32_t family = uint32_t(queueFamily_);
    const VkImage target = acquired ? images_[imageIndex] : VK_NULL_HANDLE;
    // Takes the copy over from GL's side. The old layout must be the GENERAL that GL named in its
    // signal; UNDEFINED would allow the pixels to be discarded.
    std::vector<VkImageMemoryBarrier> in = {imageBarrier(copy_.image, VK_IMAGE_LAYOUT_GENERAL,
                                                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_QUEUE_FAMILY_EXTERNAL,
                                                    family, 0, VK_ACCESS_TRANSFER_READ_BIT)};
    // The mirror of the first barrier: it gives the copy back in GENERAL, the layout waitForCopy
    // names.
    std::vector<VkImageMemoryBarrier> out = {imageBarrier(copy_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                                     VK_IMAGE_LAYOUT_GENERAL, family, VK_QUEUE_FAMILY_EXTERNAL,
                                                     VK_ACCESS_TRANSFER_READ_BIT, 0)};
    if (acquired) {
        // UNDEFINED drops the image's old content, which is fine since the blit covers all of it.
        in.push_back(imageBarrier(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, 0, VK_ACCESS_TRANSFER_WRITE_BIT));
        out.push_back(imageBarrier(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                              VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, VK_ACCESS_TRANSFER_WRITE_BIT, 0));
    }
    vkCmdPipelineBarrier(slot.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, uint32_t(in.size()), in.data());
    if (acquired) {
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.srcOffsets[1] = {int32_t(width), int32_t(height), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[1] = {int32_t(extent_.width), int32_t(extent_.height), 1};
        // Equal sizes copy pixel for pixel. A 1920x1080 frame in a 1280x720 window is scaled,
        // hence the linear filter.
        const bool same = extent_.width == width && extent_.height == height;
        vkCmdBlitImage(slot.commands, copy_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, same ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
    }
    vkCmdPipelineBarrier(slot.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 0, nullptr, uint32_t(out.size()), out.data());
    vkEndCommandBuffer(slot.commands);
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    // Semaphore 3 tells GL that the copy is free, and the image's own semaphore tells presentation
    // that the blit is done. Without an acquired image only the first applies.
    std::vector<VkSemaphore> signal;
    if (sync_ == BridgeSync::Semaphores) signal.push_back(semaphores_[3]);
    if (acquired && imageSemaphores_[imageIndex]) signal.push_back(imageSemaphores_[imageIndex]);
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    if (sync_ == BridgeSync::Semaphores) {
        si.waitSemaphoreCount = 1;
        si.pWaitSemaphores = &semaphores_[2];
        si.pWaitDstStageMask = &waitStage;
    }
    si.commandBufferCount = 1;
    si.pCommandBuffers = &slot.commands;
    si.signalSemaphoreCount = uint32_t(signal.size());
    si.pSignalSemaphores = signal.data();
    if (VkResult r = vkQueueSubmit(queue_, 1, &si, slot.fence); r != VK_SUCCESS) {
        // The slot's fence will not be signalled by this submit: start it again signalled.
        vkDestroyFence(device_, slot.fence, nullptr);
        // The old fence was reset above, so the wait on this slot three presents later would
        // otherwise never end.
        slot.fence = makeFence(true);
        outOfDate_ = true;
        error = failed("vkQueueSubmit (present)", r);
        return false;
    }
    // Set only after a submit that went in, with or without an acquired image, since only then
    // will semaphore 3 be signalled or the slot's fence complete.
    glMustWaitForCopy_ = true;
    lastPresent_ = index;
    if (!acquired) return true;
    VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    if (imageSemaphores_[imageIndex]) {
        pi.waitSemaphoreCount = 1;
        pi.pWaitSemaphores = &imageSemaphores_[imageIndex];
    }
    pi.swapchainCount = 1;
    pi.pSwapchains = &swapchain_;
    pi.pImageIndices = &imageIndex;
    const VkResult p = vkQueuePresentKHR(queue_, &pi);
    if (p == VK_SUCCESS) return true;
    // Both results mean that the window has changed, not that the device failed, so the caller
    // sees success and the next call rebuilds.
    if (p == VK_SUBOPTIMAL_KHR || p == VK_ERROR_OUT_OF_DATE_KHR) {
        outOfDate_ = true;
        return true;
    }
    error = failed("vkQueuePresentKHR", p);
    return false;
}

// Drops the swapchain and what is tied to its images, while the copy, the ring and semaphores 2
// and 3 stay. With keepSurface, the next present can build a swapchain on the same window surface.
void VulkanBridge::releaseSwapchain(bool keepSurface) {
    if (!device_) return;
    // Nothing below may be destroyed while the GPU still uses it.
    vkDeviceWaitIdle(device_);
    for (VkSemaphore s : imageSemaphores_) vkDestroySemaphore(device_, s, nullptr);
    imageSemaphores_.clear();
    images_.clear();
    if (swapchain_) vkDestroySwapchainKHR(device_, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
    // The surface goes after the swapchain, since Vulkan requires every swapchain on a surface to
    // be destroyed first.
    if (!keepSurface && surface_) {
        vkDestroySurfaceKHR(instance_, surface_, nullptr);
        surface_ = VK_NULL_HANDLE;
    }
}

// Must run with the context current that made the second framebuffer, because the name means
// nothing in another. Setting it to 0 lets present make a new one when a second context presents
// again.
void VulkanBridge::releaseGlFramebuffer() {
    if (secondFramebuffer_) glDeleteFramebuffers(1, &secondFramebuffer_);
    secondFramebuffer_ = 0;
}

} // namespace vorn::remastered::upscale
