#pragma once
// Makes the hero of a player slot for a stage.
#include <memory>

#include "app/core/math.h"

namespace vorn::gl {
class Texture;
}

namespace vorn::gameplay {

struct StageWorld;
struct CharacterAssets;
class StageHero;

// The hero for a player slot at a position and heading; null when it cannot be made.
std::unique_ptr<StageHero> makeHero(StageWorld& world, const std::shared_ptr<CharacterAssets>& character,
                                    gl::Texture* skin, int player, const Vec3& position, float heading);

} // namespace vorn::gameplay
