#pragma once
// The vocabulary of the upscaler choice: the eight upscaler kinds with their keys, menu
// labels and render-scale ranges, each kind's quality steps, the four short-row levels,
// and whether DLSS may be offered.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::remastered::upscale {

enum class UpscalerKind : uint8_t { Off = 0, Fsr1 = 1, Nis = 2, Ssaa = 3, Taa = 4, Dlss = 5, Fsr3 = 6, Xess = 7 };
inline constexpr int kUpscalerKinds = 8;

// Table look-ups; the kind must be one of the eight.
const char* upscalerKey(UpscalerKind kind);   // "off", "fsr1", "nis", "ssaa", "taa", "dlss", "fsr3", "xess"
const char* upscalerLabel(UpscalerKind kind); // "OFF", "FSR 1", ...
bool upscalerIsTemporal(UpscalerKind kind);   // jittered frames, motion vectors and history
std::pair<float, float> upscalerScaleRange(UpscalerKind kind);

// Exact, case-sensitive match against the eight keys.
bool parseUpscalerKey(std::string_view text, UpscalerKind& out);

// One quality step of a kind: its key, menu label and render size over output size.
struct UpscaleQuality {
    const char* key;
    const char* label;
    float ratio;
};

// The kind's ordered step table ("nis" shares "fsr1"'s); a value outside the eight gets the
// table of "off".
std::span<const UpscaleQuality> upscaleQualities(UpscalerKind kind);
// "quality" for dlss, fsr3 and xess; the first step for the others.
const UpscaleQuality& defaultUpscaleQuality(UpscalerKind kind);
// The step of that kind that the short row's level stands for (the kind's first step when
// its table has no such key).
const UpscaleQuality& normaliseUpscaleQuality(UpscalerKind kind, std::string_view level);

// "off", "performance", "balanced", "quality": the short row's vocabulary ("upscaleLevel").
bool isUpscaleLevel(std::string_view text);

// Set once by the program entry ("--dlss", "--no-dlss"); false until then. VORN_UPSCALER
// beginning with "dlss" allows DLSS for the run whatever the flag says.
void setDlssAllowed(bool allowed);
bool dlssAllowed();

} // namespace vorn::remastered::upscale
