// MrDrug's fight: his choice of target and move, the wait-walk cycle, the quake punch, the
// combo, the turn attack, the jump-shot, the counter head-butt and the blows they strike.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/boss_common.h"
#include "gameplay/enemies/boss_mrdrug.h"
#include "gameplay/world/stage_world.h"

namespace vorn::gameplay {

// Chooses MrDrug's next move and plays it out frame by frame. decide answers true when he should
// be walking; on false he either keeps what he is doing or has just been put into a wait, an
// attack or a jump-shot. The start methods rewind the move's clip and set status, the step methods
// advance that clip, and updateBlows compares the same clip time with the hit window to strike.
// Those three therefore share status, currentAttack, comboStep and the clip times. The punch, the
// combo and the jump-shot hand him back to waiting when they end.
void MrDrug::walkStep() {
    if (passiveFacing()) return;
    const EnemyStatus s0 = status;
    const float d = std::fabs(heading - targetAngle);
    // Angles are in radians, so a gap between 2.09 and 4.19, about 120 to 240 degrees, means the
    // target is behind him. With heading 0 and targetAngle 3 he makes the turn attack; with
    // targetAngle 1 he goes on to decide.
    if (2.09f < d && d < 4.19f && s0 != EnemyStatus::Walking) {
        // His half turn is an attack of its own.
        clip(turnClip).time = 0;
        commitRoot();
        clipForStatus();
        poseAt(turnClip, 0);
        settle();
        heading = targetAngle = boss::turnedHalf(heading);
        status = EnemyStatus::Turning;
        thinkTimer = 0;
        playVoice(0);
        return;
    }
    if (!decide()) return;
    CharacterClip& w = clip(walkClip);
    // s0 was taken before decide, so the walk is posed here even if startWalkingBlend has just set
    // the status, and also when waitCycle answered true without setting it because a blend was
    // still running.
    if (s0 != EnemyStatus::Walking) {
        commitRoot();
        poseAt(walkClip, w.time);
        settle();
        status = EnemyStatus::Walking;
        thinkTimer = 0;
    }
    w.time += stageStep();
    if (w.time >= w.end) w.time = w.start;
}

void MrDrug::startWalkingBlend() {
    blendProgress = 0;
    clipForStatus();
    thinkTimer = 0;
    status = EnemyStatus::Walking;
}

// Holds him waiting until pauseTimer reaches waitingTime, then lets him walk; it answers true from
// then on, even while an unfinished blend delays the change of status.
bool MrDrug::waitCycle() {
    if (pauseTimer < tuning.waitingTime) {
        if (status != EnemyStatus::Waiting) toWaiting(0);
        return false;
    }
    if (blendProgress > 1 && status != EnemyStatus::Walking) startWalkingBlend();
    return true;
}

// The keener variant: the pause counts only if he is already waiting, and an unfinished blend
// leaves him walking only if he walked before.
bool MrDrug::walkOrKeep() {
    if (status == EnemyStatus::Waiting && !(pauseTimer > tuning.waitingTime)) return false;
    if (blendProgress > 1) {
        if (status != EnemyStatus::Walking) startWalkingBlend();
        return true;
    }
    return status == EnemyStatus::Walking;
}

bool MrDrug::think() { return decide(); }

bool MrDrug::decide() {
    const float dt = stageStep();
    replanTimer += dt;
    thinkTimer += dt;
    // Between decisions the last answer stands: with a stupidity of 5 he chooses anew once 0.4
    // seconds have gathered, and until then only a walk goes on.
    if (thinkTimer < float(stupidity) * 0.08f || !stage) return status == EnemyStatus::Walking;
    thinkTimer = 0;
    boss::chooseTarget(*this);
    const float F = tuning.fightDistanceSq;
    if (targetHero && boss::indexValid(*this)) {
        const float bearing = boss::steerToTarget(*this);
        const bool ok = boss::facingOk(heading, bearing);
        const float D = boss::targetDistSq(*this);
        const bool hurt = float(life) < 0.75f * float(fullLife);
        if (behaviour == 0) {
            // D and F are squared distances. With F at 3, D = 10 brings the quake punch (over 9,
            // not over 12) and D = 5 the combo, or the jump-shot once he is down to a quarter of
            // his life. Past 12 he approaches, but between 12 and 13.5 an unhurt boss pauses
            // first.
            if (D > 4 * F) return hurt || D > 4.5f * F ? walkOrKeep() : waitCycle();
            if (!ok) return status == EnemyStatus::Walking;
            if (D > 3 * F) startAttack(0, true);
            else if (D > F && !(float(life) > 0.25f * float(fullLife))) startJumpShot();
            else startAttack(1, true);
            return false;
        }
        const bool above = targetHero->bodyPoint.y - bodyPoint.y > 0.7f;
        // Here the quake punch is for far targets: with F at 3 he uses it from D = 18 and the
        // combo up to 3, while a target over 0.7 higher gets neither.
        if (!above && (D <= F || D >= 6 * F)) {
            if (!ok) return status == EnemyStatus::Walking;
            startAttack(D <= F ? 1 : 0, true);
            return false;
        }
        if (hurt || D > 2 * F) {
            if (above && ok) {
                startJumpShot();
                return false;
            }
            return walkOrKeep();
        }
        return waitCycle();
    }
    // Without a target he falls back to waiting but lets a running attack finish; whoever the
    // index still points at is struck with a random move if nearer than F - 0.3.
    if (status != EnemyStatus::Waiting && status != EnemyStatus::Fighting) toWaiting(0);
    if (boss::indexValid(*this)) {
        if (boss::targetDistSq(*this) < F - 0.3f) {
            commitRoot();
            blendProgress = 0;
            startAttack(stageRandom(*stage) & 1, false);
        }
        targetAngle = boss::bearingTo(*this, stage->heroes[size_t(targetIndex)]->position);
    }
    return status == EnemyStatus::Walking;
}

void MrDrug::startAttack(int32_t kind, bool noBlend) {
    commitRoot();
    // Coming out of a walk, the attack blends from 0 even when noBlend is asked.
    if (noBlend && status != EnemyStatus::Walking) {
        blendProgress = 1;
    } else {
        blendProgress = 0;
        clipForStatus();
    }
    status = EnemyStatus::Fighting;
    thinkTimer = 0;
    playVoice(0);
    currentAttack = kind;
    const int32_t c = kind == 0 ? punchClip : comboClip;
    clip(c).time = clip(c).start;
    poseAt(c, clip(c).time);
    settle();
    comboStep = 0;
}

void MrDrug::startJumpShot() {
    commitRoot();
    blendProgress = 0;
    clipForStatus();
    // He snaps to the target's direction at once, because jumpShotStep aims both shots by heading.
    heading = targetAngle;
    status = EnemyStatus::Jump;
    thinkTimer = 0;
    clip(jumpClip).time = clip(jumpClip).start;
    poseAt(jumpClip, clip(jumpClip).time);
    settle();
    shotFired = false;
    landed = false;
}

void MrDrug::startCounter() {
    clip(headHitClip).time = clip(headHitClip).start;
    poseAt(headHitClip, clip(headHitClip).time);
    status = EnemyStatus::Reacting;
    playVoice(0);
}

void MrDrug::fightingStep() {
    const float dt = stageStep();
    if (currentAttack == 0) {
        CharacterClip& p = clip(punchClip);
        if (p.time >= p.end || punchClip < 0) {
            toWaiting(0);
            return;
        }
        // True only in the frame that carries the clip across hitTime, so the quake goes out once
        // per punch: with hitTime 0.5 and steps of 0.02, the step from 0.49 to 0.51 sets it off.
        if (p.time < p.hitTime && p.time + dt >= p.hitTime) {
            if (stage->shakeTime <= 0) {
                stage->shakeTime = tuning.quakeShake;
                playSoundAt(*stage, stage->hitSounds[11], position);
            }
            // The ground shakes under everyone: the blow is offered at each victim's own place,
            // at his ground level, so that it reaches only those standing on the ground.
            Blow quake = pointBlow(tuning.quakePower, 0, {}, heading, tuning.quakeToleranceSq, false);
            auto strike = [&](Character* victim) {
                quake.points[0] = {victim->bodyPoint.x, position.y, victim->bodyPoint.z};
                victim->receiveBlow(quake);
            };
            // The loop runs over a copy, so a blow that changes stage->heroes cannot invalidate
            // it.
            const std::vector<StageHero*> heroes = stage->heroes;
            for (StageHero* h : heroes) strike(h);
            for (StageEnemy* e : enemiesNow())
                if (e != this) strike(e);
            logInfo("mrdrug quake");
        }
        p.time += dt;
        return;
    }
    const CharacterDef& def = *definition();
    if (!def.combo || def.combo->blows.empty()) {
        toWaiting(0);
        return;
    }
    const std::vector<ComboBlowDef>& blows = def.combo->blows;
    const int n = int(blows.size());
    const int i = std::clamp(comboStep, 0, n - 1);
    CharacterClip& c = clip(comboClip);
    c.time += dt;
    // All the combo's blows lie in one clip, so the time is not rewound between them; comboStep
    // moves on as each blow's end is passed.
    if (c.time >= blows[size_t(i)].end) {
        ++comboStep;
        if (comboStep < n) {
            playVoice(0);
        } else {
            comboStep = 0;
            toWaiting(0);
        }
    }
}

void MrDrug::jumpShotStep() {
    const float dt = stageStep();
    CharacterClip& c = clip(jumpClip);
    if (pastEnd(jumpClip)) {
        commitRoot();
        thinkTimer = 0;
        blendProgress = 1;
        status = EnemyStatus::Waiting;
        clip(guardClip).time = clip(guardClip).start;
        poseAt(guardClip, clip(guardClip).time);
        settle();
        landed = false;
        return;
    }
    // Heading 0 looks along -z, hence the two minus signs; shotFired keeps the shots to one pair
    // per jump.
    if (c.time > c.hitTime && !shotFired) {
        const Vec3 d{-std::sin(heading), tuning.jumpShotUp, -std::cos(heading)};
        shoot(d, d);
        shotFired = true;
    }
    boss::leapStep(*this, c, grounded(), tuning.jumpShotVy0, dt);
}

void MrDrug::updateBlows() {
    blow.angle = heading;
    blow.blood = false;
    blow.pointCount = 1;
    auto window = [&](int32_t index) {
        const CharacterClip& c = clip(index);
        return c.hitTime < c.time && c.time < c.endHit;
    };
    auto send = [&](int32_t bone, int32_t power, float tolerance, int32_t id, bool enemies) {
        blow.points[0] = bonePosition(bone);
        blow.power = power;
        blow.toleranceSq = tolerance;
        blow.blowId = id;
        sendBlow(blow, enemies, -1);
    };
    switch (status) {
    case EnemyStatus::Fighting: {
        if (currentAttack == 0) {
            if (window(punchClip)) send(rHandBone, tuning.punchPower, tuning.punchToleranceSq, 0, true);
            return;
        }
        const CharacterDef& def = *definition();
        if (!def.combo || def.combo->blows.empty()) return;
        const std::vector<ComboBlowDef>& blows = def.combo->blows;
        const int i = std::clamp(comboStep, 0, int(blows.size()) - 1);
        const float t = clip(comboClip).time;
        // One window covers the whole combo, from the first blow's hit to endHitTime. Within it
        // the step picks limb and power, and serves as blow id so that successive blows can be
        // told apart.
        if (!(blows[0].hit < t && t < def.combo->endHitTime)) return;
        const int limb = blows[size_t(i)].limb;
        const int32_t bone = limb == 1   ? lHandBone
                             : limb == 2 ? rFootBone
                             : limb == 3 ? lFootBone
                             : limb == 6 ? headBone
                                         : rHandBone;
        send(bone, blows[size_t(i)].power, 0.5f, i, true);
        return;
    }
    case EnemyStatus::Turning:
        if (window(turnClip)) send(lHandBone, tuning.turnPower, tuning.turnToleranceSq, 2, false);
        return;
    case EnemyStatus::Reacting:
        if (window(headHitClip)) send(headBone, tuning.headPower, tuning.headToleranceSq, 5, false);
        return;
    default: return;
    }
}

} // namespace vorn::gameplay
