/*
 * Carries out the steps the vendor backends share and leaves the library's own part to virtual
 * hooks. A prepare turns the ratio into a quality step and, when the sizes or the step changed,
 * rebuilds the shared images and the vendor object. An evaluate lets the hook put the frame in the
 * library's terms, then runs the recorded work through the bridge; it refuses while no vendor
 * object exists, so a successful prepare comes first.
 */
#include "remastered/upscale/bridged_backend.h"

#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "platform/shared_library.h"

namespace vorn::remastered::upscale {
namespace {

// Any finite ratio is greater than minus infinity, so a table's last row catches what the rows
// above let through.
constexpr float kOtherwise = -std::numeric_limits<float>::infinity();

// The libraries' own numbers: NGX's quality values, FidelityFX's quality modes, XeSS's
// quality settings.
constexpr QualityStep kDlssSteps[] = {
    {0.95f, 5, "DLAA"}, {0.62f, 2, "Quality"}, {0.54f, 1, "Balanced"}, {0.41f, 0, "Performance"},
    {kOtherwise, 3, "Ultra Performance"},
};
constexpr QualityStep kFsr3Steps[] = {
    {0.95f, 0, "Native AA"}, {0.62f, 1, "Quality"}, {0.54f, 2, "Balanced"}, {0.41f, 3, "Performance"},
    {kOtherwise, 4, "Ultra Performance"},
};
constexpr QualityStep kXessSteps[] = {
    {0.95f, 106, "Native AA"}, {0.72f, 105, "Ultra Quality Plus"}, {0.63f, 104, "Ultra Quality"},
    {0.55f, 103, "Quality"},   {0.47f, 102, "Balanced"},           {0.39f, 101, "Performance"},
    {kOtherwise, 100, "Ultra Performance"},
};

} // namespace

std::span<const QualityStep> qualitySteps(UpscalerKind kind) {
    switch (kind) {
    case UpscalerKind::Dlss: return kDlssSteps;
    case UpscalerKind::Fsr3: return kFsr3Steps;
    case UpscalerKind::Xess: return kXessSteps;
    default: return {};
    }
}

const QualityStep& qualityFor(std::span<const QualityStep> steps, float ratio) {
    // The first match wins and the comparison is strict, so the rows must run from high to low: in
    // the DLSS table 0.67 takes Quality, while exactly 0.62f falls through to Balanced.
    for (const QualityStep& s : steps)
        if (ratio > s.above) return s;
    // A NaN ratio fails every comparison, even the one with minus infinity, and gets the last step
    // here.
    return steps.back();
}

std::string describePrepared(std::string_view head, const QualityStep& step, const PrepareSizes& s,
                             std::string_view device) {
    return fmt::format("{} {} ({}x{} to {}x{}) on {}", head, step.name, s.renderWidth, s.renderHeight, s.outputWidth,
                       s.outputHeight, device);
}

std::string openVendorLibrary(platform::SharedLibrary& library, const std::string& folder, const char* name,
                              std::initializer_list<const char*> entries, const std::string& lacks) {
    if (!library.open((std::filesystem::path(folder) / name).string()))
        return std::string(name) + " could not be loaded (" + library.error() + ")";
    for (const char* entry : entries)
        if (!library.symbol(entry)) return lacks;
    return {};
}

BridgedBackend::BridgedBackend(const char* description, std::span<const QualityStep> steps)
    : steps_(steps), description_(description) {}

BridgedBackend::~BridgedBackend() {
    // The GPU may still be using the images, so it is idled before they go, and they go while the
    // bridge is still up. The derived part is already destroyed by now, so a backend has to drop
    // its vendor object in its own destructor.
    bridge_.waitIdle();
    releaseImages();
    bridge_.shutdown();
}

void BridgedBackend::releaseImages() {
    for (SharedImage* image : {&colour_, &depth_, &motion_, &reactive_, &output_}) bridge_.releaseSharedImage(*image);
}

bool BridgedBackend::prepare(int rw, int rh, int ow, int oh, float ratio, std::string& error) {
    const QualityStep& step = qualityFor(steps_, ratio);
    const PrepareSizes sizes{rw, rh, ow, oh};
    // The step's number is compared, not the ratio: with the DLSS table and equal sizes, going
    // from 0.65 to 0.70 stays at 2 and rebuilds nothing. upscalerMade() is needed as well, because
    // last_ keeps the old sizes when a later prepare fails after the drop.
    if (upscalerMade() && sizes == last_ && step.value == lastQuality_) return true;
    bridge_.waitIdle();
    dropUpscaler();
    const uint32_t w = uint32_t(rw), h = uint32_t(rh);
    if (!bridge_.makeSharedImage(colour_, w, h, VK_FORMAT_R16G16B16A16_SFLOAT, GL_RGBA16F, error) ||
        !bridge_.makeSharedImage(depth_, w, h, VK_FORMAT_R32_SFLOAT, GL_R32F, error) ||
        !bridge_.makeSharedImage(motion_, w, h, VK_FORMAT_R16G16_SFLOAT, GL_RG16F, error) ||
        !bridge_.makeSharedImage(reactive_, w, h, VK_FORMAT_R8_UNORM, GL_R8, error) ||
        !bridge_.makeSharedImage(output_, uint32_t(ow), uint32_t(oh), VK_FORMAT_R16G16B16A16_SFLOAT, GL_RGBA16F,
                                 error))
        return false;
    std::string description;
    if (!makeUpscaler(sizes, step, description, error)) return false;
    last_ = sizes;
    lastQuality_ = step.value;
    description_ = std::move(description);
    return true;
}

bool BridgedBackend::evaluate(const BackendFrame& frame, std::string& error) {
    // Only a prepared backend has images and a library object to run.
    if (!upscalerMade()) {
        error = "the upscaler is not prepared";
        return false;
    }
    Dispatch d;
    if (!dispatch(frame, d, error)) return false;
    if (bridge_.run({&colour_, &depth_, &motion_, &reactive_}, &output_, d.record, error)) return true;
    // An unset callback or an empty text leaves the bridge's own reason in error.
    if (d.failure)
        if (std::string text = d.failure(); !text.empty()) error = std::move(text);
    return false;
}

bool BridgedBackend::present(int width, int height, bool vsync, std::string& error) {
    return bridge_.present(uint32_t(width), uint32_t(height), vsync, error);
}

void BridgedBackend::stopPresenting(bool keepSurface) { bridge_.releaseSwapchain(keepSurface); }

void BridgedBackend::releaseGlFramebuffer() { bridge_.releaseGlFramebuffer(); }

} // namespace vorn::remastered::upscale
