// The enemy's pose after its clip: the facing with a head (and neck) turn toward what it
// looks at, the spine leaning further the more life it has lost, the guard's turn on the
// spot with stepping legs under the idle upper body, the smooth end of hits, falls and rises,
// and the pose traces.
#include <algorithm>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "scene/animation.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// Brings an angle into the range above -3.1416 up to 3.1416, so that the difference of two
// headings gives the short way round: 3.5 becomes -2.7832.
float wrapAngle(float a) {
    while (a > 3.1416f) a -= 6.2832f;
    while (a <= -3.1416f) a += 6.2832f;
    return a;
}

// Takes half of the wanted turn, as a quaternion needs, so callers divide by two themselves.
Quat aboutLocalX(float halfAngle) { return {std::cos(halfAngle), std::sin(halfAngle), 0, 0}; }

} // namespace

// Multiplies the lean into the spine's local rotation and does not take it out again, so it needs
// a pose freshly sampled for this frame; a second call on the same pose would lean twice. The lean
// goes in before the facing, which is then applied to the leaned body.
void Enemy::orient() {
    const float angle = heading + (status == EnemyStatus::Turning ? 3.1416f : 0.0f);
    if (spineBone >= 0 && size_t(spineBone) < pose.rotations.size() && fullLife != 0 &&
        !switches::set(Switch::NoSpineLean)) {
        // Half the lean angle, growing with lost life: at half life it is 0.5 * -0.3927 * 0.5 =
        // -0.098, a lean of 11.25 degrees, and at zero life the lean is 22.5 degrees. The test of
        // fullLife above keeps the division defined.
        const float h = (1 - float(life) / float(fullLife)) * -0.3927f * 0.5f;
        if (!leanAxisReady) {
            leanAxis = normalize(leanTurnAxis(features.spineLeanAxis));
            leanAxisReady = true;
        }
        const float s = std::sin(h);
        Quat& r = pose.rotations[size_t(spineBone)];
        r = quatMultiply(r, {std::cos(h), s * leanAxis.x, s * leanAxis.y, s * leanAxis.z});
    }
    applyFacingWithLook(angle);
}

// Bends neck and head only for the duration of applyFacing, then puts the clip's local rotations
// back, so the look does not pile up in the pose. The bent rotations stay available in
// headTurnRotation and neckTurnRotation while headTurnOn is set.
void Enemy::applyFacingWithLook(float angle) {
    const float look = lookAngle;
    const bool head = headBone >= 0 && size_t(headBone) < pose.rotations.size();
    if (look == 0 || !head) {
        headTurnOn = false;
        applyFacing(angle);
        return;
    }
    const bool neck = neckBone >= 0 && size_t(neckBone) < pose.rotations.size();
    const Quat savedHead = pose.rotations[size_t(headBone)];
    const Quat savedNeck = neck ? pose.rotations[size_t(neckBone)] : Quat{};
    float rest = look;
    // Neck and head together turn by the whole look: with look 0.6 and neckShare 0.4 the neck
    // takes 0.24 and the head 0.36. Without a neck bone the head takes all of it.
    if (features.neckShare > 0 && neck) {
        pose.rotations[size_t(neckBone)] =
            quatMultiply(pose.rotations[size_t(neckBone)], aboutLocalX(look * features.neckShare / 2));
        rest = (1 - features.neckShare) * look;
    }
    pose.rotations[size_t(headBone)] = quatMultiply(pose.rotations[size_t(headBone)], aboutLocalX(rest / 2));
    headTurnOn = true;
    headTurnRotation = pose.rotations[size_t(headBone)];
    if (neck) neckTurnRotation = pose.rotations[size_t(neckBone)];
    applyFacing(angle);
    pose.rotations[size_t(headBone)] = savedHead;
    if (neck) pose.rotations[size_t(neckBone)] = savedNeck;
}

// Turns the axis by the 3x3 matrix, stored row by row, that the spine node's extras may carry. The
// extras are read on the first call only; without a usable matrix the axis comes back unchanged.
Vec3 Enemy::leanTurnAxis(const Vec3& axis) {
    if (!leanTurnRead) {
        leanTurnRead = true;
        if (spineBone >= 0 && model() && size_t(spineBone) < model()->nodes.size()) {
            const std::string& extras = model()->nodes[size_t(spineBone)].extras;
            // Parsing without exceptions gives a discarded value for malformed text, which then
            // fails the is_object test. An entry of the wrong type inside the array still throws
            // from get.
            const Json x = extras.empty() ? Json() : Json::parse(extras, nullptr, false);
            if (x.is_object() && x.contains("leanTurn") && x["leanTurn"].is_array() && x["leanTurn"].size() == 9) {
                JsonKeyScope scope("leanTurn");
                for (size_t i = 0; i < 9; ++i) {
                    const Json& e = x["leanTurn"][i];
                    JsonKeyScope entry(i);
                    leanTurn[i] = e.is_boolean() ? (e.get<bool>() ? 1.0f : 0.0f) : e.get<float>();
                }
                // Set only after all nine entries have converted, so a partly filled matrix is not
                // used.
                leanTurnPresent = true;
            }
        }
    }
    if (!leanTurnPresent) return axis;
    const float* m = leanTurn;
    return {m[0] * axis.x + m[1] * axis.y + m[2] * axis.z, m[3] * axis.x + m[4] * axis.y + m[5] * axis.z,
            m[6] * axis.x + m[7] * axis.y + m[8] * axis.z};
}

// Eases lookAngle toward a wanted head turn, which is zero in every status but Waiting. It reads
// nearestHero and heroDistSq, which measureHeroes fills.
void Enemy::updateLook() {
    const GameContext* ctx = context();
    if (!ctx || !ctx->gameplay.guardStepTurn) return;
    float a = 0;
    if (status == EnemyStatus::Waiting) {
        if (headBone >= 0) {
            float g = targetAngle;
            // A hero closer than 6 units on the ground (36 is the square) draws the look;
            // otherwise the head turns toward targetAngle. The angle runs from hero to enemy, the
            // same sense as in passiveFacing.
            if (stage && nearestHero >= 0 && size_t(nearestHero) < stage->heroes.size() &&
                heroDistSq[size_t(nearestHero)] < 36) {
                const Vec3& h = stage->heroes[size_t(nearestHero)]->bodyPoint;
                g = std::atan2(bodyPoint.x - h.x, bodyPoint.z - h.z);
            }
            a = std::clamp(wrapAngle(g - heading), -features.headLimit, features.headLimit);
        }
    } else {
        // Leaving Waiting ends a step turn at once, so the next wait does not begin in the middle
        // of one.
        stepping = false;
    }
    // Covers 12 percent of the remaining way per unit of tickRatio: from 0 toward 0.5 it gives
    // 0.06, then about 0.113. The cap at 1 keeps a long tick from overshooting.
    lookAngle += std::min(0.12f * (stage ? stage->tickRatio : 0.0f), 1.0f) * (a - lookAngle);
    // The easing only creeps toward zero, so the last bit is cut off; applyFacingWithLook then
    // takes its short path.
    if (std::fabs(lookAngle) < 0.0001f && a == 0) lookAngle = 0;
}

// Returns whether the turn on the spot may go on. It starts beyond deadZone but ends only under
// 0.035 rad, about 2 degrees, so it does not flicker at one threshold: with a deadZone of 0.5, an
// error of 0.4 is ignored, while 0.6 is worked off almost entirely. Both changes wait for the
// running blend to finish. Without a walk clip there is nothing to step with and turning is free.
bool Enemy::stepTurnGate() {
    if (walkClip < 0) return true;
    const float d = std::fabs(wrapAngle(targetAngle - heading));
    if (!stepping) {
        if (d <= features.deadZone || blendProgress < 1) return false;
        clipForStatus();
        blendProgress = 0;
        stepping = true;
        logDebug("enemy {} step turn {:.0f} deg t={:.2f}", name(), d * 180 / 3.1416f, stageTime());
        return true;
    }
    if (d < 0.035f && blendProgress >= 1) {
        clipForStatus();
        blendProgress = 0;
        stepping = false;
    }
    return true;
}

// Samples the pose before advancing the clip's time. While stepping, the guard clip's time stands
// still here, so the upper body holds that frame and the idle goes on from it afterwards.
void Enemy::waitingPose(float dt) {
    if (stepping) {
        CharacterClip& w = clip(walkClip);
        poseAt(walkClip, w.time);
        upperBodyFromIdle();
        w.time += dt * features.walkAnimRate * features.stepRate;
        if (w.time >= w.end) w.time = w.start;
    } else {
        CharacterClip& g = clip(guardClip);
        poseAt(guardClip, g.time);
        g.time += dt;
        if (g.time > g.end) g.time = g.start;
    }
}

// Replaces the upper body's rotations in the walk pose with those of the guard clip, so it has to
// run after the walk clip has been sampled. Translations and scales stay the walk's.
void Enemy::upperBodyFromIdle() {
    const scene::Model* m = model();
    if (!m) return;
    if (!upperBodyBuilt) {
        // Set before the search, so a model that yields no bones is not searched again each frame.
        upperBodyBuilt = true;
        const int32_t lKnee = m->parentOf(boneIndex("lCalf")), rKnee = m->parentOf(boneIndex("rCalf"));
        if (spineBone >= 0) {
            // Each bone's answers for the whole tree at once: a walk to the root for every
            // node would cost the tree's depth times its size.
            const std::vector<uint8_t> underSpine = m->nodesBelow(spineBone), underLeftKnee = m->nodesBelow(lKnee),
                                       underRightKnee = m->nodesBelow(rKnee);
            // The spine itself keeps the walk's rotation. Nodes below the knees are left out as
            // well, which matters for a skeleton whose legs hang under the spine.
            for (size_t n = 0; n < m->nodes.size(); ++n)
                if (int32_t(n) != spineBone && underSpine[n] && !underLeftKnee[n] && !underRightKnee[n])
                    upperBody.push_back(int32_t(n));
        }
    }
    const CharacterClip& idle = clip(guardClip);
    if (upperBody.empty() || guardClip < 0 || idle.modelClip < 0) return;
    // The scratch pose starts as the walk pose, so a node that the sampling does not write keeps
    // its value.
    scratchPose.translations = pose.translations;
    scratchPose.rotations = pose.rotations;
    scratchPose.scales = pose.scales;
    scene::sampleAnimation(*m, m->animations[size_t(idle.modelClip)], idle.time, scratchPose);
    for (int32_t n : upperBody)
        if (size_t(n) < pose.rotations.size()) pose.rotations[size_t(n)] = scratchPose.rotations[size_t(n)];
}

void Enemy::endHitBlend() {
    const bool fall = hitKind == FallBack || hitKind == FallForward;
    const char* event = status == EnemyStatus::IsHit && fall ? "enemy fall end"
                        : status == EnemyStatus::Rising      ? "enemy rise end"
                                                             : "enemy hit end";
    if (stage) stageDebugEvent(*stage, event);
    // Records the bone offsets before the clip changes, so that the next trace measures the jump
    // against the last pose of the hit.
    traceHitBlend(true);
    if (definition() && features.hitEndBlend && !switches::set(Switch::NoHitEndBlend)) {
        clipForStatus();
        // A blend needs a clip to come from; with none, the new clip shows at once.
        if (blendFromClip >= 0) {
            blendProgress = 0;
            hitEndBlending = true;
        }
    }
}

// True tells that the enemy is passive, whether or not it watches. A watching one aims at the
// first hero in the list, not the nearest: for a hero at (0, -3) seen from the origin, targetAngle
// is 0.
bool Enemy::passiveFacing() {
    if (!passive) return false;
    if (watch && stage && !stage->heroes.empty()) {
        const Vec3& h = stage->heroes.front()->position;
        targetAngle = std::atan2(bodyPoint.x - h.x, bodyPoint.z - h.z);
    }
    return true;
}

void Enemy::traceHitBlend(bool reset) {
    if (!switches::set(Switch::TraceHitBlend)) return;
    const int32_t bones[5] = {headBone, lHandBone, rHandBone, lFootBone, rFootBone};
    const Vec3 pel = posePoint(pelvisBone);
    float largest = 0;
    for (int i = 0; i < 5; ++i) {
        // Offsets are taken from the pelvis, so movement of the whole body does not count as a
        // jump.
        const Vec3 offset = posePoint(bones[i]) - pel;
        if (!reset) largest = std::max(largest, length(offset - hitBlendOffsets[i]));
        hitBlendOffsets[i] = offset;
    }
    if (reset) {
        hitBlendFrames = 12;
        return;
    }
    logInfo("hitblend {} frame {} jump_mm {:.1f} blend {:.2f}", name(), 12 - hitBlendFrames, largest * 1000,
            std::min(blendProgress, 1.0f));
    --hitBlendFrames;
}

void Enemy::tracePose() {
    if (!switches::set(Switch::TraceEnemyPose)) return;
    float t = -1;
    if (status == EnemyStatus::IsHit) t = clip(hitClips[std::clamp(hitKind, 0, 5)]).time;
    else if (status == EnemyStatus::Rising) t = clip(riseClips[std::clamp(hitKind - 4, 0, 1)]).time;
    else if (status == EnemyStatus::Waiting) t = clip(guardClip).time;
    // The logged lowbone is an index into this order: 0 is the left foot, 2 the pelvis, 5 the
    // head.
    const int32_t bones[6] = {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone};
    float lowest = 1e30f;
    int lowBone = 0;
    for (int i = 0; i < 6; ++i) {
        const float y = bonePosition(bones[i]).y;
        if (y < lowest) {
            lowest = y;
            lowBone = i;
        }
    }
    const Vec3 pel = bonePosition(pelvisBone);
    logInfo("epose {}#{} st {} ht {} t {:.3f} pel {:.3f} {:.3f} {:.3f} low {:.3f} floor {:.3f} blend {:.2f} sim {:.3f} "
            "pos {:.3f} {:.3f} tr {:.3f} {:.3f} src {} lowbone {} torso {:.3f}",
            name(), identity, enemyStatusName(statusValue()), hitKind, t, pel.x, pel.y, pel.z, lowest, floorHeight,
            std::min(blendProgress, 9.0f), stageTime(), position.x, position.z, rootAnchor.x, rootAnchor.z,
            blendFromClip, lowBone, spineBone >= 0 ? bonePosition(spineBone).y : -1.0f);
    if (const scene::Model* m = model(); m && pelvisBone >= 0) {
        const int32_t parent = m->parentOf(pelvisBone);
        if (parent >= 0) {
            const Vec3 r = bonePosition(parent);
            logInfo("eroot {}#{} root {:.3f} {:.3f} {:.3f} pel {:.3f} {:.3f} {:.3f} sim {:.3f}", name(), identity, r.x,
                    r.y, r.z, bodyPoint.x, bodyPoint.y, bodyPoint.z, stageTime());
        }
    }
}

void Enemy::traceGuard() {
    if (!switches::set(Switch::TraceGuard)) return;
    float headHeading = 0;
    if (headBone >= 0 && size_t(headBone) < pose.world.size()) {
        const float* m = pose.world[size_t(headBone)].m;
        float best = -1;
        // Of the head's three axes, stored in the matrix at steps of four, the one with the
        // longest ground projection gives the heading, so the trace does not depend on which axis
        // points forward.
        for (int axis = 0; axis < 3; ++axis) {
            const float x = m[axis * 4], z = m[axis * 4 + 2];
            const float h = x * x + z * z;
            if (h > best) {
                best = h;
                headHeading = std::atan2(x, z);
            }
        }
    }
    const Vec3 lf = bonePosition(lFootBone), rf = bonePosition(rFootBone);
    logInfo(
        "eguard: {} t={:.4f} {} rot={:.5f} dir={:.5f} step={} look={:.4f} pel={:.4f},{:.4f} lf={:.4f},{:.4f},{:.4f} "
        "rf={:.4f},{:.4f},{:.4f} head={:.4f} hands={:.4f},{:.4f}",
        name(), stageTime(), enemyStatusName(statusValue()), heading, targetAngle, stepping ? 1 : 0, lookAngle,
        bodyPoint.x, bodyPoint.z, lf.x, lf.y, lf.z, rf.x, rf.y, rf.z, headHeading,
        bonePosition(lHandBone).y - bodyPoint.y, bonePosition(rHandBone).y - bodyPoint.y);
}

} // namespace vorn::gameplay
