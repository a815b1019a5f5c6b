#pragma once
// What game states and menu rows reach: the services, the running game, the successor a
// state asks for, and copies of the build's choices.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/math.h"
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

// The states the game flow hands over to. The application fills them with the real
// makers of the stage runtime, the front end and the story; an empty maker makes nothing.
struct StateMakers {
    std::function<std::unique_ptr<GameState>(GameContext&, const std::string& stage)> stage;
    std::function<std::unique_ptr<GameState>(GameContext&, int chapter)> story;
    std::function<std::unique_ptr<GameState>()> menu;
    std::function<std::unique_ptr<GameState>(GameContext&)> quitCredits;
    std::function<std::unique_ptr<GameState>(GameContext&)> demoEnd;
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
    bool corpsesStay = false;
    float corpseShade = 0.7f;
    GameplayChanges gameplay;
    std::function<void(float)> drawLoadingProgress;
    std::string stageId;
    const std::vector<GraphicsOption>* optionRows = nullptr;
    const GraphicsOption* detailRow = nullptr;
    std::function<void()> applyPipelineSettings;
    std::function<bool(const render::Preload&, float&)> preloadStep;
    bool warmAtOnce = false;
    bool monitorModes = false;
    bool widescreenOnly = false;
    bool fixedPicture = false;
    float gateDoorTravel = 1.0f;
    bool menuPanels = false;
    int maxPlayers = 4;
    EditionLimits edition;
    std::vector<CreditLine> credits;
    std::vector<std::string> introTextures;
    std::string titlePicture;
    MenuAhead menuAhead;
    StateMakers makers;
    // The heroes, enemies, scripts and replays the stage gets; null: none of them.
    const gameplay::StageMakers* stageMakers = nullptr;

    // Stores the successor; one already waiting is destroyed unentered. Null clears it.
    void requestState(std::unique_ptr<GameState> next);

    // The game flow: a stage ended with a result code, a story chapter was told.
    void stateEnded(int code);
    void storyEnded(int chapter);
};

} // namespace vorn
