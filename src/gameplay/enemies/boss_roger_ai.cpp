// Roger's fight: his decision each think, the bazooka punch, the combo, the leap that ends
// in a missile shot, the missile itself and the blows they strike.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/boss_common.h"
#include "gameplay/enemies/boss_roger.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

// Chooses an action from the squared distance to the target, then plays it out over later updates.
// decide only starts things: it sets status, currentAttack and the first pose, and fightingStep or
// jumpStep carries them on until backToWaiting. updateBlows reads the same clip times and
// comboStep to know when and where he strikes. Each start commits the root and calls clipForStatus
// before changing status, since both belong to the action being left. The result tells the caller
// whether he is to walk.
bool Roger::decide() {
    const float dt = stageStep();
    replanTimer += dt;
    // Runs down on every call, also on those that return early below, so the cooldown is real time
    // and not a count of decisions.
    if (missileTimer > 0) missileTimer -= dt;
    thinkTimer += dt;
    // Spaces out the decisions: a stupidity of 5 allows one every 0.4 seconds. In between, the
    // answer is whatever he is already doing.
    if (thinkTimer < float(stupidity) * 0.08f || !stage) return status == EnemyStatus::Walking;
    thinkTimer = 0;
    boss::chooseTarget(*this);
    const bool hanging = status == EnemyStatus::Helicopter;
    // Without a hero to fight he drops back to guard, unless he is in the middle of an attack,
    // which is left to finish. A valid index without a target hero still makes him turn, and
    // strike within about 1.64 units (2.7 squared).
    if (!targetHero || !boss::indexValid(*this)) {
        if (hanging) return false;
        if (status != EnemyStatus::Waiting && status != EnemyStatus::Fighting) {
            commitRoot();
            blendProgress = 0;
            clipForStatus();
            status = EnemyStatus::Waiting;
            thinkTimer = 0;
            poseAt(guardClip, clip(guardClip).start);
            settle();
        }
        if (boss::indexValid(*this)) {
            if (boss::targetDistSq(*this) < 2.7f) {
                // One random bit picks between the punch, 0, and the combo, 1.
                startAttack(stageRandom(*stage) & 1, false, true, -1);
                say(-1);
            }
            targetAngle = boss::bearingTo(*this, stage->heroes[size_t(targetIndex)]->position);
        }
        return status == EnemyStatus::Walking;
    }
    boss::steerToTarget(*this);
    const bool ok = boss::facingOk(heading, targetAngle);
    const float D = boss::targetDistSq(*this);
    // Walking may begin only once the last blend has finished; until then the status stays as it
    // is and only the answer varies with behaviour.
    auto walkOn = [&] {
        if (blendProgress > 1) {
            if (status != EnemyStatus::Walking) {
                blendProgress = 0;
                clipForStatus();
                thinkTimer = 0;
                status = EnemyStatus::Walking;
            }
            return true;
        }
        return behaviour == 0 ? status != EnemyStatus::Waiting : status == EnemyStatus::Walking;
    };
    // Hanging from the helicopter he only keeps his target and its bearing for the aim.
    if (hanging) return false;
    // These spawns start neither the combo nor the distant shot here. They close in beyond 3, leap
    // between 2.5 and 3 when facing the target, and punch otherwise. The values are squared, so a
    // distance of 1.65 gives 2.72 and a leap.
    if (behaviour != 0) {
        if (D > 3) return walkOn();
        if (D > 2.5f && ok) startJump();
        else punch();
        return false;
    }
    if (D > 3) {
        // With the default 39 he must be more than about 6.2 units away. The cooldown starts at
        // the decision, not at the launch, so the length of the clip counts toward it.
        if (D > minDistSq && missileTimer <= 0) {
            missileTimer = cooldown;
            commitRoot();
            status = EnemyStatus::Fighting;
            thinkTimer = 0;
            currentAttack = 2;
            clip(missileClip).time = clip(missileClip).start;
            poseAt(missileClip, clip(missileClip).time);
            settle();
            airborne = false;
            attackFired = false;
            return false;
        }
        return walkOn();
    }
    if (D > 2.5f && ok) {
        // Below a quarter of his life he leaps every time; above that, three times in four he
        // starts the combo. With fullLife 100, 25 still passes (100 >= 100) and 24 does not. The
        // random number is drawn only when the life test passes.
        if (life * 4 >= fullLife && (stageRandom(*stage) & 3) != 0) {
            commitRoot();
            // Blends in only from walking; from other statuses the blend counts as already
            // finished. It must read status before the change below.
            blendProgress = status == EnemyStatus::Walking ? 0.0f : 1.0f;
            clipForStatus();
            status = EnemyStatus::Fighting;
            thinkTimer = 0;
            currentAttack = 1;
            playVoice(0);
            clip(comboClip).time = clip(comboClip).start;
            poseAt(comboClip, clip(comboClip).time);
            settle();
            comboStep = 0;
            airborne = false;
        } else {
            startJump();
        }
        return false;
    }
    punch();
    return false;
}

void Roger::punch() {
    commitRoot();
    blendProgress = 0;
    clipForStatus();
    status = EnemyStatus::Fighting;
    thinkTimer = 0;
    currentAttack = 0;
    playVoice(1);
    clip(punchClip).time = clip(punchClip).start;
    poseAt(punchClip, clip(punchClip).time);
    settle();
    airborne = false;
}

// With keepClip the blend is set up from the old status, and noBlend skips it unless he was
// walking; without keepClip blendProgress is left untouched. A negative voice stays silent.
void Roger::startAttack(int32_t kind, bool noBlend, bool keepClip, int32_t voice) {
    commitRoot();
    if (keepClip) {
        blendProgress = noBlend && status != EnemyStatus::Walking ? 1.0f : 0.0f;
        clipForStatus();
    }
    status = EnemyStatus::Fighting;
    thinkTimer = 0;
    currentAttack = kind;
    if (voice >= 0) playVoice(voice);
    const int32_t c = attackClip(kind);
    clip(c).time = clip(c).start;
    poseAt(c, clip(c).time);
    settle();
    airborne = false;
    attackFired = false;
    if (kind == 1) comboStep = 0;
}

// Leaves airborne alone: jumpStep sets it when the clip reaches hitTime off the ground.
void Roger::startJump() {
    commitRoot();
    blendProgress = 0;
    clipForStatus();
    status = EnemyStatus::Jump;
    thinkTimer = 0;
    playVoice(1);
    clip(jumpClip).time = clip(jumpClip).start;
    poseAt(jumpClip, clip(jumpClip).time);
    settle();
    jumpLanded = false;
}

// The missile clip ends atPelvis: he stays where the pelvis has got to, and modelOrigin is
// refreshed at once because update has already computed it for this frame. The other attacks
// commit the root instead. The pelvis must be read before the guard pose is set.
void Roger::backToWaiting(bool atPelvis) {
    if (atPelvis && pelvisBone >= 0) {
        const Vec3 p = bonePosition(pelvisBone);
        position.x = p.x;
        position.z = p.z;
    } else if (!atPelvis) {
        commitRoot();
    }
    blendProgress = 0;
    clipForStatus();
    status = EnemyStatus::Waiting;
    thinkTimer = 0;
    comboStep = 0;
    clip(guardClip).time = clip(guardClip).start;
    poseAt(guardClip, clip(guardClip).time);
    settle();
    if (atPelvis) modelOrigin = position + rootAnchor;
    airborne = false;
}

// A missing punch or missile clip, or an empty combo, ends the attack at once, so he cannot get
// stuck in Fighting.
void Roger::fightingStep() {
    const float dt = stageStep();
    if (currentAttack == 0) {
        if (advance(punchClip, dt) || punchClip < 0) backToWaiting(false);
        return;
    }
    if (currentAttack == 1) {
        const CharacterDef& def = *definition();
        if (!def.combo || def.combo->blows.empty()) {
            backToWaiting(false);
            return;
        }
        const std::vector<ComboBlowDef>& blows = def.combo->blows;
        const int n = int(blows.size());
        const int i = std::clamp(comboStep, 0, n - 1);
        CharacterClip& c = clip(comboClip);
        c.time += dt;
        // One clip holds all the blows, and crossing a blow's end moves to the next. With ends at
        // 0.4 and 0.9, time 0.42 makes comboStep 1, and passing 0.9 makes it 2, equal to n, which
        // ends the combo.
        if (c.time > blows[size_t(i)].end) {
            ++comboStep;
            if (comboStep < n) say(-1);
            else backToWaiting(false);
        }
        return;
    }
    CharacterClip& m = clip(missileClip);
    if (advance(missileClip, dt) || missileClip < 0) {
        backToWaiting(true);
        return;
    }
    // The flag limits the clip to one missile, although this condition holds on every step after
    // hitTime.
    if (m.time > m.hitTime) {
        if (!attackFired) {
            attackFired = true;
            fireMissile();
        }
    } else {
        attackFired = false;
    }
}

void Roger::jumpStep() {
    const float dt = stageStep();
    CharacterClip& c = clip(jumpClip);
    if (pastEnd(jumpClip)) {
        // Every leap ends in a missile shot.
        commitRoot();
        thinkTimer = 0;
        status = EnemyStatus::Fighting;
        currentAttack = 2;
        clip(missileClip).time = clip(missileClip).start;
        poseAt(missileClip, clip(missileClip).time);
        settle();
        airborne = jumpLanded = false;
        attackFired = false;
        return;
    }
    // True when his lowest point is within 0.15 of the ground, corrected by footDrop.
    const bool near = groundHeight + 0.15f - definition()->footDrop > lowOffset + bodyPoint.y;
    // The clip freezes at hitTime while he is in the air and runs on once he nears the ground, so
    // the landing frames wait for the fall however long it lasts.
    if (c.time < c.hitTime || near || jumpLanded) c.time += dt;
    if (near) {
        airborne = false;
        if (c.time > c.hitTime && !jumpLanded) {
            jumpLanded = true;
            startDustAtBones({rFootBone, lFootBone});
        }
    } else if (c.time >= c.hitTime && !airborne) {
        // Entered once per fall, because airborne then blocks it; a repeat would keep resetting
        // the fall's start height and time.
        airborne = true;
        falling = true;
        fallStartHeight = position.y;
        fallStartSpeed = 0.048f;
        fallTime = 0;
    }
}

// The missile leaves along the bazooka's own axis, not toward the target, so its accuracy is
// whatever the pose gives. The angles below serve only the log.
void Roger::fireMissile() {
    if (!stage || !stage->services || bazookaBone < 0) return;
    const Mat4 b = boneMatrix(bazookaBone);
    const Vec3 from = translationOf(b), d = boss::axisOf(b, 2);
    stage->services->fireShot(0, from, d, heading, -1);
    const float len = std::max(length(d), 1e-6f);
    // Rounding can push the ratio just past 1, where asin gives NaN, hence the clamp; a d.y of
    // half the length logs 30 degrees.
    const float up = std::asin(std::clamp(d.y / len, -1.0f, 1.0f)) * 57.2958f;
    const Vec3 t = targetHero ? targetHero->bodyPoint : from;
    const float off = boss::wrapped(std::atan2(t.x - from.x, t.z - from.z) - std::atan2(d.x, d.z)) * 57.2958f;
    logInfo("roger fires a missile ({}) up {:.1f} deg, {:.1f} deg off his target, twist {:.2f}",
            enemyStatusName(statusValue()), up, off, aimTwist);
}

void Roger::updateBlows() {
    if (status != EnemyStatus::Fighting) return;
    blow.angle = heading;
    blow.blood = false;
    if (currentAttack == 0) {
        const CharacterClip& c = clip(punchClip);
        // Both ends are exclusive, and the blow is sent again on each update inside the window,
        // from wherever the hand then is.
        if (!(c.hitTime < c.time && c.time < c.endHit)) return;
        // The bazooka swings with the hand: the blow reaches along it.
        blow.pointCount = 2;
        blow.points[0] = bonePosition(rHandBone);
        blow.points[1] = boss::boneFramePoint(*this, rHandBone, {0, 0, 0.8f});
        blow.power = 8;
        blow.toleranceSq = 0;
        blow.blowId = 0;
        sendBlow(blow, false, -1);
        return;
    }
    const CharacterDef& def = *definition();
    if (currentAttack != 1 || !def.combo || def.combo->blows.empty()) return;
    const std::vector<ComboBlowDef>& blows = def.combo->blows;
    const float t = clip(comboClip).time;
    // The window is shared by the whole combo, from the first blow's start to endHitTime, so there
    // is no pause between blows. comboStep only selects limb, power and blowId.
    if (!(blows[0].start < t && t < def.combo->endHitTime)) return;
    const int i = std::clamp(comboStep, 0, int(blows.size()) - 1);
    const int limb = blows[size_t(i)].limb;
    blow.pointCount = 1;
    blow.points[0] = bonePosition(limb == 1 ? lHandBone : limb == 2 ? rFootBone : limb == 3 ? lFootBone : rHandBone);
    blow.power = blows[size_t(i)].power;
    blow.toleranceSq = 0.2f;
    blow.blowId = i;
    sendBlow(blow, false, -1);
}

} // namespace vorn::gameplay
