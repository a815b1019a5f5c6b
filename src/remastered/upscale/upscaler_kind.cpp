/*
 * Keeps constant tables for the upscaler kinds and answers look-ups on them. A kind's number
 * indexes kKinds for its key, label and range, and a switch picks its table of quality steps; two
 * kinds share one. Named steps are searched by stepNamed, and the references handed out point into
 * these static tables, so they stay valid for the whole run. The one piece of changing state is
 * the atomic DLSS flag, which a switch can override.
 */
#include "remastered/upscale/upscaler_kind.h"

#include <atomic>
#include <iterator>

#include "app/core/switches.h"

namespace vorn::remastered::upscale {
namespace {

struct KindRow {
    const char* key;
    const char* label;
    bool temporal;
    float minScale, maxScale;
};

// The rows stand in the order of the UpscalerKind values, since row() indexes by the value and
// parseUpscalerKey casts the index back: Taa is 4, so its row is the fifth. The ranges hold every
// step ratio below; a minimum of 0.33 leaves room for the 0.333 steps.
constexpr KindRow kKinds[kUpscalerKinds] = {
    {"off", "OFF", false, 1.0f, 1.0f},    {"fsr1", "FSR 1", false, 0.5f, 1.0f}, {"nis", "NIS", false, 0.5f, 1.0f},
    {"ssaa", "SSAA", false, 1.0f, 2.0f},  {"taa", "TAA", true, 0.33f, 1.0f},    {"dlss", "DLSS", true, 0.33f, 1.0f},
    {"fsr3", "FSR 3", true, 0.33f, 1.0f}, {"xess", "XESS", true, 0.33f, 1.0f},
};

constexpr UpscaleQuality kOff[] = {{"native", "NATIVE", 1.0f}};
constexpr UpscaleQuality kFsr1[] = {{"ultraQuality", "ULTRA QUALITY", 0.77f},
                                    {"quality", "QUALITY", 0.667f},
                                    {"balanced", "BALANCED", 0.59f},
                                    {"performance", "PERFORMANCE", 0.5f}};
constexpr UpscaleQuality kSsaa[] = {{"x1.5", "1.5X", 1.5f}, {"x2", "2X", 2.0f}};
constexpr UpscaleQuality kTaa[] = {{"native", "NATIVE", 1.0f},
                                   {"quality", "QUALITY", 0.667f},
                                   {"balanced", "BALANCED", 0.58f},
                                   {"performance", "PERFORMANCE", 0.5f}};
constexpr UpscaleQuality kDlss[] = {{"native", "DLAA", 1.0f},
                                    {"quality", "QUALITY", 0.667f},
                                    {"balanced", "BALANCED", 0.58f},
                                    {"performance", "PERFORMANCE", 0.5f},
                                    {"ultraPerformance", "ULTRA PERFORMANCE", 0.333f}};
constexpr UpscaleQuality kFsr3[] = {{"native", "NATIVE AA", 1.0f},
                                    {"quality", "QUALITY", 0.667f},
                                    {"balanced", "BALANCED", 0.588f},
                                    {"performance", "PERFORMANCE", 0.5f},
                                    {"ultraPerformance", "ULTRA PERFORMANCE", 0.333f}};
// The same key can mean another ratio here than in the other tables: "quality" is 0.588 against
// 0.667 for DLSS, so normaliseUpscaleQuality has to translate the levels for this kind.
constexpr UpscaleQuality kXess[] = {{"native", "NATIVE AA", 1.0f},
                                    {"ultraQualityPlus", "ULTRA QUALITY PLUS", 0.769f},
                                    {"ultraQuality", "ULTRA QUALITY", 0.667f},
                                    {"quality", "QUALITY", 0.588f},
                                    {"balanced", "BALANCED", 0.5f},
                                    {"performance", "PERFORMANCE", 0.435f},
                                    {"ultraPerformance", "ULTRA PERFORMANCE", 0.333f}};

std::atomic<bool> g_dlssAllowed{false};

const KindRow& row(UpscalerKind kind) {
    const auto i = size_t(kind);
    return kKinds[i < std::size(kKinds) ? i : 0];
}

// An unknown key falls back to the first step, so each table needs at least one entry and its
// order matters.
const UpscaleQuality& stepNamed(UpscalerKind kind, std::string_view key) {
    const auto steps = upscaleQualities(kind);
    for (const UpscaleQuality& q : steps)
        if (key == q.key) return q;
    return steps.front();
}

} // namespace

const char* upscalerKey(UpscalerKind kind) { return row(kind).key; }
const char* upscalerLabel(UpscalerKind kind) { return row(kind).label; }
bool upscalerIsTemporal(UpscalerKind kind) { return row(kind).temporal; }
std::pair<float, float> upscalerScaleRange(UpscalerKind kind) { return {row(kind).minScale, row(kind).maxScale}; }

// Leaves out untouched when nothing matches.
bool parseUpscalerKey(std::string_view text, UpscalerKind& out) {
    for (int i = 0; i < kUpscalerKinds; ++i)
        if (text == kKinds[i].key) {
            out = UpscalerKind(i);
            return true;
        }
    return false;
}

std::span<const UpscaleQuality> upscaleQualities(UpscalerKind kind) {
    switch (kind) {
    case UpscalerKind::Off: return kOff;
    case UpscalerKind::Fsr1:
    case UpscalerKind::Nis: return kFsr1;
    case UpscalerKind::Ssaa: return kSsaa;
    case UpscalerKind::Taa: return kTaa;
    case UpscalerKind::Dlss: return kDlss;
    case UpscalerKind::Fsr3: return kFsr3;
    case UpscalerKind::Xess: return kXess;
    }
    return kOff;
}

const UpscaleQuality& defaultUpscaleQuality(UpscalerKind kind) {
    if (kind == UpscalerKind::Dlss || kind == UpscalerKind::Fsr3 || kind == UpscalerKind::Xess)
        return stepNamed(kind, "quality");
    return upscaleQualities(kind).front();
}

// On XeSS "quality" becomes "ultraQuality" (0.667), "balanced" becomes "quality" (0.588) and
// anything else "balanced" (0.5). "off" asks for "native", which the FSR 1 table lacks, so
// stepNamed gives its first step, 0.77. An unknown level counts as performance.
const UpscaleQuality& normaliseUpscaleQuality(UpscalerKind kind, std::string_view level) {
    std::string_view target;
    if (kind == UpscalerKind::Off || level == "off") target = "native";
    else if (kind == UpscalerKind::Xess)
        target = level == "quality" ? "ultraQuality" : level == "balanced" ? "quality" : "balanced";
    else if (kind == UpscalerKind::Fsr1 || kind == UpscalerKind::Nis)
        target = level == "quality" ? "ultraQuality" : level == "balanced" ? "balanced" : "performance";
    else if (kind == UpscalerKind::Ssaa) target = "x1.5";
    else target = level == "quality" || level == "balanced" ? level : "performance";
    return stepNamed(kind, target);
}

bool isUpscaleLevel(std::string_view text) {
    return text == "off" || text == "performance" || text == "balanced" || text == "quality";
}

void setDlssAllowed(bool allowed) { g_dlssAllowed = allowed; }

bool dlssAllowed() {
    const std::string_view forced = switches::textOr(Switch::Upscaler, "");
    // The match is case-sensitive and on the prefix alone, so longer text beginning with "dlss"
    // counts too.
    if (forced.size() >= 4 && forced.substr(0, 4) == "dlss") return true;
    return g_dlssAllowed;
}

} // namespace vorn::remastered::upscale
