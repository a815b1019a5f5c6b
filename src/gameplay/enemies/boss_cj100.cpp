// Cj100: its step, its choice of punch, jump-shot or volley by distance bands, its counter
// to a long combo, its height, its missiles and its self-destruction.
#include "gameplay/enemies/boss_cj100.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/boss_common.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/particle_emitter.h"

namespace vorn::gameplay {

// Numbers pass through two readers, top for those directly under "boss" and readBossNumber for
// those in a sub-object; both fall back to the value already in the tuning. The definition and its
// features must exist, since both are dereferenced unchecked.
Cj100Tuning readCj100Tuning(const Enemy& e) {
    using boss::readBossNumber;
    Cj100Tuning t;
    const nlohmann::json& features = *e.definition()->features;
    const nlohmann::json* found = nullptr;
    if (features.is_object())
        if (auto it = features.find("boss"); it != features.end()) found = &*it;
    // Stands in when there is no "boss" entry, so every lookup below fails quietly and the
    // defaults stay. It is static because b is a reference to it.
    static const nlohmann::json none = nlohmann::json::object();
    const nlohmann::json& b = found ? *found : none;
    auto top = [&](const char* key, float def) {
        if (!b.is_object()) return def;
        const auto it = b.find(key);
        return it != b.end() && it->is_number() ? it->get<float>() : def;
    };
    t.fightDistanceSq = top("fightDistanceSq", t.fightDistanceSq);
    t.noShotTime = top("noShotTime", t.noShotTime);
    t.unhitTime = top("unhitTime", t.unhitTime);
    t.jumpShotVy0 = readBossNumber(b, "jumpShot", "vy0", t.jumpShotVy0);
    t.jumpShotGroundEps = readBossNumber(b, "jumpShot", "groundEps", t.jumpShotGroundEps);
    t.comboWindow = readBossNumber(b, "counter", "comboWindow", t.comboWindow);
    t.comboMin = readBossNumber(b, "counter", "comboMin", t.comboMin);
    // The band defaults are multiples of the fight distance just read, so that read must come
    // first. With 2 they are {2, 6, 8} and {2, 4, 10}; a definition that only sets fightDistanceSq
    // to 3 gets {3, 9, 12} and {3, 6, 15}.
    const float d = t.fightDistanceSq;
    const float defaults[2][3] = {{d, 3 * d, 4 * d}, {d, 2 * d, 5 * d}};
    const char* const names[3] = {"punch1", "punch2", "jumpShot"};
    // value() throws on anything but an object, hence the test. If "bands" itself is no object,
    // readBossNumber falls back for each number.
    nlohmann::json bands = b.is_object() ? b.value("bands", nlohmann::json::object()) : nlohmann::json::object();
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) t.bands[k][i] = readBossNumber(bands, k == 0 ? "0" : "1", names[i], defaults[k][i]);
    // The first two band names double as the names of the blows in the definition.
    for (int i = 0; i < 2; ++i) boss::lookUpBlowTuning(e, names[i], t.punchPower[i], t.punchToleranceSq[i]);
    return t;
}

Cj100::Cj100(StageWorld& world, std::shared_ptr<CharacterAssets> shared, gl::Texture* chosenSkin,
             const EnemySpawn& spawn)
    : Enemy(world, std::move(shared), chosenSkin, spawn) {
    tuning = readCj100Tuning(*this);
    // Its hurt and reaction cries name no voice: it takes blows in silence.
    features.voiceHurt = features.voiceHurtHeavy = features.voiceReact = 99;
    features.voiceDeath = 2;
    features.killSlowMo = 0.25f;
    // Unhittable time in this class comes from tuning.unhitTime instead, put into unhitTimer by
    // jumpShotFrom and by the counter in receiveBlow.
    features.unhitWindow = 0;
    unhitTimer = 0;
    // The index in punchClips is also currentAttack, the blowId and the place in punchPower and
    // punchToleranceSq, so the order of the two must not change.
    punchClips[0] = clipIndex("punch1");
    punchClips[1] = clipIndex("punch2");
    jumpClip = clipIndex("jump");
    volleyClip = clipIndex("weaponblow");
    if (stage && stage->gfxFrames) trails.build(*stage->gfxFrames, "cj100");
    // Behaviours 0 and 1 choose the entrance here and later the row of distance bands in decide.
    // Any other value skips the entrance and becomes 0, so such a boss fights with the first row.
    if (spawn.behaviour == 0 || spawn.behaviour == 1) {
        entranceKind = spawn.behaviour;
        behaviour = spawn.behaviour;
        entranceClip = clipIndex(entranceKind == 0 ? "entering2" : "entering");
        status = EnemyStatus::Entering;
        // Entrance 1 speaks right here; entrance 0 speaks in its first step of update, which uses
        // this flag to do so only once.
        firstVoice = true;
        if (entranceKind == 1) playVoice(0);
        clip(entranceClip).time = 0;
        poseAt(entranceClip, 0);
        settlePose();
        anchorRootToPelvis();
        modelOrigin = position + rootAnchor;
    } else {
        status = EnemyStatus::Waiting;
        behaviour = 0;
    }
}

// The starting methods also call this for its effect alone and drop the result: blendFrom gets the
// clip of the current status. They must therefore call it before they change status, or the blend
// would start from the new clip.
int32_t Cj100::clipForStatus() {
    switch (status) {
    case EnemyStatus::Fighting: return blendFrom(punchClips[currentAttack == 1 ? 1 : 0]);
    case EnemyStatus::Entering: return blendFrom(entranceClip);
    case EnemyStatus::Jump: return blendFrom(jumpClip);
    case EnemyStatus::WeaponBlow: return blendFrom(volleyClip);
    default: return Enemy::clipForStatus();
    }
}

void Cj100::poseBoss(float dt) {
    auto at = [&](int32_t index) { poseAt(index, clip(index).time); };
    switch (status) {
    case EnemyStatus::Fighting: at(punchClips[currentAttack == 1 ? 1 : 0]); break;
    case EnemyStatus::Jump: at(jumpClip); break;
    case EnemyStatus::WeaponBlow: at(volleyClip); break;
    default: poseStatus(dt);
    }
}

// Each step poses the body from the clip times left by the last one, moves and turns it, runs the
// status (which may start another clip), then corrects the height and sends blows. Blows come
// after the height because their points are the hand bones.
void Cj100::update() {
    const float dt = stageStep();
    updateImpactEffects();
    trails.update(dt, [this](int32_t bone) { return bonePosition(bone); });
    headingCos = std::cos(heading);
    headingSin = std::sin(heading);
    bloodEmitter->update(dt);
    // A blend started at 0 reaches 1 after a sixth of a second of stage time.
    blendProgress += 6 * dt;

    poseBoss(dt);
    // Saved before the new pose is settled, so it still holds the body point of the step before.
    previousBody = bodyPoint;
    settlePose();
    if (status != EnemyStatus::Entering) moveWithPlanes();
    // A jump keeps the heading it was given at its start; jumpShotFrom and the counter set it to
    // targetAngle for that reason.
    if (status != EnemyStatus::Jump) turnToward();

    switch (status) {
    case EnemyStatus::Walking:
    case EnemyStatus::Waiting: walkStep(); break;
    case EnemyStatus::Turning: turningStep(); break;
    case EnemyStatus::IsHit: isHitStep(); break;
    case EnemyStatus::Rising: risingStep(); break;
    case EnemyStatus::Fighting:
        if (advance(punchClips[currentAttack == 1 ? 1 : 0], dt)) {
            toWaiting(0);
            firstVoice = false;
            trails.stopAll();
        }
        break;
    case EnemyStatus::Dying: dyingStep(); break;
    case EnemyStatus::Entering:
        // A missing entrance clip ends the entrance at once, otherwise he would stay in Entering,
        // where receiveBlow ignores every blow.
        if (advance(entranceClip, dt) || entranceClip < 0) {
            startClip(guardClip, EnemyStatus::Waiting, Blend::Off);
            fallStartSpeed = fallTime = 0;
            fallStartHeight = position.y;
            firstVoice = false;
            logInfo("cj100 entered");
            if (stage) stageDebugEvent(*stage, "cj100 entered");
        } else if (firstVoice && entranceKind == 0) {
            playVoice(1);
            firstVoice = false;
        }
        break;
    case EnemyStatus::Jump: jumpShotStep(); break;
    case EnemyStatus::WeaponBlow: volleyStep(); break;
    default: dispatchStatus();
    }

    updateLook();
    if (status != EnemyStatus::Waiting && status != EnemyStatus::Entering) framed = true;
    heightStep();
    if (status != EnemyStatus::Entering) keepUnderCeiling();
    // The status step and the height step may both have changed position, so the model's origin is
    // taken again here.
    modelOrigin = position + rootAnchor;
    liftFeet(heightFromClipNow(), floorHeight, status != EnemyStatus::Entering);
    punchBlows();
    shadowHeight = floorHeight + 0.012f;
    // The two clocks behind the counter stop at their limits, since receiveBlow only asks whether
    // the limit is reached.
    if (sinceLastBlow < tuning.comboWindow) sinceLastBlow += dt;
    if (comboTime < tuning.comboMin) comboTime += dt;
    endStep();
}

// Sends the punch on every step in which the clip is strictly between hitTime and endHit. Both
// hands are touch points whichever punch it is, and the blowId stays the same for the whole swing.
void Cj100::punchBlows() {
    if (status != EnemyStatus::Fighting) return;
    const int k = currentAttack == 1 ? 1 : 0;
    const CharacterClip& c = clip(punchClips[k]);
    if (!(c.hitTime < c.time && c.time < c.endHit)) return;
    Blow b;
    b.pointCount = 2;
    b.points[0] = bonePosition(rHandBone);
    b.points[1] = bonePosition(lHandBone);
    b.toleranceSq = tuning.punchToleranceSq[k];
    b.power = tuning.punchPower[k];
    b.blowId = k;
    b.angle = heading;
    b.blood = false;
    sendBlow(b, k == 1, -1);
}

bool Cj100::think() { return decide(); }

// Returns true when walkStep should go on with the walk clip, false when he stands or has just
// begun an attack. Between thoughts the answer is simply whether he was already walking.
bool Cj100::decide() {
    const float dt = stageStep();
    const bool walking = status == EnemyStatus::Walking;
    replanTimer += dt;
    // This class lowers both timers only here, so they stand still while an attack, a hit or a
    // rise plays. An unhitTimer armed at the start of a jump-shot thus still covers him after
    // landing, until enough calls of decide have used it up.
    if (noShotTimer > 0) noShotTimer -= dt;
    if (unhitTimer > 0) unhitTimer -= dt;
    thinkTimer += dt;
    // A stupidity of 5 makes him think every 0.4 seconds.
    if (thinkTimer < float(stupidity) * 0.08f || !stage) return walking;
    thinkTimer = 0;
    boss::chooseTarget(*this);
    // chooseTarget can leave a valid index without a target hero, when that hero already has
    // enough enemies. Only with a real target does he approach and shoot; the part below handles
    // the other case.
    if (targetHero && boss::indexValid(*this)) {
        boss::steerToTarget(*this);
        // Must follow steerToTarget, which sets targetAngle. That angle is the way around the
        // walls, so he attacks only when he faces his path.
        const bool ok = boss::facingOk(heading, targetAngle);
        const float d = boss::targetDistSq(*this);
        // The bands are squared distances tried from near to far. With {2, 6, 8}, a hero at
        // squared distance 5 gets the second punch, at 7 a jump-shot and at 20 a volley. While
        // noShotTimer runs, or if he faces elsewhere, he walks instead.
        const float* band = tuning.bands[behaviour == 0 ? 0 : 1];
        if (d < band[0] && ok) {
            startPunch(0, false);
            return false;
        }
        if (d < band[1] && ok) {
            startPunch(1, true);
            return false;
        }
        if (noShotTimer <= 0 && ok) {
            if (d < band[2]) startJumpShot();
            else startVolley();
            return false;
        }
        // While a blend still runs startWalking is left out, but true is returned all the same and
        // walkStep then sets Walking itself.
        if (blendProgress >= 1 && status != EnemyStatus::Walking) startWalking();
        return true;
    }
    if (status != EnemyStatus::Waiting && status != EnemyStatus::Fighting) toWaiting(0);
    if (boss::indexValid(*this)) {
        // Without a target of his own he does not approach, but a hero that comes close gets a
        // random punch whatever the facing. With the default of 2 that means a squared distance
        // below 1.7.
        if (boss::targetDistSq(*this) < tuning.fightDistanceSq - 0.3f) {
            blendProgress = 0;
            startPunch(stageRandom(*stage) & 1, false);
        }
        targetAngle = boss::bearingTo(*this, stage->heroes[size_t(targetIndex)]->position);
    }
    return status == EnemyStatus::Walking;
}

// Out of a walk the punch blends in; from any other status it starts at full weight. The root is
// committed before the new clip poses the body.
void Cj100::startPunch(int32_t index, bool trail) {
    commitRoot();
    if (status != EnemyStatus::Walking) {
        blendProgress = 1;
    } else {
        clipForStatus();
        blendProgress = 0;
    }
    status = EnemyStatus::Fighting;
    thinkTimer = 0;
    if (stage) playSoundAt(*stage, stage->hitSounds[4 + (stageRandom(*stage) & 1)], position);
    currentAttack = index;
    const int32_t c = punchClips[index == 1 ? 1 : 0];
    clip(c).time = clip(c).start;
    repose(c);
    if (trail) trails.start(0, 0, spineBone, true);
}

// The caller commits the root before and reposes to the jump clip after, as startJumpShot and
// risingStep do. Clearing fired allows one new missile, and clearing landed lets leapStep report
// the landing again.
void Cj100::jumpShotFrom(bool blendKept) {
    if (blendKept) {
        clipForStatus();
        blendProgress = 0;
    } else {
        blendProgress = 1;
    }
    heading = targetAngle;
    status = EnemyStatus::Jump;
    thinkTimer = 0;
    clip(jumpClip).time = clip(jumpClip).start;
    noShotTimer = tuning.noShotTime;
    unhitTimer = tuning.unhitTime;
    fired = false;
    landed = false;
    trails.start(0, 0, spineBone, true);
    playVoice(0);
}

void Cj100::startJumpShot() {
    commitRoot();
    jumpShotFrom(true);
    repose(jumpClip);
}

// Unlike the jump-shot this arms no unhitTimer, so blows can still reach him while he fires.
void Cj100::startVolley() {
    commitRoot();
    clipForStatus();
    blendProgress = 0;
    heading = targetAngle;
    status = EnemyStatus::WeaponBlow;
    thinkTimer = 0;
    clip(volleyClip).time = clip(volleyClip).start;
    noShotTimer = tuning.noShotTime;
    fired = false;
    repose(volleyClip);
}

void Cj100::walkStep() {
    if (passiveFacing()) return;
    const float d = std::fabs(heading - targetAngle);
    // A difference between about 120 and 240 degrees plays the turn clip, and only from standing.
    // The range lies evenly around a half turn, so the raw difference needs no wrapping: headings
    // 3 and -3 differ by 6, are really close, and start no turn.
    if (status != EnemyStatus::Walking && 2.09f < d && d < 4.19f) {
        clip(turnClip).time = 0;
        commitRoot();
        repose(turnClip);
        // The heading jumps to its final value at once, while orient adds a half turn for as long
        // as the status is Turning. The model so starts out facing the old way and the clip brings
        // it round.
        heading = targetAngle = boss::turnedHalf(heading);
        status = EnemyStatus::Turning;
        thinkTimer = 0;
        return;
    }
    if (!decide()) return;
    CharacterClip& w = clip(walkClip);
    if (status != EnemyStatus::Walking) {
        poseAt(walkClip, w.time);
        settlePose();
        anchorRootToPelvis();
        status = EnemyStatus::Walking;
        thinkTimer = 0;
        playVoice(3);
        stepVoice[0] = stepVoice[1] = false;
    }
    const float before = w.time;
    w.time += stageStep();
    // A step sounds when the clip time passes hitTime or endHit between two updates. The flags
    // keep each to once per cycle and are cleared when the clip wraps.
    if (before <= w.hitTime && w.hitTime < w.time && !stepVoice[0]) {
        stepVoice[0] = true;
        playVoice(4);
    }
    if (before <= w.endHit && w.endHit < w.time && !stepVoice[1]) {
        stepVoice[1] = true;
        playVoice(4);
    }
    if (w.time >= w.end) {
        w.time = w.start;
        stepVoice[0] = stepVoice[1] = false;
    }
}

// With less than a third of his life he goes straight from rising into a jump-shot: of 300, a life
// of 99 jumps and 100 returns to guard. A missing rise clip counts as finished.
void Cj100::risingStep() {
    const int32_t rc = riseClips[hitKind <= FallBack ? 0 : 1];
    if (!advance(rc, stageStep()) && rc >= 0) return;
    commitRoot();
    thinkTimer = 0;
    if (life * 3 < fullLife) {
        jumpShotFrom(false);
        logInfo("cj100 rises into a jump-shot (life {})", life);
        repose(jumpClip);
    } else {
        status = EnemyStatus::Waiting;
        clip(guardClip).time = clip(guardClip).start;
        hitKind = 0;
        repose(guardClip);
    }
    modelOrigin = position + rootAnchor;
}

void Cj100::jumpShotStep() {
    const float dt = stageStep();
    CharacterClip& c = clip(jumpClip);
    if (pastEnd(jumpClip)) {
        startClip(guardClip, EnemyStatus::Waiting, Blend::Off);
        // Armed again at the end, so the full pause counts from the landing and not from the
        // take-off.
        noShotTimer = tuning.noShotTime;
        landed = false;
        trails.stopAll();
        return;
    }
    if (!fired && c.time > c.hitTime) {
        fired = true;
        fireMissile(rHandBone);
        logInfo("cj100 jump-shot");
    }
    const bool grounded = boss::lowestWorldHeight(*this) < floorHeight + tuning.jumpShotGroundEps;
    // Nothing else moves the jump clip forward: leapStep advances it and holds it in the air,
    // while heightStep does the falling.
    boss::leapStep(*this, c, grounded, tuning.jumpShotVy0, dt);
}

void Cj100::volleyStep() {
    // A reference, so the test for the shot below sees the time that advance has just moved on.
    const CharacterClip& c = clip(volleyClip);
    if (advance(volleyClip, stageStep()) || volleyClip < 0) {
        startClip(guardClip, EnemyStatus::Waiting, Blend::Off);
        noShotTimer = tuning.noShotTime;
        return;
    }
    if (!fired && c.time > c.hitTime) {
        fired = true;
        fireMissile(rHandBone);
        fireMissile(lHandBone);
        logInfo("cj100 missile volley");
    }
}

// Keeps the lowest of six bones on the floor or lets the body fall toward it. The fall is computed
// from its start height, start speed and elapsed time, not added up step by step.
void Cj100::heightStep() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    const float lowest = boss::lowestWorldHeight(*this);
    float line = lowest - def.translationY;
    if (floorHeight >= line) {
        airborne = false;
        falling = false;
        // Raises the body by exactly the depth it sank: with the floor at 0 and the line at -0.05
        // it goes up by 0.05.
        position.y += floorHeight - line;
        return;
    }
    // A fall already begun by leapStep sets falling itself, so its start speed is kept and not
    // reset to 0 here.
    if (!falling) {
        falling = true;
        fallStartHeight = position.y;
        fallStartSpeed = 0;
        fallTime = 0;
    }
    auto before = [&](int32_t index, bool endHit) {
        const CharacterClip& c = clip(index);
        return c.time < (endHit ? c.endHit : c.hitTime);
    };
    // During these stretches the clip alone carries the body and gravity waits. For the jump the
    // hold ends at endHit, just where leapStep restarts the fall time.
    const bool held = (status == EnemyStatus::IsHit && before(hitClips[std::clamp(hitKind, 0, 5)], false)) ||
                      (status == EnemyStatus::Fighting && currentAttack == 0 && before(punchClips[0], true)) ||
                      (status == EnemyStatus::Jump && before(jumpClip, true));
    if (!held) {
        const float y = fallStartHeight + fallStartSpeed * fallTime + 0.5f * def.gravity * fallTime * fallTime;
        line += y - position.y;
        position.y = y;
        if (line < floorHeight) position.y += floorHeight - line;
    }
    fallTime += dt;
}

// Answers 0 for a blow that is ignored, 2 for one he counters, and otherwise whatever
// Enemy::receiveBlow says.
int32_t Cj100::receiveBlow(const Blow& b) {
    if (status == EnemyStatus::Entering || status == EnemyStatus::Dying || unhitTimer > 0 || life <= 0) return 0;
    if (status == EnemyStatus::IsHit) {
        // A swing is sent on many steps with the same id, so while he reels from it the repeats
        // are dropped. In a fall, other blows stop counting too once the clip reaches hitTime.
        if (b.blowId == lastBlowId) return 0;
        if (hitKind == FallBack || hitKind == FallForward) {
            const CharacterClip& c = clip(hitClips[hitKind]);
            if (c.time >= c.hitTime) return 0;
        }
    }
    if (status == EnemyStatus::Rising) return 0;
    Vec3 at;
    if (touchedBy(b, at) < 0) return 0;
    trails.stopAll();
    // With a window of 1.5 and a minimum of 1, blows at 0, 0.6 and 1.2 seconds make the third a
    // counter: the gap is 0.6 and the combo has lasted at least 1. He returns before
    // Enemy::receiveBlow, so that blow goes no further.
    if (sinceLastBlow < tuning.comboWindow && comboTime >= tuning.comboMin) {
        playHitSound(b.power);
        // The new clip starts from where the pelvis is now; the height is left to heightStep.
        if (pelvisBone >= 0) {
            const Vec3 p = bonePosition(pelvisBone);
            position.x = p.x;
            position.z = p.z;
        }
        clipForStatus();
        blendProgress = 0;
        thinkTimer = 0;
        if (stage && (stageRandom(*stage) & 1)) {
            status = EnemyStatus::Fighting;
            currentAttack = 1;
            playSoundAt(*stage, stage->hitSounds[4 + (stageRandom(*stage) & 1)], position);
            clip(punchClips[1]).time = clip(punchClips[1]).start;
            trails.start(0, 0, spineBone, true);
            repose(punchClips[1]);
        } else {
            heading = targetAngle;
            status = EnemyStatus::Jump;
            clip(jumpClip).time = clip(jumpClip).start;
            fired = false;
            landed = false;
            playVoice(0);
            repose(jumpClip);
        }
        noShotTimer = tuning.noShotTime;
        unhitTimer = tuning.unhitTime;
        airborne = false;
        logInfo("cj100 counters");
        return 2;
    }
    // A blow after a long enough gap opens a new combo; one within the window lets comboTime run
    // on.
    if (sinceLastBlow >= tuning.comboWindow) comboTime = 0;
    sinceLastBlow = 0;
    const int32_t lifeBefore = life;
    const int32_t answer = Enemy::receiveBlow(b);
    logDebug("enemy cj100 hit: power {} blow {} life {} -> {} ({})", b.power, b.blowId, lifeBefore, answer,
             enemyStatusName(statusValue()));
    return answer;
}

void Cj100::fireMissile(int32_t bone) {
    if (!stage || !stage->services || bone < 0) return;
    const Vec3 from = bonePosition(bone);
    // The missile flies along the first axis of the hand bone, so the pose of the clip decides its
    // direction, not the place of the target.
    stage->services->fireShot(0, from, boss::axisOf(boneMatrix(bone), 0), heading, -1);
}

void Cj100::onDeath() {
    if (stage && stage->services) stage->services->fireShot(0, bodyPoint, {0, -1, 0}, heading, -1);
    trails.stopAll();
    logInfo("cj100 self-destructs");
    if (stage) stageDebugEvent(*stage, "cj100 dies");
}

void Cj100::draw(render::RenderWorld& world) {
    Character::draw(world);
    trails.draw(world);
}

// Leans the spine by the share of life lost, then applies the facing. The angle is 0 at full life,
// about -0.087 at half and -0.175 at none. The lean is multiplied into the pose, so calling this
// twice on one pose would apply it twice.
void Cj100::orient() {
    if (spineBone >= 0 && size_t(spineBone) < pose.rotations.size() && fullLife > 0) {
        const float theta = (1 - float(life) / float(fullLife)) * -0.34906664f * 0.5f;
        const float s = std::sin(theta), c = std::cos(theta);
        Quat& q = pose.rotations[size_t(spineBone)];
        q = quatMultiply(q, {c, 0.2f * s, -0.4f * s, 0});
    }
    applyFacingWithLook(heading + (status == EnemyStatus::Turning ? 3.1416f : 0.0f));
}

} // namespace vorn::gameplay
