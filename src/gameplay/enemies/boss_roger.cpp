// Roger: his construction, his step, the helicopter he hangs from with its aim and his
// landing, his spine lean and what blows and holds do to him.
#include "gameplay/enemies/boss_roger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/boss_common.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"
#include "scene/model.h"

namespace vorn::gameplay {

// Runs one enemy through two regimes told apart by status: hung in a frame handed in through
// setRootTransform, and on the ground, where he shares the stepping of the base Enemy. Each update
// poses the current clip, settles it, steps the status, fixes the height and only then sends
// blows, so the later stages read the pose and place left by the earlier ones. orient turns the
// pose into bone matrices and bends the spine on the way. The stored phase drives the hanging
// part: 0 aims and fires, 2 plays the landing, other values hold the clip.
Roger::Roger(StageWorld& world, std::shared_ptr<CharacterAssets> shared, gl::Texture* chosenSkin,
             const EnemySpawn& spawn)
    : Enemy(world, std::move(shared), chosenSkin, spawn) {
    helicopterClip = clipIndex("helicopter");
    punchClip = clipIndex("punch");
    comboClip = clipIndex("combo");
    missileClip = clipIndex("missile");
    jumpClip = clipIndex("jump");
    bazookaBone = boneIndex("bazooka");
    const nlohmann::json& f = *definition()->features;
    if (f.is_object()) {
        if (const auto b = f.find("boss"); b != f.end()) {
            JsonKeyScope fk("features"), bk("boss");
            if (const auto m = b->find("missile"); m != b->end() || !b->is_object()) {
                const nlohmann::json& missile = m != b->end() ? *m : *b;
                JsonKeyScope mk("missile");
                cooldown = jsonNumber(missile, "cooldown", cooldown);
                minDistSq = jsonNumber(missile, "minDistSq", minDistSq);
            }
        }
    }
    // A definition without a defense entry gets these values; one that has it keeps what features
    // already holds.
    if (!f.is_object() || f.find("defense") == f.end()) {
        features.defense = true;
        features.defenseMaxPower = 7;
        features.defenseEarlyBlowTime = 0.2f;
    }
    if (defenseClip < 0) defenseClip = clipIndex("defense");
    if (features.killSlowMo <= 0) features.killSlowMo = 0.25f;
    features.voiceHurt = 2;
    features.voiceHurtHeavy = 3;
    features.voiceDeath = 3;
    // Tests the behaviour of the spawn, not the member, which a spawn rule may have replaced
    // during base construction. The base has already posed him on guard with an anchor to match,
    // so clip, pose and anchor are set again; the anchor goes to zero because root alone places
    // the hanging skeleton.
    if (spawn.behaviour == 0) {
        status = EnemyStatus::Helicopter;
        clip(helicopterClip).time = 0;
        poseAt(helicopterClip, 0);
        rootAnchor = {};
        shadowHeight = bodyPoint.y - 1.03f;
    }
}

int32_t Roger::attackClip(int32_t kind) const { return kind == 0 ? punchClip : kind == 1 ? comboClip : missileClip; }

// Follows poseAt when a new clip takes over, so that the root is anchored to the pelvis of the new
// pose and not of the old one.
void Roger::settle() {
    settlePose();
    anchorRootToPelvis();
}

// Callers that change status run this first and drop the result, so it must still see the old
// status and currentAttack: it is their way to record the clip to blend from.
int32_t Roger::clipForStatus() {
    switch (status) {
    case EnemyStatus::Fighting: return blendFrom(attackClip(currentAttack));
    case EnemyStatus::Jump: return blendFrom(jumpClip);
    default: return Enemy::clipForStatus();
    }
}

// Only stores the values. They take effect at the next orient and helicopterStep, and only while
// his status is Helicopter.
void Roger::setRootTransform(int mode, const Mat4& transform) {
    phase = mode;
    root = transform;
}

bool Roger::think() { return decide(); }

void Roger::update() {
    const float dt = stageStep();
    const bool hanging = status == EnemyStatus::Helicopter;
    beginStep(dt);
    // A blend runs from 0 to 1 in a sixth of a second; at 60 steps a second each step adds 0.1.
    blendProgress += 6 * dt;

    auto at = [&](int32_t index) { poseAt(index, clip(index).time); };
    switch (status) {
    case EnemyStatus::Fighting: at(attackClip(currentAttack)); break;
    case EnemyStatus::Jump: at(jumpClip); break;
    case EnemyStatus::Helicopter: at(helicopterClip); break;
    default: poseStatus(dt);
    }
    previousBody = bodyPoint;
    settlePose();
    // Hanging, the skeleton stands in the helicopter's frame: the walls have nothing to say.
    if (!hanging) moveWithPlanes();
    turnToward();

    switch (status) {
    case EnemyStatus::Walking:
    case EnemyStatus::Waiting: waitingStep(); break;
    case EnemyStatus::Fighting:
        if (currentAttack != 2) fightingStep();
        break;
    case EnemyStatus::Jump: jumpStep(); break;
    case EnemyStatus::Helicopter:
        // The landing may happen inside this call, so decide can already see a Waiting Roger in
        // the same update.
        helicopterStep();
        decide();
        break;
    default: dispatchStatus();
    }

    updateLook();
    if (status != EnemyStatus::Waiting && status != EnemyStatus::Dancing && status != EnemyStatus::Helicopter)
        framed = true;
    // Read again because the step above may have landed him; the earlier flag would skip the
    // height work on his first frame on the ground.
    const bool hangingNow = status == EnemyStatus::Helicopter;
    if (!hangingNow) {
        updateHeight();
        keepUnderCeiling();
        modelOrigin = position + rootAnchor;
    }
    liftFeet(heightFromClipNow(), floorHeight, !hangingNow);
    // The missile attack is left out of the switch above and stepped here, after height and feet
    // are set, because it reads the bazooka bone to launch. A leap that turned into the shot
    // during this update also gets its first step here.
    if (status == EnemyStatus::Fighting && currentAttack == 2) fightingStep();
    updateBlows();
    shadowHeight = hangingNow ? bodyPoint.y - 1.03f : floorHeight + 0.012f;
    endStep();
    tracePose();
    trace();
}

// The switch text is read once and kept. The value "every" logs each update; any other text logs
// the first of every eight.
void Roger::trace() {
    static const char* const mode = switches::text(Switch::TraceRoger);
    if (!mode) return;
    const bool every = std::strcmp(mode, "every") == 0;
    if (!every && traceCounter++ % 8 != 0) return;
    Vec3 axes[3];
    const Mat4 pel = boneWorld(pelvisBone);
    for (int k = 0; k < 3; ++k) axes[k] = boss::axisOf(pel, k);
    logInfo("roger trace t={:.2f} status {} blow {} passive {} step {} walk.t {:.2f} guard.t {:.2f} turn.t {:.2f} "
            "blend {:.2f} nblend {} rot {:.2f} dir {:.2f} place {:.2f} pelvis yaw {:.2f} {:.2f} {:.2f} aim {:.3f} "
            "{:.2f} at ({:.3f},{:.3f},{:.3f})",
            stageTime(), enemyStatusName(statusValue()), currentAttack, passive, stepping ? 1 : 0, clip(walkClip).time,
            clip(guardClip).time, clip(turnClip).time, blendProgress, blendFromClip, heading, targetAngle, facing,
            std::atan2(axes[0].x, axes[0].z), std::atan2(axes[1].x, axes[1].z), std::atan2(axes[2].x, axes[2].z),
            aimTwist, aimWeight, bodyPoint.x, bodyPoint.y, bodyPoint.z);
}

// Hanging, root places the whole skeleton, so the model origin is zero and the position just
// follows the body point. On the ground the heading places him, with the lean for lost life added
// first so that it is in the matrices.
void Roger::orient() {
    const bool spine = spineBone >= 0 && size_t(spineBone) < pose.rotations.size();
    if (status == EnemyStatus::Helicopter) {
        if (spine) {
            const Vec3 axis = leanTurnAxis({1, 0, 0});
            const GameContext* ctx = context();
            if (ctx && ctx->gameplay.heliAim) {
                aimFromHelicopter(axis);
            } else if (phase == 0) {
                // The fixed aim used when heliAim is off. The final 0.5 gives the half angle a
                // quaternion needs: a bearing of 3.1416 leaves 1.885, is clamped to 1.25664 and
                // yields 0.62832.
                const float theta = std::clamp(targetAngle - 1.25664f, -1.25664f, 1.25664f) * 0.5f;
                const float s = std::sin(theta);
                pose.rotations[size_t(spineBone)] = {std::cos(theta), s * axis.x, s * axis.y, s * axis.z};
            }
        }
        position = bodyPoint;
        if (model()) model()->computeMatrices(pose, root);
        modelOrigin = {};
        return;
    }
    const float a = heading + (status == EnemyStatus::Turning ? 3.1416f : 0.0f);
    if (spine && fullLife != 0) {
        // Full life gives no lean, and the half angle grows as life falls: 50 of 100 gives 0.5 *
        // -0.3927 * 0.5, about -0.098. It is multiplied onto the clip's rotation, so the animation
        // of the spine survives. The test on fullLife guards the division.
        const float theta = (1 - float(life) / float(fullLife)) * -0.3927f * 0.5f;
        const Vec3 axis = leanTurnAxis({0, 0.5f, 0});
        const float s = std::sin(theta);
        Quat& q = pose.rotations[size_t(spineBone)];
        q = quatMultiply(q, {std::cos(theta), s * axis.x, s * axis.y, s * axis.z});
    }
    applyFacingWithLook(a);
}

// Measures by trial: it writes the twist into the spine, rebuilds the matrices and returns the
// horizontal angle between the bazooka's axis and the line to the target. The pose stays changed,
// so the caller must save the spine rotation first and write the final one afterwards.
float Roger::aimError(float x) {
    const float s = std::sin(x / 2);
    pose.rotations[size_t(spineBone)] = {std::cos(x / 2), s * aimAxis.x, s * aimAxis.y, s * aimAxis.z};
    if (model()) model()->computeMatrices(pose, root);
    const Mat4& b = pose.world[size_t(bazookaBone)];
    const Vec3 p = translationOf(b), d = boss::axisOf(b, 2);
    const Vec3 t = targetHero ? targetHero->bodyPoint : p;
    return boss::wrapped(std::atan2(t.x - p.x, t.z - p.z) - std::atan2(d.x, d.z));
}

// Expects a valid spine bone, which orient checks. Once phase leaves 0 the goal is zero, so the
// twist unwinds while the weight fades back to the clip's own rotation.
void Roger::aimFromHelicopter(const Vec3& axis) {
    const float dt = stageStep();
    aimAxis = axis;
    const Quat q0 = pose.rotations[size_t(spineBone)];
    float goal = 0;
    if (phase == 0) {
        goal = aimTwist;
        if (targetHero && bazookaBone >= 0 && size_t(bazookaBone) < pose.world.size()) {
            const float d = aimError(aimTwist);
            // The slope is the drop in error per radian of twist, hence the plus sign in the step.
            // An error of 0.3 that falls to 0.2 at 0.1 more twist gives slope 1 and a goal 0.3
            // further on. A nearly flat slope would throw the goal far off, so the old twist is
            // kept.
            const float slope = (d - aimError(aimTwist + 0.1f)) / 0.1f;
            // One Newton step toward no aim error, at most 72 degrees either way.
            if (std::fabs(slope) > 0.2f) goal = std::clamp(aimTwist + d / slope, -1.2566371f, 1.2566371f);
        }
    }
    const float gap = goal - aimTwist;
    // Eases in close to the goal and is capped at 1.5 radians a second farther out. With dt 1/60,
    // a gap of 1 moves 0.025 by the cap, while a gap of 0.1 moves 0.01.
    const float move = std::min(std::fabs(gap) * std::min(6 * dt, 1.0f), 1.5f * dt);
    aimTwist += gap > 0 ? move : -move;
    // The clip and the aim cross-fade over 0.6 seconds in either direction.
    aimWeight = std::clamp(aimWeight + (phase == 0 ? dt : -dt) / 0.6f, 0.0f, 1.0f);
    const float s = std::sin(aimTwist / 2);
    pose.rotations[size_t(spineBone)] =
        slerp(q0, {std::cos(aimTwist / 2), s * axis.x, s * axis.y, s * axis.z}, aimWeight);
}

void Roger::helicopterStep() {
    const float dt = stageStep();
    CharacterClip& c = clip(helicopterClip);
    if (phase == 2) {
        c.time += dt;
        // The clip has two parts: start to endHit loops in flight, endHit to end is the landing.
        // Phase 2 skips whatever is left of the loop.
        if (c.time < c.endHit) c.time = c.endHit;
        if (!(c.time > c.end) && helicopterClip >= 0) return;
        clipForStatus();
        status = EnemyStatus::Waiting;
        // Must be read before the guard pose below replaces the flight pose.
        const Vec3 p = pelvisBone >= 0 ? bonePosition(pelvisBone) : modelOrigin;
        const GameContext* ctx = context();
        const bool inPlace = ctx && ctx->gameplay.rogerLandsInPlace;
        if (inPlace) {
            position.x = p.x;
            position.z = p.z;
        } else {
            position.x += p.x + rootAnchor.x;
            position.z += p.z + rootAnchor.z;
        }
        thinkTimer = 0;
        clip(guardClip).time = clip(guardClip).start;
        poseAt(guardClip, clip(guardClip).time);
        heading = targetAngle = 3.1416f;
        settle();
        if (inPlace) {
            // Heights come from the guard pose just settled. With groundHeight 0.015, a lowest
            // bone at 0.1 and no translation, position.y becomes -0.085, which brings that bone to
            // the ground.
            rootAnchor.y = -posePoint(lFootBone).y;
            const float low = heightFromClip ? restLowestHeight : lowestBoneHeight();
            position.y = groundHeight - low + definition()->translationY;
        }
        modelOrigin = position + rootAnchor;
        shadowOn = true;
        if (stage) stageDebugEvent(*stage, "roger lands");
        logInfo("roger lands at ({:.2f},{:.2f},{:.2f}) (pelvis was ({:.2f},{:.2f},{:.2f}))", position.x, position.y,
                position.z, p.x, p.y, p.z);
        return;
    }
    // With no hero within about 12.2 units (150 squared) the clip stands still, so he neither
    // moves on in the loop nor fires.
    if (phase != 0 || !targetHero || !stage || stage->heroes.empty() || nearestHero < 0 || nearestHero > 3 ||
        !(heroDistSq[size_t(nearestHero)] < 150))
        return;
    c.time += dt;
    // Wrapping the loop rearms the launcher, which gives one missile per pass, on the first step
    // beyond hitTime.
    if (c.time > c.endHit) {
        c.time = c.start;
        heliFired = false;
    } else if (c.time > c.hitTime && !heliFired) {
        heliFired = true;
        fireMissile();
    }
}

int32_t Roger::receiveBlow(const Blow& b) {
    // Missiles are his own weapon: they never hurt him.
    if (status == EnemyStatus::Helicopter || b.blowId == 1999 || life <= 0) return 0;
    return Enemy::receiveBlow(b);
}

int32_t Roger::receiveTake(const TakeInfo& take) {
    if (status == EnemyStatus::Helicopter) return 0;
    return Enemy::receiveTake(take);
}

// Refuses a fall during the punch until its striking window has closed, and during the leap until
// the clip reaches hitTime.
bool Roger::attackAllowsFall() {
    if (status == EnemyStatus::Fighting && currentAttack == 0) return clip(punchClip).time >= clip(punchClip).endHit;
    if (status == EnemyStatus::Jump) return clip(jumpClip).time >= clip(jumpClip).hitTime;
    return true;
}

} // namespace vorn::gameplay
