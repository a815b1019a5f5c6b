#pragma once
// What game states and menu rows reach: the services, the running game, the successor a
// state asks for, the build's configuration and the tables of what the application makes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "app/game/app_config.h"
#include "app/game/edition.h"
#include "app/game/game_state.h"
#include "app/game/graphics_option.h"

namespace vorn {

class Window;
class AssetLocator;
class Audio;
class Input;
struct Settings;
class Localization;
class FrameClock;
class StageBackdrop;
namespace gl {
class TextureCache;
}
namespace render {
class RenderWorld;
struct Preload;
} // namespace render
namespace update {
class Updater;
class StatsSender;
} // namespace update
namespace gameplay {
struct StageMakers;
}

struct PlayerSlot {
    std::string hero;
    std::string skin;
    int life = 0;
    int points = 0;
    int lives = 0;
    int credits = 0;
    bool active = false;
};

// What the intro prepares for the menu while it plays.
struct MenuAhead {
    int step = 0; // 0 not begun, 1 staging read, 2 backdrop made, 3 finished or given up
    std::string stageId;
    Mat4 placement;
    std::shared_ptr<StageBackdrop> backdrop;
    std::shared_ptr<render::Preload> preload;
};

struct GameContext {
    GameContext() = default;
    GameContext(const GameContext&) = delete;
    GameContext& operator=(const GameContext&) = delete;
    ~GameContext();

    Window* window = nullptr;
    AssetLocator* assets = nullptr;
    Audio* audio = nullptr;
    Input* input = nullptr;
    gl::TextureCache* textures = nullptr;
    Settings* settings = nullptr;
    Localization* localization = nullptr;
    FrameClock* clock = nullptr;
    render::RenderWorld* world = nullptr;

    int players = 1;
    PlayerSlot slots[4];
    int stageIndex = 0;
    std::string carriedMusic;
    std::filesystem::path settingsPath;
    std::unique_ptr<GameState> nextState;
    bool quit = false;
    bool restart = false;
    update::Updater* updater = nullptr;
    update::StatsSender* stats = nullptr;
    std::string shotRequest;
    bool replayFrame = false;
    GameplayChanges gameplay; // the configuration's, with the switches that turn changes off
    std::function<void(float)> drawLoadingProgress;
    std::string stageId;
    std::function<void()> applyPipelineSettings;
    std::function<bool(const render::Preload&, float&)> preloadStep;
    bool warmAtOnce = false;
    MenuAhead menuAhead;
    // The build's configuration (a default one when null): edition limits, option rows, the
    // front end's switches, credits.
    const AppConfig* config = nullptr;
    // The game states the flow hands over to; null: none.
    const StateTable* states = nullptr;
    // The heroes, enemies, scripts and replays the stage gets; null: none of them.
    const gameplay::StageMakers* stageMakers = nullptr;
    // A state the flow asked for that could not be made; the run then ends with result 1.
    std::string missingState;

    const AppConfig& build() const;
    const EditionLimits& edition() const { return build().edition; }
    // The configuration's player limit within 1..4.
    int maxPlayers() const;
    // The option rows (null when the build has none) and the detail row (null when it has no
    // label or values).
    const std::vector<GraphicsOption>* optionRows() const;
    const GraphicsOption* detailRow() const;

    // Asks for the state of that name from the state table; when it cannot be made, logs
    // "state '{name}' cannot be made" and, unless the run is ending already, records it in
    // missingState and ends the run.
    void requestNamed(const std::string& name);

    // Stores the successor; one already waiting is destroyed unentered. Null clears it.
    void requestState(std::unique_ptr<GameState> next);

    // The game flow: a stage ended with a result code, a story chapter was told.
    void stateEnded(int code);
    void storyEnded(int chapter);
};

} // namespace vorn
