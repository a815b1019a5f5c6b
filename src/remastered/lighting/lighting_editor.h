#pragma once
// The lighting editor game state, driven over a local TCP link.
#include <filesystem>
#include <memory>
#include <string>

#include "app/game/game_state.h"

namespace vorn {
struct GameContext;
}

namespace vorn::remastered {

class LightingEditorState {
public:
    // A new lighting editor for the stage, or nothing when it cannot be made.
    static std::unique_ptr<GameState> create(GameContext& ctx, const std::string& stageId,
                                             const std::filesystem::path& remasterRoot);
};

} // namespace vorn::remastered
