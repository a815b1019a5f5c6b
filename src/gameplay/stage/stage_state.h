#pragma once
// The game state that plays one stage.
#include <memory>
#include <string>

#include "app/game/game_state.h"

namespace vorn {

struct GameContext;

// The stage state for a stage id of the order, or "playroom"; nothing when it cannot be made.
std::unique_ptr<GameState> makeStageState(GameContext& ctx, const std::string& stage);

} // namespace vorn
