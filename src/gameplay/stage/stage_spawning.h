#pragma once
// Who enters the stage: the players' heroes at its start (and when they continue), the
// enemies of the current checkpoint one a step, the second waves, and the boss section that
// calls reinforcements around the boss and ends with it.
#include <cstdint>
#include <string>

#include "app/core/math.h"

namespace vorn::gameplay {

class Stage;
class StageEnemy;
class StageHero;
struct CheckpointEnemy;

class StageSpawning {
public:
    // The player slots from the game's (or VORN_PLAYERS) and their heroes at the spawn.
    void spawnPlayers(Stage& stage);
    // A start position that the start point can see.
    Vec3 fixSpawnBehindWall(const Stage& stage, const Vec3& start, const Vec3& spawn) const;
    // Makes the player's hero at a position and puts it in play; null when it cannot be had.
    StageHero* enterHero(Stage& stage, int player, const Vec3& position, float heading,
                         const std::string& skinFallback);
    // Filters the current checkpoint's enemy list and restarts its spawner.
    void checkpointEnemies(Stage& stage, bool byPlayers);
    // One enemy of the current list per call.
    void spawnWaiting(Stage& stage);
    StageEnemy* spawnEnemy(Stage& stage, int type, const CheckpointEnemy& entry);
    void secondWaves(Stage& stage);
    // The current checkpoint still has a fight: enemies in play, still to come from its list,
    // or a second wave that has not come yet.
    bool fightOn(const Stage& stage) const;
    // The boss's checkpoint: reinforcements while the boss lives, then the sweep and the end.
    void bossSection(Stage& stage);

    int32_t waitingSpawn = -1; // the next entry of the current checkpoint's list, -1 none
    float waveTimer = 0;
    int32_t waveFlag = 0;
    StageEnemy* boss = nullptr;
    float directorTimer = 0;
};

} // namespace vorn::gameplay
