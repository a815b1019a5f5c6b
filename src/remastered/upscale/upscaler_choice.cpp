/*
 * Settles which upscaler runs and at what scale by letting each source override the one before:
 * stored keys, the short row's level, the DLSS substitution, then the environment. Availability is
 * tested on the result, and the scale is clamped last, to the range of the kind that will run.
 * Problems never stop the choice; they end up as notes beside a usable answer.
 */
#include "remastered/upscale/upscaler_choice.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/core.h>

#include "app/core/switches.h"
#include "remastered/settings/modern_settings.h"
#include "remastered/upscale/best_upscaler.h"

namespace vorn::remastered::upscale {

UpscalerFacts UpscalerFacts::ofThisMachine() {
    UpscalerFacts f;
    f.best = [] { return bestUpscaler(); };
    f.available = [](UpscalerKind k, std::string* why) { return upscalerAvailable(k, why); };
    f.dlssAllowed = [] { return upscale::dlssAllowed(); };
    f.forced = std::string(switches::textOr(Switch::Upscaler, ""));
    f.renderScaleOverride = upscale::renderScaleOverride();
    return f;
}

float renderScaleOverride() {
    static const float value = [] {
        const double v = switches::number(Switch::RenderScale, 0.0);
        return float(v);
    }();
    return value;
}

// The quality is first reduced to one of three names, then fitted to the replacing upscaler:
// "ultraPerformance" becomes "performance", and a name not listed becomes "quality".
bool substituteForDlss(std::string& upscaler, std::string& quality, const UpscalerFacts& facts) {
    if (upscaler != "dlss" || facts.dlssAllowed()) return false;
    std::string mapped = "quality";
    if (quality == "balanced") mapped = "balanced";
    else if (quality == "performance" || quality == "ultraPerformance") mapped = "performance";
    const UpscalerKind k = facts.best();
    upscaler = upscalerKey(k);
    quality = normaliseUpscaleQuality(k, mapped).key;
    return true;
}

bool substituteForDlss(std::string& upscaler, std::string& quality) {
    return substituteForDlss(upscaler, quality, UpscalerFacts::ofThisMachine());
}

UpscalerChoice chooseUpscaler(const ModernSettings& settings, const UpscalerFacts& facts) {
    UpscalerChoice c;
    std::string name = settings.upscaler;
    std::string quality = settings.upscaleQuality;

    // The short row's level overrides the upscaler and its quality.
    if (isUpscaleLevel(settings.upscaleLevel)) {
        const UpscalerKind k = settings.upscaleLevel == "off" ? UpscalerKind::Off : facts.best();
        name = upscalerKey(k);
        quality = normaliseUpscaleQuality(k, settings.upscaleLevel).key;
    }
    c.dlssSubstituted = substituteForDlss(name, quality, facts);

    // Set after the substitution, so a forced "dlss" is not replaced there but meets the checks
    // below. "dlss:balanced" asks for that step; "dlss" alone means "custom", the settings' own
    // render scale.
    if (!facts.forced.empty()) {
        const auto colon = facts.forced.find(':');
        name = facts.forced.substr(0, colon);
        quality = colon == std::string::npos ? std::string("custom") : facts.forced.substr(colon + 1);
    }

    UpscalerKind kind = UpscalerKind::Fsr1;
    if (!parseUpscalerKey(name, kind)) {
        c.note = "unknown upscaler \"" + name + "\"";
        kind = UpscalerKind::Fsr1;
    }
    c.kind = c.requested = kind;

    std::string why;
    bool ok = true;
    if (kind == UpscalerKind::Dlss && !facts.dlssAllowed()) {
        why = "turned off (TheVornRemastered --no-dlss)";
        ok = false;
    } else if (kind == UpscalerKind::Dlss || kind == UpscalerKind::Fsr3 || kind == UpscalerKind::Xess) {
        ok = facts.available(kind, &why);
    }
    if (!ok) {
        c.note = why;
        // Only kind changes; requested keeps what was asked for.
        c.kind = UpscalerKind::Fsr1;
    }

    float ratio = settings.renderScale;
    c.quality = "custom";
    // Steps are those of the requested kind, so a fallback to FSR 1 keeps the ratio the user
    // picked, as far as the clamp below allows.
    for (const UpscaleQuality& q : upscaleQualities(c.requested))
        if (quality == q.key) {
            ratio = q.ratio;
            c.quality = q.key;
            break;
        }
    if (c.quality == "custom" && quality != "custom")
        c.settingsNote = "unknown quality \"" + quality + "\" of " + upscalerKey(c.requested);
    // A positive override beats even a matched step.
    if (facts.renderScaleOverride > 0) {
        ratio = facts.renderScaleOverride;
        c.quality = "custom";
    }
    const auto [lo, hi] = upscalerScaleRange(c.kind);
    c.renderScale = std::isnan(ratio) ? lo : std::clamp(ratio, lo, hi);
    // A custom scale the kind cannot render at is said (a step's ratio is in range anyway).
    if (c.quality == "custom" && !(ratio >= lo - 0.0005f && ratio <= hi + 0.0005f)) {
        // NaN arrives here too, because it fails both comparisons inside the negated test.
        if (!c.settingsNote.empty()) c.settingsNote += "; ";
        c.settingsNote += fmt::format("render scale {} outside {:.2f} to {:.2f}", ratio, lo, hi);
    }
    return c;
}

UpscalerChoice chooseUpscaler(const ModernSettings& settings) {
    return chooseUpscaler(settings, UpscalerFacts::ofThisMachine());
}

} // namespace vorn::remastered::upscale
