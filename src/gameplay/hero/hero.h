#pragma once
// The fighter a player controls. One control step per game tick turns the player's input
// into moves (walk, run, turn about, jumps, the super blow, combos, holds and throws,
// weapon blows), resolves the moves' blows against the other fighters and the props, takes
// the hits of others, and keeps the player's life, lives and points. Its state is grouped by
// feature; each feature's code lives in a file of its own (hero_*.cpp).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/device/input.h"
#include "gameplay/characters/blow_trails.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/hero/hero_tables.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/world/blow.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

class PolygonalGfx;
struct ModelHit;

// The hero's status; traces, the autoplay and the replay compare the ordinals.
enum class HeroStatus : int32_t {
    Walking,
    Turning,
    Waiting,
    SuperBlow,
    Running,
    RunBlow,
    Jump,
    Holding,
    Taking,
    IsHit,
    Rising,
    Taked,
    Dying,
    TakingItem,
    WeaponBlow,
    Selected,
    Fading,
    BackJump
};
inline constexpr int kHeroStatuses = 18;

// "Walking" ... "BackJump"; "?" for a value outside the 18.
const char* heroStatusName(int32_t status);
inline const char* heroStatusName(HeroStatus status) { return heroStatusName(int32_t(status)); }

// The 39 move slots, each the clip of the same name.
enum HeroMove : int32_t {
    kGuard,
    kWalk,
    kTurn,
    kTurnPunch,
    kTurnKick,
    kSuperBlowMove,
    kRun,
    kRunBlow,
    kJump,
    kJumpKick1,
    kJumpKick2,
    kJumpKick3,
    kGuardHold,
    kGuardHoldBack,
    kGuardHeld,
    kGuardHeldBack,
    kHoldPunch,
    kHoldKick,
    kHoldBackPunch,
    kHoldBackKick,
    kHoldJump,
    kHoldBackJump,
    kHitLow,
    kHitDown,
    kHitStrong,
    kHitBack,
    kFallBack,
    kFallForward,
    kRiseBack,
    kRiseForward,
    kTakingPowerUp,
    kWeaponBlow1,
    kBackJumpMove = 37,
    kHitHeld1 = 38,
};
inline constexpr int kHeroMoves = 39;
const char* heroMoveName(int32_t slot);

// One button as the hero tracks it.
struct ButtonState {
    bool pressed = false; // went down this step
    bool latched = false; // down since its press
    float since = 1e9f;   // seconds since the press
};

// What a delivery reached: some receiver answered, and the first non-zero answer.
struct BlowResult {
    bool landed = false;
    int32_t answer = 0;
};

// ---- The hero's state by feature.

struct HeroControl {
    HeroStatus status = HeroStatus::Waiting;
    float wantedFacing = 0;
    float speedFactor = 1;
    float jumpSpeedFactor = 1;
    float jumpDirection = 0, jumpCos = 1, jumpSin = 0;
    int32_t moveCode = 0;  // the move the blend fades out of
    float moveBlend = 1;   // 1: the blend is done
    float groundTimer = 0; // since the last walk start
    int32_t turnKind = 0;  // 0 turn, 1 turn punch, 2 turn kick
    int32_t jumpMode = 0;  // 0 standing, 1 from Walking, 2 from Running
    int32_t superBlowMode = 0;
    int32_t idleLoops = 0;
    int32_t nearestEnemy = -1;
    std::vector<float> enemyDistances;
    int32_t stageIndex = 0;
    Vec3 prevDrawn;
    bool turned = false;
    bool wasInJump = false;
    std::array<ButtonState, kHeroButtons> buttons;
    bool swingSoundDone = true;
    float pushSpeed = 0; // the back-shift of a landed blow, per tick
    const PlayerInput* overrideInput = nullptr;
    std::array<Vec3, 6> traced{}; // the jump trace's bones at the last traced step
    bool tracedKnown = false;
};

struct HeroHeight {
    float floorHeight = 0;     // the floor under the hero plus "translationY"
    float footBelowPelvis = 0; // the lowest body point relative to the pelvis
    bool falling = false;
    float fallStart = 0, fallSpeed = 0, fallTime = 0;
    bool fallFlag = false; // a fall with a start speed has begun
    bool landingMark = false;
    float landingDepth = 0;
    bool clipFloorStarted = false;
    // The body of a fall, a throw or a death has come down onto the floor: its clip's own
    // height holds it from then on. Until then the body falls as its bones say, so a blow
    // in the air does not leave it standing on a clip pose that hangs above the floor.
    bool clipFloor = false;
    bool onProp = false;  // the floor under the hero is a prop's top
    float target = 0;     // this step's target height, for traces
    float lastLowest = 0; // the lowest body point at the last height step
};

struct HeroHead {
    float wanted = 0;
    float angle = 0;
    // The clip's own head and neck rotations and the turned ones last written over them, so
    // that a pose the clip has not renewed is not turned twice.
    Quat headBase, headTurned, neckBase, neckTurned;
    float springsAt = -1; // the stage time of the last spring step
};

// A jump kick played as its own clip.
struct HeroKickPlay {
    int32_t phase = 0; // 0 off, 1 in, 2 play, 3 out, 4 land
    int32_t kick = -1; // move code 9 to 11
    float clock = 0;
    float time = 0;
    bool handedOver = false; // the kick has handed the pose back to the jump clip
    float sinceHandover = 0;
};

// A sprite track of one gfx type, also the hit spark of that slot.
struct HeroSpark {
    std::unique_ptr<render::GfxTrack> track;
    float time = 1e9f;
    Vec3 point;
    int32_t kind = 0;
};

struct HeroGraphics {
    std::array<HeroSpark, 8> sparks;
    std::array<std::unique_ptr<render::GfxTrack>, 10> dust;
    std::array<Vec3, 10> dustAt{};
    int32_t dustCount = 0;
    float dustTime = 1e9f;
    render::SceneLight finisherLight;
    float finisherTimer = -1;
    int32_t finisherLimb = -1;
    bool finisherOn = false;
    render::SceneLight flashLight;
    float flashTimer = -1;
    bool flashOn = false;
    BlowTrails trails;
    bool trailsOn = false;
    std::unique_ptr<PolygonalGfx> shells;
    int32_t nextShell = 0;
};

struct HeroHold {
    StageEnemy* held = nullptr;
    bool fromBehind = false;
    int32_t holdJump = -1; // 0 "holdjump", 1 "holdbackjump"
    int32_t throwType = 0; // 0 none, 1 to 4 the throws, 5 the jump-slam
    float earlyPress = -1; // -1 off
    float releaseTimer = 0;
    bool extraHitSound = false;
    TakeInfo take;
};

struct ComboProgress {
    int32_t blow = 0;
    bool cont = false;
};

struct HeroCombo {
    int32_t index = -1;
    float time = 0;
    std::vector<ComboProgress> progress; // one per combo, at least five
    int32_t branchTarget = -1;
    int32_t brokenOff = -1;
    float brokenOffTime = 0;
    bool blowHit = false;
    float finisherSlow = 0;
    int32_t lastStruck = -1;
    Blow blow;
};

struct HeroHurt {
    int32_t hitKind = 0;
    int32_t lastBlowId = -1;
    float unhitTimer = 0;
    float series1 = 0, series2 = 0;
    bool backJumpRequest = false;
    int32_t takedIndex = 0;
    int32_t dyingClip = -1;
    float deathFade = 0;
};

struct HeroWeapon {
    int32_t id = -1;
    int32_t shots = 0;
    float length = 0;
    int32_t anim = -1;
    bool throwing = false, released = false, shotFired = false;
    float machineGunTimer = 0;
    int32_t itemKind = -1; // 0 a power-up, 1 a weapon
    int32_t itemId = -1;
};

class Hero : public StageHero {
public:
    // A hero for a player at a start place and facing. A definition whose hero block cannot
    // be read throws the reader's error (the maker turns it into a log line).
    Hero(StageWorld& stage, std::shared_ptr<CharacterAssets> assets, gl::Texture* skin, int32_t player,
         const Vec3& start, float startFacing);
    ~Hero() override;

    // ---- The fighter's operations.
    void update() override;
    int32_t receiveBlow(const Blow& blow) override;
    int32_t receiveTake(const TakeInfo& take) override;
    void draw(render::RenderWorld& world) override;
    void updateStartPhase() override;
    void forgetEnemy(StageEnemy* enemy) override;
    std::string statusName() const override { return heroStatusName(control.status); }
    void releaseHold() override;
    // What the bots read and write: the status's ordinal, the facing it turns towards and
    // the input record it obeys before the stage's and the device's.
    int32_t statusOrdinal() const override { return int32_t(control.status); }
    float targetFacing() const override { return control.wantedFacing; }
    void setOverrideInput(const PlayerInput* input) override { control.overrideInput = input; }

    // ---- Definition and tables.
    CharacterClip& moveClip(int32_t slot);
    int32_t limbBone(int32_t limb) const;
    // The definition's named constant, else the default.
    float characterConstant(const char* name, float def) const;
    HeroStatus status() const { return control.status; }

    // ---- Control.
    const PlayerInput& inputRecord() const;
    bool buttonHeld(int32_t button) const;
    bool pressed(int32_t button) const { return control.buttons[size_t(button)].pressed; }
    bool readInput();
    void updateButtons();
    bool wantsTurnAbout() const;
    // The direction the input holds (camera-relative), without touching the wanted facing.
    bool inputAngle(float& angle) const;
    // The heading the input's directions turn with: the camera's heading from its eye to its
    // target (the stage's cameraHeading less its quarter turn).
    float cameraYaw() const;
    bool chordPressed(int32_t a, int32_t b) const;
    void say(int32_t kind, int32_t slot = 0);
    void toWaiting();
    void setOpponent(StageEnemy* enemy);
    void turnFacing(float rate);
    // A turn about that starts or ends on a prop's top: the drawn pose cross-fades over
    // 0.15 s (with the clips' own height), so the feet fitted to the prop do not jump.
    void armStepTurn();
    void groundControl();
    void updateTurning();
    void updateRunBlow();
    void startRunBlow();
    // The run blow out of a back jump: posed at once, turned to the nearest enemy.
    void runBlowAfterBackJump();

    // ---- Locomotion and height.
    Vec3 leadingPoint(const Vec3& pelvis) const;
    void keepSpacing();
    void updateHeight();
    bool onClipHeight() const;
    void advanceLoopClip(int32_t slot, float factor);
    void startFall(float speed);
    float feetOverFloor() const;
    // How far the hero's height stands over the floor height.
    float aboveFloor() const { return position.y - height.floorHeight; }

    // ---- Head and pose.
    void turnHead();
    void faceNearestEnemy();
    void noteMove();
    void restartBlend();
    void applyMoveBlend();
    float blendShare() const;
    void anchorRoot();
    void orient();
    void repose();
    void startKickPlay(int32_t kick);
    void advanceKickPlay();
    static const char* playPhaseName(int32_t phase);

    // ---- Graphics.
    void gfxsControl();
    void finisherLight();
    void startBeams(const std::vector<BeamDef>& beams, const char* move);
    void footDust();
    void bodyDust();
    void startDust(const int32_t* bones, int count);
    void startHitSpark(int32_t slot, const Vec3& point, int32_t kind);

    // ---- Holds and throws.
    void updateGrab();
    void updateHolding();
    void updateTaking();
    void startThrow(int32_t type);
    void poseThrow();
    void startHoldCombo(int32_t row);
    bool holdComboPressed(int32_t row) const;
    float holdBlowHitTime(int32_t row) const;
    float throwHitTime(int32_t type) const;
    bool earlyPress();
    bool holdComboToThrow();
    void throwToThrow();
    void holdJump();
    static bool stickBackTimer(float& timer, int mode, float dt, float limit, bool reset);
    void fillTake(int32_t power, int32_t type, bool plain, StageEnemy* enemy);
    int32_t throwClipSlot(int32_t type) const;
    float distanceTo(const StageEnemy* enemy) const;

    // ---- Jumps and the super blow.
    void startBackJump();
    void updateBackJump();
    void updateJump();
    void updateSuperBlow();
    float superBlowHoldTime();

    // ---- Combos.
    void updateCombo();
    void startTurnBlow();
    void logBranchPick(int32_t target, float distance) const;
    // Restarts the move blend for a new move unless the hero stands in its guard or the
    // new move continues a blend under way.
    void blendIn(int32_t newMove);
    ComboProgress& progressOf(int32_t comboIndex);
    float nearestDistanceSq() const;

    // ---- Blows.
    void resolveBlows();
    BlowResult deliverBlow(Blow& blow, bool aim);
    BlowResult deliverModelHit(Blow& blow, const ModelHit& hit, bool aim);
    void landExtraHits(const std::string& move, float t, int32_t idBase, bool aim, bool marksLanded);
    void reportBlow(const BlowResult& result, const Blow& blow, bool finisher, int32_t warp);
    void hitProps(Blow& blow, int32_t warp);
    int32_t comboBlowId(int32_t combo, int32_t blow) const;
    // Hands the blow to one enemy and scores its answer (the answer).
    int32_t strikeEnemy(StageEnemy& enemy, const Blow& blow);
    void landedBlow(bool twice);

    // ---- Being hit.
    bool takeDamage(int32_t power);
    void rootToPelvis();
    void updateHitTimers();
    void updateIsHit();
    void updateRising();
    void updateTaked();

    // ---- Lives and points.
    void addPoints(int32_t amount);
    bool loseLife();
    void updateDying();

    // ---- Weapons and pick-ups.
    void grabNearbyWeapon(int32_t kind);
    void dropWeapon(int32_t how);
    int32_t chooseWeaponAnim(int32_t kind) const;
    void updateTakingItem();
    void updateWeaponBlow();
    void throwOnKick();
    void releaseThrownWeapon();
    void endWeaponBlow();
    void weaponBlows();

    // ---- Definition records and state.
    const CharacterDef* def = nullptr;
    std::array<int32_t, kHeroMoves> moveSlots{};
    std::array<int32_t, 5> comboMotions{-1, -1, -1, -1, -1};
    std::vector<ComboDef> combos;
    int32_t comboCount = 0;
    HeroTables tables;

    HeroControl control;
    HeroHeight height;
    HeroHead head;
    HeroKickPlay kickPlay;
    HeroGraphics gfx;
    HeroHold hold;
    HeroCombo combo;
    HeroHurt hurt;
    HeroWeapon weapon;
    StageEnemy* opponent = nullptr;
    StageEnemy* heldEnemy() const { return hold.held; }

private:
    // The step's world position of a bone in the current pose (placed at position + root
    // offset, whether or not the model origin is set yet).
    Vec3 placedBone(int32_t bone) const;
    // A bone's position relative to the model origin in the current pose.
    Vec3 modelBone(int32_t bone) const;
    float lowestPoint(int32_t* which = nullptr) const;
    void poseForStatus();
    void statusHandlers();
    void traces();
    void motionBlur();
    void lyingClocks();
    void nearestEnemyStep();
    void swingSound();
    void advanceMoveBlend();
    void jumpKickAnalysis();
    void logJumpTrace();
    StagePlayerSlot* slot();
    // The clip of a move slot, none when the slot has none.
    const CharacterClip* slotClip(int32_t slot) const;
    // Whether the slot's clip is past t, or at or past it.
    bool clipPast(int32_t slot, float t) const;
    bool clipReached(int32_t slot, float t) const;
};

// Brings an angle into (-3.1416, 3.1416] by one turn of 6.2832 either way.
float wrapHalfTurn(float angle);

} // namespace vorn::gameplay
