#pragma once
// The records an enemy reads from its character definition once, when it is made: the
// tuning of its "features" object and of "features"."ai", the extras of its attacks, its
// moves that leave the ground, its gun, its entrance and the rules of how it enters the
// stage. The steps of the enemy read them every frame and never touch the JSON again.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/math.h"

namespace vorn::gameplay {

struct AiAttackDef;
struct BlowDef;

// A point a blow comes from: a bone, and an offset in its frame when one is given.
struct BlowPoint {
    int32_t bone = -1;
    Vec3 offset;
    bool hasOffset = false;
};

// What the stage hands over when it spawns an enemy.
struct EnemySpawn {
    Vec3 position;
    float facing = 0;
    int32_t life = 0;
    int32_t behaviour = 0; // 0 to 2; also chooses the spawn rule
    int32_t stupidity = 0;
};

// A named time of a clip: its hit time, its end of hit, or never.
enum class ClipKey : uint8_t { HitTime, EndHit, None };

// "hitTime", "endHit", "none"; any other name counts as "endHit".
ClipKey clipKeyNamed(const std::string& name);

// A move that leaves the ground: a jumping blow, a platform jump, a hop, an airborne rise.
struct AirborneDef {
    bool active = false; // the definition gave an object
    float vy0 = 0;
    float groundEps = 0.25f;
    float timeScale = 1.0f;
    ClipKey freezeKey = ClipKey::EndHit;
    ClipKey fallKey = ClipKey::EndHit;
    ClipKey gravityKey = ClipKey::EndHit;
    ClipKey dustKey = ClipKey::EndHit;
    std::vector<int32_t> landingDust; // bones where landing dust starts
    bool doubleAdvance = false;
    bool blendOut = true;
};

enum class EnemyAttackKind : uint8_t { Blow = 0, Combo = 1, Weapon = 2 };

// One entry of the definition's "ai"."attacks", with its clips.
struct EnemyAttack {
    const AiAttackDef* def = nullptr; // into the shared definition
    EnemyAttackKind kind = EnemyAttackKind::Blow;
    int32_t clip = -1;
    int32_t leadInClip = -1;
    const BlowDef* blow = nullptr;  // the definition's blow of that name, or none
    std::vector<BlowPoint> sources; // the blow's sources, at most five
};

// Per attack: what its blow's own object and the attack's object add.
struct BlowExtras {
    AirborneDef airborne;
    float extendHitWindow = 0;
    float hitEnd = -1;
    bool quake = false;
    ClipKey quakeKey = ClipKey::EndHit;
    int32_t quakePower = 8;
    int32_t quakeBlowId = 1;
    float quakeToleranceSq = 0.1f;
    float quakeShake = 0.5f;
    bool quakeExcludeSelf = true;
    float maxLifeFrac = -1;
};

enum class IdleMode : uint8_t { Dance = 0, Loop = 1, Joke = 2, Dormant = 3, Sleep = 4 };
enum class ApproachMode : uint8_t { None = 0, Always = 1, Near = 2 };
enum class AiStrategy : uint8_t { Melee = 0, Gunner = 1, Band = 2 };
enum class PauseMode : uint8_t { None = 0, AfterAttack = 1, Startup = 2, Periodic = 3 };
enum class TurnFirstMode : uint8_t { None = 0, Exclusive = 1, ThenAi = 2 };
enum class GunWindow : uint8_t { Always = 0, HitWindow = 1, AfterHitTime = 2 };
enum class SpawnMode : uint8_t { Idle = 0, Waiting = 1, Entrance = 2, Jump = 3, Blow = 4 };
enum class EntranceNext : uint8_t { None, Idle, GunIfArmed };

// Weapon kinds an enemy wants: a list, or every kind.
struct WeaponKinds {
    std::vector<int32_t> kinds;
    bool any = false;
    bool empty() const { return kinds.empty() && !any; }
    bool has(int32_t kind) const;
};

// One rule of a gunner's band.
struct BandAction {
    std::string action; // "gun", "walk", "pickup", "hop", "retreat", "run", "blow", "rand"
    std::string blow;
    int32_t n = 0;
    std::string zero, other; // the alternatives of "rand"
    float minDistSq = -1;
    float facing = -1;
    bool ready = false, armed = false, unarmed = false, ignoreCooldown = false;
};

struct AiBand {
    float minDistSq = -1, maxDistSq = -1;
    int32_t behaviour = -1;
    bool needsReady = false, needsArmed = false, needsNotToWeapon = false;
    std::vector<BandAction> actions;
};

struct EntranceShot {
    float t = 0;
    int32_t bulletType = 1;
    bool fromMuzzle = true;
    bool explicitDirection = false;
    Vec3 dir{0, 0, 1};
    bool ifArmed = false;
};

struct SpawnRule {
    SpawnMode mode = SpawnMode::Waiting;
    std::string blow;
    int32_t behaviour = -1; // -1: the spawn's own
    bool wallsOff = false, propsOff = false, immune = false;
};

struct GunDef {
    bool present = false;
    int32_t bulletType = 1;
    bool burst = false;
    float interval = 0.14f;
    GunWindow window = GunWindow::AfterHitTime;
    float sustain = -1;
    float cooldown = 10;
    float loopAfter = -1, loopFacing = 0.31416f;
    bool requiresWeapon = true;
    bool muzzleWeapon = true;
    bool explicitDirection = false;
    Vec3 dir{0, 0.5f, 1.0f};
    float reaim = 0.03f;
    float retreatBelowDistSq = -1;
    bool light = true;
};

struct EntranceDef {
    bool present = false;
    bool keepDirection = false, keepSpawnDirection = false, centreOnEntrancePose = false;
    bool holdable = false;
    EntranceNext next = EntranceNext::None;
    float yOffsetOnEnd = 0;
    float slowMo = 0;
    float endDirection = 3.1416f;
    float invulnerableUntil = 1e9f, collisionAfter = 1e9f;
    float cooldownOnEnd = -1;
    int32_t voice = -2;
    int32_t probeBone = -1; // the probe's bone; none without "hitProbe"
    bool probe = false;
    int32_t probePower = 10;
    float probeToleranceSq = 0.8f;
    int32_t probeBlowId = 0;
    bool probeHitsEnemies = true;
    WeaponKinds pickupWeapon;
    std::vector<EntranceShot> shots;
    float burst[2] = {-1, -1};
};

// Everything the enemy reads of its definition's "features" (and its "ai" block there).
struct EnemyFeatures {
    // Guard turn and head.
    float deadZone = 0.436f, guardTurnSpeed = 0.75f, stepRate = 1.3f, headLimit = 1.0f;
    float neckShare = 0;
    // Idle.
    IdleMode idleMode = IdleMode::Dance;
    int32_t idleLoops = 7;
    bool idleCountsAsActive = false;
    bool idleBlendOut = true;
    bool idlePassKeySet = false;
    ClipKey idlePassKey = ClipKey::EndHit;
    bool idlePreIncrement = false;
    // "ai".
    ApproachMode approach = ApproachMode::None;
    float approachLife = 1.0f, nearFactor = 5.0f;
    float attackMargin[2] = {0.3f, 0.3f};
    bool attackFacing[2] = {true, true};
    bool selectFirst = false;
    float pauseAfterAttack = 0;
    float blendRate = 6.0f;
    AiStrategy strategy = AiStrategy::Melee;
    std::vector<std::string> noTargetBlows;
    float farAttackMinDistSq = -1;
    bool walkWhenNotFacing[2] = {false, false};
    bool leap = false;
    std::string leapBlow;
    int32_t leapBehaviour = 1;
    float leapMinFactor = 4.0f, leapMaxFactor = 9.0f;
    bool streak = false;
    std::string streakBlow;
    int32_t streakMax = 2;
    float streakApproachDistSq = -1;
    PauseMode pauseMode = PauseMode::None;
    float pauseSeconds = 1.5f, pausePeriod = 3.0f;
    float fightReaim = -1;
    bool fightEndBlend = true;
    TurnFirstMode turnFirst = TurnFirstMode::None;
    bool faceTarget = false;
    std::vector<AiBand> bands;
    // Voices (slots; -1 none, -2 none where said).
    int32_t voiceHurt = 1, voiceHurtHeavy = 2, voiceDeath = 2, voiceCombo = -1, voiceReact = 3, voiceTake = 1;
    int32_t voiceHeldHit = 1, voiceHeldKnock = 2, voiceThrownLand = 2, voiceWeaponTake = -1;
    // Moves.
    float runDistanceSq = -1;
    int32_t airAttack = -1;
    float airTargetAbove = 0.5f, airMaxDistSq = 0;
    bool airBothBehaviours = false, airOutOfRangeJump = false;
    int32_t chargeAttack = -1;
    float chargeFacing = 0.294f;
    int32_t armoredAttack = -1;
    int32_t armoredMinPower = 8;
    bool armoredNoReaction = false, armoredUnholdable = false;
    bool counterThrow = false;
    float counterThrowDelayFactor = 0.2f;
    int32_t counterThrowPower = 14;
    bool defense = false;
    int32_t defenseMaxPower = 4;
    float defenseEarlyBlowTime = 0.2f;
    std::vector<int32_t> weaponTypes;
    float weaponSeekDistance = 5.0f;
    int32_t weaponPower = 10;
    bool weaponBlood = true, weaponRequireTakeResult = false;
    float weaponToleranceSq = 0;
    WeaponKinds weaponGrab;
    bool weaponGrabKeep = true;
    bool counterReact = false;
    std::string counterReactAnim;
    float comboWindow = 1.5f, comboMin = 0.8f;
    float counterToleranceSq = 0.5f;
    int32_t counterPower = 15, counterBlowId = 5;
    std::vector<int32_t> counterSources; // bones
    EntranceDef entrance;
    bool halfLifeCautious = false;
    float killSlowMo = 0;
    bool resetSlowMoOnHit = false;
    bool facingLockJump = false;
    float facingLockFightingAfter = -1;
    float walkAnimRate = 1.0f;
    bool hitBlend = true;
    bool hitEndBlend = true;
    float hitEndBlendSpeed = 1.5f;
    bool forcedRiseForward = false;
    float unhitWindow = 0;
    Vec3 spineLeanAxis{0, -0.7f, 0};
    float wallProbeDrop = 0.7f;
    bool comboHitFromHitTime = false, comboHitHitsEnemies = false;
    float comboHitToleranceSq = 0;
    AirborneDef comboAirborne;
    bool platformJump = false;
    float platformTargetAbove = 0.7f, platformFacing = -1.0f;
    bool platformSnapRotation = true;
    int32_t platformVoice = -2;
    AirborneDef platformAirborne;
    bool hop = false;
    float hopSpeed = 4.8f;
    int32_t hopVoice = 0;
    AirborneDef hopAirborne;
    std::string turnAttackBlow;
    const BlowDef* turnAttack = nullptr; // the definition's blow of that name, or none
    std::vector<BlowPoint> turnAttackSources;
    int32_t turnAttackVoice = -2;
    bool directionAfterControl = false;
    uint32_t directionAfterStatuses = 0; // a bit per EnemyStatus
    AirborneDef riseAir[2];              // riseback, riseforward
    GunDef gun;
    bool fightingPelvisCollision = false;
    bool deathHeadBlood = true;
    SpawnRule spawnRules[3];
};

} // namespace vorn::gameplay
