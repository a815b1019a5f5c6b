/*
 * Translates between positions in the graphics menu's lists and the upscaler keys stored in the
 * settings. Text, current position and apply of a row each rebuild the same list from the same
 * facts, which is what keeps an index meaningful from one call to the next. What is shown passes
 * through effectiveModernSettings first, so a stored level or a disallowed DLSS appears as the
 * upscaler that replaces it. The row lambdas at the end only supply this machine's facts and cope
 * with a context that has no settings.
 */
#include "remastered/upscale/menu_rows.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app/core/settings.h"
#include "app/game/game_context.h"

namespace vorn::remastered::upscale {
namespace {

// Position ties this table to kLevelLabels and to the short row's index. The loops to 4, the limit
// of 3 in applySimpleChoice and the 4 in simpleMenuRows all rest on its four entries.
constexpr const char* kLevels[] = {"off", "performance", "balanced", "quality"};
constexpr const char* kLevelLabels[] = {"OFF", "PERFORMANCE", "BALANCED", "QUALITY"};

// The kind a level of the short row stands for.
UpscalerKind levelKind(int level, const UpscalerFacts& facts) { return level == 0 ? UpscalerKind::Off : facts.best(); }

// The default object is static because a reference to it is returned. It serves reading only; the
// apply lambdas test c.settings themselves.
const Settings& settingsOf(const GameContext& context) {
    static const Settings none;
    return context.settings ? *context.settings : none;
}

} // namespace

std::vector<UpscalerKind> availableUpscalers(const UpscalerFacts& facts) {
    std::vector<UpscalerKind> kinds;
    for (int k = 0; k < kUpscalerKinds; ++k)
        if (facts.available(UpscalerKind(k), nullptr)) kinds.push_back(UpscalerKind(k));
    return kinds;
}

// Works on a copy, so the stored block stays as it is.
ModernSettings effectiveModernSettings(const Settings& settings, const UpscalerFacts& facts) {
    ModernSettings s = readModernSettings(settings);
    if (isUpscaleLevel(s.upscaleLevel)) {
        const UpscalerKind k = s.upscaleLevel == "off" ? UpscalerKind::Off : facts.best();
        s.upscaler = upscalerKey(k);
        s.upscaleQuality = normaliseUpscaleQuality(k, s.upscaleLevel).key;
        // With the level gone, the result speaks through upscaler and quality alone, and a later
        // reader cannot apply the level a second time.
        s.upscaleLevel.clear();
    }
    // Comes after the level is resolved, so that a "dlss" from either source meets the same check.
    substituteForDlss(s.upscaler, s.upscaleQuality, facts);
    return s;
}

UpscalerKind currentUpscalerKind(const Settings& settings, const UpscalerFacts& facts) {
    UpscalerKind k = UpscalerKind::Fsr1;
    // The parse must come first: availability is asked only for a kind that was really recognised.
    if (!parseUpscalerKey(effectiveModernSettings(settings, facts).upscaler, k) || !facts.available(k, nullptr))
        return UpscalerKind::Fsr1;
    return k;
}

// Finds the current step in three tries: by stored key, then by a ratio within 0.005 of the render
// scale, then as an added CUSTOM entry. A scale of 0.77 that is in range and near no step reads
// "CUSTOM 77".
std::pair<std::vector<std::string>, int> levelLabels(const Settings& settings, const UpscalerFacts& facts) {
    const UpscalerKind kind = currentUpscalerKind(settings, facts);
    const ModernSettings s = effectiveModernSettings(settings, facts);
    const auto steps = upscaleQualities(kind);
    std::vector<std::string> texts;
    int current = -1;
    for (size_t i = 0; i < steps.size(); ++i) {
        texts.emplace_back(steps[i].label);
        if (current < 0 && s.upscaleQuality == steps[i].key) current = int(i);
    }
    if (current >= 0) return {texts, current};
    const auto [lo, hi] = upscalerScaleRange(kind);
    // NaN is caught first because std::clamp would hand it on, and it has no whole percentage to
    // print.
    const float x = std::isnan(s.renderScale) ? lo : std::clamp(s.renderScale, lo, hi);
    for (size_t i = 0; i < steps.size() && current < 0; ++i)
        if (std::fabs(steps[i].ratio - x) <= 0.005f) current = int(i);
    if (current >= 0) return {texts, current};
    texts.push_back(fmt::format("CUSTOM {}", std::lround(x * 100)));
    return {texts, int(texts.size()) - 1};
}

std::vector<std::string> upscalerChoices(const UpscalerFacts& facts) {
    std::vector<std::string> texts;
    for (UpscalerKind k : availableUpscalers(facts)) texts.emplace_back(upscalerLabel(k));
    return texts;
}

int currentUpscaler(const Settings& settings, const UpscalerFacts& facts) {
    const std::vector<UpscalerKind> kinds = availableUpscalers(facts);
    const auto at = std::find(kinds.begin(), kinds.end(), currentUpscalerKind(settings, facts));
    // A kind absent from the list shows as the first entry rather than as an index outside the
    // list.
    return at == kinds.end() ? 0 : int(at - kinds.begin());
}

void applyUpscaler(Settings& settings, int index, const UpscalerFacts& facts) {
    const std::vector<UpscalerKind> kinds = availableUpscalers(facts);
    if (index < 0 || size_t(index) >= kinds.size()) return;
    const UpscalerKind k = kinds[size_t(index)];
    // Choosing the running kind again writes nothing, so the user's quality step survives.
    if (k == currentUpscalerKind(settings, facts)) return;
    // A level left in place would override the upscaler written next. The quality restarts at the
    // new kind's default, since steps are looked up per kind.
    removeModernKey(settings, "upscaleLevel");
    setModernKey(settings, "upscaler", std::string(upscalerKey(k)));
    setModernKey(settings, "upscaleQuality", std::string(defaultUpscaleQuality(k).key));
}

void applyLevel(Settings& settings, int index, const UpscalerFacts& facts) {
    const UpscalerKind kind = currentUpscalerKind(settings, facts);
    const auto steps = upscaleQualities(kind);
    // The CUSTOM entry sits at index steps.size(), so it is turned away here.
    if (index < 0 || size_t(index) >= steps.size()) return;
    // A stored level would hide the new step. The kind it stood for, worked out above before the
    // removal, is written in its place; otherwise an older "upscaler" value would take over.
    if (!readModernSettings(settings).upscaleLevel.empty()) {
        removeModernKey(settings, "upscaleLevel");
        setModernKey(settings, "upscaler", std::string(upscalerKey(kind)));
    }
    setModernKey(settings, "upscaleQuality", std::string(steps[size_t(index)].key));
}

// A stored level wins outright, without a look at what really runs. Otherwise the pipeline's
// choice must match a level in both kind and ratio, and the first match is taken.
int currentSimpleChoice(const Settings& settings, const UpscalerFacts& facts) {
    const ModernSettings stored = readModernSettings(settings);
    for (int i = 0; i < 4; ++i)
        if (stored.upscaleLevel == kLevels[i]) return i;
    const UpscalerChoice chosen = chooseUpscaler(stored, facts);
    for (int i = 0; i < 4; ++i) {
        const UpscalerKind k = levelKind(i, facts);
        if (k == chosen.kind && std::fabs(chosen.renderScale - normaliseUpscaleQuality(k, kLevels[i]).ratio) < 0.005f)
            return i;
    }
    return -1;
}

std::vector<std::string> simpleChoices(const Settings& settings, const UpscalerFacts& facts) {
    std::vector<std::string> texts(std::begin(kLevelLabels), std::end(kLevelLabels));
    if (currentSimpleChoice(settings, facts) < 0)
        texts.emplace_back(upscalerLabel(chooseUpscaler(readModernSettings(settings), facts).kind));
    return texts;
}

void applySimpleChoice(Settings& settings, int index, const UpscalerFacts& facts) {
    if (index < 0 || index > 3) return;
    const UpscalerKind k = levelKind(index, facts);
    // The level is what later reads obey, asking for the best upscaler anew; the two keys after it
    // record what it stands for at this moment.
    setModernKey(settings, "upscaleLevel", std::string(kLevels[index]));
    setModernKey(settings, "upscaler", std::string(upscalerKey(k)));
    setModernKey(settings, "upscaleQuality", std::string(normaliseUpscaleQuality(k, kLevels[index]).key));
}

std::vector<GraphicsOption> menuRows() {
    GraphicsOption upscaler;
    upscaler.label = "UPSCALER";
    upscaler.values = [](const GameContext&) { return upscalerChoices(UpscalerFacts::ofThisMachine()); };
    upscaler.current = [](const GameContext& c) {
        return currentUpscaler(settingsOf(c), UpscalerFacts::ofThisMachine());
    };
    upscaler.apply = [](GameContext& c, int i) {
        if (c.settings) applyUpscaler(*c.settings, i, UpscalerFacts::ofThisMachine());
    };
    GraphicsOption quality;
    quality.label = "QUALITY";
    quality.values = [](const GameContext& c) { return levelLabels(settingsOf(c), UpscalerFacts::ofThisMachine()).first; };
    quality.current = [](const GameContext& c) {
        return levelLabels(settingsOf(c), UpscalerFacts::ofThisMachine()).second;
    };
    quality.apply = [](GameContext& c, int i) {
        if (c.settings) applyLevel(*c.settings, i, UpscalerFacts::ofThisMachine());
    };
    return {upscaler, quality};
}

std::vector<GraphicsOption> simpleMenuRows() {
    GraphicsOption row;
    row.label = "UPSCALER";
    row.values = [](const GameContext& c) { return simpleChoices(settingsOf(c), UpscalerFacts::ofThisMachine()); };
    row.current = [](const GameContext& c) {
        const int i = currentSimpleChoice(settingsOf(c), UpscalerFacts::ofThisMachine());
        // The fifth text exists exactly when no level matches, so -1 becomes its index, 4.
        return i < 0 ? 4 : i;
    };
    row.apply = [](GameContext& c, int i) {
        if (c.settings) applySimpleChoice(*c.settings, i, UpscalerFacts::ofThisMachine());
    };
    return {row};
}

} // namespace vorn::remastered::upscale
