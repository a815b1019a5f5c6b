#include "app/game/game_context.h"

namespace vorn {

GameContext::~GameContext() = default;

void GameContext::requestState(std::unique_ptr<GameState> next) {
    nextState.reset();
    nextState = std::move(next);
}

} // namespace vorn
