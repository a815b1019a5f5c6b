#pragma once
// Everything in which one build of the game differs from another, filled once by the
// entry point and read-only afterwards.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game/edition.h"
#include "app/game/graphics_option.h"

namespace vorn {

struct Settings;
struct GameContext;
class GameState;
namespace render {
class IRenderPipeline;
}

struct AppConfig {
    std::string productFolder = "TheVorn";
    std::string windowTitle = "The Vorn";
    std::filesystem::path classicRoot;
    std::filesystem::path remasterRoot;
    bool corpsesStay = false;
    float corpseShade = 0.7f;
    GameplayChanges gameplay;
    std::vector<std::string> pipelines{"classic"};
    std::function<std::unique_ptr<render::IRenderPipeline>(const std::string&, const Settings&)> makePipeline;
    std::function<void(Settings&)> adjustDefaults;
    std::function<void(Settings&, const std::vector<DisplayMode>&, DisplayMode)> firstRunDisplay;
    std::function<void(Settings&)> firstRunGpu;
    std::vector<std::filesystem::path> fontFiles;
    std::function<std::unique_ptr<GameState>(GameContext&, const std::string&)> extraStates;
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
