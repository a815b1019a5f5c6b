#pragma once
// The AI-driven fighter of a stage, and the base of the bosses: it decides by itself whom to
// fight and how, walks to its place in a ring around its hero, attacks, reacts to blows,
// holds and throws, falls, rises and dies. One enemy is made per spawn (createEnemy) and
// stepped once per game step by the stage (update).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "gameplay/enemies/enemy_defs.h"
#include "gameplay/stage/stage_fighters.h"
#include "scene/pose.h"

namespace vorn::render {
class GfxTrack;
}

namespace vorn::gameplay {

// The enemy's status; traces, the bots and the replay compare the ordinals.
enum class EnemyStatus : int32_t {
    Walking,
    Turning,
    Waiting,
    IsHit,
    Rising,
    Held,
    Taked,
    Dancing,
    Fighting,
    Dying,
    Entering,
    Jump,
    Running,
    Taking,
    Reacting,
    Defense,
    Joking,
    TakingWeapon,
    WeaponBlow,
    Sleeping,
    Helicopter,
};
inline constexpr int kEnemyStatuses = 21;

// The name of a status for traces; "?" for a value outside the table.
const char* enemyStatusName(int status);

// The reaction to a blow: the index of the clips "hitlow" to "fallforward"; the last two are
// falls, each with a rise clip ("riseback", "riseforward").
enum EnemyHitKind : int32_t { HitLow = 0, HitDown = 1, HitStrong = 2, HitBack = 3, FallBack = 4, FallForward = 5 };

// When the object holds the key, the flag takes its boolean value (another type throws the
// JSON library's type error); else the flag is left as it is.
bool readBoolKey(const nlohmann::json& object, const char* key, bool& flag);

class Enemy : public StageEnemy {
public:
    // A wrongly typed key of the definition (a text, flag or list where the features ask for
    // one) throws the JSON library's type error: the enemy is then not made.
    Enemy(StageWorld& stage, std::shared_ptr<CharacterAssets> assets, gl::Texture* skin, const EnemySpawn& spawn);
    ~Enemy() override;

    // ---- The fighter's operations.
    void update() override;
    int32_t receiveBlow(const Blow& blow) override;
    int32_t receiveTake(const TakeInfo& take) override;
    void forgetHero(StageHero* hero) override;
    std::string statusName() const override;
    int32_t statusOrdinal() const override { return int32_t(status); }
    void drawEffects(render::RenderWorld& world) override;
    void followHolder(const Vec3& holderPoint, float holderFacing) override;
    void setPlayroomFlags(bool makePassive, bool makeWatch) override {
        passive = makePassive;
        watch = makeWatch;
    }
    void takeWeaponOfKind(int32_t kind) override;

    // ---- What the bosses override.
    // The root transform under which the model is posed (a boss that arrives hanging from
    // something); nothing in a plain enemy.
    virtual void setRootTransform(int mode, const Mat4& transform);
    // This step's AI decision: true when the enemy should walk.
    virtual bool think();
    // Asked when a blow takes the life to 0.
    virtual bool survivesFatalBlow(int32_t power);
    virtual void onRisen();
    virtual void onDeath();
    // Whether the height may follow the fall now during an attack or a jump.
    virtual bool attackAllowsFall();
    // Sets the skeleton's orientation from the facing, with the spine lean and the head look.
    virtual void orient();

    // ---- Status machine (enemy_step.cpp).
    EnemyStatus status = EnemyStatus::Waiting;
    int32_t statusValue() const { return int32_t(status); }
    // The clip the current status plays, kept as the clip to blend from; a boss names the
    // clips of its own attacks.
    virtual int32_t clipForStatus();
    void applyStatusBlend();
    void anchorRootForBlend();
    // The status blend, the orientation and the re-anchoring after a new clip is posed.
    void settlePose();
    // How a change of status treats the status blend: the present pose kept to blend from
    // (progress 0), no blend (progress 1), or the blend left as it runs.
    enum class Blend { Kept, Off, AsIs };
    // Commits the root motion, restarts the clip, poses it and settles the pose: a change of
    // status onto a clip.
    void startClip(int32_t clip, EnemyStatus next, Blend blend);
    // The clip is past its end (a missing clip always is).
    bool pastEnd(int32_t clip);
    // The root motion committed to the ground position, and the root anchored under the
    // pelvis: both from the pose in the model's own space.
    void commitRoot();
    void anchorRootToPelvis();
    // Poses the clip at its time, settles the pose and anchors the root.
    void repose(int32_t clip);
    void toWaiting(float blendProgressValue);
    // Back to Waiting at the guard's start, blending (or not) from the clip that ended.
    void toWaitingFrom(int32_t fromClip, bool blend);
    void startTurning(bool restartBlend);
    void turnToward();
    int32_t attackClipIndex(int32_t attack) const;
    const EnemyAttack* currentAttackEntry() const;
    const BlowExtras* attackExtras(int32_t attack) const;
    void hurtBurst();
    // Advances a clip by dt; true once its time is past its end.
    bool advance(int32_t clip, float dt);
    void waitingStep();
    void turningStep();
    void enteringStep();
    void jumpStep();
    void reactingStep();
    void takingStep();
    void weaponBlowStep();
    void takingWeaponStep();
    void defenseStep();
    void seatStep();
    void seatOnProp();
    void poseStatus(float dt);
    void dispatchStatus();
    void updateEngaged();
    void lyingTimers(float dt);

    // ---- Spacing and height (enemy_spacing.cpp).
    void moveWithPlanes();
    void keepOffBodies(const Vec3& pelvisPoint);
    Vec3 keepOffOthers(const Vec3& point, float radius);
    bool heightFromClipNow();
    void updateHeight();
    void fallStep(float& candidate);
    void keepUnderCeiling();
    void measureHeroes();
    bool stepToward(const Vec3& target, bool withHeight);
    // The lowest model-space height of feet, pelvis, hands and head.
    float lowestBoneHeight() const;
    // A bone's place in the pose, relative to the model's placement (0 for a missing bone).
    Vec3 posePoint(int32_t bone) const;
    // The world position of a bone: ground position + root translation + its pose point.
    Vec3 boneOnStage(int32_t bone) const;

    // ---- Pose adjustments (enemy_pose.cpp).
    void applyFacingWithLook(float angle);
    Vec3 leanTurnAxis(const Vec3& axis);
    void updateLook();
    bool stepTurnGate();
    void waitingPose(float dt);
    void upperBodyFromIdle();
    void endHitBlend();
    bool passiveFacing();
    void traceHitBlend(bool reset);
    void tracePose();
    void traceGuard();

    // ---- Held and thrown (enemy_holds.cpp).
    int32_t beThrown(const TakeInfo& take, int32_t type, int32_t clip);
    void releaseFromHold();
    float holdDistance() const;
    void heldStep();
    void thrownStep();

    // ---- Receiving blows and dying (enemy_hurt.cpp).
    bool loseLife(int32_t power);
    bool killedByHold(int32_t power);
    void die();
    void dropWeapon();
    void isHitStep();
    void risingStep();
    void dyingStep();
    void startLandingDust();
    void updateImpactEffects();
    // The answer of a blow or take that killed: the definition's points.
    int32_t killAnswer() const;

    // ---- AI (enemy_ai.cpp).
    bool decide();
    int32_t chooseAttack(float distSq);
    void startAttack(int32_t index, bool blend);
    void takeRingSlot(StageHero* hero);
    void releaseRingSlot(StageHero* hero);
    bool facingWithin(float tolerance) const;
    bool facingTarget(float tolerance) const;
    bool goForWeapon();
    int32_t leapDecide(float distSq);
    void fightingStep();
    void idlePassStep();
    void startIdle();
    void say(int32_t voice);
    // Starts Walking with the present pose kept for the blend.
    void startWalking();
    // The enemies of the stage, copied for a walk during which the list may change.
    const std::vector<StageEnemy*>& enemiesNow();
    float distSqTo(const StageHero* hero) const;
    bool validTarget() const;

    // ---- Strategies and actions (enemy_actions.cpp).
    bool gunnerDecide(float distSq);
    bool bandDecide(float distSq);
    bool platformJump(bool checkFacing);
    void retreat();
    void startGunAttack(bool ignoreCooldown);
    void quake(const BlowExtras& extra);
    void grabWeapon(const WeaponKinds& kinds);
    void platformHopStep();
    void retreatStep();
    void gunStep();
    void gunFireStep();
    void entranceActions(float previousTime);
    void endEntrance();
    void fadeMuzzleLight();
    bool airborneStep(int32_t clip, const AirborneDef& record);
    float clipKeyTime(int32_t clip, ClipKey key);
    bool clipKeyReached(int32_t clip, ClipKey key);
    int32_t attackIndexByName(const std::string& blow) const;
    bool facingLocked();
    void fireShot(int32_t bulletType, bool fromMuzzle, bool explicitDirection, const Vec3& dir);
    void startDustAtBones(const std::vector<int32_t>& bones);
    void startHop();
    void startRun();

    // ---- Blows reaching heroes (enemy_blows.cpp).
    void updateBlows();
    void sendBlow(const Blow& blow, bool hitsEnemies, int32_t flashKind);
    void sendBlowFromSources(const Blow& blow, const ModelHit& record, bool hitsEnemies);
    void sendExtraHits(const std::string& move, float clipTime, int32_t idBase, bool hitsEnemies);
    void startHitFlash(const Vec3& at, int32_t kind);

    // ---- State.
    EnemyFeatures features;
    std::vector<EnemyAttack> attacks;
    std::vector<BlowExtras> extras;

    // Clips (-1 none).
    int32_t guardClip = -1, walkClip = -1, turnClip = -1;
    int32_t idleClips[2] = {-1, -1};
    int32_t hitClips[6] = {-1, -1, -1, -1, -1, -1};
    int32_t riseClips[2] = {-1, -1};
    int32_t heldClips[2] = {-1, -1};
    int32_t heldHitClips[2] = {-1, -1};
    int32_t thrownClips[7] = {-1, -1, -1, -1, -1, -1, -1};
    int32_t runClip = -1, counterThrowClip = -1, weaponTakeClip = -1, weaponBlowClip = -1, defenseClip = -1;
    int32_t reactionClip = -1, entranceClip = -1, platformJumpClip = -1, hopClip = -1, retreatClip = -1;

    int32_t behaviour = 0, stupidity = 0;
    Vec3 home;
    float targetAngle = 0; // the facing the enemy turns toward
    float thinkTimer = 0;
    int32_t hitKind = HitLow;
    int32_t thrownType = 0;
    int32_t danceIndex = 0; // which idle clip a dancing enemy plays
    int32_t currentAttack = -1;
    int32_t comboStep = 0;
    int32_t dyingClip = -1;
    int32_t jumpKind = 0; // 1 platform jump, 2 hop
    bool retreating = false;
    StageHero* targetHero = nullptr;
    int32_t targetIndex = -1;

    // The status blend.
    int32_t blendFromClip = -1;
    float blendProgress = 1;
    bool blendFromCaptured = false;
    bool hitEndBlending = false;
    bool anchorPending = false;
    scene::Pose capturedPose;
    scene::Pose steppingPose;

    // Guard turn and look.
    bool stepping = false;
    float lookAngle = 0;
    bool leanAxisReady = false;
    Vec3 leanAxis;
    bool leanTurnRead = false, leanTurnPresent = false;
    float leanTurn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool upperBodyBuilt = false;
    std::vector<int32_t> upperBody;
    scene::Pose scratchPose;
    int32_t hitBlendFrames = 0;
    Vec3 hitBlendOffsets[5];

    // Seat on a prop.
    int32_t seatBox = -1;
    float seatTop = 0;
    Vec3 seatOffset;

    float statusLogTimer = 0;
    float pauseTimer = 0;
    float sinceLastBlow = 0; // the first counter timer
    float comboTime = 0;     // the second
    bool passive = false, watch = false;

    // Spacing and height.
    float groundHeight = 0, floorHeight = 0;
    float low = 0, lastLow = 0, lowSpeed = 0, lowOffset = 0;
    bool falling = false;
    float fallStartHeight = 0, fallStartSpeed = 0, fallTime = 0;
    bool airborne = false, landed = false;
    bool clipMode = false, lastClipMode = false;
    bool fallStepped = false, lastFallStepped = false;
    bool floored = false;
    float footToPelvis = 0; // the left foot's height less the pelvis's in the first pose
    Vec3 previousBody;
    std::array<float, 4> heroDistSq{0, 0, 0, 0};
    int32_t nearestHero = -1;

    // Holds and throws.
    StageHero* holder = nullptr;
    bool heldFromBehind = false;
    int32_t lastTakeId = -1;
    float holdTime = 0;
    Vec3 throwStart;
    float peak = 0;
    bool sliding = false;
    Vec3 slideTarget;
    bool landedSound = false;
    bool fallAirStarted = false;          // this fall's airborne phase began
    bool fallClipPath = false;            // the fall clip runs on its own height
    std::vector<StageEnemy*> enemiesCopy; // reused for the walks that may change the list

    // Blows taken.
    int32_t lastBlowId = -1;
    float unhitTimer = 0;
    int32_t lastDamage = 0;
    float deathTimer = 0;
    bool immune = false, wallsOff = false, propsOff = false;

    // Impact effects.
    std::unique_ptr<render::GfxTrack> effectTrack;
    std::array<std::unique_ptr<render::GfxTrack>, 8> sparkTracks;
    Vec3 flashPoint;
    int32_t flashKind = 0;
    float flashTimer = 0.28f;
    std::array<Vec3, 8> dustPoints{};
    int32_t dustCount = 0;
    float dustTimer = 0.35f;
    Vec3 warpCentre;
    float warpTimer = 0.28f;
    bool warpThrown = false;

    // AI.
    int32_t ringSlot = -1;
    float replanTimer = 0;
    Vec3 lastReplan;
    int32_t steeringMode = 0;
    float angleToTarget = 0;
    bool goingForWeapon = false;
    Vec3 weaponAim;
    int32_t weaponWanted = -1;
    int32_t streakCount = 0;
    int32_t idlePassCount = 0;
    int32_t lastClip = -1;

    // Gun and weapon.
    float gunTimer = 0; // negative while cooling down, positive while a sustained burst runs
    bool singleShot = false;
    float shotTimer = 0;
    float lightTimer = -1;
    int32_t weaponIndex = -1;
    float weaponLength = 0;
    float entrancePrevTime = 0;

    Blow blow;
    int32_t identity = 0; // a small number for traces

protected:
    // ---- Pieces of the step and of the blow answer that the bosses share with the enemy.
    // The start of a step: the impact effects, the facing's cosine and sine, the blood.
    void beginStep(float dt);
    // The end of a step: the body at the pelvis, the guard trace, the heroes measured.
    void endStep();
    // The clip becomes the one to blend from (no captured pose, no hit-end blend); returned.
    int32_t blendFrom(int32_t clip);
    // Where a blow touches: 0 the head, 1 the left foot, 2 the pelvis (points in order, each
    // against the three with the blow's tolerance and the hurt radius), -1 nowhere; at is the
    // blow's point that touched.
    int touchedBy(const Blow& blow, Vec3& at) const;
    // Struck without a target: while the stage's limit of enemies per hero is below 5 it
    // rises by one, and the nearest hero becomes the target with a ring slot at it.
    void targetNearestWhenHit();
    // Blood at the blow's first point and the bleeding hit sound, or the hit sound of its power.
    void bleedOrHitSound(const Blow& blow);

private:
    void construct(const EnemySpawn& spawn);
};

} // namespace vorn::gameplay
