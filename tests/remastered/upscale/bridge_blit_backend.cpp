/*
 * Runs a temporal backend whose upscaling is one linear Vulkan blit between shared images. `make`
 * starts the bridge, a prepare then marks the upscaler as made and describes it, and each dispatch
 * hands back two callbacks, one to record the blit and one to tell its failure. The callbacks
 * share `kept_`, so the failure text is meaningful only after recording has run.
 */
#include "remastered/upscale/bridge_blit_backend.h"

#include <limits>

#include <fmt/format.h>

using namespace vorn::remastered::upscale;

namespace vorn::test {
namespace {
// Static storage matters, as a span owns nothing. The array's address also tells the default step
// from a caller's own in `makeUpscaler`.
constexpr QualityStep kOneStep[] = {{-std::numeric_limits<float>::infinity(), 0, "the one step"}};
}

BridgeBlitBackend::BridgeBlitBackend(std::span<const QualityStep> steps)
    : BridgedBackend("BLIT", steps.empty() ? std::span<const QualityStep>(kOneStep) : steps) {}

std::unique_ptr<BridgeBlitBackend> BridgeBlitBackend::make(std::string* why, std::span<const QualityStep> steps) {
    auto b = std::make_unique<BridgeBlitBackend>(steps);
    std::string error;
    // On failure the early return destroys the half-started backend, and the reason is dropped
    // when `why` is null.
    if (!b->bridge().init({}, {}, error, {}, BridgeSync::CpuWaits)) {
        if (why) *why = error;
        return nullptr;
    }
    return b;
}

bool BridgeBlitBackend::makeUpscaler(const PrepareSizes& s, const QualityStep& step, std::string& description,
                                     std::string&) {
    ++made;
    object_ = true;
    description = fmt::format("BLIT ({}x{} to {}x{}) on {}", s.renderWidth, s.renderHeight, s.outputWidth,
                              s.outputHeight, bridge().deviceName());
    if (&step != &kOneStep[0]) description += fmt::format(", step {}", step.name);
    return true;
}

bool BridgeBlitBackend::dispatch(const BackendFrame&, Dispatch& out, std::string&) {
    ++evaluations;
    const VkImageLayout layout = bridge().inputLayout();
    const SharedImage& colour = colourImage();
    const SharedImage& output = outputImage();
    const PrepareSizes size = preparedSizes();
    kept_ = 0;
    // Runs later than `dispatch`: layout and sizes are copied, but the backend and both images are
    // held by pointer or reference and must still exist then.
    out.record = [this, layout, &colour, &output, size](VkCommandBuffer cb) {
        // The colour image goes to a copy source (and back) when the hand-over left it for shaders.
        VkImageMemoryBarrier b = imageBarrier(
            colour.image, layout, layout == VK_IMAGE_LAYOUT_GENERAL ? layout : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
            VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &b);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.srcOffsets[1] = {size.renderWidth, size.renderHeight, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[1] = {size.outputWidth, size.outputHeight, 1};
        vkCmdBlitImage(cb, colour.image, b.newLayout, output.image, VK_IMAGE_LAYOUT_GENERAL, 1, &blit,
                       VK_FILTER_LINEAR);
        // Swapping turns the same barrier into its way back. It must follow the blit, which reads
        // `b.newLayout` as the source layout.
        std::swap(b.oldLayout, b.newLayout);
        std::swap(b.srcAccessMask, b.dstAccessMask);
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &b);
        // Set after the closing barrier, so a requested failure still leaves the image in its old
        // layout.
        kept_ = failRecording;
        return kept_ == 0;
    };
    out.failure = [this] { return kept_ > 0 ? fmt::format("the blit failed ({})", kept_) : std::string(); };
    return true;
}

} // namespace vorn::test
