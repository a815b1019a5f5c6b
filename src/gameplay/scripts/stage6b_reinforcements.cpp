// Stage 6b: the last boss section. While the boss is on the stage waves of reinforcements
// come in every 20 seconds, sized by the players and the enemies still standing; when the
// boss falls in the fourth checkpoint the script knocks down those that remain and ends the
// stage; entering that checkpoint lifts the camera target for three seconds.
#include <string>

#include "app/core/log.h"
#include "gameplay/scripts/script_kinds.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {
namespace {

constexpr int kBossCheckpoint = 3;
constexpr float kWaveSeconds = 20;

class Stage6bScript : public StageScript {
public:
    // The lift comes with the boss's checkpoint whatever the player's settings: the camera
    // rises over the arena on every entry.
    void onCheckpoint(Stage&, int checkpoint) override {
        if (checkpoint == kBossCheckpoint) liftTimer_ = 3;
    }

    void adjustCameraTarget(Stage& stage, Vec3& target) override {
        liftTimer_ -= stage.world.step;
        if (liftTimer_ > 0) target.y += 3;
    }

    void lateUpdate(Stage& stage, float dt, StagePhase phase) override {
        const StageEnemy* boss = stage.spawning.boss;
        if (phase != StagePhase::Game || !boss) return;
        StageWorld& world = stage.world;
        if (stage.route.currentCheckpoint != kBossCheckpoint) {
            reinforce(stage, dt, int(world.heroes.size()));
            return;
        }
        if (boss->framed) {
            reinforce(stage, dt, world.numPlayers);
            return;
        }
        if (world.enemies.size() == 1) {
            if (!stage.players.continueState.showing && stage.phase != StagePhase::End) {
                stage.phase = StagePhase::End;
                logInfo("stage6b: Mr Drug defeated, end");
            }
            return;
        }
        const std::vector<StageEnemy*> enemies = world.enemies;
        for (StageEnemy* e : enemies) {
            e->receiveBlow(scripts::pointBlow(10, 1001, e->position, 0, 0, false));
            if (e->life <= 0) e->stageKill = true;
        }
    }

private:
    void reinforce(Stage& stage, float dt, int players) {
        waveTimer_ += dt;
        if (waveTimer_ <= kWaveSeconds) return;
        waveTimer_ = 0;
        const int k = stage.route.currentCheckpoint;
        if (k < 0 || k >= int(stage.definition->checkpoints.size())) return;
        const std::vector<CheckpointEnemy>& entries = stage.definition->checkpoints[size_t(k)].enemies;
        const int d = int(entries.size());
        StageWorld& world = stage.world;
        int n = 2 * players - stage.liveEnemies() + 1;
        if (n > d - 1) n = d;
        // Every round draws a number, also the last one of a full wave, which spawns nobody:
        // a replay follows the same sequence.
        for (int i = 1; i <= n; ++i) {
            const int drawn = stageRandom(world);
            if (i < d) stage.spawnEnemy(drawn % 3, entries[size_t(i)]);
        }
    }

    float waveTimer_ = 0;
    float liftTimer_ = 0;
};

} // namespace

std::unique_ptr<StageScript> makeReinforcementsScript() { return std::make_unique<Stage6bScript>(); }

} // namespace vorn::gameplay
