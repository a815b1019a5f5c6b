#pragma once
// The functions this build puts into the AppConfig's hooks and graphics-menu rows.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/game/graphics_option.h"

namespace vorn {

struct Settings;
struct GameContext;
class GameState;
namespace render {
class IRenderPipeline;
}

void useModernPipeline(Settings& settings);

// The "FRAME RATE" row: 0 (UNLIMITED), 120, 90, 60, and a cap set elsewhere appended.
std::vector<int> frameRateChoices(const Settings& settings);
std::vector<std::string> frameRateLabels(const GameContext& ctx);
int frameRateIndex(const GameContext& ctx);
void applyFrameRate(GameContext& ctx, int index);
GraphicsOption frameRateRow();

// The mode closest to 1920 wide within the desktop, of the desktop's aspect when one is;
// 0 x 0 when that is the desktop itself or nothing fits.
DisplayMode pickFirstRunDisplayMode(const std::vector<DisplayMode>& modes, DisplayMode desktop);
void firstRunVideoMode(Settings& settings, const std::vector<DisplayMode>& modes, DisplayMode desktop);

// The first upscale level for that much video memory: "quality" from 4608 MB on,
// "performance" under 2560 MB, else "balanced".
const char* firstUpscaleLevel(int megabytes);
// The first-run upscaler: the level from the video memory, with the modern pipeline told to
// settle the graphic detail itself from the menu's first frames.
void firstRunUpscaler(Settings& settings);

// The first run's choice after the window and its context exist, for a build that offers the
// classic pipeline or not, on the GL renderer of that name. Where the renderer draws on the CPU
// (a software rasteriser) and the classic pipeline is offered, the classic pipeline, since a
// modern frame costs about a hundred times a classic one there; the modern one keeps the
// upscale level from the video memory for a switch to it, and no automatic detail (its probe
// would measure nothing in the classic menu). Elsewhere firstRunUpscaler.
void firstRunGpuChoice(Settings& settings, bool classicOffered, std::string_view renderer);

// The modern pipeline on the remaster's root. init is the caller's.
std::unique_ptr<render::IRenderPipeline> makeModernPipeline(const std::filesystem::path& remasterRoot,
                                                            const Settings& settings);

struct AppConfig;
// Puts this build's pipelines into the configuration's table, "modern" then "classic" (listed
// but not available when the edition does not allow it; the makers hold their own copy of
// the remaster root), and the first-run choice of firstRunGpuChoice on the current context.
void installPipelineHooks(AppConfig& config, bool classicAllowed);

// The lighting editor on a stage ("lighting:<stage>" through the state table).
std::unique_ptr<GameState> makeLightingEditorState(const std::filesystem::path& remasterRoot, GameContext& ctx,
                                                   const std::string& stage);

} // namespace vorn
