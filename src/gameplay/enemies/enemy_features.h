#pragma once
// Reading an enemy's tuning from its character definition: the keys that the constructor
// reads itself (clip names, the guard turn, idle, the ai block, voices, the moves that
// switch features on), then the rest of "features" and the spawn rules, which choose the
// status the enemy starts in.
#include "gameplay/enemies/enemy_defs.h"

namespace vorn::gameplay {

class Enemy;

// The first half: steps 3 to 10 of the construction (clips, guard turn, head turn, idle,
// "ai", voices, the AI attacks, the feature blocks). A text, flag or list of the wrong type
// throws the JSON library's type error.
void readEnemyKeys(Enemy& enemy);

// The second half: the blow extras, the strategy, the remaining "features" keys, the gun,
// the bands, the entrance and the spawn rules; sets the start status. Only a type list
// element that is not a number and a band requirement that is not a text throw.
void readEnemyFeatures(Enemy& enemy, const EnemySpawn& spawn);

} // namespace vorn::gameplay
