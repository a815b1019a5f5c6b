// MrDrug: his tuning and construction, his step and height, his entrance jump, his shots
// and the chrome look of his final form.
#include "gameplay/enemies/boss_mrdrug.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/boss_common.h"
#include "gameplay/world/stage_world.h"
#include "gl/texture_cache.h"
#include "render/effects/particle_emitter.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

namespace {

// Element i of the array under object[key] replaces value when the key is there and the
// array long enough; a value of another type throws the JSON library's type error.
void readElement(const nlohmann::json& object, const char* key, size_t i, float& value) {
    // A missing key or a short array leaves value as the caller set it, so the default has to be
    // in place before the call.
    const auto it = object.find(key);
    if (it == object.end()) return;
    JsonKeyScope scope(key);
    if (!it->is_array())
        throw nlohmann::json::type_error::create(302, "type must be array, but is " + std::string(it->type_name()),
                                                 &*it);
    if (i >= it->size()) return;
    JsonKeyScope entry(i);
    value = (*it)[i].get<float>();
}

} // namespace

// Starts from the defaults and returns them unchanged when the features are no object or hold no
// "boss".
MrDrugTuning readMrDrugBoss(const Enemy& e) {
    MrDrugTuning t;
    const nlohmann::json& features = *e.definition()->features;
    if (!features.is_object()) return t;
    const auto found = features.find("boss");
    if (found == features.end()) return t;
    JsonKeyScope fk("features"), bk("boss");
    const nlohmann::json& b = *found;
    t.fightDistanceSq = jsonNumber(b, "fightDistanceSq", t.fightDistanceSq);
    t.waitingTime = jsonNumber(b, "waitingTime", t.waitingTime);
    // The numbers of a sub-object are read only when it is an object; a text asks for one.
    auto section = [&](const char* key) -> const nlohmann::json* {
        const auto it = b.find(key);
        return it != b.end() && it->is_object() ? &*it : nullptr;
    };
    auto number = [&](const char* sectionKey, const char* key, float& value) {
        if (const nlohmann::json* s = section(sectionKey)) {
            JsonKeyScope k(sectionKey);
            value = jsonNumber(*s, key, value);
        }
    };
    auto text = [&](const char* sectionKey, const char* key, std::string def) {
        const auto it = b.find(sectionKey);
        if (it == b.end()) return def;
        JsonKeyScope k(sectionKey);
        return jsonText(*it, key, def);
    };
    // The number helper writes floats, so an integer power goes through this variable and loses
    // its fraction: 12.9 becomes 12. The same variable serves the transform power further down and
    // is loaded again before that.
    float power = float(t.quakePower);
    number("quake", "shake", t.quakeShake);
    number("quake", "toleranceSq", t.quakeToleranceSq);
    number("quake", "power", power);
    t.quakePower = int32_t(power);
    // The definition's blow gives the power and tolerance here, and the section only says which
    // blow by name. The quake's own power, read above, is a separate value.
    boss::lookUpBlowTuning(e, text("quake", "blow", "punch"), t.punchPower, t.punchToleranceSq);
    boss::lookUpBlowTuning(e, text("turnAttack", "blow", "turnHit"), t.turnPower, t.turnToleranceSq);
    boss::lookUpBlowTuning(e, text("counterReact", "blow", "headhit"), t.headPower, t.headToleranceSq);
    number("counterReact", "comboWindow", t.comboWindow);
    number("counterReact", "comboMin", t.comboMin);
    number("jumpShot", "vy0", t.jumpShotVy0);
    number("jumpShot", "groundEps", t.groundEps);
    if (const nlohmann::json* s = section("jumpShot")) {
        JsonKeyScope k("jumpShot");
        readElement(*s, "dir", 1, t.jumpShotUp);
    }
    if (const nlohmann::json* s = section("rise")) {
        JsonKeyScope k("rise");
        readElement(*s, "vy0", 0, t.riseVy0[0]);
        readElement(*s, "vy0", 1, t.riseVy0[1]);
    }
    number("entrance", "vy0", t.entranceVy0);
    // The file gives this speed at 80 times the stored push, so the default is scaled up before
    // the read and the result back down. An hSpeed of 40 is stored as 0.5, and a missing one
    // leaves the push as it was.
    float push = t.entrancePush * 80;
    number("entrance", "hSpeed", push);
    t.entrancePush = push / 80;
    number("entrance", "slowMo", t.entranceSlowMo);
    number("transform", "at", t.transformAt);
    number("transform", "revive", t.transformRevive);
    number("transform", "death", t.transformDeath);
    number("transform", "toleranceSq", t.transformToleranceSq);
    power = float(t.transformPower);
    number("transform", "power", power);
    t.transformPower = int32_t(power);
    if (b.find("transform") != b.end()) t.texture = text("transform", "texture", t.texture);
    return t;
}

MrDrug::MrDrug(StageWorld& world, std::shared_ptr<CharacterAssets> shared, gl::Texture* chosenSkin,
               const EnemySpawn& spawn)
    : Enemy(world, std::move(shared), chosenSkin, spawn) {
    jumpClip = clipIndex("jump");
    entranceClip = clipIndex("entering");
    punchClip = clipIndex("punch");
    comboClip = clipIndex("combo");
    headHitClip = clipIndex("headhit");
    tuning = readMrDrugBoss(*this);
    // Comes after the tuning, which names the texture. Without a context or a texture cache the
    // pointer is not set here, and draw leaves the look alone when it is null.
    if (const GameContext* ctx = context(); ctx && ctx->textures) transformTexture = ctx->textures->get(tuning.texture);
    features.voiceHurt = 2;
    features.voiceHurtHeavy = 3;
    features.voiceDeath = 3;
    features.unhitWindow = 0;
    if (spawn.behaviour == 0) {
        // Slows the whole stage, not only him. enteringStep sets the factor back to 1 when he
        // lands, or at the end of the clip at the latest.
        if (stage) stage->speedFactor = tuning.entranceSlowMo;
        status = EnemyStatus::Entering;
        clip(entranceClip).time = 0;
        poseAt(entranceClip, 0);
        orient();
        modelOrigin = position + rootAnchor;
    } else if (spawn.behaviour == 2) {
        status = EnemyStatus::Fighting;
        behaviour = 1;
        currentAttack = 0;
    } else {
        status = EnemyStatus::Waiting;
    }
    framed = true;
}

// draw leaves pointers to these materials in the render world's instances, so those instances must
// not be used once he is gone. The texture comes from the cache and is only let go here, not
// freed.
MrDrug::~MrDrug() {
    transformMaterials.clear();
    transformTexture = nullptr;
}

// Settles the pose first, as the root is then anchored to the pelvis of that pose.
void MrDrug::settle() {
    settlePose();
    anchorRootToPelvis();
}

int32_t MrDrug::clipForStatus() {
    switch (status) {
    case EnemyStatus::Fighting: return blendFrom(currentAttack == 0 ? punchClip : comboClip);
    case EnemyStatus::Entering: return blendFrom(entranceClip);
    case EnemyStatus::Jump: return blendFrom(jumpClip);
    case EnemyStatus::Reacting: return blendFrom(headHitClip);
    default: return Enemy::clipForStatus();
    }
}

// A progress of 1 cuts straight to the guard clip, and anything less blends. clipForStatus must
// run while status still names the old state, because it picks the clip to blend from by it.
void MrDrug::toWaiting(float progress) {
    commitRoot();
    blendProgress = progress;
    if (progress < 1) clipForStatus();
    status = EnemyStatus::Waiting;
    thinkTimer = 0;
    clip(guardClip).time = clip(guardClip).start;
    poseAt(guardClip, clip(guardClip).time);
    settle();
}

void MrDrug::poseBoss(float dt) {
    const float tick = stage ? stage->tickRatio : 0.0f;
    const Vec3 forward{-std::sin(heading), 0, -std::cos(heading)};
    auto at = [&](int32_t index) { poseAt(index, clip(index).time); };
    switch (status) {
    case EnemyStatus::Fighting: at(currentAttack == 0 ? punchClip : comboClip); break;
    // No clip runs in death: he is held at one fixed time of the backward fall.
    case EnemyStatus::Dying: poseAt(hitClips[FallBack], tuning.transformDeath); break;
    case EnemyStatus::Entering:
        at(entranceClip);
        // The push is subtracted along his facing, so a positive one carries him backwards: at
        // heading 0 forward is negative z and his z grows. It acts only in the air and scales with
        // the tick ratio, which is 0 without a stage.
        if (airborne) position = position - forward * (tuning.entrancePush * tick);
        break;
    case EnemyStatus::Jump: at(jumpClip); break;
    case EnemyStatus::Reacting: at(headHitClip); break;
    default: poseStatus(dt);
    }
}

// Poses from the current clip times, moves and turns, runs the status, then sets the height and
// sends the blows. heightStep comes after the status step, so grounded, when asked from within a
// status, works with the low offset measured one step earlier.
void MrDrug::update() {
    const float dt = stageStep();
    beginStep(dt);
    blendProgress += 6 * dt;

    poseBoss(dt);
    previousBody = bodyPoint;
    settlePose();
    moveWithPlanes();
    // From 0.15 into the punch clip he no longer follows the target, so a punch under way keeps
    // its direction.
    const bool punchLate = status == EnemyStatus::Fighting && clip(punchClip).time >= 0.15f;
    if (status != EnemyStatus::Jump && !punchLate) turnToward();

    switch (status) {
    case EnemyStatus::Walking:
    case EnemyStatus::Waiting:
        walkStep();
        pauseTimer += dt;
        // The pause clock runs round a cycle of twice waitingTime and moves only while he walks or
        // waits: with a waitingTime of 3 it starts again after passing 6.
        if (pauseTimer > 2 * tuning.waitingTime) pauseTimer = 0;
        break;
    case EnemyStatus::Turning: turningStep(); break;
    case EnemyStatus::IsHit: isHitStep(); break;
    case EnemyStatus::Rising: risingStep(); break;
    case EnemyStatus::Held: heldStep(); break;
    case EnemyStatus::Taked: thrownStep(); break;
    case EnemyStatus::Fighting: fightingStep(); break;
    case EnemyStatus::Dying:
        deathTimer += dt;
        // One second after death he stops being framed. The timer is held at 1 and comes back here
        // on later steps, but framed is then false, so the message is logged once.
        if (deathTimer > 1) {
            deathTimer = 1;
            if (framed) logInfo("mrdrug inactive (defeated)");
            framed = false;
        }
        break;
    case EnemyStatus::Entering: enteringStep(); break;
    case EnemyStatus::Jump: jumpShotStep(); break;
    case EnemyStatus::Reacting:
        // A missing clip ends the reaction at once, so he cannot get stuck in it.
        if (advance(headHitClip, dt) || headHitClip < 0) toWaiting(1);
        break;
    default: break;
    }

    updateLook();
    heightStep();
    if (status != EnemyStatus::Entering) keepUnderCeiling();
    modelOrigin = position + rootAnchor;
    liftFeet(heightFromClipNow(), groundHeight - definition()->translationY, status != EnemyStatus::Entering);
    updateBlows();
    shadowHeight = groundHeight - definition()->translationY + 0.012f;
    // Both clocks stop once they reach their limits; from there a longer time makes no difference.
    if (sinceLastBlow < tuning.comboWindow) sinceLastBlow += dt;
    if (comboTime < tuning.comboMin) comboTime += dt;
    endStep();
}

// lowOffset is the height of his lowest point relative to the body point. With the body at 1 and
// the lowest point at 0.2 it is -0.8, so a body since risen to 1.1 puts that point at 0.3 without
// measuring the bones again.
bool MrDrug::grounded() const { return lowOffset + bodyPoint.y < groundHeight + tuning.groundEps; }

// Finds the lowest of six bones, then either falls by the elapsed time or lifts him out of the
// ground. A bone the model lacks counts as height 0 in the pose.
void MrDrug::heightStep() {
    const CharacterDef& def = *definition();
    const float dt = stageStep();
    low = 1e30f;
    for (int32_t bone : {lFootBone, rFootBone, pelvisBone, rHandBone, lHandBone, headBone})
        low = std::min(low, bone >= 0 ? posePoint(bone).y : 0.0f);
    lowOffset = position.y + low - bodyPoint.y;
    float bottom = position.y + low - def.translationY;
    if (bottom > groundHeight) {
        // Only a fall not yet begun gets a start speed of 0; one started by leapStep keeps its own
        // speed and start height.
        if (!falling) {
            fallStartHeight = position.y;
            fallStartSpeed = 0;
            fallTime = 0;
            falling = true;
        }
        auto reached = [&](int32_t index, bool endHit) {
            const CharacterClip& c = clip(index);
            return endHit ? c.time > c.endHit : c.time >= c.hitTime;
        };
        // Off the ground he falls freely unless his clip still carries him: hits and throws until
        // hitTime, the entrance and the jump until past endHit.
        bool ballistic = true;
        switch (status) {
        case EnemyStatus::IsHit: ballistic = reached(hitClips[std::clamp(hitKind, 0, 5)], false); break;
        case EnemyStatus::Taked: ballistic = reached(thrownClips[std::clamp(thrownType, 0, 6)], false); break;
        case EnemyStatus::Entering: ballistic = reached(entranceClip, true); break;
        case EnemyStatus::Jump: ballistic = reached(jumpClip, true); break;
        case EnemyStatus::Held:
            ballistic = false;
            // Whoever holds him decides his height. Clearing the flag makes a new fall begin from
            // wherever he is let go, not from an old start height.
            falling = false;
            break;
        default: break;
        }
        if (ballistic) {
            const float y = fallStartHeight + fallStartSpeed * fallTime + 0.5f * def.gravity * fallTime * fallTime;
            bottom += y - position.y;
            position.y = y;
        }
        // A fall that would end below the ground is cut short at it: a bottom of -0.1 over ground
        // 0 raises him by 0.1.
        if (bottom < groundHeight) position.y += groundHeight - bottom;
        fallTime += dt;
        return;
    }
    falling = false;
    if (bottom < groundHeight) position.y += groundHeight - bottom;
}

// Runs the entrance in three parts: one pair of shots after hitTime, the leap through leapStep,
// and the change to guard once the clip is over.
void MrDrug::enteringStep() {
    const float dt = stageStep();
    CharacterClip& c = clip(entranceClip);
    if (pastEnd(entranceClip)) {
        blendProgress = 1;
        status = EnemyStatus::Waiting;
        clip(guardClip).time = clip(guardClip).start;
        // The root is committed before the guard clip poses him, and the fall values are then
        // taken from the position that results.
        commitRoot();
        poseAt(guardClip, clip(guardClip).time);
        settle();
        fallStartSpeed = fallTime = 0;
        fallStartHeight = position.y;
        // Needed here as well as at the landing: if the clip ends without leapStep reporting one,
        // the stage would otherwise stay slowed.
        if (stage) stage->speedFactor = 1;
        // Lets the next leap report its landing, which leapStep does only while this is false.
        landed = false;
        if (stage) stageDebugEvent(*stage, "mrdrug entered");
        logInfo("mrdrug entered at ({:.1f},{:.1f},{:.1f})", bodyPoint.x, bodyPoint.y, bodyPoint.z);
        return;
    }
    if (c.time > c.hitTime && !shotFired) {
        const float co = std::cos(heading), s = std::sin(heading);
        // At heading 0 the directions are (-0.125, 1, -0.4) and (0.125, 1, -0.4): steeply up, a
        // little forward and spread to either side. The sines and cosines turn this pair with him.
        shoot({-s / 3 - co / 8, 1, s / 8 - co / 2.5f}, {co / 8 - s / 3, 1, -co / 2.5f - s / 8});
        shotFired = true;
    }
    // He lands: the stage's time runs at its own speed again.
    if (boss::leapStep(*this, c, grounded(), tuning.entranceVy0, dt) && stage) stage->speedFactor = 1;
}

// The first direction belongs to the right hand and the second to the left. Firing only once is up
// to the caller, through shotFired.
void MrDrug::shoot(const Vec3& d1, const Vec3& d2) {
    if (!stage || !stage->services) return;
    stage->services->fireShot(3, bonePosition(rHandBone), d1, heading, -1);
    stage->services->fireShot(3, bonePosition(lHandBone), d2, heading, -1);
    logInfo("mrdrug shoots");
}

void MrDrug::draw(render::RenderWorld& world) {
    // Marks where his own instances begin, so that only those added by this draw get the new look.
    const size_t first = world.instances.size();
    Character::draw(world);
    if (!transformed || !transformTexture) return;
    const size_t added = world.instances.size() - first;
    // Grown first, then pointed at: every copy stays where it is while the list grows.
    while (transformMaterials.size() < added) transformMaterials.emplace_back();
    for (size_t k = 0; k < added; ++k) {
        render::MeshInstance& instance = world.instances[first + k];
        MeshMaterial& m = transformMaterials[k];
        // Works on a copy, so the material the instance came with stays unchanged for whatever
        // else uses it. Copying again on each draw also picks up later changes to it.
        if (instance.material) m = *instance.material;
        m.texture = transformTexture;
        m.sphereMap = true;
        m.kind = "NERS_1LTGen1";
        // The instance now points into this object, so transformMaterials must stay alive until
        // the render world has been drawn.
        instance.material = &m;
    }
}

} // namespace vorn::gameplay
