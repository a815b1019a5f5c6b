#pragma once
// The front end's and the story's game states, made by name.
#include <memory>

#include "app/game/game_state.h"

namespace vorn {

struct GameContext;

std::unique_ptr<GameState> makeIntroState();
std::unique_ptr<GameState> makeMenuState();
std::unique_ptr<GameState> makeGraphicsMenuState(GameContext& ctx);
std::unique_ptr<GameState> makeCreditsState(GameContext& ctx);
std::unique_ptr<GameState> makeQuitCredits(GameContext& ctx);
std::unique_ptr<GameState> makeStoryState(GameContext& ctx, int chapter);
std::unique_ptr<GameState> makeDemoEndState(GameContext& ctx);

} // namespace vorn
