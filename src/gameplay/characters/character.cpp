#include "gameplay/characters/character.h"

namespace vorn::gameplay {

Character::~Character() = default;

int32_t Character::receiveTake(const Take&) { return 0; }

// The base holds no posed skeleton; a fighter with a model answers from its own pose.
Vec3 Character::bonePosition(int32_t) const { return modelOrigin; }

} // namespace vorn::gameplay
