// The enemy's step and its status machine: every game step poses the clip of the status,
// runs the status's step, turns the enemy toward the facing it wants, keeps it off bodies,
// walls and props, sets its height, lets its blows reach heroes and places its body.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"
#include "render/effects/particle_emitter.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

bool traceOn() { return switches::set(Switch::Trace); }

// Folds only angles above half a turn, so it suits sums that can overshoot upward: 1.0 + 3.1416 =
// 4.1416 becomes -2.1416, while an angle below -3.1416 passes through unchanged.
float wrapHalfTurn(float a) { return a > 3.1416f ? a - 6.2832f : a; }

// Moves a toward g by at most s without passing it.
float approachAngle(float a, float g, float s) { return a < g ? std::min(g, a + s) : std::max(g, a - s); }

} // namespace

// ---- Small operations.

Vec3 Enemy::posePoint(int32_t bone) const {
    // An unset or out-of-range bone reads as the model's origin, so callers that need a real point
    // test the index themselves and fall back to modelOrigin.
    if (bone < 0 || size_t(bone) >= pose.world.size()) return {};
    return translationOf(pose.world[size_t(bone)]);
}

// rootAnchor cancels the pelvis's own x and z, so right after anchoring the pelvis stands exactly
// over position and other bones are placed relative to it.
Vec3 Enemy::boneOnStage(int32_t bone) const { return position + rootAnchor + posePoint(bone); }

float Enemy::lowestBoneHeight() const {
    float lowest = 1e30f;
    for (int32_t bone : {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone})
        lowest = std::min(lowest, posePoint(bone).y);
    return lowest;
}

int32_t Enemy::attackClipIndex(int32_t attack) const {
    // The -1 stands for "no clip"; callers compare it with zero before they pose or blend.
    return attack >= 0 && size_t(attack) < attacks.size() ? attacks[size_t(attack)].clip : -1;
}

const EnemyAttack* Enemy::currentAttackEntry() const {
    return currentAttack >= 0 && size_t(currentAttack) < attacks.size() ? &attacks[size_t(currentAttack)] : nullptr;
}

const BlowExtras* Enemy::attackExtras(int32_t attack) const {
    return attack >= 0 && size_t(attack) < extras.size() ? &extras[size_t(attack)] : nullptr;
}

// Turns true only once the time is strictly past the end. It neither clamps nor rewinds the clip,
// so whoever acts on the result has to reset the time.
bool Enemy::advance(int32_t index, float dt) {
    CharacterClip& c = clip(index);
    c.time += dt;
    return c.time > c.end;
}

// The ground position follows the pelvis's travel since the last anchoring; then the root
// is anchored again under the pelvis. Both read the pose in the model's own space.
void Enemy::commitRoot() {
    const Vec3 p = posePoint(pelvisBone);
    // Right after anchoring the sum is zero. If the pelvis was anchored at x 0.2 and the clip has
    // carried it to 0.5, position moves by 0.5 - 0.2 = 0.3. rootAnchor is not touched here, so a
    // second commit without anchoring in between would count the same travel twice.
    position.x += p.x + rootAnchor.x;
    position.z += p.z + rootAnchor.z;
}

void Enemy::anchorRootToPelvis() {
    const Vec3 p = posePoint(pelvisBone);
    rootAnchor.x = -p.x;
    rootAnchor.z = -p.z;
}

// Shows the clip at its present time and anchors unconditionally, because settlePose anchors only
// during a blend and once after it. Callers commit the root first, while the old pose is still
// there to be read.
void Enemy::repose(int32_t index) {
    poseAt(index, clip(index).time);
    settlePose();
    anchorRootToPelvis();
}

bool Enemy::pastEnd(int32_t index) { return index < 0 || clip(index).time > clip(index).end; }

// Leaves the current status for a clip played from its start. Kept fades from what the old status
// showed, Off cuts at once, and any other value leaves the running blend and its source alone.
void Enemy::startClip(int32_t index, EnemyStatus next, Blend blend) {
    // Committing the root motion brings the ground position under the pelvis: the new clip
    // begins where the body is.
    commitRoot();
    if (blend == Blend::Kept) {
        // Has to run before status is overwritten, since it picks the source of the blend from the
        // status being left.
        clipForStatus();
        blendProgress = 0;
    } else if (blend == Blend::Off) {
        blendProgress = 1;
    }
    status = next;
    thinkTimer = 0;
    CharacterClip& c = clip(index);
    c.time = c.start;
    repose(index);
    // position and rootAnchor have both just changed, so the origin is derived again for code that
    // reads it before the step's own refresh.
    modelOrigin = position + rootAnchor;
}

// Returns to guard from any status. A progress of 1 shows the guard at once; a smaller one blends
// from whatever source was chosen last, because no source is picked here.
void Enemy::toWaiting(float progress) {
    commitRoot();
    blendProgress = progress;
    status = EnemyStatus::Waiting;
    thinkTimer = 0;
    clip(guardClip).time = clip(guardClip).start;
    repose(guardClip);
}

void Enemy::hurtBurst() {
    bloodEmitter->setPosition(headBone >= 0 ? bonePosition(headBone) : modelOrigin);
    bloodEmitter->start();
    say(features.voiceHurtHeavy);
}

// ---- The status blend.

int32_t Enemy::blendFrom(int32_t index) {
    // Names the source clip directly instead of deriving it from the status. The progress is left
    // alone, so the caller has to set it to 0 for the blend to be seen in full.
    blendFromClip = index;
    blendFromCaptured = false;
    hitEndBlending = false;
    return blendFromClip;
}

// Records what the next blend fades from, judged by the status still in force; call it before
// changing status. Taked, Dying and Helicopter name no clip and keep the previous source.
int32_t Enemy::clipForStatus() {
    blendFromCaptured = false;
    hitEndBlending = false;
    switch (status) {
    case EnemyStatus::Walking: blendFromClip = walkClip; break;
    case EnemyStatus::Turning: blendFromClip = turnClip; break;
    case EnemyStatus::Waiting:
        // While stepping, the source is the pose last shown, saved by applyStatusBlend, not a
        // clip. The copy is needed because steppingPose is overwritten on each later blend pass
        // while stepping lasts.
        if (stepping && !steppingPose.rotations.empty()) {
            blendFromClip = walkClip;
            capturedPose.translations = steppingPose.translations;
            capturedPose.rotations = steppingPose.rotations;
            capturedPose.scales = steppingPose.scales;
            blendFromCaptured = true;
        } else {
            blendFromClip = guardClip;
        }
        break;
    case EnemyStatus::IsHit: blendFromClip = hitClips[std::clamp(hitKind, 0, 5)]; break;
    // Hit kinds 4 and 5 map to rise clips 0 and 1; the clamp sends lower kinds to clip 0.
    case EnemyStatus::Rising: blendFromClip = riseClips[std::clamp(hitKind - 4, 0, 1)]; break;
    case EnemyStatus::Held: blendFromClip = heldClips[heldFromBehind ? 1 : 0]; break;
    case EnemyStatus::Dancing: blendFromClip = idleClips[danceIndex & 1]; break;
    case EnemyStatus::Fighting: blendFromClip = attackClipIndex(currentAttack); break;
    case EnemyStatus::Entering: blendFromClip = entranceClip; break;
    case EnemyStatus::Jump:
        if (jumpKind == 1) blendFromClip = platformJumpClip;
        else if (jumpKind == 2) blendFromClip = hopClip;
        else blendFromClip = currentAttackEntry() ? currentAttackEntry()->leadInClip : -1;
        break;
    case EnemyStatus::Running: blendFromClip = retreating ? retreatClip : runClip; break;
    case EnemyStatus::Taking: blendFromClip = counterThrowClip; break;
    case EnemyStatus::Reacting: blendFromClip = reactionClip; break;
    case EnemyStatus::Defense: blendFromClip = defenseClip; break;
    case EnemyStatus::Joking: blendFromClip = idleClips[0]; break;
    case EnemyStatus::TakingWeapon: blendFromClip = weaponTakeClip; break;
    case EnemyStatus::WeaponBlow: blendFromClip = weaponBlowClip; break;
    case EnemyStatus::Sleeping: blendFromClip = guardClip; break;
    case EnemyStatus::Taked:
    case EnemyStatus::Dying:
    case EnemyStatus::Helicopter: break;
    }
    return blendFromClip;
}

void Enemy::applyStatusBlend() {
    // b is the weight of the old pose: at progress 0.25 it still counts for 0.75. Progress may run
    // past 1, which is why both branches test for less than 1.
    const float b = 1 - blendProgress;
    if (blendFromCaptured && blendProgress < 1) {
        // The arrays may differ in length, so the blend stops at the shortest and later bones keep
        // the new pose.
        const size_t n = std::min({pose.rotations.size(), capturedPose.rotations.size(), pose.translations.size(),
                                   capturedPose.translations.size(), pose.scales.size(), capturedPose.scales.size()});
        for (size_t i = 0; i < n; ++i) {
            const Quat& a = pose.rotations[i];
            Quat c = capturedPose.rotations[i];
            float d = a.w * c.w + a.x * c.x + a.y * c.y + a.z * c.z;
            // A quaternion and its negative are the same rotation. Flipping one when the dot
            // product is negative makes the blend take the shorter arc.
            if (d < 0) {
                c = {-c.w, -c.x, -c.y, -c.z};
                d = -d;
            }
            float wa = 1 - b, wc = b;
            // Spherical weights divide by the sine of the angle, which nears zero for almost equal
            // rotations; those keep the linear weights. At b = 0.5 and theta = 1.047 both weights
            // are 0.5 / 0.866 = 0.577.
            if (1 - std::fabs(d) > 1e-5f) {
                const float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
                const float s = std::sin(theta);
                wa = std::sin((1 - b) * theta) / s;
                wc = std::sin(b * theta) / s;
            }
            pose.rotations[i] = {wa * a.w + wc * c.w, wa * a.x + wc * c.x, wa * a.y + wc * c.y, wa * a.z + wc * c.z};
            pose.translations[i] = pose.translations[i] * (1 - b) + capturedPose.translations[i] * b;
            pose.scales[i] = pose.scales[i] * (1 - b) + capturedPose.scales[i] * b;
        }
    } else if (blendProgress < 1 && blendFromClip >= 0) {
        blendClip(blendFromClip, clip(blendFromClip).time, b);
    }
    if (blendProgress >= 1) blendFromCaptured = false;
    // Saved after the blend, so a later change of status can start from the mixed pose that was
    // really shown.
    if (stepping) {
        steppingPose.translations = pose.translations;
        steppingPose.rotations = pose.rotations;
        steppingPose.scales = pose.scales;
    }
}

void Enemy::anchorRootForBlend() {
    // A blend shifts the pelvis without real travel, so the anchor follows it each step.
    // anchorPending adds one more anchoring on the first step after the blend, when the pose
    // becomes the pure clip. From then on the anchor rests and the clip's own travel builds up
    // until commitRoot takes it.
    if (blendProgress < 1 || anchorPending) anchorRootToPelvis();
    anchorPending = blendProgress < 1;
}

void Enemy::settlePose() {
    // The order matters: the anchor reads the pelvis, so it must see the blended and oriented
    // pose.
    applyStatusBlend();
    orient();
    anchorRootForBlend();
}

// ---- The step.

void Enemy::beginStep(float dt) {
    updateImpactEffects();
    // Taken before this step's turning, so these two describe the facing at the start of the step.
    headingCos = std::cos(heading);
    headingSin = std::sin(heading);
    bloodEmitter->update(dt);
}

void Enemy::endStep() {
    // Needs the modelOrigin and pose of the finished step. The next update copies this point into
    // previousBody before it is replaced.
    bodyPoint = pelvisBone >= 0 ? bonePosition(pelvisBone) : modelOrigin;
    traceGuard();
    measureHeroes();
}

void Enemy::update() {
    const float dt = stageStep();
    beginStep(dt);
    // Progress grows linearly and is not capped: a blendRate of 5 with a step of 0.02 adds 0.1, so
    // the blend lasts about ten steps. The extra factor applies only while hitEndBlending is set,
    // which choosing a new source clears.
    blendProgress += features.blendRate * dt * (hitEndBlending ? features.hitEndBlendSpeed : 1.0f);
    if (seatOffset.y < 0 || seatOffset.x != 0 || seatOffset.z != 0) seatStep();

    statusLogTimer += dt;
    if (statusLogTimer > 10) {
        statusLogTimer = 0;
        const float d2 = nearestHero >= 0 && nearestHero < 4 ? heroDistSq[size_t(nearestHero)] : 0.0f;
        logDebug("enemy {} status {} pos ({:.1f},{:.1f},{:.1f}) life {} d2 {:.1f}", name(),
                 enemyStatusName(statusValue()), bodyPoint.x, bodyPoint.y, bodyPoint.z, life, d2);
    }
    // The gun timer runs up from a negative value and unhitTimer runs down from a positive one;
    // each stops once it has reached or just passed zero.
    if (gunTimer < 0) gunTimer += dt;
    if (unhitTimer > 0) unhitTimer -= dt;
    fadeMuzzleLight();
    if (features.pauseMode == PauseMode::Periodic &&
        (status == EnemyStatus::Walking || status == EnemyStatus::Waiting)) {
        pauseTimer += dt;
        if (pauseTimer > features.pausePeriod) pauseTimer = 0;
    }

    // Poses with the clip times left by the previous step. Most clips advance later, in
    // dispatchStatus, so a new time is seen one step later.
    poseStatus(dt);
    if (traceOn()) logInfo("trace e pose");
    previousBody = bodyPoint;
    settlePose();
    if (traceOn()) logInfo("trace e planes");
    const bool entering = status == EnemyStatus::Entering;
    // Up to collisionAfter the entrance clip may carry the body through walls and props, so the
    // planes are skipped until then.
    const bool collisionsOff = entering && clip(entranceClip).time <= features.entrance.collisionAfter;
    if (!collisionsOff) moveWithPlanes();
    if (traceOn()) logInfo("trace e control");
    // The status steps can change status, and the mask below must be tested against the one that
    // was in force. Each status owns the bit of its enum value: value 3 is bit 3, or 8.
    const EnemyStatus before = status;
    if (!features.directionAfterControl && !facingLocked()) turnToward();
    if (!features.weaponGrab.empty() && heldWeapon == -1 &&
        (status == EnemyStatus::Waiting || status == EnemyStatus::Walking))
        grabWeapon(features.weaponGrab);
    dispatchStatus();
    if (features.directionAfterControl && ((features.directionAfterStatuses >> int(before)) & 1u) && !facingLocked())
        turnToward();
    updateLook();
    updateEngaged();
    if (traceOn()) logInfo("trace e y");

    const bool seated =
        status == EnemyStatus::Dancing && seatBox >= 0 && (seatOffset.y < 0 || seatOffset.x != 0 || seatOffset.z != 0);
    // Asked again because dispatchStatus may have just ended the entrance; the height then has to
    // be set in this same step.
    const bool nowEntering = status == EnemyStatus::Entering;
    if (!seated && !nowEntering) updateHeight();
    if (!seated && !nowEntering) keepUnderCeiling();
    // The status step may have committed or anchored the root, so the origin is rebuilt before the
    // feet, the blows and the body point use it.
    modelOrigin = position + rootAnchor;
    const bool fitOff = seated || (nowEntering && clip(entranceClip).time <= features.entrance.collisionAfter);
    liftFeet(heightFromClipNow(), floorHeight, !fitOff);
    if (traceOn()) logInfo("trace e hit");
    updateBlows();
    shadowHeight = floorHeight + 0.012f;
    if (features.counterReact) {
        // Both clocks stop once they reach their limit, so they tell only whether the limit has
        // been reached, not how long ago.
        if (sinceLastBlow < features.comboWindow) sinceLastBlow += dt;
        if (comboTime < features.comboMin) comboTime += dt;
    }
    endStep();
    if (hitBlendFrames > 0) traceHitBlend(false);
    tracePose();
    lyingTimers(dt);
    // The weight chases its target at two speeds, a full rise taking 0.04 s and a full fall 0.12
    // s. With a step of 0.02 it gains at most 0.5 and loses at most 0.167.
    if (hasMotionBlur) motionBlurWeight += std::clamp(motionBlurTarget() - motionBlurWeight, -dt / 0.12f, dt / 0.04f);
}

// Fades the draw offset of a seated enemy by how high the pelvis is above the seat, so the body is
// not shifted abruptly as it sits or gets up.
void Enemy::seatStep() {
    const Vec3 pel = pelvisBone >= 0 ? bonePosition(pelvisBone) : modelOrigin;
    float v = 0;
    bool over = false;
    if (stage && seatBox >= 0 && seatBox < stage->planes.boxCount) {
        const PropBox& box = stage->planes.boxes[size_t(seatBox)];
        // Counts as over the prop up to 0.6 beyond its edges. The offset drawn in the last step is
        // included, since that is where the body was seen.
        over = std::fabs(pel.x + drawOffset.x - box.centreX) < box.halfX + 0.6f &&
               std::fabs(pel.z + drawOffset.z - box.centreZ) < box.halfZ + 0.6f;
        // With seatTop 0.5, offset y -0.2 and the pelvis at 0.71, v is (0.71 - 0.11 - 0.5) / 0.2 =
        // 0.5, so half the offset is drawn. The test for a negative y also keeps the divisor above
        // zero; a purely sideways offset is applied in full.
        if (over && seatOffset.y < 0)
            v = std::clamp(std::max(pel.y - 0.11f - seatTop, 0.0f) / -seatOffset.y, 0.0f, 1.0f);
        else if (over) v = 1;
    }
    const float oldY = drawOffset.y;
    drawOffset = seatOffset * v;
    if (std::fabs(drawOffset.y - oldY) > 0.03f)
        logInfo("enemy {}: seat offset jumped {:.2f} -> {:.2f} (status {}, pelvis {:.2f} at ({:.2f}, {:.2f}), over the "
                "prop {}, position ({:.2f}, {:.2f}, {:.2f}), translation ({:.2f}, {:.2f}, {:.2f}), height {:.2f})",
                name(), oldY, drawOffset.y, enemyStatusName(statusValue()), pel.y, pel.x, pel.z, over, position.x,
                position.y, position.z, rootAnchor.x, rootAnchor.y, rootAnchor.z, floorHeight);
    // Cleared only when nothing of it is drawn and the dance is over. A zero offset also stops
    // update from calling this step.
    if (v == 0 && status != EnemyStatus::Dancing) seatOffset = {};
}

void Enemy::poseStatus(float dt) {
    // The fall distances are given per tick and scaled by this ratio, while the speeds below are
    // per second and use dt. Without a stage the ratio is 0 and those drifts stop.
    const float tick = stage ? stage->tickRatio : 0.0f;
    const CharacterDef& def = *definition();
    // Heading 0 looks along negative z; blows from the front push against this vector.
    const Vec3 forward{-std::sin(heading), 0, -std::cos(heading)};
    auto at = [&](int32_t index) { poseAt(index, clip(index).time); };
    switch (status) {
    case EnemyStatus::Walking:
        at(walkClip);
        position = position + forward * (def.walkSpeed * dt);
        break;
    case EnemyStatus::Turning: at(turnClip); break;
    case EnemyStatus::Waiting: waitingPose(dt); break;
    case EnemyStatus::IsHit:
        at(hitClips[std::clamp(hitKind, 0, 5)]);
        if (airborne) {
            // In the air the drift comes from the fall table instead of the ground push, so the
            // two never add up.
            position = position - forward * (def.fallIsHitH[hitKind == FallBack ? 0 : 1] * tick);
        } else if (hitKind == HitLow || hitKind == HitDown) {
            position = position - forward * (def.moveHitSpeed * dt);
        } else if (hitKind == HitBack) {
            position = position + forward * (def.moveHitSpeed * dt);
        }
        break;
    case EnemyStatus::Rising: at(riseClips[std::clamp(hitKind - 4, 0, 1)]); break;
    case EnemyStatus::Held:
        if (hitKind == 0) at(heldClips[heldFromBehind ? 1 : 0]);
        else at(heldHitClips[std::clamp(hitKind - 1, 0, 1)]);
        break;
    case EnemyStatus::Taked: {
        const int32_t t = thrownClips[std::clamp(thrownType, 0, 6)];
        // Until the thrown clip has left its start it is not posed here, and the pose already
        // present stays.
        if (clip(t).time != clip(t).start) at(t);
        if (airborne && thrownType <= 2) position = position - forward * (def.fallTakedH[size_t(thrownType)] * tick);
        if (sliding && stepToward(slideTarget, false)) sliding = false;
        break;
    }
    case EnemyStatus::Dancing: at(idleClips[danceIndex & 1]); break;
    case EnemyStatus::Fighting:
        if (attackClipIndex(currentAttack) >= 0) at(attackClipIndex(currentAttack));
        break;
    case EnemyStatus::Dying:
        // A body holds the last frame of its clip, whatever the clip's time is.
        if (dyingClip >= 0) poseAt(dyingClip, clip(dyingClip).end);
        break;
    case EnemyStatus::Entering: at(entranceClip); break;
    case EnemyStatus::Jump:
        if (jumpKind == 1) {
            at(platformJumpClip);
        } else if (jumpKind == 2) {
            at(hopClip);
            const CharacterClip& c = clip(hopClip);
            // The hop travels backward only between the clip's hitTime and endHit; outside that
            // window the enemy moves on the spot.
            if (c.hitTime < c.time && c.time < c.endHit) position = position - forward * (features.hopSpeed * dt);
        } else if (const EnemyAttack* a = currentAttackEntry(); a && a->leadInClip >= 0) {
            at(a->leadInClip);
        }
        break;
    case EnemyStatus::Running:
        if (retreating) {
            at(retreatClip);
        } else {
            at(runClip);
            CharacterClip& c = clip(runClip);
            // This clip is advanced where it is posed. Ground is covered only after the blend has
            // passed 1, so the enemy does not slide while still fading into the run.
            c.time += dt;
            if (c.time > c.end) c.time = c.start;
            if (blendProgress > 1) position = position + forward * (def.runSpeed * dt);
        }
        break;
    case EnemyStatus::Taking: at(counterThrowClip); break;
    case EnemyStatus::Reacting: at(reactionClip); break;
    case EnemyStatus::Defense:
        position = position - forward * (def.moveHitSpeed * dt);
        at(defenseClip);
        break;
    case EnemyStatus::Joking: at(idleClips[0]); break;
    case EnemyStatus::TakingWeapon: at(weaponTakeClip); break;
    case EnemyStatus::WeaponBlow: at(weaponBlowClip); break;
    case EnemyStatus::Sleeping: at(guardClip); break;
    case EnemyStatus::Helicopter: break;
    }
}

void Enemy::dispatchStatus() {
    switch (status) {
    case EnemyStatus::Walking:
    case EnemyStatus::Waiting:
    case EnemyStatus::Helicopter: waitingStep(); break;
    case EnemyStatus::Turning: turningStep(); break;
    case EnemyStatus::IsHit: isHitStep(); break;
    case EnemyStatus::Rising: risingStep(); break;
    case EnemyStatus::Held: heldStep(); break;
    case EnemyStatus::Taked: thrownStep(); break;
    case EnemyStatus::Dancing:
    case EnemyStatus::Joking:
    case EnemyStatus::Sleeping: idlePassStep(); break;
    case EnemyStatus::Fighting: fightingStep(); break;
    case EnemyStatus::Dying: dyingStep(); break;
    case EnemyStatus::Entering: enteringStep(); break;
    case EnemyStatus::Jump: jumpStep(); break;
    case EnemyStatus::Running:
        if (retreating) retreatStep();
        else waitingStep();
        break;
    case EnemyStatus::Taking: takingStep(); break;
    case EnemyStatus::Reacting: reactingStep(); break;
    case EnemyStatus::Defense: defenseStep(); break;
    case EnemyStatus::TakingWeapon: takingWeaponStep(); break;
    case EnemyStatus::WeaponBlow: weaponBlowStep(); break;
    }
}

// ---- The steps of the statuses owned here.

void Enemy::waitingStep() {
    const float dt = stageStep();
    // The play room's passive enemy stands, at most turning to watch the hero.
    if (passiveFacing()) return;
    // think can change the status and the target angle. The heading and status are kept from
    // before it, while reversed reads targetAngle afresh at each call.
    const float a0 = heading;
    const EnemyStatus s0 = status;
    auto reversed = [&] {
        const float d = std::fabs(a0 - targetAngle);
        // The band is 120 to 240 degrees. Its upper bound handles the seam: heading 3.0 and target
        // -3.0 differ by 6.0 on paper but by only 0.28 in truth, so no turn starts.
        return 2.09f < d && d < 4.19f;
    };
    bool turned = false;
    // With None the turn is judged after thinking, below. ThenAi turns and still thinks in the
    // same step; the other mode turns and leaves thinking for later.
    if (features.turnFirst != TurnFirstMode::None && reversed() && s0 != EnemyStatus::Walking) {
        const bool thenAi = features.turnFirst == TurnFirstMode::ThenAi;
        startTurning(thenAi);
        say(features.turnAttackVoice);
        logDebug("enemy {} turn before ai ({})", name(), thenAi ? "then ai" : "exclusive");
        turned = true;
        if (!thenAi) return;
    }
    // A false result ends the step here, so neither the walk is started nor its clip advanced.
    if (!think()) return;
    if (features.turnFirst == TurnFirstMode::None && reversed() && s0 != EnemyStatus::Walking) {
        startTurning(true);
    } else if (!turned && s0 != EnemyStatus::Walking) {
        commitRoot();
        // An enemy already stepping keeps its place in the walk clip, so the legs go on from where
        // they are.
        if (features.turnFirst != TurnFirstMode::Exclusive && !stepping) clip(walkClip).time = clip(walkClip).start;
        repose(walkClip);
        status = EnemyStatus::Walking;
        thinkTimer = 0;
    }
    CharacterClip& w = clip(walkClip);
    w.time += dt * features.walkAnimRate;
    if (w.time >= w.end) w.time = w.start;
}

void Enemy::startTurning(bool restartBlend) {
    if (heightFromClip) requestPoseFade(0.15f);
    clip(turnClip).time = 0;
    commitRoot();
    clipForStatus();
    if (restartBlend) blendProgress = 0;
    repose(turnClip);
    // The facing flips at once and the clip shows the turn. Setting the target to the same angle
    // leaves turnToward nothing to do: 0.5 becomes 3.6416, wrapped to -2.6416.
    heading = targetAngle = wrapHalfTurn(heading + 3.1416f);
    status = EnemyStatus::Turning;
    thinkTimer = 0;
}

void Enemy::turningStep() {
    if (!advance(turnClip, stageStep())) return;
    clip(turnClip).time = 0;
    if (heightFromClip) requestPoseFade(0.15f);
    commitRoot();
    status = EnemyStatus::Waiting;
    thinkTimer = 0;
    poseAt(guardClip, clip(guardClip).start);
    settlePose();
    anchorRootToPelvis();
}

void Enemy::enteringStep() {
    // Kept before advancing, so that the old and new times bracket what this step played.
    entrancePrevTime = clip(entranceClip).time;
    if (advance(entranceClip, stageStep()) || entranceClip < 0) endEntrance();
}

void Enemy::jumpStep() {
    // Kind 0 is the lead-in that carries an attack toward its target; the other kinds are hops
    // with a step of their own.
    if (jumpKind != 0) {
        platformHopStep();
        return;
    }
    const EnemyAttack* a = currentAttackEntry();
    if (!a || a->leadInClip < 0) {
        toWaiting(1);
        return;
    }
    if (!advance(a->leadInClip, stageStep())) return;
    commitRoot();
    blendProgress = 1;
    float limit = a->def->leadInMaxDistSq;
    // A negative limit means the default, taken from the fight distance. Both are squares: a
    // fightDistSq of 4 gives 10, a reach of about 3.16.
    if (limit < 0) limit = 2.5f * definition()->fightDistSq;
    // The target is checked again after the lead-in, as it may have moved or gone; the attack is
    // then dropped for the guard.
    if (validTarget() && distSqTo(targetHero) < limit) {
        status = EnemyStatus::Fighting;
        const int32_t c = attackClipIndex(currentAttack);
        clip(c).time = clip(c).start;
        poseAt(c, clip(c).time);
        say(0);
    } else {
        status = EnemyStatus::Waiting;
        clip(guardClip).time = clip(guardClip).start;
        poseAt(guardClip, clip(guardClip).time);
    }
    settlePose();
    anchorRootToPelvis();
    // Ends any turn still under way, so the blow or guard keeps the facing it began with.
    targetAngle = heading;
}

void Enemy::reactingStep() {
    if (advance(reactionClip, stageStep())) toWaiting(1);
}

void Enemy::takingStep() {
    if (advance(counterThrowClip, stageStep())) toWaiting(1);
}

void Enemy::weaponBlowStep() {
    if (features.gun.present) {
        gunStep();
        return;
    }
    if (advance(weaponBlowClip, stageStep())) {
        toWaiting(1);
        targetAngle = heading;
    }
}

void Enemy::takingWeaponStep() {
    if (advance(weaponTakeClip, stageStep())) {
        toWaiting(1);
        targetAngle = heading;
        return;
    }
    const CharacterClip& c = clip(weaponTakeClip);
    // The hand closes only after the clip's hitTime. A failed attempt is repeated on later steps
    // until the clip ends, and a filled hand prevents a second pickup.
    if (c.time <= c.hitTime || heldWeapon != -1 || !stage || !stage->services) return;
    WeaponInfo info;
    const int id = stage->services->weaponNear(bodyPoint, info, -1);
    // Another weapon may now be the one found near the body; only the one that was wanted is
    // taken.
    if (id < 0 || id != weaponWanted) return;
    const int taken = stage->services->pickUpWeapon(id, this, "rHand", info);
    if (features.weaponRequireTakeResult && taken != 1) return;
    weaponIndex = id;
    heldWeapon = info.kind;
    weaponLength = info.length;
    logDebug("enemy {} takes weapon {} type {}", name(), id, info.kind);
}

void Enemy::defenseStep() {
    if (!advance(defenseClip, stageStep()) && defenseClip >= 0) return;
    // Called while the status is still Defense, so the guard fades in from the defense clip. That
    // clip is rewound below, and the blend reads its source at the clip's current time, so the
    // fade starts from its first pose.
    clipForStatus();
    status = EnemyStatus::Waiting;
    blendProgress = 0;
    currentAttack = 0;
    commitRoot();
    thinkTimer = 0;
    if (defenseClip >= 0) {
        clip(defenseClip).time = clip(defenseClip).start;
        poseAt(defenseClip, clip(defenseClip).time);
    }
    settlePose();
    anchorRootToPelvis();
}

void Enemy::turnToward() {
    const GameContext* ctx = context();
    float rate = definition()->rotationSpeed;
    if (ctx && ctx->gameplay.guardStepTurn && status == EnemyStatus::Waiting) {
        // A closed gate leaves the heading as it is for this step; the target stays and is tried
        // again on the next one.
        if (!stepTurnGate()) return;
        rate *= features.guardTurnSpeed;
    }
    const float s = rate * stageStep();
    float a = heading;
    const float g = targetAngle;
    // With both angles on the same side of zero the direct way is the short one. On opposite
    // sides, a gap above half a turn means the short way crosses the seam: from 3.0 toward -3.0
    // with s = 0.2 the heading goes to 3.2 and wraps to -3.0832. From 1 toward -1 it goes down
    // through 0.
    if ((a > 0 && g > 0) || (a <= 0 && g < 0)) {
        a = approachAngle(a, g, s);
    } else if (a > 0) {
        if (a - g > 3.1416f) {
            a += s;
            if (a > 3.1416f) a -= 6.2832f;
        } else {
            a = std::max(g, a - s);
        }
    } else {
        if (g - a > 3.1416f) {
            a -= s;
            if (a < -3.1416f) a += 6.2832f;
        } else {
            a = std::min(g, a + s);
        }
    }
    heading = a;
}

void Enemy::updateEngaged() {
    // framed is only ever raised here. The passive statuses return without touching it, so a value
    // set earlier survives them.
    switch (status) {
    case EnemyStatus::Waiting:
    case EnemyStatus::Dancing:
    case EnemyStatus::Sleeping: return;
    case EnemyStatus::Joking:
        if (features.idleCountsAsActive) framed = true;
        return;
    case EnemyStatus::Defense:
        if (!features.defense) framed = true;
        return;
    default: framed = true;
    }
}

void Enemy::lyingTimers(float dt) {
    const bool fall = hitKind == FallBack || hitKind == FallForward;
    const bool lyingHit = status == EnemyStatus::IsHit && fall;
    const bool lyingDead = status == EnemyStatus::Dying && dyingClip >= 0 &&
                           (dyingClip == hitClips[FallBack] || dyingClip == hitClips[FallForward]);
    const CharacterClip& fc = clip(fall ? hitClips[hitKind] : hitClips[FallBack]);
    // A fall counts as down only when the body is within 0.2 of the ground and the clip is past
    // its hitTime; a dead body in a fall clip counts at once.
    const bool down = lyingDead || (lyingHit && groundHeight + 0.2f > lowOffset + bodyPoint.y && fc.time > fc.hitTime);
    lieClock += dt;
    // The sign carries the meaning: negative is the time left until the fall's hitTime, positive
    // the time spent down. With hitTime 0.8 and clip time 0.5 it is -0.3. The cap at -0.001 keeps
    // it negative while the body has not landed, even if the clip is past hitTime.
    if (lyingHit || lyingDead) lieTime = down ? std::max(0.0f, lieTime) + dt : std::min(-0.001f, fc.time - fc.hitTime);
    else lieTime = kNotLying;
    if (status == EnemyStatus::Rising && !lyingHit && !lyingDead) riseTime = std::max(0.0f, riseTime) + dt;
    else riseTime = -1;
    if (!lyingHit && !lyingDead && status != EnemyStatus::Rising) filterScratch.clear();
}

void Enemy::drawEffects(render::RenderWorld& world) {
    effectTrack->draw(world);
    // Other fighters share this list, so the start of this enemy's records is noted and only those
    // receive its position below.
    const size_t first = world.blows.size();
    auto record = [&](int32_t type, const Vec3& at, float age, render::WarpKind value, uint8_t flag) {
        // The reference is valid only until the next record is added, as the list may move its
        // storage; fill it completely here.
        render::WorldHit& h = world.blows.emplace_back();
        h.fighter = render::FighterIdentity(this);
        h.slot = type;
        h.position = at;
        h.age = age;
        h.lifetime = 0.28f;
        h.warpKind = value;
        h.flag = flag;
        h.groundHeight = floorHeight;
    };
    // The limit equals the lifetime written into the record, so an effect is no longer recorded
    // once its age reaches it.
    if (flashTimer < 0.28f) record(0, flashPoint, flashTimer, render::WarpKind(flashKind), 1);
    if (warpTimer < 0.28f) record(1, warpCentre, warpTimer, render::WarpKind::Explosion, 0);
    for (size_t i = first; i < world.blows.size(); ++i) world.blows[i].fighterPosition = position;
    for (int i = 0; i < dustCount && i < 8; ++i) sparkTracks[size_t(i)]->draw(world);
}

} // namespace vorn::gameplay
