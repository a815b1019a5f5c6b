// The enemy in a hero's hands: grabbed from the front or from behind, struck in the hold,
// knocked out of it, thrown in one of seven ways, let go, escaping, or counter-throwing its
// holder; the thrown flight that strikes whoever it meets, and the landing.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

namespace {

// Decides what a hero's take does to this enemy and then plays the result step by step.
// receiveTake() seizes a free enemy into Held; later takes strike it there, knock it into IsHit,
// hand it to beThrown(), or free it into Waiting. While it is held, heldStep() runs the clips and
// the clock that leads to an escape or a counter-throw; after a throw, thrownStep() carries it
// through the flight to Rising or to die(). Status, holder and hitKind tie these together, so a
// change of status that ends the hold must also clear holder.
float wrapHalfTurn(float a) { return a > 3.1416f ? a - 6.2832f : a; }

bool aligned(float takerFacing, float facing) {
    const float d = std::fabs(takerFacing - facing);
    return d < 1.58f || d > 4.71f;
}

// The point d ahead of a holder standing at ground with that facing.
Vec3 holdPoint(const Vec3& ground, float facing, float d) {
    // Facing 0 looks along negative z, so a holder at z 5 with d 0.7 puts the point at z 4.3. The
    // height stays the holder's.
    return {ground.x - std::sin(facing) * d, ground.y, ground.z - std::cos(facing) * d};
}

} // namespace

float Enemy::holdDistance() const {
    // Index 0 is the front hold and 1 the hold from behind, for the lean and for the holder's
    // reach. The result depends on heldFromBehind and holder, so both must be current when this is
    // called.
    const int side = heldFromBehind ? 1 : 0;
    return (heldFromBehind ? 0.4f : 0.7f) + heldLean[side] + (holder ? holder->holdReach[side] : 0.0f);
}

// Answers 1 for a grab from the front, 2 for one from behind, 3 when the enemy leaves the hold by
// a strong blow or a let-go, 4 for a hit it survives in the hold, and killAnswer() for a death. 0
// covers the rest, including a throw or a knock of type 2 or 3 that it survives.
int32_t Enemy::receiveTake(const TakeInfo& take) {
    const CharacterDef& def = *definition();
    if (stageKill || !def.holdable) return 0;
    StageHero* taker = dynamic_cast<StageHero*>(take.taker);

    // A grab.
    const bool statusAllows = status != EnemyStatus::Rising && status != EnemyStatus::IsHit &&
                              status != EnemyStatus::Taked && status != EnemyStatus::Dying &&
                              status != EnemyStatus::Taking && status != EnemyStatus::Held;
    // An enemy in the middle of an attack can be seized unless that attack is the armoured one
    // marked unholdable. Where a charge attack is set, attack 0 is the single one that leaves it
    // open to a grab.
    const bool attackAllows =
        status != EnemyStatus::Fighting || (!(currentAttack == features.armoredAttack && features.armoredUnholdable) &&
                                            (features.chargeAttack < 0 || currentAttack == 0));
    const bool grabbable = statusAllows && (!holder || taker == holder) &&
                           (status != EnemyStatus::Entering || features.entrance.holdable) && !immune && attackAllows;
    if (grabbable && take.grabReachSq > take.distanceSq && std::fabs(position.y - take.ground.y) < 0.5f) {
        // Place and facing must agree: a front grab needs the taker ahead of the body and facing
        // against it, a back grab needs the taker behind and facing the same way. A mixed case,
        // such as standing in front but looking away, ends the whole take with 0.
        const bool same = aligned(take.angle, heading);
        const Vec3 forward{-std::sin(heading), 0, -std::cos(heading)};
        const bool inFront = (take.ground.x - bodyPoint.x) * forward.x + (take.ground.z - bodyPoint.z) * forward.z > 0;
        const bool front = inFront && !same, back = !inFront && same;
        if (!front && !back) return 0;
        heldFromBehind = back;
        // Held from behind, the enemy looks where its holder looks; from the front it looks back
        // at the holder. A taker at angle 1 gives 4.1416, which wraps to -2.1416.
        targetAngle = back ? take.angle : wrapHalfTurn(take.angle + 3.1416f);
        heading = targetAngle;
        holder = taker;
        dropWeapon();
        holdTime = 0;
        blendProgress = 0;
        clipForStatus();
        status = EnemyStatus::Held;
        thinkTimer = 0;
        hitKind = 0;
        const int32_t held = heldClips[back ? 1 : 0];
        clip(held).time = clip(held).start;
        // The pelvis is read before the held pose replaces the old one, and the root is moved
        // under it. Reading it after poseAt() would give the new pose's pelvis and shift the body
        // sideways.
        const Vec3 pel = boneOnStage(pelvisBone);
        position.x = pel.x;
        position.z = pel.z;
        poseAt(held, clip(held).start);
        settlePose();
        anchorRootToPelvis();
        modelOrigin = position + rootAnchor;
        logInfo("enemy {} held ({}) at {:.3f} m", name(), back ? "back" : "front", holdDistance());
        return back ? 2 : 1;
    }

    // What the holder does with it. A take by a second hero is not its holder's.
    if (status == EnemyStatus::Held && take.power != -1 && (!holder || taker == holder)) {
        const int32_t type = take.type;
        // Types 4 to 9 become throws 1 to 6 and type 1 becomes throw 0, so type 6 plays
        // thrownClips[3].
        if (type >= 4 && type <= 9) return beThrown(take, type - 3, thrownClips[type - 3]);
        if (type == 1) return beThrown(take, 0, thrownClips[0]);
        if (type == 0) {
            // The enemy is drawn to its place before the holder even when the take carries no
            // power or repeats an old id.
            stepToward(holdPoint(take.ground, take.angle, holdDistance()), true);
            // While a held hit is still playing, a take with the same id is not counted again, so
            // one strike reported over several steps costs life once. The id stops mattering when
            // heldStep() sets hitKind back to 0.
            if (!((hitKind != 0 && take.takeId == lastTakeId) || take.power <= 0)) {
                lastTakeId = take.takeId;
                // killedByHold() must stay first in this test: it is what takes the life, and the
                // short-circuit would skip it if the power check came before it and passed.
                if (killedByHold(take.power) || take.power >= 4) {
                    hitKind = FallBack;
                    status = EnemyStatus::IsHit;
                    bloodEmitter->setPosition(headBone >= 0 ? boneOnStage(headBone) : modelOrigin);
                    bloodEmitter->start();
                    say(features.voiceHeldKnock);
                    playHitSound(take.power);
                    thinkTimer = 0;
                    clip(hitClips[FallBack]).time = clip(hitClips[FallBack]).start;
                    holder = nullptr;
                    return life > 0 ? 3 : killAnswer();
                }
                // Power 1 or 2 gives hitKind 1 and heldHitClips[0]; power 3 gives hitKind 2 and
                // heldHitClips[1]. Power 4 and up has already left above.
                hitKind = take.power < 3 ? 1 : 2;
                const int32_t c = heldHitClips[hitKind - 1];
                clip(c).time = clip(c).start;
                say(features.voiceHeldHit);
                playHitSound(take.power);
                holder = taker;
                return life > 0 ? 4 : killAnswer();
            }
        } else if (type == 2 || type == 3) {
            // No id check is needed here: the status leaves Held at once, so a repeat of the take
            // cannot enter this block again.
            hitKind = type == 2 ? FallBack : FallForward;
            logInfo("enemy {} knocked from the hold: TakingType {} power {} t={:.2f}", name(), type, take.power,
                    stageTime());
            status = EnemyStatus::IsHit;
            say(features.voiceHeldKnock);
            bloodEmitter->setPosition(headBone >= 0 ? boneOnStage(headBone) : modelOrigin);
            bloodEmitter->start();
            playHitSound(take.power);
            thinkTimer = 0;
            clip(hitClips[hitKind]).time = clip(hitClips[hitKind]).start;
            holder = nullptr;
            if (killedByHold(take.power)) return killAnswer();
        }
    }

    // A plain take turns the held enemy to its holder anew; a let-go, or a holder that ended
    // up higher or lower, frees it.
    if (take.plainTake) {
        blendProgress = 0;
        clipForStatus();
        if (aligned(take.angle, heading)) {
            heldFromBehind = true;
            targetAngle = take.angle;
        } else {
            heldFromBehind = false;
            targetAngle = wrapHalfTurn(take.angle + 3.1416f);
        }
    }
    // Half a metre of height between the two breaks the hold even if the holder has not let go.
    if (status == EnemyStatus::Held && (take.power == -1 || std::fabs(position.y - take.ground.y) > 0.5f)) {
        blendProgress = 0;
        clipForStatus();
        status = EnemyStatus::Waiting;
        thinkTimer = 0;
        holder = nullptr;
        return 3;
    }
    return 0;
}

// Starts the flight and takes the life, but a fatal throw still flies its whole clip: the death
// waits until thrownStep() finds the clip over.
int32_t Enemy::beThrown(const TakeInfo& take, int32_t type, int32_t clipIndex) {
    const GameContext* ctx = context();
    thrownType = type;
    peak = 0;
    throwStart = bodyPoint;
    sliding = ctx && ctx->gameplay.heldKeepsSliding;
    // Has to be worked out before holder is cleared below, since holdDistance() adds the holder's
    // reach.
    slideTarget = holdPoint(take.ground, take.angle, holdDistance());
    logInfo("enemy {} thrown: TakingType {} -> taked {} ({}) power {} t={:.2f}", name(), take.type, type,
            clipName(clipIndex), take.power, stageTime());
    status = EnemyStatus::Taked;
    thinkTimer = 0;
    // The rewind is also a signal: thrownStep() knows its first step by the clip time being equal
    // to the start.
    clip(clipIndex).time = clip(clipIndex).start;
    holder = nullptr;
    return killedByHold(take.power) ? killAnswer() : 0;
}

void Enemy::followHolder(const Vec3& point, float facing) {
    const GameContext* ctx = context();
    if (status != EnemyStatus::Held || !ctx || !ctx->gameplay.heldKeepsSliding) return;
    stepToward(holdPoint(point, facing, holdDistance()), true);
}

void Enemy::releaseFromHold() {
    holdTime = 0;
    thinkTimer = 0;
    // The root is committed before the guard pose replaces the held one; the counter-throw in
    // heldStep() keeps the same order.
    commitRoot();
    blendProgress = 0;
    clipForStatus();
    clip(guardClip).time = clip(guardClip).start;
    poseAt(guardClip, clip(guardClip).start);
    settlePose();
    anchorRootToPelvis();
    status = EnemyStatus::Waiting;
    if (holder) {
        holder->releaseHold();
        holder = nullptr;
    }
}

void Enemy::heldStep() {
    const float dt = stageStep();
    // In the hold, a hitKind other than 0 means a held hit is playing. Its clip is posed once, on
    // the step where its time still equals the start, and the held clip begins afresh when it
    // ends.
    if (hitKind != 0) {
        const int32_t c = heldHitClips[std::clamp(hitKind - 1, 0, 1)];
        if (clip(c).time == clip(c).start) {
            poseAt(c, clip(c).start);
            settlePose();
            anchorRootToPelvis();
        }
        if (advance(c, dt)) {
            hitKind = 0;
            const int32_t side = heldClips[heldFromBehind ? 1 : 0];
            clip(side).time = clip(side).start;
        }
    }
    const int32_t side = heldClips[heldFromBehind ? 1 : 0];
    auto loopHeld = [&] {
        CharacterClip& c = clip(side);
        c.time += dt;
        // Wraps to just past the start, because a time equal to the start is how the steps here
        // recognise a clip that has not begun.
        if (c.time >= c.end) c.time = c.start + 0.001f;
    };
    // Without a counter-throw, or when passive, the enemy wriggles free after escapeTime. A hold
    // jump delays this but the clock runs on, so it escapes on the first step after the jump.
    if (!features.counterThrow || passive) {
        loopHeld();
        holdTime += dt;
        if (holdTime >= definition()->escapeTime && holder && !holder->inHoldJump) releaseFromHold();
        return;
    }
    holdTime += dt;
    // The delay grows with stupidity: 3 with a factor of 0.5 waits for a holdTime of 1.5. An enemy
    // held from behind neither counter-throws nor times out in this branch.
    if (holdTime >= float(stupidity) * features.counterThrowDelayFactor && !heldFromBehind && holder &&
        !holder->inHoldJump && counterThrowClip >= 0) {
        holdTime = 0;
        commitRoot();
        clip(counterThrowClip).time = clip(counterThrowClip).start;
        blendProgress = 1;
        poseAt(counterThrowClip, clip(counterThrowClip).start);
        settlePose();
        anchorRootToPelvis();
        status = EnemyStatus::Taking;
        thinkTimer = 0;
        // The holder is cleared before it receives the counter, so whatever that take sets off
        // finds this enemy already Taking and in nobody's hands.
        StageHero* former = holder;
        holder = nullptr;
        TakeInfo counter;
        counter.power = features.counterThrowPower;
        counter.angle = targetAngle;
        counter.distanceSq = 0;
        former->receiveTake(counter);
        say(features.voiceTake);
        return;
    }
    loopHeld();
}

void Enemy::thrownStep() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const int32_t c = thrownClips[std::clamp(thrownType, 0, 6)];
    // These throws turn the body half round at the start and back again on landing. A heading of 1
    // becomes -2.1416 for the flight, then 1 again.
    const bool flip = thrownType == 0 || thrownType == 2 || thrownType == 3 || thrownType == 6;
    peak = std::max(peak, bodyPoint.y - throwStart.y);
    // A missing clip ends the flight at once.
    auto over = [&] { return c < 0 || clip(c).time > clip(c).end; };
    if (over())
        logInfo("enemy {} landed: taked {} peak {:.2f} m over the start, {:.2f} m away t={:.2f}", name(), thrownType,
                peak, std::hypot(bodyPoint.x - throwStart.x, bodyPoint.z - throwStart.z), stageTime());
    if (c >= 0 && clip(c).time == clip(c).start) {
        blendProgress = 1;
        if (clipMode) requestPoseFade(0.2f);
        poseAt(c, clip(c).start);
        if (flip) heading = targetAngle = wrapHalfTurn(targetAngle + 3.1416f);
        settlePose();
        anchorRootToPelvis();
    }
    if (over()) {
        if (life <= 0) {
            die();
            life = 0;
            dyingClip = c;
            return;
        }
        // Moves the root to where the pelvis came to lie, before the rise pose is set, so that the
        // enemy gets up there and not where it was thrown from. In clipMode the height is left
        // alone.
        const Vec3 pel = posePoint(pelvisBone);
        position.x += pel.x + rootAnchor.x;
        position.z += pel.z + rootAnchor.z;
        if (!clipMode) position.y += pel.y + rootAnchor.y;
        blendProgress = 1;
        if (clipMode) requestPoseFade(0.2f);
        // Not the same set as flip: throw 4 lands on its back without a turn, and throw 2 turns
        // but lands forward. The subtraction below needs FallBack to be 4 and FallForward 5.
        hitKind = (thrownType == 0 || thrownType == 3 || thrownType == 4 || thrownType == 6) ? FallBack : FallForward;
        status = EnemyStatus::Rising;
        thinkTimer = 0;
        const int32_t rise = riseClips[hitKind - 4];
        clip(rise).time = clip(rise).start;
        poseAt(rise, clip(rise).start);
        if (flip) heading = targetAngle = wrapHalfTurn(targetAngle + 3.1416f);
        settlePose();
        anchorRootToPelvis();
        airborne = false;
        landedSound = false;
        return;
    }

    CharacterClip& k = clip(c);
    const bool lowNow = groundHeight + 0.25f > lowOffset + bodyPoint.y;
    // In clipMode, touching down once past hitTime latches, so the clip runs to its end even if
    // the body lifts again.
    floored = clipMode && k.time > k.hitTime && (floored || lowNow);
    // The clip runs up to hitTime and then waits in the air until the body is low, which fits one
    // clip to falls of different lengths.
    if (k.time < k.hitTime || lowNow || floored) k.time += dt;
    if (lowNow) {
        airborne = false;
        if (k.time > k.hitTime && !landedSound) {
            landedSound = true;
            say(features.voiceThrownLand);
            if (stage) {
                if (stage->shakeTime <= 0) stage->shakeTime = 0.2f;
                playSoundAt(*stage, stage->hitSounds[11], position);
            }
            startLandingDust();
        }
    } else if (k.time >= k.hitTime && !airborne) {
        airborne = true;
        // The fall begins once, when the clip reaches hitTime above the ground; airborne then bars
        // a restart until the body is low.
        fallStartSpeed = def.fallTaked[thrownType == 0 ? 0 : 1];
        fallTime = 0;
        fallStartHeight = position.y;
    }

    // Early in the flight the thrown body strikes whoever it meets.
    if (k.time < k.hitTime && stage) {
        Blow b;
        b.power = def.thrownPower;
        // The blow goes out on each step of this phase with the same id, so an enemy still reeling
        // from it refuses the repeats in receiveBlow().
        b.blowId = 0;
        b.pointCount = 1;
        b.points[0] = bodyPoint;
        b.angle = heading + 3.1416f;
        b.toleranceSq = def.thrownToleranceSq;
        b.blood = false;
        // Loops over a copy, so that a blow which changes the stage's list cannot upset the
        // iteration. If this enemy is in the list, its Taked status makes it refuse its own blow.
        const std::vector<StageEnemy*> others = stage->enemies;
        for (StageEnemy* e : others) e->receiveBlow(b);
        for (StageHero* h : stage->heroes) h->receiveBlow(b);
    }
}

// Must run while the hero still exists, because releaseFromHold() calls back into the holder. The
// pointer is cleared in the other statuses too, so none is left dangling.
void Enemy::forgetHero(StageHero* hero) {
    if (hero && hero == targetHero) {
        logDebug("enemy {} lets go of hero {} (deleted)", name(), hero->name());
        targetHero = nullptr;
        targetIndex = -1;
    }
    if (hero && hero == holder) {
        if (status == EnemyStatus::Held) releaseFromHold();
        holder = nullptr;
    }
}

} // namespace vorn::gameplay
