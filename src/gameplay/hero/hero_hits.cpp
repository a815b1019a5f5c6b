// The hero as a victim: which blows reach it and where, the reaction and the damage, the
// series of hits that knocks it down, the counter-throw of an enemy it holds, and the hit,
// rising and thrown steps that follow.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

namespace {

// Takes off at most one turn, which is enough for a wrapped angle plus half a turn: 3.0 + 3.1416 =
// 6.1416 becomes about -0.1416. Angles below -3.1416 pass unchanged.
float oneWay(float a) { return a > 3.1416f ? a - 6.2832f : a; }

// Gives the smallest squared distance from the bone to the first five points of the blow, or 1e9
// when it has none. It feeds the trace line; the hit test in receiveBlow does its own comparison.
float bodyPointDistanceSq(const Blow& blow, const Vec3& bone) {
    float best = 1e9f;
    for (int32_t i = 0; i < std::min(blow.pointCount, 5); ++i) {
        const Vec3 d = blow.points[size_t(i)] - bone;
        best = std::min(best, dot(d, d));
    }
    return best;
}

} // namespace

// Returns true when no life is left. lifeChange holds what was really lost: life 8 and power 5
// give 5, but life 3 and power 5 give -2 + 5 = 3, and life stops at 0. Dying itself is settled
// later, when the hit or thrown clip ends.
bool Hero::takeDamage(int32_t power) {
    life -= power;
    lifeChange = float(power);
    if (life > 0) return false;
    lifeChange = float(life + power);
    life = 0;
    return true;
}

// Brings the root under the pelvis of the pose now shown, so a new clip starts where the body is.
// It has to run before poseAt changes the bones; the height is left to the caller.
void Hero::rootToPelvis() {
    const Vec3 p = bonePosition(pelvisBone);
    position.x = p.x;
    position.z = p.z;
}

// series1 counts from the latest hit and series2 from the start of the series. Both stop once they
// reach their limit, and receiveBlow reads that as the time being up, so the two places must use
// the same constants.
void Hero::updateHitTimers() {
    const float dt = stageStep();
    if (hurt.series1 < characterConstant("fallhitdeltatime1", 1)) hurt.series1 += dt;
    if (hurt.series2 < characterConstant("fallhitdeltatime2", 2)) hurt.series2 += dt;
}

// Returns 1 when the blow lands and 0 when it is refused or touches nothing. The state is left
// alone until both the gate and the touch test have passed; after that the reaction is chosen, the
// damage taken and the clip for it started.
int32_t Hero::receiveBlow(const Blow& blow) {
    const HeroStatus s = control.status;
    // The same blow can be offered on several steps, so its id is refused while the reaction to it
    // runs. A hitKind above 3 is a knockdown, and it keeps the gate shut until updateRising clears
    // it. The timer must be strictly above unhitTime.
    const bool gate = !((s == HeroStatus::IsHit && blow.blowId == hurt.lastBlowId) || s == HeroStatus::Rising ||
                        hurt.hitKind > 3 || s == HeroStatus::SuperBlow || !(hurt.unhitTimer > def->unhitTime) ||
                        hold.holdJump >= 0 || s == HeroStatus::Taking || s == HeroStatus::Taked ||
                        s == HeroStatus::TakingItem || s == HeroStatus::Fading || s == HeroStatus::Dying);
    // The switch is read once, on the first call. The line is logged before the gate is applied,
    // so refused blows appear in the trace too.
    static const bool trace = switches::set(Switch::TraceEhit);
    if (trace && blow.pointCount > 0)
        logInfo(
            "hhit: {} t={:.4f} blow={} gate={} st={} last={} unhit={:.3f} d2 head {:.3f} lfoot {:.3f} pelvis {:.3f} "
            "tol {:.3f} sources {}",
            def->id, stageTime(), blow.blowId, gate ? 1 : 0, statusName(), hurt.lastBlowId, hurt.unhitTimer,
            bodyPointDistanceSq(blow, bonePosition(headBone)), bodyPointDistanceSq(blow, bonePosition(lFootBone)),
            bodyPointDistanceSq(blow, bonePosition(pelvisBone)), def->hurtRadiusSq + blow.toleranceSq, blow.pointCount);
    if (!gate) return 0;

    const float d = std::fabs(blow.angle - heading);
    // A blow travelling the way the hero faces comes from behind. The second test covers angles
    // that wrap: heading 3.0 and blow angle -3.0 differ by 6.0, though they are really only about
    // 0.28 apart.
    const bool behind = d < 1.58f || d > 4.71f;
    // This adds two squares and is compared with a squared distance. A tolerance of 0.4 and a hurt
    // radius square of 0.1 give 0.5, so a point within about 0.71 units touches.
    const float reach = blow.toleranceSq + def->hurtRadiusSq;
    int where = -1; // 0 the head, 1 the left foot, 2 the pelvis
    const Vec3 head = bonePosition(headBone), foot = bonePosition(lFootBone), pelvis = bonePosition(pelvisBone);
    // The first point that touches decides. Head, foot and pelvis are tried in that order for each
    // point, so a later point on the head does not override an earlier one on the foot.
    for (int32_t i = 0; i < std::min(blow.pointCount, 5) && where < 0; ++i) {
        const Vec3& p = blow.points[size_t(i)];
        auto near = [&](const Vec3& b) { return dot(p - b, p - b) < reach; };
        if (near(head)) where = 0;
        else if (near(foot)) where = 1;
        else if (near(pelvis)) where = 2;
    }
    if (where < 0) return 0;
    const bool low = where == 1;
    if (where == 0 && blow.power > 2) bleed(head, behind ? heading : heading + 3.14f);

    // The gate wants more than unhitTime, so the timer must gain over 0.2 before another blow gets
    // through. With an unhitTime of 0.5 it is set to 0.3.
    hurt.unhitTimer = def->unhitTime - 0.2f;
    if ((s == HeroStatus::Holding || s == HeroStatus::Taking) && hold.held) {
        hold.take.power = -1;
        hold.held->receiveTake(hold.take);
    }
    // At least one point touched to get here, so points[0] is filled.
    if (blow.blood) {
        bleed(blow.points[0], blow.angle + 3.1416f);
        playSoundAt(*stage, stage->hitSounds[9], position);
    } else {
        playHitSound(blow.power);
    }
    if (heightFromClip) requestPoseFade(0.07f);
    const bool wasHit = s == HeroStatus::IsHit;
    // The old clip has to be looked at before hitKind is reset and a clip is rewound, since the
    // new reaction may use the same one. The result decides below whether the hero keeps its
    // height.
    const CharacterClip& before = moveClip(kHitLow + hurt.hitKind);
    const bool beforeLive = !(before.time > before.endHit);
    control.status = HeroStatus::IsHit;
    hurt.lastBlowId = blow.blowId;
    gfx.trails.stopAll();
    // From here 0 also means that no knockdown has been chosen yet. Kinds 0 to 2 are reactions
    // from the front, 3 is from behind, 4 is a knockdown facing the blow and 5 one facing away
    // from it.
    hurt.hitKind = 0;

    const float t1 = characterConstant("fallhitdeltatime1", 1), t2 = characterConstant("fallhitdeltatime2", 2);
    auto faceIt = [&] { heading = oneWay(blow.angle + 3.1416f); };
    auto faceAway = [&] { heading = oneWay(blow.angle); };
    if (behind) {
        // A gap of t1 or more since the last hit starts a new series. Hits that keep closer
        // together than that for t2 end in a knockdown. With limits of 1 and 2, hits at 0, 0.8 and
        // 1.6 seconds are plain and the one at 2.4 knocks the hero down.
        if (hurt.series1 >= t1) {
            hurt.series1 = hurt.series2 = 0;
        } else if (hurt.series2 >= t2) {
            faceAway();
            dropWeapon(2);
            hurt.hitKind = 5;
            takeDamage(blow.power);
        }
        if (hurt.hitKind == 0) {
            hurt.series1 = 0;
            // takeDamage must stay on the left: the other way round, a power above 4 would skip it
            // and cost no life.
            if (takeDamage(blow.power) || blow.power > 4) {
                faceAway();
                dropWeapon(2);
                hurt.hitKind = 5;
            } else {
                hurt.hitKind = 3;
            }
        }
    } else {
        // The old value is kept because series1 restarts on each frontal hit before the series is
        // judged.
        const float old = hurt.series1;
        hurt.series1 = 0;
        if (old >= t1) {
            hurt.series2 = 0;
        } else if (hurt.series2 >= t2) {
            dropWeapon(2);
            faceIt();
            hurt.hitKind = 4;
        }
        if (hurt.hitKind == 0) {
            // Power alone picks the frontal reaction: 4 or less gives kind 0, or 1 when the foot
            // was touched, 6 gives a stagger that drops the weapon, and 8 a knockdown.
            if (blow.power < 5) {
                hurt.hitKind = low ? 1 : 0;
            } else if (blow.power <= 7) {
                dropWeapon(2);
                hurt.hitKind = 2;
            } else {
                dropWeapon(2);
                faceIt();
                hurt.hitKind = 4;
            }
        }
        // Damage from the front is taken once, after the kind is chosen, and running out of life
        // turns any kind into a knockdown.
        if (takeDamage(blow.power)) {
            faceIt();
            hurt.hitKind = 4;
        }
    }
    height.clipFloor = false;

    CharacterClip& c = moveClip(kHitLow + hurt.hitKind);
    c.time = c.start;
    rootToPelvis();
    float h = 0;
    {
        const Vec3 l = bonePosition(lFootBone), r = bonePosition(rFootBone);
        float feet = std::min(l.y, r.y);
        // When both feet are above the body point, the lower one is dropped in favour of the right
        // foot; the hands can still bring the height down.
        if (feet > bodyPoint.y) feet = r.y;
        h = std::min({feet, bonePosition(lHandBone).y, bonePosition(rHandBone).y});
    }
    if (heightFromClip) {
        // A hit during a reaction still short of its endHit keeps the present height. Otherwise a
        // height under 0.1 above the floor snaps to it: with the floor at 0, 0.06 becomes 0 while
        // 0.5 stays.
        if (wasHit && beforeLive) h = position.y;
        else h = position.y < height.floorHeight + 0.1f ? height.floorHeight : position.y;
    }
    position.y = std::max(h, height.floorHeight);
    // The fall is measured anew from this height, so speed gathered before the hit does not carry
    // over.
    height.fallSpeed = height.fallTime = 0;
    height.fallStart = position.y;
    height.footBelowPelvis = position.y - bodyPoint.y;

    poseAt(moveSlots[size_t(kHitLow + hurt.hitKind)], c.start);
    control.moveBlend = 1;
    repose();
    modelOrigin = position + rootAnchor;
    // With -1, finisherLight and the trail test in gfxsControl see no combo running.
    combo.index = -1;
    height.fallFlag = false;
    gfx.trails.stopAll();
    logDebug("hero hit: power {} blow {} -> type {} life {}", blow.power, blow.blowId, hurt.hitKind, life);
    return 1;
}

// Takes effect while the hero is holding, not in a hold jump, and the take is of type 0. It
// returns 0 either way, so the result does not tell whether the throw happened. Life that runs out
// here is dealt with in updateTaked when the clip ends.
int32_t Hero::receiveTake(const TakeInfo& take) {
    if (control.status != HeroStatus::Holding || hold.holdJump >= 0 || take.type != 0) return 0;
    hurt.takedIndex = 0;
    height.clipFloor = false;
    if (heightFromClip) requestPoseFade(0.2f);
    control.status = HeroStatus::Taked;
    combo.index = -1;
    takeDamage(take.power);
    CharacterClip& c = moveClip(kHitHeld1);
    c.time = c.start;
    rootToPelvis();
    control.moveBlend = 1;
    heading = control.wantedFacing = oneWay(take.angle);
    poseAt(moveSlots[kHitHeld1], c.start);
    repose();
    modelOrigin = position + rootAnchor;
    dropWeapon(2);
    logInfo("hero {} counter-thrown", def->id);
    return 0;
}

// Kinds 0 to 3 simply play through and go back to guard. Knockdowns wait at endHit for the floor,
// then finish the clip and pass to Rising, unless the hero dies at the end of it.
void Hero::updateIsHit() {
    const float dt = stageStep();
    const int32_t slotIndex = kHitLow + hurt.hitKind;
    CharacterClip& c = moveClip(slotIndex);
    if (c.time > c.end) {
        // Death waits for the end of the clip so that the fall is seen in full. The status is
        // tested afterwards because the hero rises or returns to guard unless it is now Dying.
        if (life <= 0 && loseLife()) {
            hurt.dyingClip = moveSlots[size_t(slotIndex)];
            commitRootMotion();
            repose();
        }
        if (control.status != HeroStatus::Dying) {
            commitRootMotion();
            if (hurt.hitKind >= 4) {
                if (heightFromClip) requestPoseFade(0.2f);
                control.status = HeroStatus::Rising;
                const int32_t rise = hurt.hitKind == 4 ? kRiseBack : kRiseForward;
                CharacterClip& r = moveClip(rise);
                r.time = r.start;
                poseAt(moveSlots[size_t(rise)], r.time);
            } else {
                toWaiting();
                poseAt(moveSlots[kGuard], moveClip(kGuard).time);
            }
            repose();
        }
        control.groundTimer = 0.2f;
        height.fallFlag = false;
    } else if (hurt.hitKind < 4) {
        c.time += dt;
    } else {
        const bool onFloor = position.y < height.floorHeight + 0.2f;
        // Once the body has touched the floor past endHit, clipFloor stays set, so the clip runs
        // on even if it lifts the root more than 0.2 again. Before endHit it is held false.
        if (heightFromClip) height.clipFloor = c.time > c.endHit && (height.clipFloor || onFloor);
        // In the air the clip stops at endHit and holds that pose until the floor is reached.
        if (c.time < c.endHit || onFloor || height.clipFloor) c.time += dt;
        if (onFloor) {
            height.fallFlag = false;
            // The landing window of 0.2 seconds is shorter than the 0.35 of a puff, so dust, thud
            // and the voice of a dead hero come once per fall.
            if (c.time > c.hitTime && c.time < c.hitTime + 0.2f && gfx.dustTime >= 0.35f) {
                bodyDust();
                playSoundAt(*stage, stage->hitSounds[11], position);
                if (life <= 0) playVoice(4);
            }
        } else if (c.time >= c.endHit && !height.fallFlag) {
            // fallFlag keeps the fall from being started again on each step in the air.
            startFall(def->fallIsHit[hurt.hitKind == 4 ? 0 : 1]);
        }
    }
    // The status is checked again because the code above may just have ended the reaction. A
    // knockdown cannot be escaped this way, and 0.2 seconds of the clip must have played.
    if (hurt.backJumpRequest && hurt.hitKind < 4 && control.status == HeroStatus::IsHit && c.time > c.start + 0.2f) {
        commitRootMotion();
        say(1);
        control.status = HeroStatus::BackJump;
        hurt.unhitTimer = def->unhitTime - 0.15f;
        CharacterClip& b = moveClip(kBackJumpMove);
        b.time = b.start;
        control.moveBlend = 0;
        noteMove();
        poseAt(moveSlots[kBackJumpMove], b.time);
        repose();
    }
}

// Kind 5 rises forward and the others from the back, which must match the clip that updateIsHit or
// updateTaked rewound, or the time would run on a clip nobody started.
void Hero::updateRising() {
    const int32_t slotIndex = hurt.hitKind <= 4 ? kRiseBack : kRiseForward;
    CharacterClip& c = moveClip(slotIndex);
    c.time += stageStep();
    if (c.time > c.end) {
        toWaiting();
        commitRootMotion();
        poseAt(moveSlots[kGuard], moveClip(kGuard).start);
        repose();
        // Clearing the kind opens the knockdown part of the gate in receiveBlow, while the zeroed
        // timer still refuses blows until it has passed the whole unhitTime.
        hurt.hitKind = 0;
        hurt.unhitTimer = 0;
        control.groundTimer = 0.2f;
    } else if (hurt.hitKind == 4 && c.time > c.hitTime) {
        footDust();
    }
}

// Follows the same course as a knockdown in updateIsHit, but until endHit the flying body is
// itself a blow to everyone near it.
void Hero::updateTaked() {
    const float dt = stageStep();
    const int32_t slotIndex = kHitHeld1 + hurt.takedIndex;
    CharacterClip& c = moveClip(slotIndex);
    if (c.time > c.end) {
        if (life <= 0 && loseLife()) {
            hurt.dyingClip = moveSlots[size_t(std::min(slotIndex, kHeroMoves - 1))];
            commitRootMotion();
            repose();
        }
        if (control.status != HeroStatus::Dying) {
            commitRootMotion();
            control.moveBlend = 1;
            if (heightFromClip) requestPoseFade(0.2f);
            // The first thrown clip ends facing the other way, so the heading turns by half a turn
            // as the rise begins: 1.0 becomes 4.1416 and wraps to about -2.1416. Kind 5 makes
            // updateRising step the forward rise chosen here.
            if (hurt.takedIndex == 0) {
                hurt.hitKind = 5;
                CharacterClip& r = moveClip(kRiseForward);
                r.time = r.start;
                poseAt(moveSlots[kRiseForward], r.time);
                heading = oneWay(heading + 3.1416f);
            }
            control.status = HeroStatus::Rising;
            repose();
            height.fallFlag = false;
        }
        return;
    }
    const bool onFloor = position.y < height.floorHeight + 0.25f;
    if (heightFromClip) height.clipFloor = c.time > c.endHit && (height.clipFloor || onFloor);
    if (c.time < c.endHit || onFloor || height.clipFloor) c.time += dt;
    if (c.time >= c.endHit && c.time < c.endHit + 0.25f) {
        // A shake already running is left to finish and is not lengthened.
        if (stage->shakeTime <= 0) stage->shakeTime = 0.2f;
        if (gfx.dustTime >= 0.35f) {
            bodyDust();
            playSoundAt(*stage, stage->hitSounds[11], position);
        }
    }
    if (c.time >= c.endHit && position.y >= height.floorHeight + 0.2f && !height.fallFlag) startFall(def->fallTaked[0]);
    // The blow is built anew on each step from the present body point. Its id stays 0, so another
    // hero still reacting to it refuses the repeats.
    if (c.time < c.endHit) {
        Blow blow;
        blow.pointCount = 1;
        blow.points[0] = bodyPoint;
        blow.power = def->thrownPower;
        blow.blowId = 0;
        blow.angle = heading + 3.1416f;
        blow.toleranceSq = 0.4f;
        // The loops run over copies of the lists, so a blow that adds or removes a fighter cannot
        // upset the iteration.
        const std::vector<StageEnemy*> enemies = stage->enemies;
        for (StageEnemy* e : enemies) e->receiveBlow(blow);
        const std::vector<StageHero*> heroes = stage->heroes;
        for (StageHero* h : heroes)
            if (h != this) h->receiveBlow(blow);
    }
}

} // namespace vorn::gameplay
