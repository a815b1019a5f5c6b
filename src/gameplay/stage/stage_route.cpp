/*
 * Takes a stage through its checkpoints and rebuilds the collision planes for each one. enter lays
 * down walls, prop boxes and floors, places the enemies and runs the entry action. update, which
 * runs after the camera's step, tests the exit conditions and goes through exitTo into the next
 * enter, or ends the stage. addActorBoxes appends the fighters' bodies as temporary walls behind
 * the fixed ones. The StageDef functions work out links, lengths, floor heights and possible
 * routes from the definition alone, without a running stage.
 */
#include "gameplay/stage/stage_route.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_script.h"

namespace vorn::gameplay {

namespace {

constexpr int kMaxCheckpointWalls = 77;

// An empty hero list answers true, so a caller that needs somebody in the zone has to test for
// that itself, as chooseWay does.
bool everyHeroIn(const std::vector<StageHero*>& heroes, const StageZone& zone) {
    for (const StageHero* h : heroes)
        if (!zoneContains(zone, h->bodyPoint, 0)) return false;
    return true;
}

bool validIndex(const StageDef& def, int32_t index) { return index >= 0 && index < int32_t(def.checkpoints.size()); }

int32_t wayNext(const Json& branch, const char* way) {
    const Json& w = jsonChild(branch, way);
    return jsonIntOr(w, "next", -1);
}

} // namespace

// The checkpoints are copied, so the route works on its own list. buildTables relies on this call
// having been made with the same definition, because it uses the size of one list to index the
// other.
void StageRoute::load(const StageDef& def) {
    checkpoints = def.checkpoints;
    wallTolerance = stageSetting(def, "wallTolerance", 0.2f);
}

void StageRoute::buildTables(const StageDef& def) {
    pathLengths.clear();
    nextCheckpoints.clear();
    checkpointViews.clear();
    for (size_t i = 0; i < checkpoints.size(); ++i) {
        const int index = int(i);
        const CheckpointDef& c = def.checkpoints[i];
        pathLengths.push_back(def.checkpointStart(index).length);
        nextCheckpoints.push_back(def.nextCheckpoint(index));
        render::CheckpointView v;
        v.minX = c.viewMinX;
        v.maxX = c.viewMaxX;
        v.minZ = c.viewMinZ;
        v.maxZ = c.viewMaxZ;
        // The floor is sampled at the middle of the view rectangle: a view from x = -4 to 10 asks
        // at x = 3.
        v.floorHeight = def.floorAt(index, (c.viewMinX + c.viewMaxX) / 2, (c.viewMinZ + c.viewMaxZ) / 2);
        checkpointViews.push_back(v);
    }
}

void StageRoute::enter(Stage& stage, int index) {
    if (!valid(index)) return;
    StageWorld& world = stage.world;
    const StageDef& definition = *stage.definition;
    StageSpawning& spawning = stage.spawning;
    CheckpointDef& c = checkpoints[size_t(index)];
    routeTaken.push_back(index);
    checkpointProgress = 0;

    StagePlanes& planes = world.planes;
    planes.clear();
    const float tolerance = wallTolerance;
    // Walls past the 77th are left out. With the three blank segments below, the fixed part takes
    // at most 80 places.
    const int n = std::min(int(c.walls.size()), kMaxCheckpointWalls);
    for (int i = 0; i < n; ++i) {
        const WallDef& w = c.walls[size_t(i)];
        // A negative tol means the wall has none of its own and takes the stage's.
        planes.walls[size_t(i)].set(w.ax, w.az, w.bx, w.bz, w.yMin, w.yMax, w.tol >= 0 ? w.tol : tolerance);
        planes.wallLists[0][i] = i;
    }
    planes.wallListCounts[0] = n;
    // Three blank segments fill list 1, right behind the real walls, so the fighters' walls start
    // at n + 3.
    for (int i = 0; i < 3; ++i) {
        planes.walls[size_t(n + i)] = WallSegment{};
        planes.wallLists[1][i] = n + i;
    }
    planes.wallListCounts[1] = 3;
    planes.wallCount = n + 3;
    // The fighters' walls are not in the new planes. addActorBoxes subtracts these counts from
    // wallCount, so old values would cut off walls that were just laid.
    heroSegmentCount = enemySegmentCount = 0;

    int boxes = 0;
    for (int32_t k : c.props) {
        if (boxes >= kMaxBoxes) break;
        if (k < 0 || k >= int(definition.props.size())) continue;
        const PropDef& p = definition.props[size_t(k)];
        // The last value is the prop's index in the definition, by which traceCharacter finds its
        // name again.
        planes.boxes[size_t(boxes++)] = {p.pos.x, p.pos.y, p.pos.z, p.halfX, p.height, p.halfZ, p.tol, k};
        if (p.upperPlane) addPropFloors(planes, k, p);
    }
    planes.boxCount = boxes;
    for (const FloorQuad& q : c.floors) {
        if (planes.floorCount >= kMaxFloors) break;
        FloorRect f;
        f.set(q.id, q.x0, q.z0, q.x1, q.z1, q.x2, q.z2, q.x3, q.z3, q.y);
        planes.addFloor(f);
    }

    // Reset before the enemies are placed: update takes a waveFlag of 0 as a wave still to come,
    // which can hold the exit shut.
    spawning.waveTimer = 0;
    spawning.waveFlag = 0;
    stage.checkpointEnemies(true);
    if (stage.rules.spawnFirstImmediately) stage.spawnWaiting();
    world.maxEnemiesPerHero = c.maxEvilsPerGood;
    stage.runAction(*c.onEnter);
    if (stage.script) stage.script->onCheckpoint(stage, index);
    for (StageHero* h : world.heroes) std::fill(std::begin(h->attackers), std::end(h->attackers), 0);
    // Zero again after the spawns, the action and the script, so the next addActorBoxes subtracts
    // nothing and update does not take the new checkpoint for one just cleared.
    heroSegmentCount = enemySegmentCount = 0;
    logInfo("stage {}: checkpoint {} ({} enemies, {} walls, {} floors, {} props) t={:.1f}", stage.id(), index,
            c.enemies.size(), n, planes.floorCount, c.props.size(), world.time);
}

void StageRoute::endStage(Stage& stage) {
    stage.hints.checkpointReached(-1);
    stage.phase = StagePhase::End;
    logInfo("stage {}: end (last checkpoint passed) t={:.1f}", stage.id(), stage.world.time);
}

void StageRoute::update(Stage& stage) {
    if (stage.phase != StagePhase::Game) return;
    if (!valid(currentCheckpoint)) {
        endStage(stage);
        return;
    }
    const StageWorld& world = stage.world;
    const StageEnemy* boss = stage.spawning.boss;
    const int index = currentCheckpoint;
    const CheckpointDef& c = checkpoints[size_t(index)];
    const StageRules& rules = stage.rules;
    const ExitRule& x = rules.exits[size_t(index)];

    int count = stage.liveEnemies();
    // With excludeBoss the boss does not hold the exit, but he is taken off only while he is in
    // play: one live enemy who is the boss counts as 0.
    if (x.excludeBoss && boss && std::find(world.enemies.begin(), world.enemies.end(), boss) != world.enemies.end())
        --count;
    if (count != 0) return;
    // A wave that blocks the exit holds it until waveFlag changes, even with nobody left alive.
    if (rules.hasWave[size_t(index)] && stage.spawning.waveFlag == 0 && rules.waves[size_t(index)].blocksExit) return;

    // enemySegmentCount is how many enemies the last addActorBoxes saw. One then and none now
    // means the last has just fallen, so onCleared runs on that change and not on each step spent
    // waiting at the exit, as long as addActorBoxes runs between updates.
    if (enemySegmentCount > stage.liveEnemies()) {
        stage.runAction(*c.onCleared);
        logInfo("stage {}: checkpoint {} cleared t={:.1f}", stage.id(), index, world.time);
    }

    const int total = int(checkpoints.size());
    bool left = false;
    // A way or an exit that names a checkpoint past the last ends the stage; a negative
    // one is never taken.
    auto leaveTo = [&](int next) {
        if (next < 0) return false;
        if (next >= total) endStage(stage);
        else {
            exitTo(stage, next);
            left = true;
        }
        return true;
    };

    if (x.isBranch) {
        bool taken = false;
        if (stage.context().gameplay.forkNowAreas) {
            // With forkNowAreas on, a way whose own area holds every hero is taken at once,
            // without waiting for the delay.
            const int now = chooseWay(stage, x);
            if (now >= 0) taken = leaveTo(now);
        }
        if (!taken) {
            branchDelayTime += world.step;
            if (branchDelayTime >= x.delay) {
                const WayRule& w1 = x.whenEndPassed;
                const WayRule& w2 = x.otherwise;
                // The whenEndPassed way is tried first. If its next is negative, leaveTo answers
                // false and the other way still gets its chance.
                if (checkpointCamera(w1.camera, endPassed) && everyHeroIn(world.heroes, w1.allPlayers))
                    taken = leaveTo(w1.next);
                if (!taken && checkpointCamera(w2.camera, endPassed) && everyHeroIn(world.heroes, w2.allPlayers))
                    leaveTo(w2.next);
            }
        }
    } else {
        if (!endPassed && x.requireEndPassed) return;
        if (x.never) return;
        bool ready = true;
        const StageProps& props = stage.props;
        // An index outside the prop list is passed over, so it cannot block the exit.
        for (int32_t p : x.requirePropsDestroyed)
            if (p >= 0 && p < int(props.size()) && props[size_t(p)].life > 0) ready = false;
        // With orEndPassed, the camera at its end stands in for the heroes who are not in the
        // zone.
        if (x.hasAllPlayers && !everyHeroIn(world.heroes, x.allPlayers) && !(x.orEndPassed && endPassed)) ready = false;
        // The script is asked even when ready is already false, so its answer must not depend on
        // the other conditions being met.
        const bool mayLeave = !stage.script || stage.script->mayLeaveCheckpoint(stage, index);
        if (mayLeave && ready) {
            if (x.end) endStage(stage);
            else leaveTo(x.next);
        }
    }
    // Tests left and not the answer of leaveTo, which is also true when the stage ended and no new
    // checkpoint was entered.
    if (left) checkpointChangeTime = stage.camera.settings.ckChangeTime;
}

void StageRoute::exitTo(Stage& stage, int next) {
    StageWorld& world = stage.world;
    std::string heroesAt;
    for (const StageHero* h : world.heroes)
        heroesAt += fmt::format(" ({:.3f}, {:.3f})", h->bodyPoint.x, h->bodyPoint.z);
    logInfo("stage {}: checkpoint {} exit to {}, heroes at{}{}", stage.id(), currentCheckpoint, next, heroesAt,
            endPassed ? ", the camera at its end" : "");
    stage.debugEvent(world, fmt::format("checkpoint {} exit to {}", currentCheckpoint, next).c_str());
    // Changed after the messages above, which name the old checkpoint, and before enter, whose
    // actions and script may look at the current one.
    currentCheckpoint = next;
    enter(stage, next);
    stage.hints.checkpointReached(next);
    stage.hints.ageArrows();
}

int StageRoute::chooseWay(const Stage& stage, const ExitRule& x) const {
    const StageWorld& world = stage.world;
    const WayRule* ways[2] = {&x.whenEndPassed, &x.otherwise};
    // Fewer than three points enclose no area, so such a way cannot be chosen here. The test for
    // heroes is needed because everyHeroIn accepts an empty list.
    if ((ways[0]->nowPoints < 3 && ways[1]->nowPoints < 3) || world.heroes.empty()) return -1;
    for (const WayRule* w : ways) {
        if (w->nowPoints < 3 || !everyHeroIn(world.heroes, w->nowZone)) continue;
        logInfo("stage {}: checkpoint {} way {} chosen now, every hero in its area", stage.id(), currentCheckpoint,
                w->next);
        return w->next;
    }
    return -1;
}

void StageRoute::addActorBoxes(Stage& stage) {
    StageWorld& world = stage.world;
    StagePlanes& planes = world.planes;
    // Takes off the fighters' walls of the last call, which lie at the end, and so returns to the
    // fixed walls and the three blanks.
    planes.wallCount -= heroSegmentCount + enemySegmentCount;
    const float s = stage.context().gameplay.bodyWallScale;
    const float d = 0.6f * s;
    // Enemies get the free places first and heroes what remains: with 5 places free and 4 enemies,
    // one hero still gets a wall.
    const int k = std::max(0, std::min(stage.liveEnemies(), kMaxWalls - planes.wallCount));
    for (int i = 0; i < k; ++i) {
        const StageEnemy& e = *world.enemies[size_t(i)];
        const float h = e.bonePosition(e.rUpperArmBone).y;
        const int at = planes.wallCount + i;
        // The wall runs through the body point, d to each side along (headingCos, headingSin), so
        // a scale of 1 makes it 1.2 long. Its height hangs from the upper arm bone, from 1.7 to
        // 0.1 below it.
        planes.walls[size_t(at)].set(e.bodyPoint.x + d * e.headingCos, e.bodyPoint.z + d * e.headingSin,
                                     e.bodyPoint.x - d * e.headingCos, e.bodyPoint.z - d * e.headingSin, h - 1.7f,
                                     h - 0.1f, 0.3f * s);
        planes.wallLists[2][i] = at;
    }
    planes.wallListCounts[2] = k;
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
    // Kept for the subtraction at the start of the next call and for the cleared test in update.
    enemySegmentCount = k;
    heroSegmentCount = k2;
}

void StageRoute::setRoute(Stage& stage, const std::vector<int>& route, float progress) {
    // Set before the early returns, so a call with an unchanged route still moves the progress.
    fixedPathProgress = std::clamp(progress, 0.0f, 1.0f);
    if (route.empty() || route == routeTaken) return;
    // The whole route is checked before the replay starts; one bad index leaves the current route
    // as it was.
    for (int c : route)
        if (!valid(c)) return;
    routeTaken = route;
    currentCheckpoint = route.back();
    stage.lighting.restoreForRoute();
    stage.scenery.restoreForRoute();
    // Repeats the actions of the way from the restored lighting and scenery. For the route 0, 2, 5
    // that is enter and cleared of 0, the same of 2, then enter of 5, which has not been cleared
    // yet.
    for (size_t i = 0; i < route.size(); ++i) {
        const CheckpointDef& c = checkpoints[size_t(route[i])];
        stage.runActions(*c.onEnter);
        if (i + 1 < route.size()) stage.runActions(*c.onCleared);
    }
}

void StageRoute::draw(float progress, render::RenderWorld& out) const {
    out.stageData.lengths = pathLengths;
    out.stageData.links = nextCheckpoints;
    out.stageData.route = routeTaken;
    // The checkpoints entered are the route taken: entering appends to it, a new route
    // replaces it. The depth of field stays off without them.
    out.stageData.entered = routeTaken;
    out.stageData.views = checkpointViews;
    out.stageData.progress = progress;
}

void Stage::enterCheckpoint(int index) { route.enter(*this, index); }

void Stage::updateCheckpoint() {
    camera.step(*this);
    route.update(*this);
}

void Stage::exitCheckpoint(int next) { route.exitTo(*this, next); }

int Stage::chooseWay(const ExitRule& exit) { return route.chooseWay(*this, exit); }

void Stage::addActorBoxes() { route.addActorBoxes(*this); }

void Stage::setRoute(const std::vector<int>& r, float progress) { route.setRoute(*this, r, progress); }

// Measures the heroes' mean position along the current checkpoint's path. The early return for an
// empty list also keeps the mean from dividing by zero.
float Stage::pathProgress() const {
    if (sceneryOnly) return route.fixedPathProgress;
    if (world.heroes.empty() || !definition) return 0;
    Vec3 mean;
    for (const StageHero* h : world.heroes) mean = mean + h->position;
    mean = mean * (1.0f / float(world.heroes.size()));
    return definition->pathFraction(route.currentCheckpoint, mean);
}

// The second value is for branches, and -1 stands for no follower. Without a branch, "next" falls
// back to the following index: of four checkpoints, 1 leads to 2, while 3 gives -1 because 4 is
// past the last.
std::pair<int32_t, int32_t> StageDef::nextCheckpoint(int32_t index) const {
    if (!validIndex(*this, index)) return {-1, -1};
    const Json& exit = *checkpoints[size_t(index)].exit;
    if (exit.is_object()) {
        auto branch = exit.find("branch");
        if (branch != exit.end()) return {wayNext(*branch, "whenEndPassed"), wayNext(*branch, "otherwise")};
    }
    auto flagSet = [&](const char* key) {
        if (!exit.is_object()) return false;
        auto it = exit.find(key);
        return it != exit.end() && it->is_boolean() && it->get<bool>();
    };
    if (flagSet("never") || flagSet("end")) return {-1, -1};
    int32_t next = jsonIntOr(exit, "next", index + 1);
    return {next < int32_t(checkpoints.size()) ? next : -1, -1};
}

CheckpointPath StageDef::checkpointStart(int32_t index) const {
    CheckpointPath path;
    if (!validIndex(*this, index)) return path;
    const Vec3 p = playersSpawn();
    const CheckpointDef& c = checkpoints[size_t(index)];
    // The first checkpoint starts where the players spawn. Start and end both take the spawn's
    // height, so the length is measured on the flat.
    path.start = index == 0 ? p : Vec3{c.start.x, p.y, c.start.z};
    path.end = {c.end.x, p.y, c.end.z};
    const float dx = path.end.x - path.start.x, dz = path.end.z - path.start.z;
    // The minimum keeps pathFraction from dividing by zero when start and end coincide.
    path.length = std::max(0.01f, std::sqrt(dx * dx + dz * dz));
    return path;
}

float StageDef::pathFraction(int32_t index, const Vec3& point) const {
    if (!validIndex(*this, index)) return 0;
    const CheckpointPath path = checkpointStart(index);
    const Vec3& s = path.start;
    const Vec3& e = path.end;
    // Projects the point onto the path. From (0, 0) to (0, 20), a point at x = 3, z = 5 gives 20 *
    // 5 / 400 = 0.25; the sideways offset does not count. The clamp covers points before the start
    // or past the end.
    float f = ((e.z - s.z) * (point.z - s.z) + (e.x - s.x) * (point.x - s.x)) / (path.length * path.length);
    return std::clamp(f, 0.0f, 1.0f);
}

float StageDef::floorAt(int32_t index, float x, float z) const {
    if (!validIndex(*this, index)) return playersSpawn().y;
    const std::vector<FloorQuad>& quads = checkpoints[size_t(index)].floors;
    if (quads.empty()) return playersSpawn().y;
    bool found = false;
    float lowest = 0;
    for (const FloorQuad& q : quads) {
        const float xs[4] = {q.x0, q.x1, q.x2, q.x3};
        const float zs[4] = {q.z0, q.z1, q.z2, q.z3};
        // Even-odd crossings over the edges 0-3, 1-0, 2-1, 3-2.
        bool inside = false;
        for (int i = 0, j = 3; i < 4; j = i++) {
            // The first test passes only when the edge's two z values differ, so the divisor is
            // not zero. An edge counts when it crosses the point's z at a greater x, and an odd
            // number of them means inside.
            if ((zs[i] > z) != (zs[j] > z) && x < (xs[j] - xs[i]) * (z - zs[i]) / (zs[j] - zs[i]) + xs[i])
                inside = !inside;
        }
        // Where quads overlap, the lowest one wins.
        if (inside && (!found || q.y < lowest)) {
            lowest = q.y;
            found = true;
        }
    }
    if (found) return lowest;
    float best = std::numeric_limits<float>::infinity();
    // No quad holds the point, so the one with the nearest centre gives the height; the first is
    // the starting value.
    float y = quads.front().y;
    for (const FloorQuad& q : quads) {
        const float cx = (q.x0 + q.x1 + q.x2 + q.x3) / 4, cz = (q.z0 + q.z1 + q.z2 + q.z3) / 4;
        const float d = (cx - x) * (cx - x) + (cz - z) * (cz - z);
        if (d < best) {
            best = d;
            y = q.y;
        }
    }
    return y;
}

namespace {

// Walks depth first, with path as the shared trail that each call extends and then restores. If 0
// branches to 1 and 2 and both lead to 3, the routes are 0 1 3 and 0 2 3. A checkpoint already on
// the trail is not entered again, so a loop from 1 back to 0 ends as the route 0 1. Once 16 routes
// are listed, trails are recorded as they stand and no longer extended.
void walkRoutes(const StageDef& def, int32_t c, std::vector<int32_t>& path, std::vector<std::vector<int32_t>>& routes) {
    if (c >= 0 && std::find(path.begin(), path.end(), c) == path.end() && routes.size() < 16) {
        path.push_back(c);
        auto [a, b] = def.nextCheckpoint(c);
        if (a < 0 && b < 0) routes.push_back(path);
        if (a >= 0) walkRoutes(def, a, path, routes);
        if (b >= 0) walkRoutes(def, b, path, routes);
        path.pop_back();
    } else if (!path.empty()) {
        routes.push_back(path);
    }
}

} // namespace

std::vector<std::vector<int32_t>> stageRoutes(const StageDef& def) {
    std::vector<std::vector<int32_t>> routes;
    if (def.checkpoints.empty()) return routes;
    std::vector<int32_t> path;
    walkRoutes(def, 0, path, routes);
    return routes;
}

} // namespace vorn::gameplay
