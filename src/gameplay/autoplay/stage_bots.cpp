/*
 * Plays the stage's heroes by filling their inputs the way a person's keys would. Each step()
 * clears the four inputs, then heroStep() picks a goal for each hero, the nearest fitting enemy or
 * else the way out of the checkpoint, and either strikes or lets walk() follow a planned route.
 * One AutoState per player carries timers, route and progress marks from step to step. Between
 * choosing the goal and acting on it, watch() looks for a hero that is off screen, off bounds or
 * stuck, and fail() then ends the run.
 */
#include "gameplay/autoplay/stage_bots.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_replay.h"

namespace vorn::gameplay {

namespace {

// The statuses the bots look at, by their ordinals in the fighters' status lists.
constexpr int32_t kHeroWalking = 0, kHeroTurning = 1, kHeroWaiting = 2, kHeroRunning = 4, kHeroHolding = 7;
constexpr int32_t kEnemyDying = 9;

constexpr float kHalfTurn = 3.1416f;
constexpr float kFullTurn = 6.2832f;

// An enemy this far above its floor (flying, thrown, carried) is no target.
constexpr float kTargetAboveFloor = 2.5f;
// An enemy is near within this squared distance and height difference: the bot attacks.
constexpr float kNearSq = 1.6f;
constexpr float kNearHeight = 1.5f;
// Near an enemy this long without its losing life, the bot stops trading blows that do not
// land: it goes down (or up) to the enemy's floor, then steps in to this squared distance.
constexpr float kFightStall = 4;
// Squared like kNearSq: 0.64 is a distance of 0.8, while 1.6 is about 1.26.
constexpr float kStepInSq = 0.64f;
// Walking at an enemy this long without closing in on it, the bot backs away for a while.
constexpr float kVainWalk = 3, kDrawOut = 1.2f;

float horizontalDistSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}
float horizontalDist(const Vec3& a, const Vec3& b) { return std::sqrt(horizontalDistSq(a, b)); }

// The angle's difference, taken modulo the full turn into (−half, half].
float angleDiff(float a, float b) { return std::remainder(a - b, kFullTurn); }

// Heading 0 looks along -z and grows towards -x: a target straight along -x gives atan2(1, 0), a
// quarter turn.
float headingTowards(const Vec3& from, const Vec3& to) { return std::atan2(-(to.x - from.x), -(to.z - from.z)); }

// Makes a square wave of a clock: even(clock * 4) is true for a quarter of a second, then false
// for a quarter, which gives key presses with releases between them.
bool even(float value) { return int64_t(std::floor(value)) % 2 == 0; }

// The squared distance from a point to the outside of a box around a centre (per axis the
// distance beyond the half width).
float outsideDistSq(const Vec3& p, float cx, float cz, float halfX, float halfZ) {
    // A point inside the box gets 0 on both axes. With half widths of 1, a point 3 away in x and
    // 0.5 in z gives 2 and 0, so 4 squared.
    const float ox = std::max(std::fabs(p.x - cx) - halfX, 0.0f);
    const float oz = std::max(std::fabs(p.z - cz) - halfZ, 0.0f);
    return ox * ox + oz * oz;
}

const ExitRule* exitRuleOf(const Stage& stage) {
    // A checkpoint without an exit rule gives null; the bot then simply heads for the checkpoint's
    // end.
    const int32_t ck = stage.route.currentCheckpoint;
    if (ck < 0 || ck >= int32_t(stage.rules.exits.size())) return nullptr;
    return &stage.rules.exits[size_t(ck)];
}

// The unit direction of the checkpoint's path on the ground; false when it is too short.
bool pathDirection(const CheckpointDef& cp, Vec3& dir) {
    dir = {cp.end.x - cp.start.x, 0, cp.end.z - cp.start.z};
    const float len = length(dir);
    // The negated comparison also turns away a length that is not a number, before anything is
    // divided by it.
    if (!(len > 0.01f)) return false;
    dir = dir / len;
    return true;
}

// The order is x, z, height, climb, the same order in which fail() prints the hero and the goal in
// its detail line.
std::string routeText(const std::vector<AutoNav::Step>& route) {
    std::string text;
    for (const AutoNav::Step& s : route)
        text += fmt::format(" {:.2f},{:.2f},{:.2f},{}", s.x, s.z, s.y, s.climb ? "true" : "false");
    return text;
}

// The projected x and y of a point through the stage camera; false behind the eye.
bool project(const Mat4& m, const Vec3& p, float& x, float& y) {
    // The matrix is stored by columns, so elements 3, 7, 11 and 15 make up w. Dividing by a
    // negative w would mirror a point behind the eye onto the screen; x and y are left untouched
    // in that case.
    const float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    if (!(w > 0)) return false;
    x = (m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12]) / w;
    y = (m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13]) / w;
    return true;
}

// Follows the fight with the enemy target: true once the bot has stood near it for a while
// without its losing life. Another target, or any change of its life, starts the count anew;
// the quiet time also starts anew when the hero's own life changes.
bool fightStalled(AutoState& st, const StageHero& hero, const StageEnemy& enemy, bool near, float dt) {
    if (&enemy != st.fightTarget || enemy.life != st.fightLife) {
        st.fightTarget = &enemy;
        st.fightLife = enemy.life;
        st.fightTimer = st.quietTimer = 0;
    } else if (near) {
        // Out of reach the counts pause instead of starting anew. heroStep() answers a stall by
        // walking closer, and the stall has to hold while it does so.
        st.fightTimer += dt;
        st.quietTimer += dt;
    }
    if (hero.life != st.fightHeroLife) {
        st.fightHeroLife = hero.life;
        st.quietTimer = 0;
    }
    return st.fightTimer > kFightStall;
}

} // namespace

// The probe starts 0.1 above the point, so that feet resting exactly on a floor, or sunk a little
// into it, still find that floor. A negative result means there is none.
int32_t floorUnderPoint(const Stage& stage, const Vec3& point) {
    return stage.world.planes.floorUnder(0, point + Vec3{0, 0.1f, 0});
}

// No floor counts as height 0, so callers may pass the result of floorUnderPoint() without
// checking it.
float floorHeight(const Stage& stage, int32_t floor) {
    if (floor < 0 || floor >= stage.world.planes.floorCount) return 0;
    return stage.world.planes.floors[size_t(floor)].y;
}

// Presses the keys of whichever of the eight directions lies closest to a world angle. Keys are
// set and not cleared, so the input must come in fresh. The optional direction remembers the last
// choice between calls and keeps a heading that lies between two directions from flickering from
// one to the other.
void autoplaySteer(const Stage& stage, PlayerInput& input, float angle, int32_t* direction) {
    static constexpr float kOffsets[8] = {0, 0.785f, 1.571f, 2.356f, 3.142f, -2.356f, -1.571f, -0.785f};
    // The directions stand for angles around the way the eye looks, as the hero reads them.
    const float c = stage.world.cameraYaw();
    int32_t best = 0;
    float bestDiff = 1e30f;
    for (int32_t i = 0; i < 8; ++i) {
        const float d = std::fabs(angleDiff(c + kOffsets[i], angle));
        if (d < bestDiff) {
            bestDiff = d;
            best = i;
        }
    }
    if (direction) {
        // The last direction is kept while it is within 0.6 of the angle, although half the
        // spacing is about 0.39. With a camera yaw of 0 and an angle of 1.3, direction 2 is nearer
        // (0.27 off), yet a previous direction 1 stays, being 0.52 off. A remembered value outside
        // 0 to 7 is ignored.
        if (*direction >= 0 && *direction < 8 && std::fabs(angleDiff(c + kOffsets[*direction], angle)) <= 0.6f)
            best = *direction;
        *direction = best;
    }
    // up, up-left, left, down-left, down, down-right, right, up-right
    static constexpr bool kUp[8] = {true, true, false, false, false, false, false, true};
    static constexpr bool kDown[8] = {false, false, false, true, true, true, false, false};
    static constexpr bool kLeft[8] = {false, true, true, true, false, false, false, false};
    static constexpr bool kRight[8] = {false, false, false, false, false, true, true, true};
    if (kUp[best]) input.up = 1;
    if (kDown[best]) input.down = 1;
    if (kLeft[best]) input.left = 1;
    if (kRight[best]) input.right = 1;
}

bool propAlive(const Stage& stage, int32_t prop) {
    return prop >= 0 && prop < int32_t(stage.props.size()) && stage.props[size_t(prop)].life > 0;
}

// The stage's props and the definition's props share their indices, but each list is checked
// against its own size before it is read.
bool propBreakable(const Stage& stage, int32_t prop) {
    return propAlive(stage, prop) && stage.definition && prop < int32_t(stage.definition->props.size()) &&
           stage.definition->props[size_t(prop)].breakable;
}

StageBots::StageBots() {
    warpTime = float(switches::number(Switch::AutoplayWarp, 0));
    lingerTime = float(switches::number(Switch::AutoplayLinger, 0));
    way = switches::integer(Switch::AutoplayWay, 0);
    hold = switches::set(Switch::AutoHold);
    // Throwing is a variant of holding: it needs the hold switch to be set with the text "throw";
    // other texts give plain holding.
    throwMode = hold && switches::textOr(Switch::AutoHold, "") == "throw";
    god = switches::set(Switch::God);
}

// Rebuilds the walking grid around the current checkpoint. A view from x 10 to 30 gives a box from
// 2 to 38; a checkpoint without a view area keeps the default box. Whether a prop can be broken is
// asked through the callback, so a destroyed prop no longer counts as breakable.
void StageBots::updateGrid(Stage& stage) {
    AutoNav::Box box;
    if (const CheckpointDef* cp = stage.route.current();
        cp && (cp->viewMaxX > cp->viewMinX || cp->viewMaxZ > cp->viewMinZ))
        box = {cp->viewMinX - 8, cp->viewMinZ - 8, cp->viewMaxX + 8, cp->viewMaxZ + 8};
    nav.build(
        stage.world.planes, [&stage](int32_t prop) { return propBreakable(stage, prop); }, box);
}

// Runs the bots for one stage step. The inputs are rebuilt from nothing each time, so a key stays
// down just as long as consecutive steps press it, and one step without it is a release.
void StageBots::step(Stage& stage) {
    StageWorld& w = stage.world;
    const float dt = w.step;
    clock += dt;
    const int32_t ck = stage.route.currentCheckpoint;
    if (ck != timersCheckpoint) {
        timersCheckpoint = ck;
        warpTimer = lingerTimer = 0;
    }
    const bool inPlay = stage.phase == StagePhase::Game;

    bool linger = false;
    // The wait runs while the checkpoint is clear and in play; an enemy appearing starts it over.
    // Once the time is up the timer stays at its limit, so the message is logged once per wait.
    if (inPlay && w.enemies.empty() && lingerTime > 0) {
        if (lingerTimer < lingerTime) {
            lingerTimer += dt;
            if (lingerTimer >= lingerTime)
                logInfo("autoplay: lingered {:.1f} s in the clear checkpoint {} t={:.1f}", lingerTime, ck, w.time);
        }
        linger = lingerTimer < lingerTime;
    } else {
        lingerTimer = 0;
    }

    if (inPlay && warpTime > 0) {
        warpTimer += dt;
        if (warpTimer > warpTime) {
            // Going back to half the time makes later warps come sooner: with a warp time of 60,
            // the first comes after 60 seconds in the checkpoint and the following ones about 30
            // seconds apart.
            warpTimer = warpTime * 0.5f;
            warpHeroes(stage);
        }
    }

    for (int32_t p = 0; p < 4; ++p) {
        inputs[p] = PlayerInput{};
        w.playerInput[p] = &inputs[p];
        const bool hasHero =
            std::any_of(w.heroes.begin(), w.heroes.end(), [p](const StageHero* h) { return h->playerIndex == p; });
        // A player who takes part but has no hero taps punch twice a second, in whatever phase the
        // stage is.
        if (!hasHero && p < w.numPlayers && even(clock * 4)) inputs[p].punch = 1;
    }

    const bool playback = stage.replay && stage.replay->playingBack;
    for (const auto& hero : stage.roster.ownedHeroes) {
        const int32_t p = std::clamp(hero->playerIndex, 0, 3);
        // During playback the heroes get no override, so the bots' keys do not disturb the
        // recorded ones. The bots still run below, their watchdog included.
        hero->setOverrideInput(playback ? nullptr : &inputs[p]);
    }
    // The inputs were cleared above, so lingering heroes stand idle.
    if (linger) return;
    // The loop walks over a copy, so it does not depend on the stage's list staying the same
    // during the hero steps.
    const std::vector<StageHero*> heroes = w.heroes;
    for (StageHero* hero : heroes) {
        const int32_t p = std::clamp(hero->playerIndex, 0, 3);
        heroStep(stage, *hero, inputs[p], states[p]);
        // A failure sets quit; stopping here leaves the first failing hero as the one reported.
        if (stage.context().quit) return;
    }
}

// Carries all heroes past whatever holds them up: to the first enemy in the list, or one unit
// beyond the checkpoint's end. With neither an enemy nor a checkpoint nothing moves.
void StageBots::warpHeroes(Stage& stage) {
    StageWorld& w = stage.world;
    const CheckpointDef* cp = stage.route.current();
    const StageEnemy* chased = w.enemies.empty() ? nullptr : w.enemies.front();
    Vec3 target;
    if (chased) {
        target = chased->bodyPoint;
    } else if (cp) {
        target = cp->end;
        Vec3 dir;
        if (pathDirection(*cp, dir)) target = target + dir;
    } else {
        return;
    }
    float height = 0;
    for (int32_t i = 0; i < w.planes.floorCount; ++i) {
        const FloorRect& f = w.planes.floors[size_t(i)];
        if (!planeRectContains(f, target.x, target.z)) continue;
        // Floors well above the enemy are left out, so heroes land beside it and not on a roof
        // over it. With its body at 1.0 and floors at 0, 1.5 and 4, the limit is 2.0 and the
        // height becomes 1.5.
        if (chased && !(f.y < chased->bodyPoint.y + 1)) continue;
        height = std::max(height, f.y);
    }
    for (StageHero* hero : w.heroes) {
        // The lift is the difference between the two floors plus a drop of 0.2: from a floor at 1
        // to one at 3 it is 2.2. Body point and position move by the same vector, which keeps
        // their offset from each other.
        const float lift = height - floorHeight(stage, floorUnderPoint(stage, hero->position)) + 0.2f;
        const Vec3 by{target.x - hero->bodyPoint.x, lift, target.z - hero->bodyPoint.z};
        hero->bodyPoint += by;
        hero->position += by;
        logInfo("autoplay: warp P{} to ({:.1f},{:.1f},{:.1f}) at checkpoint {} t={:.1f}", hero->playerIndex + 1,
                target.x, height, target.z, stage.route.currentCheckpoint, w.time);
    }
}

void StageBots::smash(Stage& stage, StageHero& hero, PlayerInput& input, AutoState&, const Vec3& at) {
    // Six beats a second: beat 0 turns the hero to the prop, beats 1, 3 and 5 punch, and the even
    // ones release the key. The player index shifts the beat, so that partners do not press in
    // unison.
    const int32_t k = int32_t(int64_t(std::floor(clock * 6 + float(hero.playerIndex))) % 6);
    if (k == 0) autoplaySteer(stage, input, headingTowards(hero.bodyPoint, at));
    if (k % 2 == 1) input.punch = 1;
}

// Decides one hero's keys for this step. The order matters: the goal comes first, then the
// progress made towards it, then the watchdog that judges this progress, and last the fighting or
// walking. A hero holding an enemy in hold mode leaves before all of that.
void StageBots::heroStep(Stage& stage, StageHero& hero, PlayerInput& input, AutoState& st) {
    StageWorld& w = stage.world;
    const float dt = w.step;
    const Vec3 body = hero.bodyPoint;
    const int32_t ck = stage.route.currentCheckpoint;
    if (god && hero.life < 60) hero.life = 60;

    // The enemy to go for.
    const StageEnemy* enemy = nullptr;
    float enemyDistSq = 0;
    for (const StageEnemy* e : w.enemies) {
        // Skipped enemies remain in the stage's list; when all of them are skipped, the hero heads
        // for the exit as if the checkpoint were clear.
        if (e->statusOrdinal() == kEnemyDying) continue;
        if (e->bodyPoint.y - floorHeight(stage, floorUnderPoint(stage, e->position)) > kTargetAboveFloor) continue;
        const float d = horizontalDistSq(e->bodyPoint, body);
        if (!enemy || d < enemyDistSq) {
            enemy = e;
            enemyDistSq = d;
        }
    }
    const float dy = enemy ? enemy->bodyPoint.y - body.y : 0.0f;
    bool near = enemy && enemyDistSq < kNearSq && std::fabs(dy) < kNearHeight;

    if (hold) {
        if (hero.statusOrdinal() == kHeroHolding) {
            const bool beat = even(clock * 8);
            if (!throwMode) {
                // Plain holding taps jump on a beat of an eighth of a second and does nothing else
                // until the hold ends.
                if (beat) input.jump = 1;
                return;
            }
            if (beat) {
                // Throws alternate by count: even ones steer against the hero's facing, odd ones
                // along it.
                autoplaySteer(stage, input, hero.targetFacing() + (st.throwCount % 2 == 1 ? 0.0f : kHalfTurn),
                              &st.direction);
                input.punch = 1;
                st.throwPressed = true;
            } else {
                st.throwPressed = false;
            }
            return;
        }
        // The hold has ended while punch was down, which counts as one throw and so flips the side
        // for the next.
        if (throwMode && st.throwPressed) {
            ++st.throwCount;
            st.throwPressed = false;
        }
        // For two seconds out of every four the bot gives up striking and keeps walking into the
        // enemy, which gives it the chance to take hold.
        if (even(clock * 0.5f)) near = false;
    }

    // The goal.
    Vec3 goal;
    // -2 says that no particular floor is wanted, as in the watchdog's own route checks.
    int32_t goalFloor = -2;
    bool arrived = false;
    bool propTarget = false;
    bool stalled = false;
    const CheckpointDef* cp = stage.route.current();
    if (enemy) {
        goal = enemy->bodyPoint;
        const int32_t u = floorUnderPoint(stage, hero.position), v = floorUnderPoint(stage, enemy->position);
        const float b = std::fabs(floorHeight(stage, v) - floorHeight(stage, u));
        if (b >= 0.5f) goalFloor = v;
        // With a real step between the floors the bot walks on instead of striking, unless the
        // enemy is 0.4 to 1.5 above it: that much a jump attack is used for. An enemy 1.0 higher
        // is still fought from here, one 1.0 lower is walked to.
        if (u != v && b > 0.5f && !(near && dy > 0.4f && dy < 1.5f)) near = false;
        // Blows thrown from a step above or below the enemy, or from the edge of its reach, may
        // never land: once they have not for a while, the bot comes level with it and closer.
        stalled = fightStalled(st, hero, *enemy, near, dt);
        // Once on the enemy's floor and within 0.8 of it, neither case applies: near stays true
        // and the stalled fight goes on with jump attacks.
        if (stalled && near && u != v) {
            goalFloor = v;
            near = false;
        } else if (stalled && near && enemyDistSq > kStepInSq) {
            near = false;
        }
    } else if (cp) {
        goal = cp->end;
        const ExitRule* exit = exitRuleOf(stage);
        if (exit && stage.definition) {
            for (int32_t prop : exit->requirePropsDestroyed) {
                if (!propAlive(stage, prop) || prop >= int32_t(stage.definition->props.size())) continue;
                // Each living prop overwrites the goal, so the last one in the list is taken. Near
                // means within about 2.45 (6 squared).
                goal = stage.definition->props[size_t(prop)].pos;
                near = horizontalDistSq(goal, body) < 6;
            }
        }
        Vec3 dir;
        // Two units beyond the end keep the hero walking out instead of stopping on the line.
        if ((stage.route.endPassed || (exit && exit->isBranch)) && pathDirection(*cp, dir)) goal = goal + dir * 2;

        const StageZone* zone = nullptr;
        if (exit && exit->isBranch) {
            const WayRule& chosen = way == 1 ? exit->otherwise : exit->whenEndPassed;
            if (checkpointCamera(chosen.camera, stage.route.endPassed)) {
                zone = &chosen.allPlayers;
                // The hero's own place is the fallback on this way: until a route into the zone is
                // found it stands still rather than walking to the checkpoint's end.
                if (way == 1) goal = body;
            }
        } else if (exit && (stage.route.endPassed || !exit->requireEndPassed)) {
            zone = &exit->allPlayers;
        }
        if (zone) {
            if (zoneContains(*zone, body, 0.3f)) {
                arrived = true;
            } else {
                updateGrid(stage);
                std::vector<AutoNav::Step> steps;
                bool reached = false;
                const bool planned = nav.planWhere(
                    body, floorUnderPoint(stage, hero.position),
                    [zone](const Vec3& p) { return zoneContains(*zone, p, 0.6f); }, steps, reached);
                // A complete plan alone is taken over. Storing its last step as the planned goal
                // and floor makes walk() see nothing changed, so it normally follows this route
                // instead of planning another.
                if (planned && reached && !steps.empty()) {
                    st.route = std::move(steps);
                    const AutoNav::Step& last = st.route.back();
                    goal = {last.x, last.y, last.z};
                    st.plannedGoal = goal;
                    st.plannedGoalFloor = goalFloor = last.floor;
                    st.reached = true;
                    st.replanTimer = 0.75f;
                }
            }
        }
    } else {
        goal = body;
    }
    if (!enemy) {
        st.fightTarget = nullptr;
        st.fightTimer = st.quietTimer = 0;
    }

    // Progress towards the goal.
    const float v = horizontalDist(body, goal);
    // The comparison is with the stored goal, not the last step's, so an enemy shuffling about
    // keeps the marks while slow drift adds up until it passes 2 and starts them anew.
    if (horizontalDist(goal, st.referenceGoal) > 2 || ck != st.referenceCheckpoint) {
        st.referenceGoal = goal;
        st.referenceCheckpoint = ck;
        st.bestDistance = v;
        st.noProgressTimer = 0;
        st.stuckLevel = 0;
        // The watchdog measures the way to this goal, not what was left of the last one.
        st.bestRouteLength = 1e30f;
    }
    // It takes half a unit to count: from a best of 10, 9.4 is progress and 9.6 is not, so swaying
    // back and forth earns nothing.
    const bool progressed = v < st.bestDistance - 0.5f;
    if (progressed) {
        st.bestDistance = v;
        st.noProgressTimer = 0;
    } else if (!near) {
        st.noProgressTimer += dt;
        if (st.noProgressTimer > 6) {
            st.noProgressTimer = 0;
            st.bestDistance = v;
            // Each six seconds without progress tries the next remedy: level 1 goes for a
            // breakable prop nearby, level 2 for a higher floor over the goal, then level 0 is
            // plain walking again. Both remedies wait while there is an enemy.
            st.stuckLevel = (st.stuckLevel + 1) % 3;
            st.replanTimer = 0;
            logDebug("autoplay P{}: no progress, level {}", hero.playerIndex + 1, st.stuckLevel);
        }
    }
    // Walking at the enemy all along without coming any closer: it stands where the hero may
    // not go. Knocked down, hit or in a move, the hero is not walking in vain.
    if (enemy && !near && !progressed && hero.statusOrdinal() == kHeroWalking) {
        st.vainWalkTimer += dt;
        if (st.vainWalkTimer > kVainWalk) {
            st.vainWalkTimer = 0;
            st.drawOutTimer = kDrawOut;
            logDebug("autoplay P{}: backs away from enemy {} at {:.2f} m to draw it out", hero.playerIndex + 1,
                     enemy->characterName, v);
        }
    } else {
        st.vainWalkTimer = 0;
    }

    if (st.stuckLevel == 2 && !enemy) {
        int32_t upper = -1;
        for (int32_t i = 0; i < w.planes.floorCount; ++i) {
            const FloorRect& f = w.planes.floors[size_t(i)];
            if (!planeRectContains(f, goal.x, goal.z)) continue;
            if (!(f.y > hero.position.y + 0.15f && f.y < hero.position.y + 8)) continue;
            // The highest fitting floor wins: for a hero at height 0 and floors at 0.1, 3 and 12
            // over the goal, it is the one at 3.
            if (upper < 0 || f.y > w.planes.floors[size_t(upper)].y) upper = i;
        }
        if (upper >= 0) goalFloor = upper;
    }
    if (st.stuckLevel == 1 && !enemy && !near) {
        // Squared, so props within 2.5 of the hero are considered. The nearest becomes the goal,
        // and the bot hits it from within 0.8 of its side.
        float best = 6.25f;
        for (int32_t i = 0; i < w.planes.boxCount; ++i) {
            const PropBox& box = w.planes.boxes[size_t(i)];
            if (!propBreakable(stage, box.prop)) continue;
            const float d = outsideDistSq(body, box.centreX, box.centreZ, box.halfX, box.halfZ);
            if (d < best) {
                best = d;
                propTarget = true;
                goal = {box.centreX, body.y, box.centreZ};
                near = d < 0.64f;
            }
        }
    }

    st.logTimer += dt;
    if (st.logTimer >= 10) {
        st.logTimer = 0;
        std::string route;
        if (!st.route.empty()) route = fmt::format(" route {}{}", st.route.size(), st.reached ? "" : " (partial)");
        logDebug("autoplay P{} {} pos ({:.1f},{:.1f},{:.1f}) goal ({:.1f},{:.1f},{:.1f}) {} ck {} pos {:.2f}{}{}",
                 hero.playerIndex + 1, hero.statusName(), body.x, hero.position.y, body.z, goal.x, goal.y, goal.z,
                 enemy        ? "enemy"
                 : propTarget ? "prop"
                              : "exit",
                 ck, stage.route.checkpointProgress, stage.route.endPassed ? " endPassed" : "", route);
    }

    float remaining = v;
    if (st.reached && !st.route.empty()) {
        // A complete route is measured along its steps, because a detour may first lead away from
        // the goal and would look like a setback in a straight line. Without one the straight
        // distance is used.
        remaining = horizontalDist(body, {st.route.front().x, 0, st.route.front().z});
        for (size_t i = 1; i < st.route.size(); ++i) {
            const AutoNav::Step& a = st.route[i - 1];
            const AutoNav::Step& b = st.route[i];
            remaining += length(Vec3{b.x - a.x, b.y - a.y, b.z - a.z});
        }
    }
    st.goal = goal;
    st.goalText = enemy ? fmt::format("enemy {} {} at ({:.2f},{:.2f},{:.2f})", enemy->characterName,
                                      enemy->statusName(), enemy->bodyPoint.x, enemy->bodyPoint.y, enemy->bodyPoint.z)
                        : "the checkpoint exit";

    // A fight in which no one is hurt is no progress: the watchdog ends it like any other stall.
    const bool close = (near && st.quietTimer <= kFightStall) || arrived || (!enemy && v < 0.8f);
    if (watch(stage, hero, st, remaining, close)) return;

    const float dx = goal.x - body.x, dz = goal.z - body.z;
    if (st.drawOutTimer > 0) {
        st.drawOutTimer = near || !enemy ? 0.0f : st.drawOutTimer - dt;
        if (st.drawOutTimer > 0) {
            // The direction from the goal to the hero leads straight away from the enemy. Coming
            // near or losing the enemy ends the retreat early.
            autoplaySteer(stage, input, headingTowards(goal, body), &st.direction);
            return;
        }
    }
    if (near) {
        if (propTarget) {
            smash(stage, hero, input, st, goal);
            return;
        }
        // A cycle of six beats lasts one second and leaves beats free so that the keys are
        // released. A jump attack presses jump on 0 and 1 and kicks on 3; otherwise 0 and 1 kick,
        // 3 and 4 punch. Against an enemy, one second in four is a jump attack: player index 0 has
        // it in second 3, index 1 in second 2.
        const int32_t k = int32_t(int64_t(std::floor(clock * 6 + float(hero.playerIndex))) % 6);
        const bool jumpAttack =
            dy > 0.4f || stalled || (enemy && int64_t(std::floor(float(hero.playerIndex) + clock)) % 4 == 3);
        if (jumpAttack) {
            if (k == 0 || k == 1) input.jump = 1;
            if (k == 3) input.kick = 1;
        } else {
            if (k == 0 || k == 1) input.kick = 1;
            if (k == 3 || k == 4) input.punch = 1;
        }
        return;
    }
    if (!arrived && (dx * dx + dz * dz > 0.3f || (hold && enemy)))
        walk(stage, hero, input, st, goal, goalFloor, enemy != nullptr);
}

// Steers one step along the route to the goal: plans again when due, breaks a prop that blocks the
// way, drops the steps already reached, then aims ahead. Without a route slideMove() gives the
// heading straight from the goal.
void StageBots::walk(Stage& stage, StageHero& hero, PlayerInput& input, AutoState& st, const Vec3& goal,
                     int32_t goalFloor, bool enemyTarget) {
    const float dt = stage.world.step;
    const Vec3 body = hero.bodyPoint;
    updateGrid(stage);
    const int32_t startFloor = floorUnderPoint(stage, hero.position);

    st.replanTimer -= dt;
    // A plan lasts 0.75 seconds unless the wanted floor changes or the goal moves by more than 1.
    // Other places set the timer to 0 to force a new one.
    if (st.replanTimer <= 0 || goalFloor != st.plannedGoalFloor || horizontalDist(goal, st.plannedGoal) > 1) {
        st.replanTimer = 0.75f;
        st.plannedGoal = goal;
        st.plannedGoalFloor = goalFloor;
        st.propInTheWay = -1;
        if (!nav.plan(body, startFloor, goal, goalFloor, st.route, st.reached)) st.route.clear();
        if (!st.reached) {
            std::vector<AutoNav::Step> through;
            bool reached = false;
            // The planner is shared by all heroes, so the flag has to go back to false right after
            // this plan, or later routes would lead through standing props.
            nav.throughBreakables = true;
            nav.plan(body, startFloor, goal, goalFloor, through, reached);
            nav.throughBreakables = false;
            if (reached) {
                for (size_t i = 0; i < through.size(); ++i) {
                    const int32_t prop = nav.breakableAt({through[i].x, through[i].y, through[i].z});
                    if (prop < 0) continue;
                    // The route is cut before the first step that lies in a breakable prop: if
                    // that is step 5, steps 0 to 4 remain and lead up to it. It counts as reached,
                    // so the watchdog measures along it.
                    through.resize(i);
                    st.route = std::move(through);
                    st.reached = true;
                    st.propInTheWay = prop;
                    logDebug("autoplay P{}: prop {} in the way", hero.playerIndex + 1, prop);
                    break;
                }
            }
        }
    }

    if (st.propInTheWay >= 0) {
        if (!propAlive(stage, st.propInTheWay)) {
            st.propInTheWay = -1;
            // The next step plans afresh, now that the way is open.
            st.replanTimer = 0;
        } else if (stage.definition && st.propInTheWay < int32_t(stage.definition->props.size())) {
            const PropDef& prop = stage.definition->props[size_t(st.propInTheWay)];
            if (outsideDistSq(body, prop.pos.x, prop.pos.z, prop.halfX, prop.halfZ) < 0.64f) {
                smash(stage, hero, input, st, prop.pos);
                // Breaking the prop means standing still, which the watchdog would otherwise add
                // to its 25 seconds.
                st.stuckTimer = 0;
                return;
            }
        }
    }

    // Height is left out: a step counts as reached within 0.45 on the ground.
    auto closeStep = [&](const AutoNav::Step& s) { return horizontalDistSq(body, {s.x, s.y, s.z}) < 0.45f * 0.45f; };
    while (!st.route.empty() && closeStep(st.route.front())) st.route.erase(st.route.begin());

    float heading;
    if (st.route.empty()) {
        heading = slideMove(stage.world.planes, body, goal, st.followMode);
    } else {
        const AutoNav::Step& s0 = st.route.front();
        const float ground = floorHeight(stage, startFloor);
        const AutoNav::Step* aim = &s0;
        if (s0.climb) {
            const float j = horizontalDist(body, {s0.x, s0.y, s0.z});
            // A climb needs a run-up. Closer than 0.5 the hero turns back for 0.35 seconds; jump
            // is tapped between 0.5 and 1.1 from the step, once it no longer backs off.
            if (j < 0.5f) st.backOffTimer = 0.35f;
            if (j >= 0.5f && j < 1.1f && st.backOffTimer <= 0 && even(clock * 8)) input.jump = 1;
        } else {
            // Aims at the farthest step in plain reach, at most 11 ahead, so that the hero cuts
            // the grid's corners. The first climb, wall, height change above 0.5 or distance above
            // 2 ends the search, leaving the step before it as the aim.
            const size_t last = std::min<size_t>(st.route.size() - 1, 11);
            for (size_t i = 1; i <= last; ++i) {
                const AutoNav::Step& s = st.route[i];
                if (s.climb || horizontalDist(body, {s.x, s.y, s.z}) > 2 || std::fabs(s.y - ground) > 0.5f ||
                    nav.wallBetween(body, s, std::max(s.y, ground) + 0.9f))
                    break;
                aim = &s;
            }
        }
        heading = headingTowards(body, {aim->x, aim->y, aim->z});
        if (st.backOffTimer > 0) {
            st.backOffTimer -= dt;
            heading = std::remainder(heading + kHalfTurn, kFullTurn);
        }
    }

    if (st.nudgeTime > 0) {
        st.nudgeTime -= dt;
        if (!enemyTarget && even(st.nudgeTime * 4)) input.jump = 1;
    } else {
        st.stillTimer += dt;
        if (st.stillTimer > 1.5f) {
            st.stillTimer = 0;
            // The place is compared every 1.5 seconds. Less than 0.5 away from the last sample
            // means caught on something: a new plan is forced and, unless walking at an enemy,
            // jump is tapped for a second.
            if (horizontalDist(body, st.lastPosition) < 0.5f) {
                st.nudgeTime = 1;
                st.replanTimer = 0;
            }
            st.lastPosition = body;
        }
    }
    autoplaySteer(stage, input, heading, &st.direction);
}

// Ends a run that cannot go on, returning true once it has reported the failure. It relies on
// heroStep() for the remaining distance and for close, which stands for a hero that is busy or has
// arrived and so is not stuck.
bool StageBots::watch(Stage& stage, StageHero& hero, AutoState& st, float remaining, bool close) {
    if (stage.phase != StagePhase::Game) return false;
    StageWorld& w = stage.world;
    const float dt = w.step;
    const Vec3 body = hero.bodyPoint;
    const StageDef* def = stage.definition.get();

    const Mat4 view = lookAt(stage.camera.eye, stage.camera.target, {0, 1, 0});
    const Mat4 proj = perspective(def ? stageSetting(*def, "render.fov", 0.785375f) : 0.785375f, 0.75f,
                                  def ? stageSetting(*def, "render.near", 1.5f) : 1.5f,
                                  def ? stageSetting(*def, "render.far", 140) : 140.0f);
    const Mat4 viewProj = multiply(view, proj);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const bool seen0 = project(viewProj, body, x0, y0), seen1 = project(viewProj, body + Vec3{0, 0.9f, 0}, x1, y1);
    // The screen's edge is at 1, so 1.1 leaves some slack. Feet and chest must both be outside
    // sideways or behind the eye; the height on screen is not judged. One step in view clears the
    // timer.
    const bool off = (!seen0 || std::fabs(x0) > 1.1f) && (!seen1 || std::fabs(x1) > 1.1f);
    st.offScreenTimer = off ? st.offScreenTimer + dt : 0;
    if (st.offScreenTimer > 3) {
        fail(stage, hero, st, fmt::format("off screen (view x {:.2f}, y {:.2f})", x0, y0));
        return true;
    }

    const int32_t status = hero.statusOrdinal();
    // A hero in a jump, a throw or a fall may briefly be over no floor, so the bounds are judged
    // in the walking and standing statuses alone.
    if (status == kHeroWalking || status == kHeroTurning || status == kHeroWaiting || status == kHeroRunning) {
        const int32_t under = floorUnderPoint(stage, hero.position);
        if (under < 0) {
            for (int32_t i = 0; i < w.planes.floorListCounts[0]; ++i) {
                const FloorRect& f = w.planes.floors[size_t(w.planes.floorLists[0][i])];
                if (f.maxX - f.minX >= 0.5f && f.maxZ - f.minZ >= 0.5f && f.y > 1.5f &&
                    planeRectContains(f, hero.position.x, hero.position.z)) {
                    fail(stage, hero, st, fmt::format("under an upper floor (floor at y {:.2f} above)", f.y));
                    return true;
                }
            }
        }
        st.routeCheckTimer -= dt;
        if (st.routeCheckTimer <= 0) {
            st.routeCheckTimer = 1;
            updateGrid(stage);
            std::vector<Vec3> candidates;
            if (const CheckpointDef* cp = stage.route.current()) {
                candidates.push_back(cp->start);
                candidates.push_back(cp->end);
            }
            for (const StageHero* other : w.heroes)
                if (other != &hero) candidates.push_back(other->bodyPoint);
            bool passed = false;
            std::vector<AutoNav::Step> steps;
            for (const Vec3& c : candidates) {
                bool reached = false;
                // A plan that cannot be made at all gives no verdict and passes; what counts
                // against the hero is a plan that was made but stops short.
                if (!nav.plan(body, under, c, -2, steps, reached) || reached) {
                    passed = true;
                    break;
                }
            }
            if (passed) {
                st.routeFailures = 0;
            } else if (++st.routeFailures >= 4) {
                fail(stage, hero, st, "off bounds (no route to the checkpoint start, end or a partner)");
                return true;
            }
        }
    }

    // The way must get half a unit shorter than its best to restart the 25 seconds. A new goal
    // sets the best to 1e30, so its first measurement passes. While close, the mark follows the
    // current distance, and a walk after a fight is measured from where it begins.
    if (close || remaining < st.bestRouteLength - 0.5f) {
        st.bestRouteLength = remaining;
        st.stuckTimer = 0;
    } else {
        st.stuckTimer += dt;
        if (st.stuckTimer > 25) {
            fail(stage, hero, st,
                 fmt::format("stuck: no progress for {:.0f} s towards {}{}", 25.0f, st.goalText,
                             st.reached ? "" : " (no route: out of reach)"));
            return true;
        }
    }
    return false;
}

// Logs the failure, with the goal and route last used, and asks the game to quit. If quit is
// already set it stays silent, which keeps the first failure as the reported one.
void StageBots::fail(Stage& stage, const StageHero& hero, const AutoState& st, const std::string& reason) {
    GameContext& ctx = stage.context();
    if (ctx.quit) return;
    const Vec3& body = hero.bodyPoint;
    const int32_t ck = stage.route.currentCheckpoint;
    logError("autoplay FAILED: P{} {} at ({:.2f},{:.2f},{:.2f}) checkpoint {} t={:.1f}", hero.playerIndex + 1, reason,
             body.x, hero.position.y, body.z, ck, stage.world.time);
    logError("autoplay FAILED detail: stage {} ck {} hero {:.2f},{:.2f},{:.2f} state {} goal {:.2f},{:.2f},{:.2f} "
             "reached {} route{}",
             stage.id(), ck, body.x, body.z, hero.position.y, hero.statusName(), st.goal.x, st.goal.z, st.goal.y,
             st.reached ? "true" : "false", routeText(st.route));
    ctx.quit = true;
}

} // namespace vorn::gameplay
