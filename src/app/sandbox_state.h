#pragma once
// The minimal "sandbox" game state: the first stage's scenery and one hero.
#include <memory>

#include "app/game/game_state.h"

namespace vorn {
std::unique_ptr<GameState> makeSandboxState();
} // namespace vorn
