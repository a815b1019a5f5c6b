#pragma once
// The enemy maker of this build, for the stage's table of enemies: it turns a checkpoint's
// spawn entry into an enemy of the character's kind.
#include <memory>

#include "gameplay/stage/stage_makers.h"

namespace vorn::gameplay {

class Enemy;
struct EnemySpawn;

// The enemy of the kind that the definition's "id" names, constructed from the spawn; the
// bosses' ids get their own entries in the stage's table of enemy makers.
std::unique_ptr<Enemy> createEnemy(StageWorld& world, std::shared_ptr<CharacterAssets> character, gl::Texture* skin,
                                   const EnemySpawn& spawn);

// createEnemy for a checkpoint's spawn entry. A definition that cannot make an enemy (a
// value of the wrong type) logs "character '{id}': {reason}" and makes none, so that the
// stage goes on without it.
std::unique_ptr<StageEnemy> makeStageEnemy(StageWorld& world, const std::shared_ptr<CharacterAssets>& character,
                                           gl::Texture* skin, const CheckpointEnemy& spawn);

} // namespace vorn::gameplay
