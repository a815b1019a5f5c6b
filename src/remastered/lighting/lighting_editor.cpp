#include "remastered/lighting/lighting_editor.h"

#include "app/core/log.h"

namespace vorn::remastered {

std::unique_ptr<GameState> LightingEditorState::create(GameContext&, const std::string& stageId,
                                                       const std::filesystem::path&) {
    logWarn("lighting: no lighting editor in this build (stage {})", stageId);
    return nullptr;
}

} // namespace vorn::remastered
