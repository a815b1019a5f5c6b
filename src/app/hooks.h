#pragma once
// The functions this build puts into the AppConfig's hooks and graphics-menu rows.
#include <filesystem>
#include <memory>
#include <string>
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

// This build's pipeline maker: "modern" (the modern pipeline on the remaster's root) and
// "classic" when the edition allows it; none for any other name. init is the caller's.
std::unique_ptr<render::IRenderPipeline> makeModernPipeline(const std::filesystem::path& remasterRoot,
                                                            bool classicAllowed, const std::string& name,
                                                            const Settings& settings);

struct AppConfig;
// Puts this build's pipeline maker (holding its own copy of the remaster root and whether
// the classic pipeline is allowed) and the first-run upscaler choice into the configuration.
void installPipelineHooks(AppConfig& config, bool classicAllowed);

// "lighting:<stage>" makes the lighting editor; other names nothing.
std::unique_ptr<GameState> makeLightingEditorState(const std::filesystem::path& remasterRoot, GameContext& ctx,
                                                   const std::string& name);

} // namespace vorn
