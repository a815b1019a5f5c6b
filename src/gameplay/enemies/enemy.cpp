// The enemy's construction: from the shared character definition and the spawn to a posed
// enemy standing on the ground in its start status.
#include "gameplay/enemies/enemy.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/enemies/enemy_features.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"

namespace vorn::gameplay {

namespace {

// Builds an enemy in a fixed order: keys and features first, because they settle status and rules,
// then a guard pose from which the anchors are measured, then the pose of the start status, and
// last the lift of the feet and the optional seat on a prop. The anchors link pose and stage:
// modelOrigin is position plus rootAnchor, and later steps rely on both. The default slots for
// bosses follow. This table is indexed by status value, so its order must match EnemyStatus.
const char* const kStatusNames[kEnemyStatuses] = {
    "Walking",  "Turning",  "Waiting", "IsHit",        "Rising",     "Held",     "Taked",
    "Dancing",  "Fighting", "Dying",   "Entering",     "Jump",       "Running",  "Taking",
    "Reacting", "Defense",  "Joking",  "TakingWeapon", "WeaponBlow", "Sleeping", "Helicopter"};

// Starts at 1 and wraps to 0 after 100002, so numbers repeat only after 100003 enemies.
int nextIdentity() {
    static int counter = 0;
    counter = (counter + 1) % 100003;
    return counter;
}

} // namespace

// Accepts any integer and answers "?" outside the table, so logging a bad status cannot read past
// its end.
const char* enemyStatusName(int s) { return s >= 0 && s < kEnemyStatuses ? kStatusNames[s] : "?"; }

// Leaves flag untouched when the key is absent, so the caller's default stands. A value that is
// not a boolean makes get throw.
bool readBoolKey(const nlohmann::json& object, const char* key, bool& flag) {
    if (!object.is_object()) return false;
    auto it = object.find(key);
    if (it == object.end()) return false;
    flag = it->get<bool>();
    return true;
}

// The throw comes before construct, which dereferences the definition freely, as do later methods.
Enemy::Enemy(StageWorld& world, std::shared_ptr<CharacterAssets> shared, gl::Texture* chosenSkin,
             const EnemySpawn& spawn)
    : StageEnemy(world, std::move(shared), chosenSkin) {
    if (!definition()) throw std::runtime_error("the enemy has no model to fight with");
    construct(spawn);
}

Enemy::~Enemy() = default;

// Runs inside the base constructor, so virtual calls such as orient do not reach a boss's override
// yet. A boss that needs another first pose must set it in its own constructor.
void Enemy::construct(const EnemySpawn& spawn) {
    const CharacterDef& def = *definition();
    identity = nextIdentity();
    characterName = def.id;
    framingWeight = 1;

    // Successive enemies of one kind alternate between the first and the second takes.
    if (!def.voiceFiles.empty() && stage) {
        // A kind seen for the first time starts at zero, and the count is kept by the stage, so
        // takes alternate per kind: 0, 1, 0.
        int32_t& count = stage->enemyBookkeeping[def.id];
        voiceTake = count % 2;
        ++count;
        if (switches::integer(Switch::TraceSounds, 0) != 0)
            logInfo("enemy {}: voice take {}", def.id, voiceTake == 0 ? "A" : "B");
    }

    readEnemyKeys(*this);

    // Brings a facing between 0 and a full turn into the range around zero: 4.7124 becomes
    // -1.5708.
    heading = spawn.facing > 3.1416f ? spawn.facing - 6.2832f : spawn.facing;
    targetAngle = heading;

    readEnemyFeatures(*this, spawn);

    position = spawn.position;
    bodyPoint = {position.x, 0, position.z};
    home = spawn.position;
    if (features.idleMode == IdleMode::Dance && stage) danceIndex = stageRandom(*stage) & 1;

    behaviour = spawn.behaviour;
    stupidity = spawn.stupidity;
    life = fullLife = spawn.life;
    // The clamp keeps the index inside the rules for any spawn value. A negative rule means no
    // change; otherwise behaviour differs from spawn.behaviour from here on.
    if (const SpawnRule& rule = features.spawnRules[std::clamp(spawn.behaviour, 0, 2)]; rule.behaviour >= 0)
        behaviour = rule.behaviour;

    // The first pose: the pelvis over the position, the left foot at its height.
    poseAt(guardClip, 0);
    orient();
    const Vec3 pel = posePoint(pelvisBone);
    const Vec3 lfoot = posePoint(lFootBone);
    restLowestHeight = lowestBoneHeight();
    bodyPoint.y = pel.y;
    // Cancels the offsets of the pose: a pelvis at x 0.1 gives an anchor of -0.1, so modelOrigin
    // plus the bone lands on the position again. The height uses the left foot instead.
    rootAnchor = {-pel.x, -lfoot.y, -pel.z};
    position.y += def.translationY;
    footToPelvis = lfoot.y - pel.y;

    // Only the pose changes here. The anchor measured from the guard pose stays, except for an
    // entrance that asks to be centred on its own pose.
    switch (status) {
    case EnemyStatus::Dancing: poseAt(idleClips[danceIndex], 0); break;
    case EnemyStatus::Joking: poseAt(idleClips[0], 0); break;
    case EnemyStatus::Fighting:
        poseAt(attackClipIndex(currentAttack), clip(attackClipIndex(currentAttack)).start);
        break;
    case EnemyStatus::Jump: poseAt(platformJumpClip, clip(platformJumpClip).start); break;
    case EnemyStatus::Entering: poseAt(entranceClip, 0); break;
    default: break;
    }
    if (status == EnemyStatus::Entering) {
        if (!features.entrance.keepDirection && !features.entrance.keepSpawnDirection) heading = 0;
        orient();
        // Only x and z are measured again; the anchor's height still comes from the guard pose's
        // left foot.
        if (features.entrance.centreOnEntrancePose) {
            const Vec3 p = posePoint(pelvisBone);
            bodyPoint.y = p.y;
            rootAnchor.x = -p.x;
            rootAnchor.z = -p.z;
        }
    } else if (status == EnemyStatus::Dancing || status == EnemyStatus::Joking || status == EnemyStatus::Fighting ||
               status == EnemyStatus::Jump) {
        orient();
    }

    modelOrigin = position + rootAnchor;
    liftFeet(heightFromClipNow(), spawn.position.y, status != EnemyStatus::Dancing && status != EnemyStatus::Entering);
    groundHeight = spawn.position.y + 0.015f;

    // Comes after the feet are lifted, because it compares the bones' final heights on the stage
    // with the prop boxes.
    if (status == EnemyStatus::Dancing) seatOnProp();
    measureHeroes();

    effectTrack = render::GfxTrack::create();
    for (auto& t : sparkTracks) t = render::GfxTrack::create();
    if (stage && stage->gfxFrames) {
        // The cast is unchecked: gfxFrames must really point to a GfxSet.
        const auto& set = *static_cast<const render::GfxSet*>(stage->gfxFrames);
        render::setupGfxTrack(set, *effectTrack, 0);
        effectTrack->setKind(render::EffectKind(10));
        for (auto& t : sparkTracks) render::setupGfxTrack(set, *t, 5);
    }
    effectTrack->setVisible(false);
    for (auto& t : sparkTracks) t->setVisible(false);

    prepareClips({});
}

// ---- The slots a boss overrides.

void Enemy::setRootTransform(int, const Mat4&) {}

bool Enemy::think() { return decide(); }

bool Enemy::survivesFatalBlow(int32_t) { return false; }

void Enemy::onRisen() {}

void Enemy::onDeath() {}

std::string Enemy::statusName() const { return enemyStatusName(statusValue()); }

int32_t Enemy::killAnswer() const { return definition()->points; }

// ---- Seated on a prop: a dancing enemy whose feet hang above the ground sits on the prop
// box under its pelvis, drawn lowered onto the box and back from its edge.
void Enemy::seatOnProp() {
    if (!stage) return;
    const Vec3 pel = boneOnStage(pelvisBone);
    const float lfoot = boneOnStage(lFootBone).y, rfoot = boneOnStage(rFootBone).y;
    // A lower foot less than 0.15 above the position means he is standing, so no seat is looked
    // for.
    if (std::min(lfoot, rfoot) - position.y < 0.15f) return;
    const StagePlanes& planes = stage->planes;
    int best = -1;
    float bestTop = -1e30f;
    for (int b = 0; b < planes.boxCount; ++b) {
        const PropBox& box = planes.boxes[size_t(b)];
        const float top = box.bottomY + box.height;
        // The pelvis may overhang the box by up to 0.1 on each side and still count as over it.
        if (std::fabs(pel.x - box.centreX) > box.halfX + 0.1f || std::fabs(pel.z - box.centreZ) > box.halfZ + 0.1f)
            continue;
        // Keeps the highest top that is still below the pelvis; of equal tops the first box wins.
        if (!(top < pel.y) || !(top > bestTop)) continue;
        best = b;
        bestTop = top;
    }
    if (best < 0) return;
    const PropBox& box = planes.boxes[size_t(best)];
    seatBox = best;
    seatTop = bestTop;
    // The seat lies 0.11 below the pelvis bone. Pelvis 1.0 and top 0.7 give seat 0.89 and a drop
    // of 0.19; a top above the seat gives 0, so he is never raised.
    const float seat = pel.y - 0.11f;
    const float lowered = std::max(seat - bestTop, 0.0f);
    Vec3 offset{0, -lowered, 0};
    const Vec3 knees = (boneOnStage(lCalfBone) + boneOnStage(rCalfBone)) * 0.5f;
    const float dx = knees.x - pel.x, dz = knees.z - pel.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // Knees almost straight under or over the pelvis give no usable direction, and a flat box
    // would divide by zero; then he is only lowered.
    if (d > 0.05f && box.halfX > 0 && box.halfZ > 0) {
        // The line from the pelvis toward the knees through the ellipse inscribed in the box.
        const float ux = dx / d, uz = dz / d;
        const float px = pel.x - box.centreX, pz = pel.z - box.centreZ;
        const float ax = 1 / (box.halfX * box.halfX), az = 1 / (box.halfZ * box.halfZ);
        // Solves A t² + B t + C = 0 for the distances along the line where it crosses the ellipse.
        // Without two crossings there is no shift.
        const float A = ux * ux * ax + uz * uz * az;
        const float B = 2 * (px * ux * ax + pz * uz * az);
        const float C = px * px * ax + pz * pz * az - 1;
        const float disc = B * B - 4 * A * C;
        if (disc > 0) {
            const float r = std::sqrt(disc);
            const float tMinus = (-B - r) / (2 * A), tPlus = (-B + r) / (2 * A);
            // The first term is the room behind him, the second how far the knees reach past the
            // front edge. With half sizes 0.5, the pelvis 0.4 in front of the centre and knees
            // 0.45 further, the crossings are -0.9 and 0.1, so P is min(0.8, 0.3) - 0.2 = 0.1
            // back. When either term is not positive P is -0.2, which moves him toward the knees.
            const float P = std::max(std::min(-tMinus - 0.1f, d - 0.05f - tPlus), 0.0f) - 0.2f;
            offset.x -= P * ux;
            offset.z -= P * uz;
        }
    }
    // Only the drawing offsets change; position and anchor stay as they were.
    seatOffset = offset;
    drawOffset = offset;
    logInfo("enemy {}: seated on a prop: pelvis {:.2f}, seat {:.2f}, prop top {:.2f}, drawn {:.2f} lower, {:.2f} "
            "back; pelvis at ({:.2f}, {:.2f}), prop {} at ({:.2f}, {:.2f}) half ({:.2f}, {:.2f}), knees at ({:.2f}, "
            "{:.2f})",
            name(), pel.y, seat, bestTop, lowered, std::sqrt(offset.x * offset.x + offset.z * offset.z), pel.x, pel.z,
            box.prop, box.centreX, box.centreZ, box.halfX, box.halfZ, knees.x, knees.z);
}

} // namespace vorn::gameplay
