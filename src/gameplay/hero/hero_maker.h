#pragma once
// The hero maker of this build, for the stage's table of heroes.
#include "gameplay/stage/stage_makers.h"

namespace vorn::gameplay {

// The hero for a player slot at a position and heading; null when it cannot be made.
std::unique_ptr<StageHero> makeHero(StageWorld& world, const std::shared_ptr<CharacterAssets>& character,
                                    gl::Texture* skin, int player, const Vec3& position, float heading);

} // namespace vorn::gameplay
