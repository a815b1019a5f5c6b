#pragma once
// The program's body between the command line and the exit code.
#include <functional>
#include <memory>
#include <string>

#include "app/game/app_config.h"
#include "app/launch_options.h"

namespace vorn {

struct GameContext;
class GameState;

using StateFactory = std::function<std::unique_ptr<GameState>(GameContext&, const std::string&)>;

class GameApp {
public:
    // Makes every service, runs the main loop, takes everything down. 0 after a normal end,
    // 1 after a fatal start-up failure.
    int run(const LaunchOptions& options, const StateFactory& factory, const AppConfig& config);

    bool restart = false; // the player asked the menu to start the game again
};

} // namespace vorn
