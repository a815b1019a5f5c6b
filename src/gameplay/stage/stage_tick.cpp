/*
 * Runs one step of the stage's simulation, in play and in the end phase, always in the same order:
 * checkpoint, weather and scenery, script, debug triggers, sound, weapons, fighters, boss, drop-in
 * and game over, then clean-up. It reads world.step, world.time and world.tickRatio, which must be
 * set for the step before tick is called. Fighters move in the middle of the step, and those that
 * are done leave the lists near its end. With VORN_BOUNDS set, each fighter's position is compared
 * with the one from the step before, and jumps, wall crossings and places inside props are logged.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/device/input.h"
#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_replay.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

namespace {

const char* envText(const char* name) { return std::getenv(name); }

bool traceSectionsOn() {
    // The environment is read once, at the first call. Being set is enough, so an empty value
    // switches the trace on too.
    static const bool on = envText("VORN_TRACE") != nullptr;
    return on;
}

bool boundsOn() {
    static const bool on = envText("VORN_BOUNDS") != nullptr;
    return on;
}

// The three debug triggers fire at most once per run, also across stages.
bool breakPropFired = false, explodeFired = false, missileFired = false;

} // namespace

static void traceSection(int step, const char* name) {
    if (traceSectionsOn()) logInfo("trace {} {}", step, name);
}

// The game phase passes false and the end phase true; inEnd leaves out only the boss section. The
// phase may change in here, so the caller has to look at it again afterwards.
void Stage::tick(bool inEnd) {
    traceSection(stepCounter, "camera");
    if (!continueState.showing) updateCheckpoint();

    traceSection(stepCounter, "planes");
    updateRain();
    addActorBoxes();
    updateSmokeTracks();
    updateParticles();
    advanceMeshLoops();
    // The script runs twice a step: here before the fighters move, and in lateUpdate once they and
    // the boss section are through.
    if (script) script->update(*this, world.step, phase);
    updateMeshAnims();

    traceSection(stepCounter, "objects");
    static const char* breakProp = envText("VORN_BREAK_PROP");
    if (breakProp && !breakPropFired) {
        int index = -1;
        float at = 3.0f;
        // sscanf returns how many numbers it read, so "5" is enough and keeps the default time:
        // prop 5 is hit once world.time passes 3. While a condition fails the trigger stays armed
        // and is tried again next step.
        if (std::sscanf(breakProp, "%d,%f", &index, &at) >= 1 && world.time > at && index >= 0 &&
            index < int(props.size()) && checkpointHasProp(index)) {
            breakPropFired = true;
            const PropDef* def = index < int(definition->props.size()) ? &definition->props[size_t(index)] : nullptr;
            Blow blow;
            blow.power = 1000;
            blow.blowId = 0;
            blow.pointCount = 1;
            // The blow is aimed at half the prop's height: a prop at y 1 with height 2 is hit at y
            // 2.
            if (def) blow.points[0] = {def->pos.x, def->pos.y + def->height * 0.5f, def->pos.z};
            debugEvent(world, "break prop");
            const int answer = propHit(blow);
            logInfo("debug: prop {} ({}) hit: {}", index, props[size_t(index)].name, answer);
        }
    }
    static const char* explodeAt = envText("VORN_EXPLODE_AT");
    if (explodeAt && !explodeFired) {
        float x, y, z, at = 8.0f;
        // x, y and z have no starting value, so the count is tested before they are used. The
        // fourth number, the time, may be left out and is then 8.
        if (std::sscanf(explodeAt, "%f,%f,%f,%f", &x, &y, &z, &at) >= 3 && world.time > at) {
            explodeFired = true;
            logInfo("debug: an explosion at ({:.2f},{:.2f},{:.2f}) t={:.1f}", x, y, z, world.time);
            explode(0, {x, y, z});
        }
    }
    static const char* missileAt = envText("VORN_MISSILE_AT");
    if (missileAt && !missileFired) {
        float x, y, z, dx, dy, dz, at = 8.0f;
        // Six numbers are needed, position and direction, with the time as an optional seventh. A
        // direction of all zeros is refused, as it gives no heading.
        if (std::sscanf(missileAt, "%f,%f,%f,%f,%f,%f,%f", &x, &y, &z, &dx, &dy, &dz, &at) >= 6 && world.time > at &&
            (dx != 0 || dy != 0 || dz != 0)) {
            missileFired = true;
            logInfo("debug: a missile from ({:.2f},{:.2f},{:.2f}) t={:.1f}", x, y, z, world.time);
            // The heading is measured from +z towards +x: direction (0,0,1) gives 0 and (1,0,0)
            // gives a quarter turn.
            fireShot(0, {x, y, z}, {dx, dy, dz}, std::atan2(dx, dz), -1);
        }
    }
    updateAmbientSounds();
    bossMusic();

    traceSection(stepCounter, "weapons");
    updatePlayerIndication();
    secondWaves();
    runDelayedActions();
    spawnWaiting();

    traceSection(stepCounter, "actors");
    updateActors(false);
    // This has to follow updateActors, so that the positions compared are the ones this step's
    // movement produced.
    traceBounds();

    traceSection(stepCounter, "boss");
    if (!inEnd) bossSection();
    if (script) script->lateUpdate(*this, world.step, phase);
    static bool layItemsTold = false;
    if (!layItemsTold && envText("VORN_LAY_ITEMS")) {
        layItemsTold = true;
        logInfo("stage {}: VORN_LAY_ITEMS - nothing to lay: this build has no power-ups or weapons", id_);
    }

    traceSection(stepCounter, "credits");
    const bool playback = replay && replay->playingBack;
    // During playback the recorded button counts, not the device. Without an input device the
    // button counts as released.
    const bool pauseHeld = playback ? replayPause : (ctx_.input && ctx_.input->pauseHeld());
    // pausePressHeld marks a press already spent on dropping in. It lasts until the button is let
    // go, and gamePhaseStep opens no exit menu by that button while it is set, so one press can't
    // do both.
    if (pausePressHeld && !pauseHeld) pausePressHeld = false;
    if (dropInPending(continueState) && pausePressed() && dropIn(continueState, world)) pausePressHeld = true;
    gameOver();
    // Done fighters are removed only after everything above has finished with them. The fades come
    // next, so a body kept in this step is already counted there.
    keepCorpses();
    updateFades(world.step);

    traceSection(stepCounter, "done");
    // lifeChange drifts back to zero by 0.3 for each 0.0125 of step. The clamps stop it at zero:
    // 0.2 becomes 0, not -0.1.
    const float back = world.tickRatio * 0.3f;
    for (StageHero* h : world.heroes) {
        if (h->lifeChange > 0) h->lifeChange = std::max(0.0f, h->lifeChange - back);
        else if (h->lifeChange < 0) h->lifeChange = std::min(0.0f, h->lifeChange + back);
    }
}

// Counts down for heroes in play with a player index from 0 to 3. A timer may end slightly below
// zero and is then left alone, so readers should test for above zero.
void Stage::updatePlayerIndication() {
    for (const StageHero* h : world.heroes) {
        const int i = h->playerIndex;
        if (i < 0 || i >= 4 || indicationTime[i] <= 0) continue;
        indicationTime[i] -= world.step;
    }
}

// Checks the fighters first, then drops the records of those no longer in play. The maps are keyed
// by address, so a stale entry could pass its old position to a new fighter created at the same
// address. The search compares pointers only and never follows one that may be dangling.
void Stage::traceBounds() {
    if (!boundsOn()) return;
    for (const StageHero* h : world.heroes) traceCharacter(*h, "hero " + std::to_string(h->playerIndex));
    for (const StageEnemy* e : world.enemies) traceCharacter(*e, "enemy " + e->characterName + " " + e->statusName());
    auto inPlay = [&](const Character* c) {
        return std::find(world.heroes.begin(), world.heroes.end(), c) != world.heroes.end() ||
               std::find(world.enemies.begin(), world.enemies.end(), c) != world.enemies.end();
    };
    for (auto it = lastSeen_.begin(); it != lastSeen_.end();)
        it = inPlay(it->first) ? std::next(it) : lastSeen_.erase(it);
    for (auto it = lastReport_.begin(); it != lastReport_.end();)
        it = inPlay(it->first) ? std::next(it) : lastReport_.erase(it);
}

// Logs at most one finding per call and then stays quiet about that fighter for a second, testing
// for a jump, then walls, then props.
void Stage::traceCharacter(const Character& fighter, const std::string& label) {
    const Vec3 p = fighter.position;
    auto seen = lastSeen_.find(&fighter);
    const bool fresh = seen == lastSeen_.end();
    // The old position is copied out before the map is overwritten below, because seen points at
    // that same entry.
    const float px = fresh ? p.x : seen->second.x;
    const float pz = fresh ? p.z : seen->second.z;
    // Stored even when the check returns early, so the next comparison still spans a single step.
    lastSeen_[&fighter] = p;
    // The entry starts at 0, so nothing is reported before world.time reaches 1. It is a
    // reference, and assigning to it updates the map.
    float& reported = lastReport_.try_emplace(&fighter, 0.0f).first->second;
    if (fresh || world.time < reported + 1) return;

    const float d = std::hypot(p.x - px, p.z - pz);
    if (d > 1) {
        logWarn("bounds: {} jumped {:.2f} from ({:.2f}, {:.2f}) to ({:.2f}, {:.2f})", label, d, px, pz, p.x, p.z);
        reported = world.time;
        return;
    }
    const StagePlanes& planes = world.planes;
    for (int k = 0; k < planes.wallListCounts[0]; ++k) {
        const int index = planes.wallLists[0][k];
        const WallSegment& w = planes.walls[size_t(index)];
        if (p.y < w.yMin - 0.5f || p.y > w.yMax) continue;
        // a and b tell on which side of the wall's line the old and new positions lie. Equal signs
        // mean no crossing, and a new position within 0.15 of the line is let pass.
        const float a = w.lineNx * px + w.lineNz * pz + w.lineD;
        const float b = w.lineNx * p.x + w.lineNz * p.z + w.lineD;
        if ((a > 0) == (b > 0) || std::fabs(b) < 0.15f) continue;
        // The signs differ here, so a - b can't be zero. With a 0.3 and b -0.2, s is 0.6: the line
        // was met 60% of the way along the move.
        const float s = a / (a - b);
        const float cx = px + s * (p.x - px), cz = pz + s * (p.z - pz);
        // u is the place of the crossing along the wall, 0 at its first end and 1 at its second;
        // outside that the fighter went round the end. The minimum divisor covers a wall of no
        // length.
        const float u = ((cx - w.x0) * (w.x1 - w.x0) + (cz - w.z0) * (w.z1 - w.z0)) /
                        std::max(1e-6f, (w.x1 - w.x0) * (w.x1 - w.x0) + (w.z1 - w.z0) * (w.z1 - w.z0));
        if (u < 0 || u > 1) continue;
        logWarn("bounds: {} crossed wall {} of ck {} ({:.2f},{:.2f})-({:.2f},{:.2f}) from ({:.2f}, {:.2f}) to ({:.2f}, "
                "{:.2f})",
                label, index, currentCheckpoint, w.x0, w.z0, w.x1, w.z1, px, pz, p.x, p.z);
        reported = world.time;
        return;
    }
    for (int k = 0; k < planes.boxCount; ++k) {
        const PropBox& box = planes.boxes[size_t(k)];
        // The sides are drawn in by 0.1 so that leaning on a prop isn't reported: with halfX 0.5
        // the fighter must be within 0.4 of the centre.
        if (p.y >= box.bottomY - 0.4f && p.y <= box.bottomY + box.height &&
            std::fabs(p.x - box.centreX) < box.halfX - 0.1f && std::fabs(p.z - box.centreZ) < box.halfZ - 0.1f) {
            const char* name =
                box.prop >= 0 && box.prop < int(props.size()) ? props[size_t(box.prop)].name.c_str() : "?";
            logWarn("bounds: {} inside prop {} ({}) at ({:.2f}, {:.2f}, {:.2f})", label, box.prop, name, p.x, p.y, p.z);
            reported = world.time;
            return;
        }
    }
}

} // namespace vorn::gameplay
