#include "gameplay/enemies/enemy_maker.h"

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage_def.h"
#include "gameplay/stage/stage_fighters.h"

namespace vorn::gameplay {

// This build has no AI-driven fighter: a spawn brings nobody in, and a checkpoint that
// waits for its enemies to fall is clear at once.
std::unique_ptr<StageEnemy> createEnemy(StageWorld&, const std::shared_ptr<CharacterAssets>& character, gl::Texture*,
                                        const CheckpointEnemy& spawn) {
    logInfo("enemy: {} at ({:.1f},{:.1f},{:.1f}) does not come in: this build has no enemy fighter",
            character && character->def ? character->def->id : std::string("?"), spawn.pos.x, spawn.pos.y, spawn.pos.z);
    return nullptr;
}

} // namespace vorn::gameplay
