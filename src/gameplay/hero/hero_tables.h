#pragma once
// The hero's move tables: everything the hero reads of its character definition's "hero"
// block (and the "features"' jump-kick table) when it is made, as plain records that the
// rest of the hero reads every step. Nothing here is written after construction.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vorn::gameplay {

class Character;

// The buttons of a PlayerInput as the hero numbers them.
enum HeroButton : int32_t {
    kSuperBlowButton = 0,
    kPunch = 1,
    kKick = 2,
    kJumpButton = 3,
    kBackJumpButton = 4,
    kRunButton = 5
};
inline constexpr int kHeroButtons = 6;

// Which combos start where, and how a combo branches into another.
struct ComboLayout {
    int32_t nearCombo = 1; // started with an enemy nearer than "shortComboDistance"
    int32_t farCombo = 0;  // started otherwise
    int32_t single = 2;    // the combo whose blows may branch
    int32_t ground = 3;    // how many of the first combos start from the ground
    int32_t branchNear = -1;
    int32_t branchFar = -1;
    float branchDiv = 1.5f; // divisor of the near distance for the branch choice, at least 0.1
    bool branchSkip = true;
};

struct FinisherDef {
    bool enabled = true;
    bool fromEndHit = false;
    int32_t combo = 1;
    int32_t power = 2;
    float offset = 0.1f;
    float rate = 200;
    int32_t div = 20;
};

struct AirComboDef {
    int32_t combo = 1;
    int32_t ref = 1;
    bool afterEndHit = false;
    bool orFirstBlow = true;
    float vy0 = -1.2f;
};

struct RunBlowDef {
    bool untilEndHit = false;
    float minus = 0.4f;
    int32_t repeatPower = 2;
    std::vector<int32_t> repeat, final;
};

struct JumpKicksDef {
    float window = 1.15f;
    std::array<std::vector<int32_t>, 3> bones;
};

struct JumpBlowEntry {
    int32_t button = kKick;
    int32_t kick = 0; // the jump kick it plays, 0 to 2
    float ready = 0.5f;
    float beforeEnd = -1;
    bool cueKick = true;
};

struct JumpDef {
    std::vector<JumpBlowEntry> moving{{kKick, 0, 0.5f, -1, true}, {kPunch, 1, 1.0f, -1, false}};
    std::vector<JumpBlowEntry> standing{{kKick, 2, 0.5f, -1, true}, {kPunch, 1, 1.0f, -1, false}};
    float blendIn = 6, blendOut = 0.5f, blendSplit = 0.4f, blendNearFloor = 4;
    float nearFloor = 0.15f, fallAbove = 0.1f, land = 0.1f, blowLanding = 1.5f;
    bool landCutsBlow = false;
    float walkSpeed = 1.5f;
};

// A jump kick played as its own clip, and what the analysis of its clip found.
struct JumpKickPlay {
    bool plays = false;
    float entry = 0, exit = 0;
    float blendIn = 0.08f, blendOut = 0.08f;
    float pace = 1.5f, landPace = 1.0f;
    float onFloor = 0, handover = 0, handoverPelvis = 0, handoverFallSpeed = 0;
};

struct SuperBlowDef {
    bool fromHitTime = false;
    bool toEndHit = false;
    int32_t hold = 0; // 0 at endHit, 1 at hitTime, 2 never
    bool doubleAdvance = true;
    std::vector<int32_t> bones;
};

// Throw types 0 to 5.
struct ThrowTable {
    std::array<int32_t, 6> enemyTakingType{0, 1, 2, 3, 4, 6};
    std::array<int32_t, 6> hitBone{-1, -1, -1, -1, -1, -1};
    std::array<float, 6> extraHitAt{-1, -1, -1, -1, -1, 0.9f};
    bool flipFacing = true;
    bool backPower = false;
    bool endBeforeAdvance = false;
    bool backAwayFirst = false;
};

struct BeamDef {
    int32_t beam = 0; // the trail slot
    int32_t type = 0;
    int32_t limb = -1; // bone
    bool twin = false; // "double"
};

struct HeroBeams {
    std::vector<BeamDef> superBlow, runBlow;
    std::array<std::vector<BeamDef>, 3> comboEnd;
};

struct ClipOverride {
    float start = -1, end = -1;
};

// The records filled from the hero block, with the character's bones for the defaults.
struct HeroTables {
    ComboLayout layout;
    FinisherDef finisher;
    AirComboDef airCombo;
    int32_t runBlowButton = kKick;
    RunBlowDef runBlow;
    JumpKicksDef jumpKicks;
    JumpDef jump;
    std::array<JumpKickPlay, 3> kickPlay;
    SuperBlowDef superBlow;
    ThrowTable throws;
    HeroBeams beams;
    std::array<std::string, 5> comboMotionNames{"combo1", "combo2", "combo3", "holdfirmpunch", "holdfirmkick"};
    std::array<int32_t, 8> limbs{-1, -1, -1, -1, -1, -1, -1, -1};
    float headLimit = 1.2f;
    float neckShare = 0;
    std::map<std::string, ClipOverride> clipOverrides;
    bool holdJumpSlam = false;
    bool finisherLightUntilEndHit = false;
    int32_t turnPunchBone = -1, turnKickBone = -1;
    // The weapon-blow animation per weapon kind 0 to 8.
    std::array<int32_t, 9> weaponAnims{0, 0, 1, 2, 0, 3, 4, 5, 0};
};

// Reads the hero block into the tables (limbs, combo layout, finisher, air combo, run blow,
// jump kicks, jump, super blow, throws, beams and the further keys the moves read). A key
// present with a type the JSON reader cannot convert throws the reader's type error, as do
// a missing "jump" or "jumpKicks" object ("cannot use value() with null"); a "throws" map
// member that is no decimal number throws std::invalid_argument ("invalid stoi argument").
void readHeroBlock(HeroTables& tables, const Character& hero, const nlohmann::json& block, float airComboVy0);

// The jump-kick play of a clip from the model's "jumpPlay" table and the features'
// "jumpBlowPlay" table (either may be null): per key the first table that holds it as a
// number for the clip wins.
JumpKickPlay readJumpKickPlay(const nlohmann::json* modelTable, const nlohmann::json* featureTable,
                              const std::string& clip);

} // namespace vorn::gameplay
