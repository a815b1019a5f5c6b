#pragma once
// The rules of a stage file that fire during play (checkpoint exits and forks, second
// waves, the boss section, the enemy-count divisors, the action lists), read once at load
// into plain records. A member of the wrong type throws there, with the key on the
// JsonKeyScope trail, so that a broken stage file fails its load instead of its play.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/json_box.h"
#include "app/core/json_util.h"
#include "app/core/math.h"
#include "gameplay/stage/stage_def.h"

namespace vorn::gameplay {

// One way of a fork.
struct WayRule {
    int32_t next = -1;
    WayCamera camera = WayCamera::Before; // its "camera" rule
    StageZone allPlayers;                 // every point when absent
    StageZone nowZone;                    // the "now" area as a zone holding only its polygon
    size_t nowPoints = 0;                 // fewer than 3: the way has no area
};

struct ExitRule {
    bool isBranch = false;
    // Fork.
    float delay = 5;
    WayRule whenEndPassed, otherwise;
    // Plain exit.
    bool excludeBoss = false;
    bool requireEndPassed = true;
    bool never = false;
    std::vector<int32_t> requirePropsDestroyed;
    bool hasAllPlayers = false;
    StageZone allPlayers;
    bool orEndPassed = false;
    int32_t next = 0; // default: the checkpoint's index + 1
    bool end = false;
};

struct WaveRule {
    float after = 20;
    float afterClear = 5;
    bool hasCount = false;
    int32_t count = 0;                             // a number
    std::map<std::string, int32_t> countByPlayers; // or one per number of players
    bool countIsObject = false;
    std::vector<std::pair<int32_t, int32_t>> types; // entry index, enemy type
    bool playerFactor = true;
    JsonBox onStart; // an action list
    bool blocksExit = true;
};

struct BossRule {
    bool present = false;
    int32_t checkpoint = -1;
    std::string director;
    int32_t type = -1;
    std::vector<int32_t> types;
    float interval = 10;
    int32_t perHero = 2;
    bool capAtSlots = false;
    std::vector<int32_t> pool;
    bool hasSlotSource = false;
    int32_t slotSourceCheckpoint = -1; // -1: the current checkpoint
    int32_t slotSourceFrom = 1;
    std::string whenCleared = "end";
};

// Everything above for one stage file, one exit and one wave per checkpoint.
struct StageRules {
    std::vector<ExitRule> exits;
    std::vector<bool> hasWave;
    std::vector<WaveRule> waves;
    BossRule boss;
    std::map<int32_t, float> evilCountDivisor; // by number of heroes; only divisors of 1 or more
    bool spawnFirstImmediately = false;
};

// A load-time warning about one key of the stage file ("checkpoints[1].onEnter[0]").
using RuleWarning = std::function<void(const std::string& key, const std::string& reason)>;

ExitRule readExitRule(const Json& exit, int index);
// key names the wave for warnings ("checkpoints[2].wave").
WaveRule readWaveRule(const Json& wave, const std::string& key = "wave", const RuleWarning& warn = {});
BossRule readBossRule(const Json& document);

// Reads every rule of the stage and checks every action list it may run (each
// checkpoint's "onEnter" and "onCleared", each wave's "onStart", delayed "then" lists).
// Divisors below 1 in "difficulty"."evilCountDivisor" and an empty boss "pool" are refused
// with a warning naming the key: the list is then kept whole, no reinforcement is called.
// An action whose op is none of the interpreter's is warned about and taken out of its list.
StageRules readStageRules(StageDef& def, const RuleWarning& warn = {});

// An action list as its runner sees it: an array as it is, an object as its member values
// in key order, null as empty, any other value as a list of that one value.
std::vector<const Json*> actionElements(const Json& list);

// One action, read whole. Every member that its op would read is read here.
struct ActionCondition {
    bool has = false;
    bool hasPropAlive = false, hasPropDestroyed = false, hasPlayersAtLeast = false;
    bool hasLightsDetailBelow = false, hasMusicVolumeAbove = false;
    int32_t propAlive = 0, propDestroyed = 0, playersAtLeast = 0, lightsDetailBelow = 0, musicVolumeAbove = 0;
};

struct Action {
    std::string op;
    ActionCondition condition;
    std::vector<int32_t> lights;
    int32_t kind = 0;
    Vec3 pos;
    float yaw = 0, time = 0, up = 0, up2 = 0;
    std::string name; // "id" of playMeshAnim, "mesh" of the mesh ops
    int32_t id = 0, type = 0;
    bool on = true;
    float seconds = 0;
    JsonBox then; // "delay"
    std::vector<CheckpointEnemy> enemies;
    int32_t value = 3;
};

Action readAction(const Json& element);

// Whether the action interpreter has the op (letter case counts).
bool knownActionOp(const std::string& op);

// Reads every action of a list, and of the lists that its delays hold; an action of an
// unknown op is warned about under its key (list key + "[i]" or "." + member) and removed.
void checkActionList(Json& list, const std::string& key, const RuleWarning& warn);

} // namespace vorn::gameplay
