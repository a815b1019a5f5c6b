#pragma once
// The upscaler rows of the graphics menu: the full pair (every upscaler this machine can run,
// then the chosen one's quality steps) and the one short row of four levels. The rows hold no
// state: each call reads the settings' "modern" block anew and writes only "upscaler",
// "upscaleQuality" and "upscaleLevel" (never the render scale).
#include <string>
#include <utility>
#include <vector>

#include "app/game/graphics_option.h"
#include "remastered/settings/modern_settings.h"
#include "remastered/upscale/upscaler_choice.h"

namespace vorn {
struct Settings;
}

namespace vorn::remastered::upscale {

// The full rows ("UPSCALER", "QUALITY"), for "--upscaler-options".
std::vector<GraphicsOption> menuRows();
// The one short row ("UPSCALER": OFF, PERFORMANCE, BALANCED, QUALITY).
std::vector<GraphicsOption> simpleMenuRows();

// What the rows are made of, each for this machine or the machine the facts describe.
// The kinds this machine can run, in kind order (off to taa always).
std::vector<UpscalerKind> availableUpscalers(const UpscalerFacts& facts);
// The modern block as the pipeline will read it: a stored level turned into its upscaler
// and step, then a DLSS the run may not use replaced.
ModernSettings effectiveModernSettings(const Settings& settings, const UpscalerFacts& facts);
// The effective upscaler; one that names no kind or that this machine cannot run is FSR 1.
UpscalerKind currentUpscalerKind(const Settings& settings, const UpscalerFacts& facts);
// The QUALITY row's texts and current index ("CUSTOM nn" appended when no step matches).
std::pair<std::vector<std::string>, int> levelLabels(const Settings& settings, const UpscalerFacts& facts);
// The UPSCALER row's texts, current index and apply.
std::vector<std::string> upscalerChoices(const UpscalerFacts& facts);
int currentUpscaler(const Settings& settings, const UpscalerFacts& facts);
void applyUpscaler(Settings& settings, int index, const UpscalerFacts& facts);
// The QUALITY row's apply: a step of the current kind (the CUSTOM entry applies nothing).
void applyLevel(Settings& settings, int index, const UpscalerFacts& facts);
// The short row: the stored level's position, else the level whose upscaler and ratio the
// pipeline's choice matches, else -1; its texts (a fifth, the chosen kind's label, for -1);
// its apply (0 to 3).
int currentSimpleChoice(const Settings& settings, const UpscalerFacts& facts);
std::vector<std::string> simpleChoices(const Settings& settings, const UpscalerFacts& facts);
void applySimpleChoice(Settings& settings, int index, const UpscalerFacts& facts);

} // namespace vorn::remastered::upscale
