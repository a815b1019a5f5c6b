// The hero's back jump (which may end in a run blow), the jump with its jump kicks, its
// mid-air reversal and its landing, and the super blow, which costs life.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

// Moves the hero through his back jump, jump and super blow, with one update per move that both
// advances the clip and decides how it ends. The clips share a pattern: they play to a hit point,
// wait there while the hero is in the air, and run on near the floor, while startFall() brings him
// down. height.fallFlag keeps a fall from being started twice, so the endings clear it. The jump
// and super blow note how the hero was moving before they change his status.
bool reversed(float a, float b) {
    const float d = std::fabs(a - b);
    return d > 2.094f && d < 4.189f;
}

} // namespace

void Hero::startBackJump() {
    commitRootMotion();
    say(1);
    control.status = HeroStatus::BackJump;
    hurt.unhitTimer = def->unhitTime - 0.15f;
    CharacterClip& c = moveClip(kBackJumpMove);
    c.time = c.start;
    control.moveBlend = 0;
    noteMove();
    poseAt(moveSlots[kBackJumpMove], c.time);
    repose();
}

// Chained from the end of the back jump, so it rewinds the run blow's clip and clears the combo
// itself.
void Hero::runBlowAfterBackJump() {
    commitRootMotion();
    logDebug("hero run blow after a back jump ({})", tables.runBlowButton == kPunch ? "punch" : "kick");
    CharacterClip& r = moveClip(kRunBlow);
    r.time = r.start;
    poseAt(moveSlots[kRunBlow], r.time);
    noteMove();
    control.moveBlend = 0;
    repose();
    control.status = HeroStatus::RunBlow;
    control.swingSoundDone = false;
    combo.index = -1;
    faceNearestEnemy();
    startBeams(tables.beams.runBlow, "run blow");
    say(2);
}

void Hero::updateBackJump() {
    const float dt = stageStep();
    CharacterClip& c = moveClip(kBackJumpMove);
    // The end is tested before the clip advances. Holding the run-blow button at this moment is
    // enough; it need not be newly pressed.
    if (c.time > c.end) {
        if (buttonHeld(tables.runBlowButton)) {
            runBlowAfterBackJump();
        } else {
            commitRootMotion();
            control.moveBlend = 1;
            toWaiting();
            poseAt(moveSlots[kGuard], moveClip(kGuard).time);
            repose();
        }
        height.fallFlag = false;
        return;
    }
    // In the air the clip stops at its hit time and goes on within 0.25 of the floor, so the
    // landing matches the ground.
    if (c.time < c.hitTime || aboveFloor() < 0.25f) c.time += dt;
    if (c.time >= c.hitTime && c.time < c.hitTime + 0.25f) {
        const int32_t bones[2] = {rCalfBone, lFootBone};
        startDust(bones, 2);
    }
    if (c.time >= c.hitTime && aboveFloor() >= 0.2f && !height.fallFlag)
        startFall(characterConstant("backjumpfallspeed", -4.14f));
}

// On the ground this waits for the button; in the Jump status it handles kicks, turning, the
// clip's pace and the landing, in that order. A running combo blocks it entirely.
void Hero::updateJump() {
    if (combo.index >= 0) return;
    const float dt = stageStep();
    const JumpDef& jd = tables.jump;
    CharacterClip& j = moveClip(kJump);
    if (control.status != HeroStatus::Jump) {
        if (!(aboveFloor() < 0.4f) || !pressed(kJumpButton)) return;
        control.moveBlend = 0;
        noteMove();
        commitRootMotion();
        j.time = j.start;
        poseAt(moveSlots[kJump], j.time);
        repose();
        // Must be read before the status becomes Jump. The landing uses it to return to walking
        // (1), running (2) or the guard (0).
        control.jumpMode = control.status == HeroStatus::Walking ? 1 : control.status == HeroStatus::Running ? 2 : 0;
        control.jumpSpeedFactor = control.speedFactor;
        control.status = HeroStatus::Jump;
        control.jumpDirection = control.wantedFacing;
        height.landingMark = false;
        kickPlay = {};
        return;
    }

    // The first entry whose button is pressed decides, even if its kick is refused, because the
    // loop breaks either way. A kick needs enough blend and must differ from the current one; with
    // an end of 1.0 and beforeEnd of 0.3 it must start before 0.7, and a negative beforeEnd sets
    // no limit.
    const std::vector<JumpBlowEntry>& blows = control.jumpMode != 0 ? jd.moving : jd.standing;
    for (const JumpBlowEntry& e : blows) {
        if (!pressed(e.button)) continue;
        const int32_t kick = kJumpKick1 + e.kick;
        if ((control.moveBlend >= 1 || control.moveBlend > e.ready) && control.moveCode != kick &&
            (e.beforeEnd < 0 || j.time < j.end - e.beforeEnd)) {
            control.moveCode = kick;
            control.moveBlend = 0;
            moveClip(kick).time = moveClip(kick).start;
            startKickPlay(kick);
            if (e.cueKick) {
                say(2);
                control.swingSoundDone = false;
                faceNearestEnemy();
            } else {
                say(1);
            }
        }
        break;
    }

    if (control.moveBlend >= 1 || control.moveCode == kJumpKick2) {
        const float kept = control.wantedFacing;
        // In the air only a near reversal is accepted; a smaller turn is undone by restoring the
        // old facing.
        if (readInput() && !reversed(control.wantedFacing, kept)) control.wantedFacing = kept;
    }

    const bool playing = kickPlay.phase != 0;
    const JumpKickPlay* play = playing ? &tables.kickPlay[size_t(kickPlay.kick - kJumpKick1)] : nullptr;
    bool handedOver = false;
    if (play && kickPlay.handedOver && kickPlay.sinceHandover == 0) {
        handedOver = true;
        // The clip is moved forwards to the handover point but not back: 0.4 becomes 0.6 for a
        // handover at 0.6, while 0.7 stays.
        if (play->handover > j.time)
            j.time = play->handover + std::min(0.1f, kickPlay.sinceHandover / std::max(0.5f, play->handoverFallSpeed));
    }
    // Up to endHit the clip runs at 1.5 times normal speed. Near the floor or at a handover
    // further steps are added on top, so in the middle of the clip a step before endHit counts 3.5
    // * dt. Past endHit and high up it stands still and waits for the floor.
    if (!(playing && kickPlay.phase != 4 && j.time >= j.endHit) && j.time < j.end) {
        if (j.time < j.endHit) j.time += 1.5f * dt;
        if (handedOver || aboveFloor() < jd.nearFloor) {
            height.fallSpeed = 0;
            height.fallTime = 0;
            height.fallStart = position.y;
            if (play && j.time >= play->exit) {
                j.time += j.time >= play->onFloor ? play->landPace * dt : 2 * dt;
            } else if (j.time > j.start + 0.3f && j.time < j.end - 0.2f) {
                j.time += 2 * dt;
            } else if (j.time >= j.end - 0.2f && j.time >= j.endHit) {
                const bool kick = control.moveCode >= kJumpKick1 && control.moveCode <= kJumpKick3;
                j.time += (kick ? jd.blowLanding : 1.5f) * dt;
            }
        }
    }
    if (j.time >= j.endHit && aboveFloor() >= jd.fallAbove && !height.fallFlag)
        startFall(characterConstant("jumpfallspeed", -7.973f));

    if (!(position.y < height.floorHeight + jd.land)) return;
    if (j.time >= j.end) {
        commitRootMotion();
        // Without landCutsBlow, a kick still blending in keeps its blend on landing.
        if (jd.landCutsBlow || control.moveBlend >= 1) {
            control.moveBlend = 0;
            noteMove();
        }
        if (control.jumpMode == 1) {
            control.status = HeroStatus::Walking;
            poseAt(moveSlots[kWalk], moveClip(kWalk).time);
        } else if (control.jumpMode == 2) {
            control.status = HeroStatus::Running;
            poseAt(moveSlots[kRun], moveClip(kRun).time);
        } else {
            toWaiting();
            poseAt(moveSlots[kGuard], moveClip(kGuard).time);
        }
        repose();
        control.groundTimer = 0.2f;
        height.fallFlag = false;
    } else if (j.time >= j.endHit && gfx.dustTime >= 0.35f) {
        const float feet = std::min(modelBone(lFootBone).y, modelBone(rFootBone).y) + position.y - height.floorHeight;
        // A kick can bring the body low while the feet are still up, so during one the dust waits
        // until the lower foot is close to the floor.
        if (!playing || feet <= def->translationY + 0.15f) {
            static const bool trace = switches::set(Switch::TraceJump);
            if (trace)
                logInfo("jumpsmoke: hero {} t={:.4f} feet {:.4f} over the origin's floor", def->id, stageTime(), feet);
            footDust();
        }
    }
}

// Gives the clip time at which the blow waits in the air. Hold 2 returns 1e9, so the clip runs
// straight through and updateSuperBlow() does not start a fall.
float Hero::superBlowHoldTime() {
    const CharacterClip& c = moveClip(kSuperBlowMove);
    switch (tables.superBlow.hold) {
    case 1: return c.hitTime;
    case 2: return 1e9f;
    default: return c.endHit;
    }
}

void Hero::updateSuperBlow() {
    const float dt = stageStep();
    CharacterClip& c = moveClip(kSuperBlowMove);
    if (control.status != HeroStatus::SuperBlow) {
        // Life must be strictly above the cost, so the blow cannot kill the hero: at a cost of 20
        // a life of 20 is refused and 21 leaves 1.
        if (!pressed(kSuperBlowButton) || combo.index >= 0 || !(def->superBlowLifeCost < life)) return;
        life -= def->superBlowLifeCost;
        lifeChange = float(def->superBlowLifeCost);
        commitRootMotion();
        if (control.moveBlend >= 1) restartBlend();
        poseAt(moveSlots[kSuperBlowMove], c.time);
        repose();
        c.time = 0;
        control.superBlowMode = control.status == HeroStatus::Walking   ? 1
                                : control.status == HeroStatus::Running ? 2
                                                                        : 0;
        control.status = HeroStatus::SuperBlow;
        control.swingSoundDone = false;
        startBeams(tables.beams.superBlow, "super blow");
        logDebug("hero superblow");
        return;
    }
    if (c.time > c.end) {
        commitRootMotion();
        control.moveBlend = 1;
        CharacterClip& g = moveClip(kGuard);
        g.time = g.start;
        poseAt(moveSlots[kGuard], g.time);
        repose();
        toWaiting();
        height.fallFlag = false;
        combo.blowHit = false;
        control.groundTimer = 0.2f;
        gfx.trails.stopAll();
        return;
    }
    const float h = superBlowHoldTime();
    const bool onFloor = aboveFloor() < 0.15f;
    const bool twice = tables.superBlow.doubleAdvance;
    // With doubleAdvance a step on the floor counts twice until the hold time and once after it:
    // at a dt of 0.02 that is 0.04, then 0.02. Without it the floor step counts once, and past the
    // hold time in the air the clip waits and the trails stop.
    if (c.time <= h || (!twice && onFloor)) c.time += dt;
    else gfx.trails.stopAll();
    if (onFloor) {
        if (twice) c.time += dt;
        if (c.time > c.hitTime) footDust();
    } else if (c.time >= h && !height.fallFlag) {
        startFall(characterConstant("superblowfallspeed", -2.31f));
    }
}

} // namespace vorn::gameplay
