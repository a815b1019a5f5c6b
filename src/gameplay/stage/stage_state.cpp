#include "gameplay/stage/stage_state.h"

#include "app/base/log.h"

namespace vorn {

std::unique_ptr<GameState> makeStageState(GameContext&, const std::string& stage) {
    logError("stage: {} cannot be played: this build has no stage runtime", stage);
    return nullptr;
}

} // namespace vorn
