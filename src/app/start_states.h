#pragma once
// The built-in start states, made by name.
#include <memory>
#include <string>

#include "app/game/game_state.h"

namespace vorn {

struct GameContext;
struct AppConfig;

// The built-in half of the state factory: "intro", "menu", "menu:graphics", "credits",
// "sandbox", "stage:<id>[:<hero>]", "playroom[:<hero>]", "story:<n>", "demo_end".
std::unique_ptr<GameState> makeStartState(GameContext& ctx, const std::string& name);

// The makers the game flow hands over to, filled with this build's states.
void installStateMakers(GameContext& ctx);

} // namespace vorn
