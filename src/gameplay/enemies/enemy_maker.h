#pragma once
// The enemy maker of this build, for the stage's table of enemies.
#include "gameplay/stage/stage_makers.h"

namespace vorn::gameplay {

// The enemy of the character's kind at the spawn's place, with its life, behaviour and
// stupidity; null when it cannot be made.
std::unique_ptr<StageEnemy> createEnemy(StageWorld& world, const std::shared_ptr<CharacterAssets>& character,
                                        gl::Texture* skin, const CheckpointEnemy& spawn);

} // namespace vorn::gameplay
