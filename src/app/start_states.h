#pragma once
// The game states of this build by name, and the start states made from them.
#include <memory>
#include <string>

#include "app/game/app_config.h"
#include "app/game/game_state.h"

namespace vorn {

struct GameContext;

// The built-in states: "intro", "menu", "menu:graphics", "credits", "credits:quit" (the roll
// after which the game closes), "sandbox", "stage:" (argument: a stage id), "story:"
// (argument: a chapter number), "demo_end".
StateTable builtInStates();
// The built-in states with the configuration's own states, which come first.
StateTable gameStates(const AppConfig& config);

// The start states: "stage:<id>[:<hero>]" and "playroom[:<hero>]" check the hero and take
// the first player slot; every other name ("intro", "menu", "menu:graphics", "credits",
// "sandbox", "story:<n>", "demo_end" and the configuration's own) is made by the context's
// state table. None for a name nothing makes.
std::unique_ptr<GameState> makeStartState(GameContext& ctx, const std::string& name);

} // namespace vorn
