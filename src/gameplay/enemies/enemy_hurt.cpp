// The enemy struck: whether a blow counts, how the enemy reacts (a hit or a fall, a parry,
// a counter, an armoured shrug), what it loses and what the striker is told; the hit, rise
// and dying statuses, the kill's slow motion and the landing dust.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

namespace {

// Judges a blow, applies its damage and plays the reaction through to recovery or death.
// receiveBlow() first runs through the refusals, then spends the blow on a counter, a parry or a
// loss of life, and picks a hitKind. isHitStep() plays that kind's clip and passes on to Waiting,
// to risingStep() after a fall, or to die(), after which dyingStep() fades the body or settles the
// corpse. Holds and throws share loseLife() through killedByHold(), and hitKind links the hit clip
// to the matching rise clip.
float wrapHalfTurn(float a) { return a > 3.1416f ? a - 6.2832f : a; }

bool corpsesStay(const GameContext* ctx) { return ctx && ctx->build().corpsesStay; }

} // namespace

// Gives 0 for the head, 1 for the left foot, 2 for the pelvis and -1 for a miss, when at is left
// unset. The first point that touches wins, and for that point the head is tried before the
// others.
int Enemy::touchedBy(const Blow& b, Vec3& at) const {
    // The squares are added, not the lengths: a tolerance of 0.3 and a hurt radius of 0.4 reach
    // 0.5.
    const float reachSq = b.toleranceSq + definition()->hurtRadiusSq;
    const int32_t bones[3] = {headBone, lFootBone, pelvisBone};
    for (int i = 0; i < std::clamp(b.pointCount, 0, 5); ++i)
        for (int k = 0; k < 3; ++k) {
            const Vec3 d = b.points[size_t(i)] - boneOnStage(bones[k]);
            if (dot(d, d) < reachSq) {
                at = b.points[size_t(i)];
                return k;
            }
        }
    return -1;
}

// An enemy without a target takes on the nearest hero when struck, and the stage's limit per hero
// goes up by one to make room, up to 5. The heroes list is known not to be empty by then, so a
// nearestHero of -1 clamps to the first hero.
void Enemy::targetNearestWhenHit() {
    if (targetHero || !stage || stage->maxEnemiesPerHero >= 5 || stage->heroes.empty()) return;
    ++stage->maxEnemiesPerHero;
    targetIndex = std::clamp(nearestHero, 0, int32_t(stage->heroes.size()) - 1);
    targetHero = stage->heroes[size_t(targetIndex)];
    takeRingSlot(targetHero);
}

void Enemy::bleedOrHitSound(const Blow& b) {
    if (b.blood) {
        bleed(b.points[0], b.angle + 3.1416f);
        if (stage) playSoundAt(*stage, stage->hitSounds[9], position);
    } else {
        playHitSound(b.power);
    }
}

// Answers 0 for a blow that does not count, 1 for one survived, 2 for one countered or parried,
// and killAnswer() for a kill. The refusals come before anything is changed, so a new one belongs
// above the first bleed() call.
int32_t Enemy::receiveBlow(const Blow& b) {
    if (stageKill) return 0;
    // Taken before any blood of this blow is emitted, so that a parry further down can hand
    // exactly this blow's blood to fadeFrom().
    const uint32_t bloodSerial = bloodEmitter->nextSerial();

    Vec3 at;
    const int touched = touchedBy(b, at); // 0 head, 1 left foot, 2 pelvis

    const bool fall = hitKind == FallBack || hitKind == FallForward;
    // While the enemy reels, defends or has its unhit window running, the blow id it last took is
    // refused. A swing that touches over several steps thus counts once, while a new id still gets
    // through.
    if (status == EnemyStatus::IsHit || (status == EnemyStatus::Defense && features.defense) || unhitTimer > 0) {
        bool refused = b.blowId == lastBlowId;
        // A falling enemy can be struck again by a new blow until its fall clip reaches hitTime;
        // after that it is out of reach until it has risen.
        if (!refused && status == EnemyStatus::IsHit && fall) {
            const CharacterClip& c = clip(hitClips[hitKind]);
            refused = !(c.time < c.hitTime);
        }
        if (refused) {
            if (switches::set(Switch::TraceBlows) && b.blowId == lastBlowId && touched >= 0)
                logInfo("blow: enemy {} ignores blow {} power {}: still reeling from the same blow id", name(),
                        b.blowId, b.power);
            return 0;
        }
    }
    // Held is not in this list: a held enemy can be struck, and the reaction below then frees it
    // from its holder.
    if (status == EnemyStatus::Rising || status == EnemyStatus::Taked || status == EnemyStatus::Dying ||
        status == EnemyStatus::Taking)
        return 0;
    if (status == EnemyStatus::Entering && clip(entranceClip).time <= features.entrance.invulnerableUntil) return 0;
    if (immune) return 0;
    // With armoredMinPower 5, a blow of power 4 during the armoured attack does nothing at all.
    // Stronger ones cost life, and armoredNoReaction decides further down whether the attack is
    // interrupted.
    const bool armoured =
        status == EnemyStatus::Fighting && features.armoredAttack >= 0 && currentAttack == features.armoredAttack;
    if (armoured && b.power < features.armoredMinPower) return 0;
    if (features.counterReact) {
        // The counter cannot be broken before its clip passes endHit.
        if (status == EnemyStatus::Reacting && clip(reactionClip).time <= clip(reactionClip).endHit) return 0;
        if (life < 1) return 0;
    }
    // A blow travelling the way the enemy faces comes from behind. With heading 0, angle 0 is a
    // blow in the back and 3.14 one in the face; the 4.71 test covers angles that lie on either
    // side of the wrap.
    const float d = std::fabs(b.angle - heading);
    const bool behind = d < 1.58f || d > 4.71f;
    if (touched < 0) return 0;
    if (touched == 0 && b.power > 2) bleed(at, behind ? heading : heading + 3.14f);

    // Taken.
    if (features.unhitWindow > 0) unhitTimer = features.unhitWindow;
    if (stage && (features.resetSlowMoOnHit || (status == EnemyStatus::Entering && features.entrance.slowMo > 0)))
        stage->speedFactor = 1;
    wallsOff = propsOff = false;
    targetNearestWhenHit();
    bleedOrHitSound(b);

    // A counter in the middle of a combo.
    if (features.counterReact && life > 0) {
        // The counter returns before loseLife(), so the blow that triggers it costs no life, and
        // its id is not stored as lastBlowId. It needs the last blow to be recent and comboTime to
        // have reached comboMin.
        if (sinceLastBlow < features.comboWindow && comboTime >= features.comboMin && status != EnemyStatus::Reacting &&
            reactionClip >= 0) {
            startClip(reactionClip, EnemyStatus::Reacting, Blend::Kept);
            playVoice(features.voiceReact);
            return 2;
        }
        if (sinceLastBlow >= features.comboWindow) comboTime = 0;
    }

    sinceLastBlow = 0;
    thinkTimer = 0;
    lastBlowId = b.blowId;
    // Worked out now because startClip() below replaces the status it depends on.
    const bool blend = features.hitBlend && (status == EnemyStatus::Walking || status == EnemyStatus::Held ||
                                             status == EnemyStatus::Dancing || status == EnemyStatus::Fighting ||
                                             status == EnemyStatus::Running || status == EnemyStatus::Defense ||
                                             status == EnemyStatus::Joking || status == EnemyStatus::Sleeping);
    if (b.power > 4) dropWeapon();

    auto killSlowMo = [&] {
        if (features.killSlowMo > 0 && stage) stage->speedFactor = features.killSlowMo;
    };
    int32_t kind;
    // From behind, the enemy is turned along the blow and falls forward if the blow kills or has
    // power above 4. A weaker one gives HitBack.
    if (behind) {
        heading = targetAngle = wrapHalfTurn(b.angle);
        if (loseLife(b.power)) {
            killSlowMo();
            kind = FallForward;
            hurtBurst();
        } else if (b.power > 4) {
            kind = FallForward;
            hurtBurst();
        } else {
            kind = HitBack;
            say(features.voiceHurt);
        }
    } else {
        // From the front it is turned to face the striker: a blow at 0.5 gives 3.6416, wrapped to
        // -2.6416.
        heading = targetAngle = wrapHalfTurn(b.angle + 3.1416f);
        // Below 5 the place touched picks the clip, with the foot giving HitDown; 5 to 7 give
        // HitStrong, and 8 or more a fall.
        if (b.power < 5) {
            kind = touched == 1 ? HitDown : HitLow;
            say(features.voiceHurt);
        } else if (b.power <= 7) {
            kind = HitStrong;
            say(features.voiceHurt);
        } else {
            kind = FallBack;
            hurtBurst();
        }
        // An attacking enemy can still parry while its attack clip is younger than
        // defenseEarlyBlowTime.
        const bool parryStatus = status == EnemyStatus::Walking || status == EnemyStatus::Waiting ||
                                 status == EnemyStatus::Defense ||
                                 (status == EnemyStatus::Fighting &&
                                  clip(attackClipIndex(currentAttack)).time < features.defenseEarlyBlowTime);
        // Tested before loseLife(), so a parried blow takes no life. Its id has been stored, so
        // the same swing is refused while the defence lasts.
        if (b.power < 5 && features.defense && b.power <= features.defenseMaxPower && defenseClip >= 0 && parryStatus) {
            startClip(defenseClip, EnemyStatus::Defense, Blend::Kept);
            logDebug("enemy {} parries power {}", name(), b.power);
            bloodEmitter->fadeFrom(bloodSerial);
            return 2;
        }
        // A fatal blow becomes a fall whatever its power, so the death is played from a fall clip.
        if (loseLife(b.power)) {
            killSlowMo();
            kind = FallBack;
            hurtBurst();
        }
    }

    // Kinds below 4 are the hits without a fall. A fall, and with it a fatal blow, breaks through
    // the armour's lack of reaction.
    if (features.armoredNoReaction && armoured && kind < 4) {
        logDebug("enemy {} armoured hit: power {} life {}", name(), b.power, life);
    } else {
        const CharacterClip& was = clip(hitClips[std::clamp(hitKind, 0, 5)]);
        // Must be read before hitKind and the status change, since it asks about the hit that was
        // already playing.
        const bool earlyInHit = status == EnemyStatus::IsHit && was.time < was.hitTime;
        hitKind = kind;
        auto placeHeight = [&] {
            // The lowest of the feet and hands, not below the floor. A body upside down (its
            // lower foot above its pelvis) is measured at its right foot.
            float feet = std::min(boneOnStage(lFootBone).y, boneOnStage(rFootBone).y);
            if (feet > boneOnStage(pelvisBone).y) feet = boneOnStage(rFootBone).y;
            const float lowest = std::min({feet, boneOnStage(lHandBone).y, boneOnStage(rHandBone).y});
            if (heightFromClip) {
                if (earlyInHit) return;
                // A lowest point less than 0.1 above the floor snaps to it, so with the floor at 0
                // a foot at 0.06 gives 0 and a hand at 0.4 gives 0.4.
                position.y = lowest < floorHeight + 0.1f ? floorHeight : lowest;
            } else {
                position.y = std::max(lowest, floorHeight);
            }
        };
        // placeHeight() reads the bones, so its order against startClip() matters: a front hit is
        // measured after the new clip starts, a hit from behind before it.
        if (!behind) {
            startClip(hitClips[kind], EnemyStatus::IsHit, blend ? Blend::Kept : Blend::Off);
            placeHeight();
        } else {
            placeHeight();
            startClip(hitClips[kind], EnemyStatus::IsHit, blend ? Blend::Kept : Blend::Off);
        }
        modelOrigin = position + rootAnchor;
        // Clears what an earlier fall left behind, so that isHitStep() can launch this one; a
        // fallAirStarted still set would keep the body from being thrown up.
        fallStartSpeed = 0;
        fallTime = 0;
        fallStartHeight = position.y;
        airborne = false;
        fallAirStarted = false;
        fallClipPath = false;
        if (holder) {
            holder->releaseHold();
            holder = nullptr;
        }
        logDebug("enemy {} hit: power {} blow {} life {}", name(), b.power, b.blowId, life);
    }
    return life > 0 ? 1 : killAnswer();
}

// True if the blow kills. lastDamage is then cut to the life there was: with life 3 and power 5,
// life drops to -2, lastDamage becomes 3 and life 0.
bool Enemy::loseLife(int32_t power) {
    life -= power;
    lastDamage = power;
    if (life > 0) {
        if (features.halfLifeCautious && life < fullLife / 2) behaviour = 0;
        return false;
    }
    // Asked while life is already zero or below. On a yes, life and lastDamage stay as they are at
    // that point, and the callers read life again to choose their answer.
    if (survivesFatalBlow(power)) return false;
    lastDamage = power + life;
    life = 0;
    return true;
}

// For holds and throws, which set their own status and clip, this adds just the slow motion to
// loseLife().
bool Enemy::killedByHold(int32_t power) {
    const bool killed = loseLife(power);
    if (killed && features.killSlowMo > 0 && stage) {
        stage->speedFactor = features.killSlowMo;
        logInfo("enemy {} killed by a hold or a throw: slow motion x{:.2f} t={:.2f}", name(), features.killSlowMo,
                stageTime());
    }
    return killed;
}

void Enemy::isHitStep() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const int32_t hc = hitClips[std::clamp(hitKind, 0, 5)];
    const bool fall = hitKind == FallBack || hitKind == FallForward;
    if (pastEnd(hc)) {
        // The verdict waits for the end of the clip: an enemy whose life ran out at the blow still
        // plays its whole fall before die().
        if (life > 0) {
            endHitBlend();
            if (fall) {
                // Changing hitKind, not just the clip, matters: risingStep() picks its clip and
                // its flight data from hitKind again.
                if (features.forcedRiseForward) hitKind = FallForward;
                startClip(riseClips[hitKind - 4], EnemyStatus::Rising, Blend::AsIs);
            } else {
                startClip(guardClip, EnemyStatus::Waiting, Blend::AsIs);
            }
            thinkTimer = 0;
            airborne = false;
        } else {
            die();
            life = 0;
            dyingClip = hc;
        }
        bloodEmitter->stop();
        return;
    }
    if (!fall) {
        clip(hc).time += dt;
        return;
    }
    CharacterClip& c = clip(hc);
    bloodEmitter->setPosition(headBone >= 0 ? boneOnStage(headBone) : position + rootAnchor);
    float bodyY = 1e30f;
    for (int32_t bone : {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone})
        bodyY = std::min(bodyY, boneOnStage(bone).y);
    // Landed means that the lowest of six bones is within 0.2 of the floor, whichever part comes
    // down first.
    const bool landedNow = floorHeight + 0.2f > bodyY;
    // With heightFromClip, a landing after hitTime latches, and the clip then runs on even if the
    // body leaves the floor again.
    const bool onPath = heightFromClip && c.time > c.hitTime && (fallClipPath || landedNow);
    // In the air the clip stops at about hitTime: with hitTime 0.4 and the lowest bone at 0.5 over
    // the floor, it waits there until that bone is under 0.2.
    if (c.time < c.hitTime || landedNow || onPath) c.time += dt;
    fallClipPath = onPath;
    if (landedNow) {
        airborne = false;
        // Dust and sound belong to the first 0.2 after hitTime, and a dustTimer below 0.35 means
        // that a puff is still showing, which keeps one landing from starting several.
        if (c.time > c.hitTime && c.time < c.hitTime + 0.2f && dustTimer >= 0.35f) {
            bloodEmitter->stop();
            startLandingDust();
            if (stage) playSoundAt(*stage, stage->hitSounds[11], position);
        }
    }
    // Launches once per hit. Landing clears airborne, so without fallAirStarted the body would be
    // thrown up again from the floor.
    if (c.time >= c.hitTime && !airborne && !fallAirStarted) {
        fallAirStarted = true;
        airborne = true;
        fallStartSpeed = def.fallIsHit[hitKind == FallBack ? 0 : 1];
        fallTime = 0;
        fallStartHeight = position.y;
    }
}

void Enemy::risingStep() {
    const int k = hitKind <= FallBack ? 0 : 1;
    const int32_t rc = riseClips[k];
    const AirborneDef& rec = features.riseAir[k];
    bool ended;
    // A rise with flight data is driven by airborneStep(); otherwise the clip simply advances, and
    // a missing clip ends the rise at once.
    if (rec.active && rc >= 0) {
        const bool wasAirborne = airborne, wasLanded = landed;
        ended = airborneStep(rc, rec);
        if (!ended && airborne && !wasAirborne)
            logDebug("enemy {} flip-rise airborne: t {:.3f} vy0 {:.2f} y {:.2f}", name(), clip(rc).time, fallStartSpeed,
                     position.y);
        if (!ended && landed && !wasLanded) logDebug("enemy {} flip-rise lands: t {:.3f}", name(), clip(rc).time);
    } else {
        ended = advance(rc, stageStep()) || rc < 0;
    }
    if (!ended) return;
    endHitBlend();
    startClip(guardClip, EnemyStatus::Waiting, Blend::AsIs);
    landed = false;
    // Clears the fall kind that receiveBlow() and isHitStep() look at. onRisen() comes last, when
    // the enemy is already Waiting.
    hitKind = 0;
    onRisen();
}

void Enemy::die() {
    const GameContext* ctx = context();
    if (stage) stageDebugEvent(*stage, "enemy dies");
    status = EnemyStatus::Dying;
    // A corpse that stays and one that fades use different values, and dyingStep() runs down the
    // one chosen here.
    if (corpsesStay(ctx)) corpseValue = 1;
    else fade = 1;
    const int violence = ctx && ctx->settings ? ctx->settings->violence : 0;
    if (hitKind == FallBack && violence > 0 && features.deathHeadBlood) {
        bloodEmitter->setFadeTime(1);
        bloodEmitter->setPosition(headBone >= 0 ? boneOnStage(headBone) : position + rootAnchor);
        bloodEmitter->setVelocity({0, 3, 0});
        // A violence of 2 gives 26 particles; at 0 the burst is skipped.
        bloodEmitter->burst(16 + 5 * violence);
        thinkTimer = 0;
    }
    if (targetHero) releaseRingSlot(targetHero);
    say(features.voiceDeath);
    dropWeapon();
    // Ends the slow motion that the killing blow began, so it lasts from that blow to the end of
    // the fall.
    if (features.killSlowMo > 0 && stage) stage->speedFactor = 1;
    logInfo("enemy {} dies", name());
    onDeath();
}

void Enemy::dropWeapon() {
    // The indices are reset after a release, so a second call does nothing; a grab, a strong blow
    // and the death may all call this for one weapon.
    if (heldWeapon == -1 || !stage || !stage->services || features.weaponGrabKeep) return;
    stage->services->releaseWeapon(weaponIndex, 2, heading, 0, this);
    heldWeapon = -1;
    weaponIndex = -1;
}

// Takes one second: at a deathTimer of 0.25 a fading body has fade 0.75, while a staying corpse
// has corpseValue 0.75 and lieWeight 0.25. After that, done is set, with keepCorpse telling the
// two apart.
void Enemy::dyingStep() {
    const bool stay = corpsesStay(context());
    deathTimer += stageStep();
    if (deathTimer <= 1) {
        if (stay) {
            corpseValue = 1 - deathTimer;
            lieWeight = deathTimer;
            fade = -1;
        } else {
            fade = 1 - deathTimer;
        }
        return;
    }
    deathTimer = 1;
    done = true;
    keepCorpse = stay;
    if (stay) lieWeight = 1;
}

void Enemy::startLandingDust() {
    const int32_t bones[5] = {rCalfBone, lFootBone, rUpperArmBone, lUpperArmBone, pelvisBone};
    dustCount = 5;
    // Zero starts the puff; updateImpactEffects() carries it to 0.35, the value at which
    // isHitStep() allows another.
    dustTimer = 0;
    for (int i = 0; i < 5; ++i) {
        dustPoints[size_t(i)] = boneOnStage(bones[i]);
        sparkTracks[size_t(i)]->setVisible(true);
    }
}

void Enemy::updateImpactEffects() {
    const float dt = stageStep();
    // A timer at its limit is idle. Clamping with min lands exactly on the limit, so for the flash
    // and the dust the hiding branch runs once: 0.34 plus 0.02 becomes 0.35, the tracks are
    // hidden, and the block is skipped from then on.
    if (warpTimer < 0.28f) warpTimer = std::min(0.28f, warpTimer + dt);
    if (flashTimer < 0.28f) {
        flashTimer = std::min(0.28f, flashTimer + dt);
        if (flashTimer < 0.28f) effectTrack->place(flashTimer, flashPoint);
        else effectTrack->setVisible(false);
    }
    if (dustTimer < 0.35f) {
        dustTimer = std::min(0.35f, dustTimer + dt);
        for (int i = 0; i < dustCount && i < 8; ++i) {
            if (dustTimer < 0.35f) sparkTracks[size_t(i)]->place(dustTimer, dustPoints[size_t(i)]);
            else sparkTracks[size_t(i)]->setVisible(false);
        }
    }
}

} // namespace vorn::gameplay
