#include "remastered/upscale/bridge_blit_backend.h"

#include <fmt/format.h>

using namespace vorn::remastered::upscale;

namespace vorn::test {

std::unique_ptr<BridgeBlitBackend> BridgeBlitBackend::make(std::string* why) {
    std::unique_ptr<BridgeBlitBackend> b(new BridgeBlitBackend);
    std::string error;
    if (!b->bridge_.init({}, {}, error, {}, BridgeSync::CpuWaits)) {
        if (why) *why = error;
        return nullptr;
    }
    return b;
}

BridgeBlitBackend::~BridgeBlitBackend() {
    bridge_.waitIdle();
    for (SharedImage* image : {&colour_, &depth_, &motion_, &reactive_, &output_}) bridge_.releaseSharedImage(*image);
    bridge_.shutdown();
}

bool BridgeBlitBackend::prepare(int rw, int rh, int ow, int oh, float, std::string& error) {
    if (prepared_ && rw == size_[0] && rh == size_[1] && ow == size_[2] && oh == size_[3]) return true;
    prepared_ = false;
    bridge_.waitIdle();
    const uint32_t w = uint32_t(rw), h = uint32_t(rh);
    if (!bridge_.makeSharedImage(colour_, w, h, VK_FORMAT_R16G16B16A16_SFLOAT, GL_RGBA16F, error) ||
        !bridge_.makeSharedImage(depth_, w, h, VK_FORMAT_R32_SFLOAT, GL_R32F, error) ||
        !bridge_.makeSharedImage(motion_, w, h, VK_FORMAT_R16G16_SFLOAT, GL_RG16F, error) ||
        !bridge_.makeSharedImage(reactive_, w, h, VK_FORMAT_R8_UNORM, GL_R8, error) ||
        !bridge_.makeSharedImage(output_, uint32_t(ow), uint32_t(oh), VK_FORMAT_R16G16B16A16_SFLOAT, GL_RGBA16F, error))
        return false;
    size_[0] = rw, size_[1] = rh, size_[2] = ow, size_[3] = oh;
    prepared_ = true;
    description_ = fmt::format("BLIT ({}x{} to {}x{}) on {}", rw, rh, ow, oh, bridge_.deviceName());
    return true;
}

bool BridgeBlitBackend::evaluate(const BackendFrame&, std::string& error) {
    ++evaluations;
    const VkImageLayout layout = bridge_.inputLayout();
    auto record = [&](VkCommandBuffer cb) {
        // The colour image goes to a copy source (and back) when the hand-over left it for shaders.
        VkImageMemoryBarrier b = imageBarrier(
            colour_.image, layout, layout == VK_IMAGE_LAYOUT_GENERAL ? layout : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &b);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.srcOffsets[1] = {size_[0], size_[1], 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[1] = {size_[2], size_[3], 1};
        vkCmdBlitImage(cb, colour_.image, b.newLayout, output_.image, VK_IMAGE_LAYOUT_GENERAL, 1, &blit,
                       VK_FILTER_LINEAR);
        std::swap(b.oldLayout, b.newLayout);
        std::swap(b.srcAccessMask, b.dstAccessMask);
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &b);
        return true;
    };
    return bridge_.run({&colour_, &depth_, &motion_, &reactive_}, &output_, record, error);
}

bool BridgeBlitBackend::present(int width, int height, bool vsync, std::string& error) {
    return bridge_.present(uint32_t(width), uint32_t(height), vsync, error);
}

} // namespace vorn::test
