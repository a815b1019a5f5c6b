#pragma once
// The rule that turns the modern settings' "upscaler", "upscaleQuality", "upscaleLevel" and
// "renderScale", VORN_UPSCALER, VORN_RENDER_SCALE and the availability of the vendor
// libraries into the one upscaler that runs and its render scale.
#include <functional>
#include <string>

#include "remastered/upscale/upscaler_kind.h"

namespace vorn::remastered {
struct ModernSettings;
}

namespace vorn::remastered::upscale {

struct UpscalerChoice {
    UpscalerKind kind = UpscalerKind::Fsr1;      // the upscaler that will run
    UpscalerKind requested = UpscalerKind::Fsr1; // what the settings or the environment asked for
    std::string quality = "custom";              // the step whose ratio was taken, or "custom"
    float renderScale = 0.77f;                   // clamped to the range of kind
    std::string note;                            // why requested is not used, or empty
    std::string settingsNote; // an unknown quality or a render scale out of range, or empty
    bool dlssSubstituted = false;                // "dlss" was asked while not allowed
};

// What the rule asks of the machine and the environment; the real answers by default, so
// that a test can describe another machine.
struct UpscalerFacts {
    std::function<UpscalerKind()> best;                        // bestUpscaler
    std::function<bool(UpscalerKind, std::string*)> available; // upscalerAvailable
    std::function<bool()> dlssAllowed;                         // dlssAllowed
    std::string forced;                                        // VORN_UPSCALER ("" unset)
    float renderScaleOverride = 0;                             // VORN_RENDER_SCALE (0 unset)
    static UpscalerFacts ofThisMachine();
};

// VORN_RENDER_SCALE read once as a decimal number; 0 when unset or not a number.
float renderScaleOverride();

// Replaces a "dlss" request that DLSS may not serve by the best upscaler at the step of
// the mapped quality; true when it did.
bool substituteForDlss(std::string& upscaler, std::string& quality);
bool substituteForDlss(std::string& upscaler, std::string& quality, const UpscalerFacts& facts);

UpscalerChoice chooseUpscaler(const ModernSettings& settings);
UpscalerChoice chooseUpscaler(const ModernSettings& settings, const UpscalerFacts& facts);

} // namespace vorn::remastered::upscale
