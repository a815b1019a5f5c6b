// What an enemy's AI can do besides a plain attack: jump onto a platform, hop, quake the
// ground, fire its gun, run away, pick up a weapon; the gunner's and the band's strategies
// that choose among them; the airborne clip driver and the entrance's actions and end.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"

namespace vorn::gameplay {

namespace {

constexpr float kTwoPi = 6.2832f;

// The second test catches facings on either side of the wrap: 3.1 and -3.1 differ by 6.2, which
// passes a tolerance of 0.2 because 6.2 > 6.0832. Both angles must lie within one turn of each
// other.
bool within(float difference, float tolerance) {
    const float d = std::fabs(difference);
    return d < tolerance || d > kTwoPi - tolerance;
}

} // namespace

// None answers a time no clip reaches, so a record with that key never freezes, never begins its
// fall or never starts dust, depending on which key it is.
float Enemy::clipKeyTime(int32_t c, ClipKey key) {
    switch (key) {
    case ClipKey::HitTime: return clip(c).hitTime;
    case ClipKey::None: return 1e9f;
    case ClipKey::EndHit: break;
    }
    return clip(c).endHit;
}

bool Enemy::clipKeyReached(int32_t c, ClipKey key) { return clipKeyTime(c, key) <= clip(c).time; }

// A platform jump locks the facing on its own, while a hop does so only with facingLockJump. A
// negative facingLockFightingAfter turns the attack lock off, and the attack's clip is looked up
// only while Fighting.
bool Enemy::facingLocked() {
    if (retreating) return true;
    if (status == EnemyStatus::Jump && (jumpKind == 1 || features.facingLockJump)) return true;
    return status == EnemyStatus::Fighting && features.facingLockFightingAfter >= 0 &&
           clip(attackClipIndex(currentAttack)).time >= features.facingLockFightingAfter;
}

void Enemy::startDustAtBones(const std::vector<int32_t>& bones) {
    dustTimer = 0;
    // The dust points and spark tracks hold 8 entries, so further bones are ignored. The points
    // are taken once, in stage space, and do not follow the bones afterwards.
    dustCount = int32_t(std::min<size_t>(bones.size(), 8));
    for (int i = 0; i < dustCount; ++i) {
        dustPoints[size_t(i)] = boneOnStage(bones[size_t(i)]);
        sparkTracks[size_t(i)]->setVisible(true);
    }
}

// Drives a jump or hop clip and answers true once it is past its end. Past freezeKey the clip is
// held until a bone nears the floor, then runs on to the landing. Callers clear landed and
// airborne before the first step.
bool Enemy::airborneStep(int32_t c, const AirborneDef& rec) {
    const float dt = stageStep();
    CharacterClip& k = clip(c);
    // This extra advance comes before the end test and also runs during the freeze, so such a clip
    // slows down there rather than stopping.
    if (rec.doubleAdvance) k.time += dt;
    if (pastEnd(c)) return true;
    float lowest = 1e30f;
    for (int32_t bone : {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone})
        lowest = std::min(lowest, boneOnStage(bone).y);
    // The lowest of six bones decides, not the enemy's position, because the clip may tuck the
    // legs or reach down with a hand.
    const bool grounded = floorHeight + rec.groundEps > lowest;
    if (k.time < clipKeyTime(c, rec.freezeKey) || grounded) {
        k.time += dt * rec.timeScale;
        if (grounded) {
            airborne = false;
            // The feet are also near the floor at take-off, so a touch counts as the landing only
            // after dustKey; landed then keeps the dust to one burst per jump.
            if (!landed && k.time > clipKeyTime(c, rec.dustKey)) {
                landed = true;
                startDustAtBones(rec.landingDust);
            }
        }
        return false;
    }
    // Reached only off the ground and past freezeKey, so with a fall at 0.4 and a freeze at 0.6
    // the fall begins at 0.6. The airborne test records the start once; without it fallTime would
    // return to 0 at each step.
    if (k.time >= clipKeyTime(c, rec.fallKey) && !airborne) {
        airborne = true;
        fallStartSpeed = rec.vy0;
        fallTime = 0;
        fallStartHeight = position.y;
    }
    return false;
}

// ---- Jumps, hops, runs and the retreat.

bool Enemy::platformJump(bool checkFacing) {
    if (!features.platformJump || platformJumpClip < 0 || !validTarget()) return false;
    // The target must stand more than platformTargetAbove higher: with a setting of 1, a hero 0.8
    // above is refused.
    if (targetHero->position.y - position.y <= features.platformTargetAbove) return false;
    if (checkFacing && features.platformFacing > 0 && !facingWithin(features.platformFacing)) return false;
    // The root motion and the clip to blend from belong to the old status, so both are taken
    // before status changes to Jump.
    commitRoot();
    clipForStatus();
    blendProgress = 0;
    status = EnemyStatus::Jump;
    jumpKind = 1;
    if (features.platformSnapRotation) heading = targetAngle;
    thinkTimer = 0;
    // The clip is rewound first because repose poses it at its current time.
    clip(platformJumpClip).time = clip(platformJumpClip).start;
    repose(platformJumpClip);
    landed = airborne = false;
    say(features.platformVoice);
    logDebug("enemy {} platform jump", name());
    return true;
}

void Enemy::startHop() {
    // The blend is chosen from the status before the call changes it: a walking enemy flows into
    // the hop, any other cuts to it.
    startClip(hopClip, EnemyStatus::Jump, status == EnemyStatus::Walking ? Blend::Kept : Blend::Off);
    jumpKind = 2;
    say(features.hopVoice);
    airborne = landed = false;
    logDebug("enemy {} hop", name());
}

void Enemy::startRun() {
    // Running serves both the run and the retreat; this flag tells them apart, and also keeps
    // facingLocked from holding a plain run.
    retreating = false;
    startClip(runClip, EnemyStatus::Running, Blend::Kept);
}

// Shared by both jump kinds. A missing clip counts as finished, so the enemy returns to Waiting
// instead of staying in Jump.
void Enemy::platformHopStep() {
    const int32_t c = jumpKind == 1 ? platformJumpClip : hopClip;
    const AirborneDef& rec = jumpKind == 1 ? features.platformAirborne : features.hopAirborne;
    if (c >= 0 && !airborneStep(c, rec)) return;
    startClip(guardClip, EnemyStatus::Waiting, Blend::Off);
    landed = airborne = false;
    wallsOff = propsOff = immune = false;
    jumpKind = 0;
}

void Enemy::retreat() {
    if (retreatClip < 0) return;
    startClip(retreatClip, EnemyStatus::Running, Blend::Kept);
    retreating = true;
    logDebug("enemy {} retreat", name());
}

void Enemy::retreatStep() {
    if (!advance(retreatClip, stageStep())) return;
    retreating = false;
    startClip(guardClip, EnemyStatus::Waiting, Blend::Off);
    // The facing reached by the retreat becomes the wanted one, so no turn is left over from
    // before it.
    targetAngle = heading;
    // A negative gunTimer means cooling down: a cooldown of 2 sets -2, and gunnerDecide calls the
    // gun ready again from 0 up.
    if (features.gun.present) gunTimer = -features.gun.cooldown;
}

// ---- The strategies.

bool Enemy::bandDecide(float d) {
    // Distances are squared throughout. The enemy attacks when close or very far and approaches or
    // pauses in between; the answer is true when it should walk.
    const CharacterDef& def = *definition();
    const float F = def.fightDistSq;
    const float h = validTarget() ? targetHero->position.y - position.y : 0.0f;
    const bool jumpWanted = features.platformJump && h > features.platformTargetAbove;
    // With a fight distance of 4 and a far minimum of 100, 3 and 120 lead to an attack and 50 to
    // an approach. A wanted platform jump skips the attack at any distance.
    if (!jumpWanted && !(F < d && d < features.farAttackMinDistSq)) {
        if (facingWithin(def.facingTolerance)) startAttack(chooseAttack(d), status == EnemyStatus::Walking);
        return status == EnemyStatus::Walking;
    }
    const bool pauseRuns = features.pauseMode != PauseMode::None && pauseTimer <= features.pauseSeconds;
    // Walking starts only after the running blend has finished, yet the answer is true meanwhile,
    // so the wish to walk stands.
    auto walkOn = [&] {
        if (blendProgress >= 1 && status != EnemyStatus::Walking) startWalking();
        return true;
    };
    // Low life or distance presses the approach: with a full life of 200 and approachLife 0.3,
    // below 60 life. As d is squared, 2 * F is about 1.41 times the fight distance.
    if (float(life) < float(fullLife) * features.approachLife || d > 2 * F) {
        // The facing is tested here, hence platformJump(false). An enemy facing the wrong way goes
        // on to the pause and walk choices below.
        if (jumpWanted && platformJumpClip >= 0 &&
            (features.platformFacing <= 0 || facingWithin(features.platformFacing)) && platformJump(false))
            return false;
        if (status == EnemyStatus::Waiting && pauseRuns) return false;
        return walkOn();
    }
    if (pauseRuns) {
        if (status != EnemyStatus::Waiting) startClip(guardClip, EnemyStatus::Waiting, Blend::Kept);
        return status == EnemyStatus::Walking;
    }
    return walkOn();
}

// Picks the first band whose conditions hold, then tries its actions in order until one applies.
// When none does, later bands are not consulted and the enemy merely keeps walking if it already
// was.
bool Enemy::gunnerDecide(float d) {
    const bool armed = heldWeapon != -1;
    const bool ready = gunTimer >= 0;
    const AiBand* band = nullptr;
    for (const AiBand& b : features.bands) {
        // Only zero against non-zero is compared, so a band for behaviour 2 also serves an enemy
        // of behaviour 1. Negative values switch off this test and the distance limits.
        if (b.behaviour >= 0 && (b.behaviour == 0) != (behaviour == 0)) continue;
        if (b.minDistSq >= 0 && d <= b.minDistSq) continue;
        if (b.maxDistSq >= 0 && d >= b.maxDistSq) continue;
        if ((b.needsReady && !ready) || (b.needsArmed && !armed) || (b.needsNotToWeapon && goingForWeapon)) continue;
        band = &b;
        break;
    }
    if (!band) return status == EnemyStatus::Walking;
    const bool gunNeedsWeapon = features.gun.requiresWeapon && !armed;
    for (const BandAction& r : band->actions) {
        if (r.minDistSq >= 0 && d <= r.minDistSq) continue;
        if (r.facing > 0 && !facingTarget(r.facing)) continue;
        if ((r.ready && !ready) || (r.armed && !armed) || (r.unarmed && armed)) continue;
        const std::string& act = r.action;
        if (act == "gun") {
            if (gunNeedsWeapon) continue;
            startGunAttack(r.ignoreCooldown);
            return false;
        }
        if (act == "walk") {
            if (blendProgress >= 1) {
                if (status == EnemyStatus::Walking) return true;
                // Starting to walk needs the target within about 120 degrees of the facing; an
                // enemy already walking is not held to this.
                if (within(heading - targetAngle, 2.094f)) {
                    startWalking();
                    return true;
                }
            }
            if (status == EnemyStatus::Walking) return true;
            continue;
        }
        if (act == "pickup") {
            if (goForWeapon()) return false;
            continue;
        }
        if (act == "hop") {
            if (hopClip < 0) continue;
            startHop();
            return false;
        }
        if (act == "retreat") {
            if (retreatClip < 0) continue;
            retreat();
            return false;
        }
        if (act == "run") {
            if (runClip < 0 || status == EnemyStatus::Running) continue;
            startRun();
            return false;
        }
        if (act == "blow") {
            const int32_t a = attackIndexByName(r.blow);
            if (a < 0) continue;
            startAttack(a, status == EnemyStatus::Walking);
            return false;
        }
        if (act == "rand") {
            // One chance in n for the first choice: with n = 3, draws 0, 3 and 6 pick zero. The
            // test of n comes first, which avoids a remainder by 0 and spends no draw.
            const bool first = r.n <= 0 || !stage || stageRandom(*stage) % r.n == 0;
            const std::string& pick = first ? r.zero : r.other;
            const std::string& otherPick = first ? r.other : r.zero;
            // When the gun is picked but needs a weapon the enemy lacks, the other choice is used
            // as a blow instead.
            if (pick == "gun" && !gunNeedsWeapon) startGunAttack(true);
            else startAttack(attackIndexByName(pick == "gun" ? otherPick : pick), status == EnemyStatus::Walking);
            return false;
        }
    }
    return status == EnemyStatus::Walking;
}

// ---- The gun.

void Enemy::startGunAttack(bool ignoreCooldown) {
    if (weaponBlowClip < 0) return;
    // Read before startClip changes the status. An enemy settled in its guard has no blend
    // running, and AsIs leaves it so; any other blends from its present pose.
    const bool still =
        status == EnemyStatus::Waiting && blendProgress >= 1 && clip(guardClip).time < clip(guardClip).end;
    startClip(weaponBlowClip, EnemyStatus::WeaponBlow, still ? Blend::AsIs : Blend::Kept);
    if (features.gun.sustain >= 0) gunTimer = features.gun.sustain;
    // Lifts a timer still in cooldown, -2 becoming 1, but leaves a longer sustain of 3 alone.
    if (ignoreCooldown) gunTimer = std::max(gunTimer, 1.0f);
    singleShot = false;
    logDebug("enemy {} attack gun", name());
}

void Enemy::gunStep() {
    const GunDef& gun = features.gun;
    const float dt = stageStep();
    if (validTarget()) {
        thinkTimer += dt;
        // A larger stupidity re-aims less often: 3 with a reaim of 0.5 gives every 1.5 seconds,
        // and 0 gives every step.
        if (thinkTimer >= float(stupidity) * gun.reaim) {
            // Own position less the target's, so heading 0 faces -z: a hero straight toward -z
            // gives atan2(0, positive) = 0.
            targetAngle = std::atan2(position.x - targetHero->position.x, position.z - targetHero->position.z);
            thinkTimer = 0;
        }
    }
    if (pastEnd(weaponBlowClip)) {
        startClip(guardClip, EnemyStatus::Waiting, Blend::Off);
        targetAngle = heading;
        thinkTimer = 0;
        gunTimer = -gun.cooldown;
        // The retreat comes after the return to guard because it replaces Waiting with Running;
        // the other way round the guard would cancel it.
        if (gun.retreatBelowDistSq > 0 && validTarget() && distSqTo(targetHero) < gun.retreatBelowDistSq) retreat();
        return;
    }
    CharacterClip& k = clip(weaponBlowClip);
    k.time += dt;
    // Without a loop point the clip plays through once and gunTimer is left alone until the end.
    if (gun.loopAfter < 0) return;
    gunTimer -= dt;
    if (k.time <= gun.loopAfter) return;
    const bool aimed = std::fabs(heading - targetAngle) < gun.loopFacing;
    // With hitTime 0.4 and endHit 0.9, an unaimed enemy replays that whole stretch while time
    // remains, and an aimed one is sent back to 0.4 as soon as it passes loopAfter. Once the timer
    // runs out, the aimed clip skips to 0.9 and the unaimed one plays on.
    if (!aimed) {
        if (gunTimer <= 0) gunTimer = -gun.cooldown;
        else if (k.time > k.endHit) k.time = k.hitTime;
    } else if (gunTimer <= 0) {
        gunTimer = -gun.cooldown;
        if (k.time < k.endHit) k.time = k.endHit;
    } else {
        k.time = k.hitTime;
    }
}

void Enemy::gunFireStep() {
    const GunDef& gun = features.gun;
    const CharacterClip& k = clip(weaponBlowClip);
    bool inWindow = true;
    // The window includes hitTime itself, so a clip that gunStep has just sent back there still
    // fires; AfterHitTime excludes that instant.
    if (gun.window == GunWindow::HitWindow) inWindow = k.hitTime <= k.time && k.time < k.endHit;
    else if (gun.window == GunWindow::AfterHitTime) inWindow = k.time > k.hitTime;
    if (!inWindow) return;
    if (gun.burst) {
        // Time gathers only inside the window and restarts from 0 after a shot: with an interval
        // of 0.1 and steps of 0.03, one shot leaves every fourth step.
        shotTimer += stageStep();
        if (shotTimer > gun.interval) {
            shotTimer = 0;
            fireShot(gun.bulletType, gun.muzzleWeapon, gun.explicitDirection, gun.dir);
        }
    } else if (!singleShot) {
        singleShot = true;
        fireShot(gun.bulletType, gun.muzzleWeapon, gun.explicitDirection, gun.dir);
    }
}

void Enemy::fireShot(int32_t bulletType, bool fromMuzzle, bool explicitDirection, const Vec3& dir) {
    Mat4 hand = rHandBone >= 0 && size_t(rHandBone) < pose.world.size() ? pose.world[size_t(rHandBone)] : Mat4{};
    // The pose is relative to the model, so the ground position and the root anchor are added to
    // bring the hand onto the stage.
    addTranslation(hand, position + rootAnchor);
    Vec3 muzzle;
    if (fromMuzzle) {
        const float* e = hand.m;
        // The muzzle lies weaponLength along the hand's x axis, the same axis the shot follows
        // when no explicit direction is given.
        const Vec3 o{weaponLength, -0.03f, 0};
        muzzle = {e[0] * o.x + e[4] * o.y + e[8] * o.z + e[12], e[1] * o.x + e[5] * o.y + e[9] * o.z + e[13],
                  e[2] * o.x + e[6] * o.y + e[10] * o.z + e[14]};
        const float w = e[3] * o.x + e[7] * o.y + e[11] * o.z + e[15];
        if (w != 1.0f && w != 0.0f) muzzle = muzzle / w;
        muzzle.y += 0.05f;
    } else {
        muzzle = translationOf(hand);
    }
    Vec3 direction;
    if (explicitDirection) {
        const float c = std::cos(heading), s = std::sin(heading);
        // Turns the given direction by the heading: at heading 0, (0, 0, 1) becomes (0, 0, -1),
        // which is straight ahead.
        direction = {-dir.x * c - dir.z * s, dir.y, dir.x * s - dir.z * c};
    } else {
        direction = {hand.m[0], hand.m[1], hand.m[2]};
    }
    if (stage && stage->services) stage->services->fireShot(bulletType, muzzle, direction, heading, -1);
    if (features.gun.light && stage) {
        // Gives 0 to 1.8 in steps of 0.2, so the flash varies from shot to shot. Each lit shot
        // spends one draw of the stage's random sequence.
        const float v = float(stageRandom(*stage) % 10) / 5.0f;
        ownLight.position = muzzle;
        ownLight.diffuse = {v + 0.5f, v + 0.5f, v + 0.3f, 1};
        ownLight.specular = ownLight.diffuse;
        ownLightOn = true;
        lightTimer = 0;
    }
}

void Enemy::fadeMuzzleLight() {
    if (lightTimer < 0) return;
    // The factor multiplies colours already dimmed, so the light falls faster than linearly: steps
    // of 0.07 give 1, 0.9, then 0.72 of the start. Alpha is left alone.
    const float k = 1 - lightTimer / 0.7f;
    for (int i = 0; i < 3; ++i) {
        ownLight.diffuse[size_t(i)] *= k;
        ownLight.specular[size_t(i)] *= k;
    }
    lightTimer += stageStep();
    if (lightTimer >= 0.7f) {
        lightTimer = -1;
        ownLightOn = false;
    }
}

// ---- The quake, the weapon grab, the entrance.

void Enemy::quake(const BlowExtras& x) {
    if (!stage) return;
    // A shake in progress is neither restarted nor sounded again, but the blows below are still
    // dealt.
    if (stage->shakeTime <= 0) {
        stage->shakeTime = x.quakeShake;
        playSoundAt(*stage, stage->hitSounds[11], position);
    }
    Blow b;
    b.pointCount = 1;
    b.power = x.quakePower;
    b.blowId = x.quakeBlowId;
    b.toleranceSq = x.quakeToleranceSq;
    b.angle = heading;
    b.blood = false;
    for (StageHero* h : stage->heroes) {
        // The point is put under each fighter at this enemy's floor height, so distance across the
        // stage does not matter, only how near the fighter's body is to that height.
        b.points[0] = {h->position.x, floorHeight, h->position.z};
        h->receiveBlow(b);
    }
    // Walks a copy, since a blow may change the stage's list of enemies.
    for (StageEnemy* e : enemiesNow()) {
        if (e == this && x.quakeExcludeSelf) continue;
        b.points[0] = {e->position.x, floorHeight, e->position.z};
        e->receiveBlow(b);
    }
    logDebug("enemy {} quake", name());
}

void Enemy::grabWeapon(const WeaponKinds& kinds) {
    if (heldWeapon != -1 || !stage || !stage->services) return;
    WeaponInfo info;
    const int id = stage->services->weaponNear(position, info, -1);
    // Only the one weapon offered is considered; if its kind is unwanted, nothing is taken.
    if (id < 0 || !kinds.has(info.kind)) return;
    stage->services->pickUpWeapon(id, this, "rHand", info);
    weaponIndex = id;
    heldWeapon = info.kind;
    weaponLength = info.length;
    logDebug("enemy {} grabs weapon {} type {}", name(), id, info.kind);
}

void Enemy::takeWeaponOfKind(int32_t kind) {
    WeaponKinds wanted;
    wanted.kinds.push_back(kind);
    grabWeapon(wanted);
}

void Enemy::entranceActions(float previous) {
    const EntranceDef& en = features.entrance;
    const float t = clip(entranceClip).time;
    // Comes before the shots so that one marked ifArmed can already fire in the step of the
    // pickup.
    if (!en.pickupWeapon.empty() && heldWeapon == -1) grabWeapon(en.pickupWeapon);
    for (const EntranceShot& s : en.shots) {
        // The span excludes its start and includes its end, so each shot fires once: a shot at 1.0
        // goes off in the step from 0.98 to 1.02 and not in the next.
        if (!(previous < s.t && s.t <= t)) continue;
        if (s.ifArmed && heldWeapon == -1) continue;
        fireShot(s.bulletType, s.fromMuzzle, s.explicitDirection, s.dir);
    }
    if (features.gun.present && en.burst[0] <= t && t < en.burst[1]) {
        shotTimer += stageStep();
        if (shotTimer > features.gun.interval) {
            shotTimer = 0;
            fireShot(features.gun.bulletType, features.gun.muzzleWeapon, features.gun.explicitDirection,
                     features.gun.dir);
        }
    }
    if (en.probe) {
        Blow b;
        b.pointCount = 1;
        b.points[0] = boneOnStage(en.probeBone);
        b.power = en.probePower;
        b.blowId = en.probeBlowId;
        b.toleranceSq = en.probeToleranceSq;
        b.angle = heading;
        b.blood = false;
        sendBlow(b, en.probeHitsEnemies, -1);
    }
}

void Enemy::endEntrance() {
    const EntranceDef& en = features.entrance;
    if (!en.keepDirection) heading = en.endDirection;
    targetAngle = heading;
    if (en.next == EntranceNext::Idle) {
        commitRoot();
        blendProgress = 1;
        startIdle();
        idlePassCount = 0;
        // startIdle settles the status first, and the clip follows from it; the mask keeps the
        // index within the two idle clips.
        const int32_t c = status == EnemyStatus::Joking ? idleClips[0] : idleClips[danceIndex & 1];
        clip(c).time = clip(c).start;
        repose(c);
    } else {
        toWaiting(1);
    }
    if (en.yOffsetOnEnd != 0) {
        // The fall is restarted from the new height at rest; otherwise it would go on from the
        // height before the offset.
        position.y += en.yOffsetOnEnd;
        fallStartSpeed = 0;
        fallTime = 0;
        fallStartHeight = position.y;
    }
    if (en.slowMo > 0 && stage) stage->speedFactor = 1;
    if (en.cooldownOnEnd >= 0) gunTimer = -en.cooldownOnEnd;
    logDebug("enemy {} entrance ends at ({:.2f},{:.2f},{:.2f}) centre ({:.2f},{:.2f},{:.2f})", name(), position.x,
             position.y, position.z, bodyPoint.x, bodyPoint.y, bodyPoint.z);
    if (en.next == EntranceNext::GunIfArmed && features.gun.present && heldWeapon != -1 && stage &&
        !stage->heroes.empty()) {
        // nearestHero may still be -1, which the clamp turns into the first hero; the list was
        // checked not to be empty.
        targetIndex = std::clamp(nearestHero, 0, int32_t(stage->heroes.size()) - 1);
        targetHero = stage->heroes[size_t(targetIndex)];
        targetAngle = std::atan2(position.x - targetHero->position.x, position.z - targetHero->position.z);
        startGunAttack(false);
        // Set after startGunAttack, so it replaces both the sustain time and any cooldown set
        // above.
        gunTimer = 1;
    }
}

} // namespace vorn::gameplay
