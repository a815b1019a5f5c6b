/*
 * Drives the boss fight's end and reinforcements, the fade to the boss track, and the change to
 * game over or back into play. While a boss is set, a timer calls in enemies at checkpoint places;
 * once it is done the pointer is cleared, and later calls sweep the remaining enemies, then move
 * to the next checkpoint or end the stage. The three methods share the stage's phase, clock and
 * settings, and each keeps its progress in stage fields between calls.
 */
#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/device/audio.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {

namespace {

// The blow has a single contact point, placed on the enemy's own position, so the caller passes
// where that enemy stands.
Blow sweepBlow(const Vec3& at) {
    Blow b;
    b.power = 10;
    b.blowId = 1001;
    b.pointCount = 1;
    b.points[0] = at;
    return b;
}

// The variable is read once and kept for the whole run. Unset gives -1, which gameOver takes as
// off.
float gameOverAt() {
    static const float at = std::getenv("VORN_GAMEOVER_AT") ? float(std::atof(std::getenv("VORN_GAMEOVER_AT"))) : -1.0f;
    return at;
}

} // namespace

void Stage::bossSection() {
    const BossRule& b = rules.boss;
    // A section directed by "script" is left alone here, as is any checkpoint but the boss's own.
    if (!b.present || b.checkpoint != currentCheckpoint || b.director == "script") return;
    if (boss) {
        if (boss->done) {
            boss = nullptr;
            // The loop walks a copy, so it stays valid even if a blow alters world.enemies. Life
            // is cut to 1 first so that the blow has little left to take.
            const std::vector<StageEnemy*> enemies = world.enemies;
            for (StageEnemy* e : enemies) {
                e->life = 1;
                e->receiveBlow(sweepBlow(e->position));
                if (e->life <= 0) e->stageKill = true;
            }
            logInfo("boss defeated");
        }
        directorTimer += world.step;
        if (directorTimer > b.interval) {
            directorTimer = 0;
            // With 2 heroes, perHero 2 and 3 enemies alive, c is 4 - 3 + 1 = 2. A crowd above the
            // quota makes c zero or negative, and the loop below does not run.
            int c = int(world.heroes.size()) * b.perHero - liveEnemies() + 1;
            const int L =
                validCheckpoint(currentCheckpoint) ? int(checkpoints[size_t(currentCheckpoint)].enemies.size()) : 0;
            // With 4 entries a request for 6 becomes 3 under capAtSlots and 4 otherwise; with none
            // it becomes -1 or 0, so nobody is called.
            if (c > L - 1) c = b.capAtSlots ? L - 1 : L;
            // The places may come from another checkpoint, though the cap above counts the current
            // one's entries.
            const int source = b.slotSourceCheckpoint >= 0 ? b.slotSourceCheckpoint : currentCheckpoint;
            // An empty pool was refused at load: no reinforcement is called from it.
            for (int i = b.slotSourceFrom; i < b.slotSourceFrom + c && !b.pool.empty(); ++i) {
                const int type = b.pool[size_t(stageRandom(world)) % b.pool.size()];
                if (!validCheckpoint(source)) continue;
                const std::vector<CheckpointEnemy>& places = checkpoints[size_t(source)].enemies;
                if (i >= 0 && i < int(places.size())) spawnEnemy(type, places[size_t(i)]);
            }
        }
        return;
    }
    if (world.enemies.empty()) {
        if (b.whenCleared == "next" && validCheckpoint(currentCheckpoint + 1)) {
            logInfo("stage {}: boss section cleared, checkpoint {} t={:.1f}", id_, currentCheckpoint + 1, world.time);
            // The index moves first, so that it already names the new checkpoint while
            // enterCheckpoint runs.
            currentCheckpoint += 1;
            enterCheckpoint(currentCheckpoint);
            // Starts the countdown during which the camera goal stands further back.
            checkpointChangeTime = cameraSetting(*this, "ckChangeTime", 1);
        } else if (!continueState.showing) {
            // Also a "next" from the last checkpoint: there is no checkpoint to move on to.
            phase = 2;
            logInfo("stage {}: end (boss section cleared) t={:.1f}", id_, world.time);
        }
        return;
    }
    // No boss but enemies left: they are struck at their present life, and the sweep repeats on
    // later calls until the list is empty.
    const std::vector<StageEnemy*> enemies = world.enemies;
    for (StageEnemy* e : enemies) {
        e->receiveBlow(sweepBlow(e->position));
        if (e->life <= 0) e->stageKill = true;
    }
}

void Stage::bossMusic() {
    if (bossMusicValue < 0) return;
    const float fade = stageSetting(*definition, "timing.bossMusicFade", 5);
    const int volume = ctx_.settings ? ctx_.settings->musicVolume : 10;
    // At volume 10 and a fade of 5 the value runs from 0 through -1250 at half time towards -2500;
    // at volume 4 it starts from -1500.
    if (ctx_.audio) ctx_.audio->setMusicVolume((1 - bossMusicValue / fade) * float(volume) * 250 - 2500);
    bossMusicValue += world.step;
    if (bossMusicValue < fade) return;
    // Going idle before the name is checked keeps a refused track from being tried again every
    // step.
    bossMusicValue = -1;
    std::string track = jsonStringOr(*definition->json, "bossMusic", "Io.mp3");
    if (!acceptAssetName(track, "stage " + id_ + " boss music")) return;
    musicTrack = track;
    if (ctx_.audio && ctx_.assets) {
        ctx_.audio->playMusic(ctx_.assets->musicPath(track), true);
        // Puts back the level that the fade pulled down.
        ctx_.audio->setMusicLevel(volume);
    }
    logInfo("stage {}: boss music", id_);
}

void Stage::gameOver() {
    int player = -1;
    const int answer = continuePlayer(continueState, world, int(world.heroes.size()), player);
    // An answer of 0 ends the game and a positive one brings a player back; a negative one changes
    // nothing. The time switch acts only in phase 1, so it cannot restart the ramp in phase 3.
    if (answer == 0 || (gameOverAt() >= 0 && world.time >= gameOverAt() && phase == 1)) {
        phase = 3;
        gameOverRamp = 0;
        gameOverTime = 0;
        logInfo("stage {}: GAME OVER t={:.1f}", id_, world.time);
        return;
    }
    if (answer <= 0 || player < 0) return;
    const PlayerSlot& s = world.slots[player];
    // The hero comes back 4 above the position kept in the slot. If none can be made, the
    // indication timer is left alone.
    if (!enterHero(player, {s.posX, s.posY + 4, s.posZ}, 0, s.hero + ".bmp")) return;
    indicationTime[player] = stageSetting(*definition, "timing.playerIndication", 8.0f);
}

} // namespace vorn::gameplay
