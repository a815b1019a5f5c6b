#pragma once
// Everything in which one build of the game differs from another, filled once by the
// entry point and read-only afterwards.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/maker_table.h"
#include "app/game/edition.h"
#include "app/game/graphics_option.h"
#include "update/sources.h"

namespace vorn {

struct Settings;
struct GameContext;
class GameState;
namespace render {
class IRenderPipeline;
}

// The render pipelines of a build by name, in the order F9 goes through them; the first
// available one is the fallback. An empty table offers the classic pipeline alone.
using PipelineMaker = std::function<std::unique_ptr<render::IRenderPipeline>(const Settings&)>;
using PipelineTable = MakerTable<PipelineMaker>;

// Game states by name. An entry whose name ends in ':' ("stage:", "story:", "lighting:")
// makes every name that begins with it that no entry has whole, with the rest of the name as
// its argument ("stage:stage1" is the entry "stage:" with "stage1").
using StateMaker = std::function<std::unique_ptr<GameState>(GameContext&, const std::string& argument)>;
class StateTable : public MakerTable<StateMaker> {
public:
    // Null when no available entry answers the name, or its maker answers none.
    std::unique_ptr<GameState> make(GameContext& ctx, const std::string& name) const;
    // Whether an available entry answers the name.
    bool knows(const std::string& name) const;
};

struct AppConfig {
    std::string productFolder = "TheVorn";
    std::string windowTitle = "The Vorn";
    std::filesystem::path classicRoot;
    std::filesystem::path remasterRoot;
    bool corpsesStay = false;
    float corpseShade = 0.7f;
    GameplayChanges gameplay;
    PipelineTable pipelines;
    std::function<void(Settings&)> adjustDefaults;
    std::function<void(Settings&, const std::vector<DisplayMode>&, DisplayMode)> firstRunDisplay;
    std::function<void(Settings&)> firstRunGpu;
    std::vector<std::filesystem::path> fontFiles;
    // The build's own states, tried before the built-in ones.
    StateTable extraStates;
    std::vector<GraphicsOption> optionRows;
    GraphicsOption detailRow;
    bool monitorModes = false;
    bool fullscreenFirst = false;
    std::vector<std::string> windowedStates;
    bool widescreenOnly = false;
    bool fixedPicture = false;
    float gateDoorTravel = 1.0f;
    bool menuPanels = false;
    int maxPlayers = 4;
    EditionLimits edition;
    std::vector<CreditLine> credits;
    std::vector<std::string> introTextures;
    std::string titlePicture;
    UpdateSource update;
    StatsSource stats;
};

} // namespace vorn
