// MrDrug struck: the blows and throws he takes, his falls and rises, the transformation of
// his first form and the death of his final form.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/boss_common.h"
#include "gameplay/enemies/boss_mrdrug.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

// Carries MrDrug through being struck, thrown, knocked out, transformed and killed. receiveBlow
// picks a hit kind, takes the life and starts the hit clip; isHitStep then plays it and leads to
// waiting, to risingStep or, in the end, to die. A throw goes through thrownStep and always
// continues in risingStep, which sends him down again if no life is left. The flags transformed
// and finalDeath decide whether an empty life means revival or death, so they must be set before
// the fall clip reaches its end time.
void MrDrug::isHitStep() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const int32_t hc = hitClips[std::clamp(hitKind, 0, 5)];
    CharacterClip& c = clip(hc);
    const bool fall = hitKind == FallBack || hitKind == FallForward;
    // Knocked out, he plays the clip on to a tuned time instead of its own end: 10 seconds by
    // default to revive, 11.367 to die.
    const float e = life > 0 ? c.end : finalDeath ? tuning.transformDeath : tuning.transformRevive;
    if (c.time > e || hc < 0) {
        if (life <= 0 && finalDeath) {
            die();
            life = 0;
            dyingClip = hitClips[FallBack];
            bloodEmitter->stop();
            return;
        }
        commitRoot();
        if (fall && life > 0) {
            status = EnemyStatus::Rising;
            const int32_t rc = riseClips[hitKind - 4];
            clip(rc).time = clip(rc).start;
            poseAt(rc, clip(rc).time);
        } else {
            status = EnemyStatus::Waiting;
            clip(guardClip).time = clip(guardClip).start;
            poseAt(guardClip, clip(guardClip).time);
            // The first form gets up again with half his life.
            if (life <= 0) life = fullLife / 2;
        }
        thinkTimer = 0;
        settle();
        landed = false;
        bloodEmitter->stop();
        return;
    }
    if (!fall) {
        c.time += dt;
        return;
    }
    // transformAt has to stay below transformRevive: the end test above returns first, and he
    // would otherwise revive still in his first form.
    if (!transformed && c.time > tuning.transformAt) transform();
    if (c.time > c.end && stage) stage->speedFactor = 1;
    bloodEmitter->setPosition(headBone >= 0 ? bonePosition(headBone) : modelOrigin);
    // lowOffset was measured when he was hit, so the sum estimates the height of his lowest limb.
    // With ground 0, lowOffset -0.9 and the body at 1.05 it gives 0.15, which is under 0.2 and
    // counts as down.
    const bool down = groundHeight + 0.2f > lowOffset + bodyPoint.y;
    // In the air the clip stops at hitTime and goes on only once he is down, so the landing never
    // plays before he lands.
    if (c.time < c.hitTime || down) c.time += dt;
    if (down) {
        airborne = false;
        if (c.time > c.hitTime && !landed) {
            landed = true;
            bloodEmitter->stop();
            startLandingDust();
            if (stage) playSoundAt(*stage, stage->hitSounds[11], position);
        }
    } else if (c.time >= c.hitTime && !airborne) {
        airborne = true;
        falling = true;
        fallStartSpeed = def.fallIsHit[hitKind == FallBack ? 0 : 1];
        fallTime = 0;
        fallStartHeight = position.y;
    }
}

void MrDrug::risingStep() {
    const float dt = stageStep();
    const int k = std::clamp(hitKind - 4, 0, 1);
    const int32_t rc = riseClips[k];
    CharacterClip& r = clip(rc);
    if (r.time > r.end || rc < 0) {
        status = EnemyStatus::Waiting;
        thinkTimer = 0;
        commitRoot();
        if (life <= 0) {
            // A throw took his last life while he rose: he falls again.
            hitKind = FallBack;
            clip(hitClips[FallBack]).time = clip(hitClips[FallBack]).start;
            poseAt(hitClips[FallBack], clip(hitClips[FallBack]).time);
            blendProgress = 1;
            status = EnemyStatus::IsHit;
            landed = false;
            if (stage) stage->speedFactor = 1;
            if (transformed) finalDeath = true;
        } else {
            // Getting up next to his target he answers with the head-butt at once; startCounter
            // replaces the Waiting status set above.
            if (targetHero && boss::indexValid(*this) && boss::targetDistSq(*this) <= tuning.fightDistanceSq)
                startCounter();
            else poseAt(guardClip, clip(guardClip).start);
            hitKind = 0;
        }
        settle();
        return;
    }
    // Past hitTime the rise advances only on the ground.
    if (r.time < r.hitTime || grounded()) {
        r.time += dt;
        if (grounded()) {
            airborne = false;
            return;
        }
    }
    if (!grounded() && r.time >= r.endHit && !airborne) {
        airborne = true;
        falling = true;
        fallStartSpeed = tuning.riseVy0[k];
        fallTime = 0;
        fallStartHeight = position.y;
    }
}

void MrDrug::thrownStep() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const int t = std::clamp(thrownType, 0, 6);
    const int32_t tc = thrownClips[t];
    CharacterClip& c = clip(tc);
    const bool turn = t == 0 || t == 2 || t == 3 || t == 6;
    if (tc >= 0 && c.time == c.start) {
        blendProgress = 1;
        poseAt(tc, c.start);
        if (turn) heading = targetAngle = boss::turnedHalf(targetAngle);
        settle();
    }
    if (c.time > c.end || tc < 0) {
        // The throw clip has carried his body away from position, so position is moved to the
        // pelvis first; otherwise he would get up where the throw began.
        const Vec3 pel = posePoint(pelvisBone);
        position = position + pel + rootAnchor;
        blendProgress = 1;
        // Types 0, 3, 4 and 6 leave him on the FallBack rise, while 1, 2 and 5 use the FallForward
        // one.
        hitKind = (t == 0 || t == 3 || t == 4 || t == 6) ? FallBack : FallForward;
        status = EnemyStatus::Rising;
        const int32_t rc = riseClips[hitKind - 4];
        clip(rc).time = clip(rc).start;
        poseAt(rc, clip(rc).time);
        thinkTimer = 0;
        if (turn) heading = targetAngle = boss::turnedHalf(targetAngle);
        settle();
        airborne = landed = false;
        return;
    }
    const bool down = grounded();
    if (c.time < c.hitTime || down) c.time += dt;
    if (down) {
        airborne = false;
        if (c.time > c.hitTime && !landed) {
            landed = true;
            playVoice(2);
            if (stage && stage->shakeTime <= 0) stage->shakeTime = 0.2f;
            startLandingDust();
            if (stage) playSoundAt(*stage, stage->hitSounds[11], position);
        }
    } else if (c.time >= c.hitTime && !airborne) {
        airborne = true;
        falling = true;
        fallStartSpeed = def.fallTaked[t == 0 ? 0 : 1];
        fallTime = 0;
        fallStartHeight = position.y;
    }
    if (c.time < c.hitTime && stage) {
        // His flying body knocks over whoever it meets.
        const Blow b =
            pointBlow(def.thrownPower, 0, bodyPoint, boss::turnedHalf(heading), def.thrownToleranceSq, false);
        for (StageEnemy* e : enemiesNow())
            if (e != this) e->receiveBlow(b);
        const std::vector<StageHero*> heroes = stage->heroes;
        for (StageHero* h : heroes) h->receiveBlow(b);
    }
}

// Answers 0 for a blow that is ignored or misses, 1 for one that lands, 2 for one countered
// without loss of life, and the definition's points for the one that finishes his final form.
int32_t MrDrug::receiveBlow(const Blow& b) {
    const CharacterDef& def = *definition();
    const bool fall = hitKind == FallBack || hitKind == FallForward;
    if (status == EnemyStatus::IsHit) {
        if (b.blowId == lastBlowId) return 0;
        // A falling boss can still be struck until the clip reaches hitTime, but not after.
        if (fall && clip(hitClips[hitKind]).time >= clip(hitClips[hitKind]).hitTime) return 0;
    }
    if (status == EnemyStatus::Rising || status == EnemyStatus::Taked || status == EnemyStatus::Dying ||
        status == EnemyStatus::Entering)
        return 0;
    if (status == EnemyStatus::Reacting && !(clip(headHitClip).time > clip(headHitClip).endHit)) return 0;
    if (life <= 0) return 0;

    const CharacterClip& was = clip(hitClips[std::clamp(hitKind, 0, 5)]);
    const bool reeling = status == EnemyStatus::IsHit && was.time < was.hitTime;
    const float d = std::fabs(b.angle - heading);
    // A blow's angle is the way it travels, so one close to his heading comes from behind; the
    // second test catches the wrap, as with heading 3 and angle -3, a gap of 6. A killing blow
    // never counts as behind, which sends it through the knock-out branch below.
    const bool behind = (d < 1.58f || d > 4.71f) && life - b.power > 0;

    Vec3 at;
    const int touched = touchedBy(b, at);
    if (touched < 0) return 0;
    if (touched == 0 && b.power > 2) bleed(at, behind ? heading : heading + 3.14f);
    // Set by frontal blows he survives too, but it has no effect until his life is gone.
    if (!behind && transformed) finalDeath = true;

    targetNearestWhenHit();
    bleedOrHitSound(b);

    // Enough time under blows that follow closely makes him counter: he returns before any life is
    // taken or hit clip started.
    if (sinceLastBlow < tuning.comboWindow && comboTime >= tuning.comboMin && status != EnemyStatus::Reacting) {
        if (pelvisBone >= 0) {
            const Vec3 p = bonePosition(pelvisBone);
            position.x = p.x;
            position.z = p.z;
        }
        startCounter();
        settle();
        modelOrigin = position + rootAnchor;
        return 2;
    }
    // After a lull the count starts afresh in the first form only; the final form keeps it.
    if (sinceLastBlow >= tuning.comboWindow && !transformed) comboTime = 0;

    sinceLastBlow = 0;
    thinkTimer = 0;
    lastBlowId = b.blowId;
    int32_t kind;
    if (behind) {
        // Struck from behind he faces the way the blow travels, brought back under pi: 4.0 becomes
        // -2.2832.
        heading = targetAngle = b.angle > 3.1416f ? b.angle - 6.2832f : b.angle;
        lastDamage = b.power;
        life -= b.power;
        // From behind, a power of 5 already fells him; from the front 5 to 7 only staggers him and
        // 8 is needed.
        if (b.power > 4) {
            kind = FallForward;
            knockDownCry();
        } else {
            kind = HitBack;
            playVoice(2);
        }
    } else {
        const float a = b.angle + 3.1416f;
        heading = targetAngle = a > 3.1416f ? a - 6.2832f : a;
        if (b.power < 5) {
            kind = touched == 1 ? HitDown : HitLow;
            playVoice(2);
        } else if (b.power <= 7) {
            kind = HitStrong;
            playVoice(2);
        } else {
            kind = FallBack;
            knockDownCry();
        }
        lastDamage = b.power;
        life -= b.power;
        if (life <= 0) {
            // Records only the life he really had: with 4 left and a power of 10, life is -6 here
            // and the damage becomes 4.
            lastDamage = life + b.power;
            life = 0;
            if (stage) stage->speedFactor = 0.25f;
            kind = FallBack;
            knockDownCry();
            logInfo("mrdrug knocked down ({})", transformed ? "final" : "transformation");
        }
    }

    hitKind = kind;
    const int32_t hc = hitClips[kind];
    clip(hc).time = clip(hc).start;
    if (pelvisBone >= 0) {
        const Vec3 p = bonePosition(pelvisBone);
        position.x = p.x;
        position.z = p.z;
    }
    // The limbs are measured in the old pose, so this must come before poseAt switches to the hit
    // clip.
    float feet = std::min(bonePosition(lFootBone).y, bonePosition(rFootBone).y);
    if (feet > bodyPoint.y) feet = bonePosition(rFootBone).y;
    float lowest = std::min({feet, bonePosition(lHandBone).y, bonePosition(rHandBone).y});
    if (heightFromClip) {
        // A boss still reeling keeps his height, so that repeated blows do not shift him;
        // otherwise a limb within 0.1 of the ground puts him on it.
        if (reeling) lowest = position.y;
        else if (lowest < groundHeight + 0.1f) lowest = groundHeight;
    }
    lowest = std::max(lowest, groundHeight);
    position.y = lowest;
    lowOffset = lowest - bodyPoint.y;
    fallStartSpeed = fallTime = 0;
    fallStartHeight = lowest;
    poseAt(hc, clip(hc).time);
    blendProgress = 1;
    status = EnemyStatus::IsHit;
    landed = false;
    settle();
    modelOrigin = position + rootAnchor;
    airborne = false;
    if (holder) {
        holder->releaseHold();
        holder = nullptr;
    }
    logDebug("enemy mrdrug hit: power {} blow {} life {}", b.power, b.blowId, life);
    return life <= 0 && transformed ? def.points : 1;
}

// Unlike receiveBlow, this does not turn away throws while he is rising, so his life can run out
// there; risingStep handles that case.
int32_t MrDrug::receiveTake(const TakeInfo& take) {
    if (status == EnemyStatus::Entering || status == EnemyStatus::Reacting || status == EnemyStatus::Dying) return 0;
    const int32_t before = life;
    int32_t answer = Enemy::receiveTake(take);
    // The first form's defeat must not pay out the points, so the answer becomes 3.
    if (!transformed && answer == definition()->points && life <= 0) answer = 3;
    if (transformed && before > 0 && life <= 0) finalDeath = true;
    return answer;
}

// The blood started here runs until isHitStep stops it, at the landing or at the end of the clip.
void MrDrug::knockDownCry() {
    bloodEmitter->setPosition(headBone >= 0 ? bonePosition(headBone) : modelOrigin);
    bloodEmitter->start();
    playVoice(3);
}

// Setting transformed first keeps isHitStep from calling this again on the next frame. Life stays
// at 0 here and comes back only when the clip reaches transformRevive.
void MrDrug::transform() {
    transformed = true;
    if (stage && stage->services) stage->services->explode(1, bodyPoint);
    if (stage) {
        Blow blast = pointBlow(tuning.transformPower, 1998, bodyPoint, 0, tuning.transformToleranceSq, false);
        auto strike = [&](Character* victim) {
            // Each victim gets his own angle, pointing away from the boss: for one straight along
            // +z atan2 gives 0, and adding pi makes the blow travel along +z.
            blast.angle = std::atan2(victim->bodyPoint.x - bodyPoint.x, victim->bodyPoint.z - bodyPoint.z) + 3.1416f;
            victim->receiveBlow(blast);
        };
        for (StageEnemy* e : enemiesNow())
            if (e != this) strike(e);
        const std::vector<StageHero*> heroes = stage->heroes;
        for (StageHero* h : heroes) strike(h);
    }
    playVoice(1);
    logInfo("mrdrug transforms (life {} -> {})", life, fullLife / 2);
    if (stage) stageDebugEvent(*stage, "mrdrug transforms");
}

void MrDrug::die() {
    status = EnemyStatus::Dying;
    const GameContext* ctx = context();
    const int violence = ctx && ctx->settings ? ctx->settings->violence : 0;
    if (hitKind == FallBack && violence > 0) {
        bloodEmitter->setFadeTime(1);
        bloodEmitter->setPosition(headBone >= 0 ? bonePosition(headBone) : modelOrigin);
        bloodEmitter->setVelocity({0, 3, 0});
        // A violence of 2 gives a burst of 26.
        bloodEmitter->burst(violence * 5 + 16);
        thinkTimer = 0;
    }
    if (targetHero) releaseRingSlot(targetHero);
    targetHero = nullptr;
    deathTimer = 0;
    if (stage) stage->speedFactor = 1;
    playVoice(3);
    if (stage) {
        // His fall takes his whole gang with him.
        for (StageEnemy* e : enemiesNow()) {
            if (e == this) continue;
            // With one life left and the blow placed on the enemy's own body, a power of 10 is
            // enough for whoever accepts it; only those whose life really ran out are made immune.
            e->life = 1;
            e->receiveBlow(pointBlow(10, 1001, e->bodyPoint, 0, 0, false));
            if (e->life <= 0)
                if (Enemy* other = dynamic_cast<Enemy*>(e)) other->immune = true;
        }
    }
    logInfo("mrdrug dies");
    if (stage) stageDebugEvent(*stage, "mrdrug dies");
}

} // namespace vorn::gameplay
