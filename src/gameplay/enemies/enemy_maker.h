#pragma once
// Makes the enemy of a character's kind for a stage.
#include <memory>

namespace vorn::gl {
class Texture;
}

namespace vorn::gameplay {

struct StageWorld;
struct CharacterAssets;
struct CheckpointEnemy;
class StageEnemy;

// The enemy of the character's kind at the spawn's place, with its life, behaviour and
// stupidity; null when it cannot be made.
std::unique_ptr<StageEnemy> createEnemy(StageWorld& world, const std::shared_ptr<CharacterAssets>& character,
                                        gl::Texture* skin, const CheckpointEnemy& spawn);

} // namespace vorn::gameplay
