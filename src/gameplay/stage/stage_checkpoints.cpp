/*
 * Runs a stage's checkpoints: it lays out the collision planes on entry, moves the camera's eye,
 * decides whether the stage may move on and adds wall segments for the actors. updateCheckpoint
 * picks the next checkpoint from the exit rule and hands it to exitCheckpoint, which calls
 * enterCheckpoint to rebuild the planes. addActorBoxes appends the actors' segments behind the
 * fixed walls and remembers how many it added, so entry has to reset those counts together with
 * the planes. setRoute replays the actions of a route without entering its checkpoints.
 */
#include <algorithm>
#include <string>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

namespace {

// Three blank segments follow the walls, so a full checkpoint fills slots 0 to 79 before any actor
// is added.
constexpr int kMaxCheckpointWalls = 77;

// True for an empty hero list, so a caller that must not act without heroes has to test for that
// itself, as chooseWay does.
bool everyHeroIn(const std::vector<StageHero*>& heroes, const Json& zone) {
    for (const StageHero* h : heroes)
        if (!zoneContains(zone, h->bodyPoint, 0)) return false;
    return true;
}

} // namespace

void Stage::enterCheckpoint(int index) {
    if (!validCheckpoint(index)) return;
    CheckpointDef& c = checkpoints[size_t(index)];
    routeTaken.push_back(index);
    checkpointProgress = 0;

    StagePlanes& planes = world.planes;
    planes.clear();
    const float tolerance = stageSetting(*definition, "wallTolerance", 0.2f);
    const int n = std::min(int(c.walls.size()), kMaxCheckpointWalls);
    for (int i = 0; i < n; ++i) {
        const WallDef& w = c.walls[size_t(i)];
        // A negative tolerance means the wall has none of its own: -1 takes the stage's value,
        // while 0 is kept as 0.
        planes.walls[size_t(i)].set(w.ax, w.az, w.bx, w.bz, w.yMin, w.yMax, w.tol >= 0 ? w.tol : tolerance);
        planes.wallLists[0][i] = i;
    }
    planes.wallListCounts[0] = n;
    // The blank segments sit directly behind the walls, so their indices depend on n: with 10
    // walls, list 1 holds 10, 11 and 12.
    for (int i = 0; i < 3; ++i) {
        planes.walls[size_t(n + i)] = WallSegment{};
        planes.wallLists[1][i] = n + i;
    }
    planes.wallListCounts[1] = 3;
    planes.wallCount = n + 3;
    heroSegmentCount = enemySegmentCount = 0;

    int boxes = 0;
    for (int32_t k : c.props) {
        if (boxes >= kMaxBoxes) break;
        if (k < 0 || k >= int(definition->props.size())) continue;
        const PropDef& p = definition->props[size_t(k)];
        planes.boxes[size_t(boxes++)] = {p.pos.x, p.pos.y, p.pos.z, p.halfX, p.height, p.halfZ, p.tol, k};
        // Only the floor is skipped here; the box just added stays. Props come before the
        // checkpoint's own floors, so they are first to use up the kMaxFloors slots.
        if (!p.upperPlane || planes.floorCount >= kMaxFloors) continue;
        FloorRect f;
        if (p.hasTops) {
            for (const FloorQuad& q : p.tops) {
                if (planes.floorCount >= kMaxFloors) break;
                f.set(k, q.x0, q.z0, q.x1, q.z1, q.x2, q.z2, q.x3, q.z3, q.y);
                planes.addFloor(f);
            }
        } else {
            // Without tops the floor is the box's upper face: pos (2, 0, 3), halfX 1, halfZ 0.5
            // and height 1.2 give corners from (1, 2.5) to (3, 3.5) at y 1.2.
            f.set(k, p.pos.x - p.halfX, p.pos.z - p.halfZ, p.pos.x + p.halfX, p.pos.z - p.halfZ, p.pos.x + p.halfX,
                  p.pos.z + p.halfZ, p.pos.x - p.halfX, p.pos.z + p.halfZ, p.pos.y + p.height);
            planes.addFloor(f);
        }
    }
    planes.boxCount = boxes;
    for (const FloorQuad& q : c.floors) {
        if (planes.floorCount >= kMaxFloors) break;
        FloorRect f;
        f.set(q.id, q.x0, q.z0, q.x1, q.z1, q.x2, q.z2, q.x3, q.z3, q.y);
        planes.addFloor(f);
    }

    waveTimer = 0;
    waveFlag = 0;
    // The planes are complete and the wave state is reset before enemies, the onEnter actions and
    // the script get their turn.
    checkpointEnemies(true);
    if (rules.spawnFirstImmediately) spawnWaiting();
    world.maxEnemiesPerHero = c.maxEvilsPerGood;
    runAction(*c.onEnter);
    if (script) script->onCheckpoint(*this, index);
    for (StageHero* h : world.heroes) std::fill(std::begin(h->attackers), std::end(h->attackers), 0);
    // While enemySegmentCount is 0 the onCleared test in updateCheckpoint cannot succeed;
    // addActorBoxes must first count enemies of this checkpoint.
    heroSegmentCount = enemySegmentCount = 0;
    logInfo("stage {}: checkpoint {} ({} enemies, {} walls, {} floors, {} props) t={:.1f}", id_, index,
            c.enemies.size(), n, planes.floorCount, c.props.size(), world.time);
}

// Leaves currentCheckpoint as it is; phase 2 makes updateCheckpoint stop after its camera part.
void Stage::endStageAtLastCheckpoint() {
    phase = 2;
    logInfo("stage {}: end (last checkpoint passed) t={:.1f}", id_, world.time);
}

void Stage::updateCheckpoint() {
    const float vs = cameraSetting(*this, "viewSlowness", 25);
    const float ms = cameraSetting(*this, "maxCameraScroll", 0.1f);
    updateCamera();
    StageCamera& cam = camera;
    if (!cam.hold) {
        // The clamp bounds the step before tickRatio scales it: with the defaults a gap of 5 gives
        // 0.2, cut to 0.1, and a gap of 1 gives 0.04. The height below has no such limit and also
        // moves during a hold.
        cam.eye.x += std::clamp((cam.desiredEye.x - cam.eye.x) / vs, -ms, ms) * world.tickRatio;
        cam.eye.z += std::clamp((cam.desiredEye.z - cam.eye.z) / vs, -ms, ms) * world.tickRatio;
    }
    cam.eye.y += (cam.desiredEye.y - cam.eye.y) / vs * world.tickRatio;
    moveCameraTarget();

    if (phase != 1) return;
    if (!validCheckpoint(currentCheckpoint)) {
        endStageAtLastCheckpoint();
        return;
    }
    const int index = currentCheckpoint;
    const CheckpointDef& c = checkpoints[size_t(index)];
    // The exit and wave rules are indexed like checkpoints, so the validity test above covers them
    // too.
    const ExitRule& x = rules.exits[size_t(index)];

    int count = liveEnemies();
    // The boss is subtracted only while it is in the enemy list; otherwise the count could reach
    // -1 and the test for 0 would keep the exit shut.
    if (x.excludeBoss && boss && std::find(world.enemies.begin(), world.enemies.end(), boss) != world.enemies.end())
        --count;
    if (count != 0) return;
    if (rules.hasWave[size_t(index)] && waveFlag == 0 && rules.waves[size_t(index)].blocksExit) return;

    // enemySegmentCount is the number addActorBoxes last laid, so a larger value than the live
    // count means enemies have gone since. With 1 laid and 0 alive the actions run; after a
    // recount, 0 > 0 no longer holds.
    if (enemySegmentCount > liveEnemies()) {
        runAction(*c.onCleared);
        logInfo("stage {}: checkpoint {} cleared t={:.1f}", id_, index, world.time);
    }

    const int total = int(checkpoints.size());
    bool left = false;
    // A way or an exit that names a checkpoint past the last ends the stage; a negative
    // one is never taken.
    auto leaveTo = [&](int next) {
        // With 4 checkpoints, 3 enters the last one, 4 ends the stage and -1 returns false. Ending
        // counts as taken but does not set left, so checkpointChangeTime stays untouched.
        if (next < 0) return false;
        if (next >= total) endStageAtLastCheckpoint();
        else {
            exitCheckpoint(next);
            left = true;
        }
        return true;
    };

    if (x.isBranch) {
        bool taken = false;
        if (ctx_.gameplay.forkNowAreas) {
            const int now = chooseWay(x);
            if (now >= 0) taken = leaveTo(now);
        }
        if (!taken) {
            branchDelayTime += world.step;
            if (branchDelayTime >= x.delay) {
                const WayRule& w1 = x.whenEndPassed;
                const WayRule& w2 = x.otherwise;
                // The boolean is the default for a way without a "camera" rule: the first then
                // needs endPassed, the second needs it unset. If both qualify, the first wins.
                if (checkpointCamera(*w1.way, true, endPassed) && everyHeroIn(world.heroes, *w1.allPlayers))
                    taken = leaveTo(w1.next);
                if (!taken && checkpointCamera(*w2.way, false, endPassed) && everyHeroIn(world.heroes, *w2.allPlayers))
                    leaveTo(w2.next);
            }
        }
    } else {
        if (!endPassed && x.requireEndPassed) return;
        if (x.never) return;
        bool ready = true;
        for (int32_t p : x.requirePropsDestroyed)
            if (p >= 0 && p < int(props.size()) && props[size_t(p)].life > 0) ready = false;
        // orEndPassed waives the zone once the camera has passed the end; destroyed props are
        // still required.
        if (x.hasAllPlayers && !everyHeroIn(world.heroes, *x.allPlayers) && !(x.orEndPassed && endPassed))
            ready = false;
        // The script is asked even when ready is false, so its answer must not assume that the
        // other conditions are met.
        const bool mayLeave = !script || script->mayLeaveCheckpoint(*this, index);
        if (mayLeave && ready) {
            if (x.end) endStageAtLastCheckpoint();
            else leaveTo(x.next);
        }
    }
    if (left) checkpointChangeTime = cameraSetting(*this, "ckChangeTime", 1);
}

void Stage::exitCheckpoint(int next) {
    std::string heroesAt;
    for (const StageHero* h : world.heroes)
        heroesAt += fmt::format(" ({:.3f}, {:.3f})", h->bodyPoint.x, h->bodyPoint.z);
    logInfo("stage {}: checkpoint {} exit to {}, heroes at{}{}", id_, currentCheckpoint, next, heroesAt,
            endPassed ? ", the camera at its end" : "");
    debugEvent(world, fmt::format("checkpoint {} exit to {}", currentCheckpoint, next).c_str());
    // Set before entering, because the onEnter actions and the script run inside enterCheckpoint.
    currentCheckpoint = next;
    enterCheckpoint(next);
}

// Returns the next checkpoint of the first way whose area holds every hero, or -1. Fewer than
// three points means the way has no such area, and whenEndPassed wins where both areas overlap.
int Stage::chooseWay(const ExitRule& x) {
    const WayRule* ways[2] = {&x.whenEndPassed, &x.otherwise};
    if ((ways[0]->nowPoints < 3 && ways[1]->nowPoints < 3) || world.heroes.empty()) return -1;
    for (const WayRule* w : ways) {
        if (w->nowPoints < 3 || !everyHeroIn(world.heroes, *w->nowZone)) continue;
        logInfo("stage {}: checkpoint {} way {} chosen now, every hero in its area", id_, currentCheckpoint, w->next);
        return w->next;
    }
    return -1;
}

void Stage::addActorBoxes() {
    StagePlanes& planes = world.planes;
    // Drops the previous actor segments first. With 13 fixed walls, 4 enemies take slots 13 to 16
    // and 2 heroes 17 and 18; the next call takes 19 back to 13.
    planes.wallCount -= heroSegmentCount + enemySegmentCount;
    const float s = ctx_.gameplay.bodyWallScale;
    const float d = 0.6f * s;
    const int k = std::max(0, std::min(liveEnemies(), kMaxWalls - planes.wallCount));
    for (int i = 0; i < k; ++i) {
        const StageEnemy& e = *world.enemies[size_t(i)];
        const float h = e.bonePosition(e.rUpperArmBone).y;
        const int at = planes.wallCount + i;
        planes.walls[size_t(at)].set(e.bodyPoint.x + d * e.headingCos, e.bodyPoint.z + d * e.headingSin,
                                     e.bodyPoint.x - d * e.headingCos, e.bodyPoint.z - d * e.headingSin, h - 1.7f,
                                     h - 0.1f, 0.3f * s);
        planes.wallLists[2][i] = at;
    }
    planes.wallListCounts[2] = k;
    // Heroes get only the slots the enemies have left; the outer max turns a lack of room into 0.
    const int k2 = std::max(0, std::min(int(world.heroes.size()), kMaxWalls - planes.wallCount - k));
    for (int i = 0; i < k2; ++i) {
        const StageHero& hero = *world.heroes[size_t(i)];
        const float h = hero.bonePosition(hero.rUpperArmBone).y;
        const int at = planes.wallCount + k + i;
        planes.walls[size_t(at)].set(hero.bodyPoint.x + d * hero.headingCos, hero.bodyPoint.z + d * hero.headingSin,
                                     hero.bodyPoint.x - d * hero.headingCos, hero.bodyPoint.z - d * hero.headingSin,
                                     h - 1.6f, h - 0.1f, 0.05f * s);
        planes.wallLists[3][i] = at;
    }
    planes.wallListCounts[3] = k2;
    planes.wallCount += k + k2;
    enemySegmentCount = k;
    heroSegmentCount = k2;
}

void Stage::setRoute(const std::vector<int>& route, float progress) {
    fixedPathProgress = std::clamp(progress, 0.0f, 1.0f);
    if (route.empty() || route == routeTaken) return;
    // The whole route is checked before anything changes, so one bad index leaves the stage's
    // state alone apart from fixedPathProgress.
    for (int c : route)
        if (!validCheckpoint(c)) return;
    routeTaken = route;
    currentCheckpoint = route.back();
    // The saved state is restored first, so that the replayed actions do not pile up on those of
    // an earlier route.
    lightSwitches = savedLightSwitches;
    if (savedNodeToProp.size() == nodeToProp.size()) nodeToProp = savedNodeToProp;
    for (size_t i = 0; i < seeThroughMeshes.size() && i < savedSeeThrough.size(); ++i)
        seeThroughMeshes[i].on = savedSeeThrough[i] != 0;
    for (size_t i = 0; i < route.size(); ++i) {
        const CheckpointDef& c = checkpoints[size_t(route[i])];
        runActions(*c.onEnter);
        // The last checkpoint is entered but not cleared: route 0, 2, 3 runs onCleared for 0 and 2
        // only.
        if (i + 1 < route.size()) runActions(*c.onCleared);
    }
}

} // namespace vorn::gameplay
