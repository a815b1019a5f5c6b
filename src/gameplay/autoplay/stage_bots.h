#pragma once
// The bots that play a stage by themselves (VORN_AUTOPLAY): each step a bot chooses a goal
// for its hero (the nearest enemy, a prop to smash, the way out of the checkpoint), plans a
// route to it over the walkable grid and writes the hero's input as a player would. Player
// slots without a hero press punch so that they join. A watchdog ends the run with an
// "autoplay FAILED" report when a hero is stuck, off screen, under an upper floor or cut off
// from the rest of the stage. Optional switches warp the heroes on, let them linger in a
// cleared checkpoint, take the other way of a fork, keep them alive, or grab and throw.
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "app/device/input.h"
#include "gameplay/navigation/auto_nav.h"
#include "gameplay/stage/stage_autoplay.h"

namespace vorn::gameplay {

class Stage;
class StageHero;
class StageEnemy;

// What a bot keeps of its hero between steps.
struct AutoState {
    // The stillness check: where the hero was at the last one, and the time since.
    Vec3 lastPosition;
    float stillTimer = 0;
    float nudgeTime = 0; // time left of a nudge, during which the bot hops
    float logTimer = 0;  // since the last progress line
    // The progress towards the goal since the goal or the checkpoint changed.
    Vec3 referenceGoal;
    int32_t referenceCheckpoint = 0;
    int32_t stuckLevel = 0; // 0, 1 or 2: how the bot tries when it makes no progress
    float bestDistance = 0;
    float noProgressTimer = 0;
    // The route and what it was planned to.
    std::vector<AutoNav::Step> route;
    Vec3 plannedGoal;
    int32_t plannedGoalFloor = 0;
    bool reached = false; // the route ends at the goal
    float replanTimer = 0;
    int32_t followMode = 0; // the wall following's, without a route
    // The watchdog.
    float routeCheckTimer = 0;
    int32_t routeFailures = 0;
    float offScreenTimer = 0;
    float bestRouteLength = 1e30f; // no route measured yet
    float stuckTimer = 0;
    // The throw mode of VORN_AUTOHOLD.
    int32_t throwCount = 0;
    bool throwPressed = false;
    int32_t direction = 0; // the last direction steered, 0 to 7
    // What the bot goes for, for the reports.
    Vec3 goal;
    std::string goalText;
    float backOffTimer = 0; // backing away from a climb for a run-up
    // Backing away from an enemy it walked at without closing in: one that stands where the
    // hero may not go (beside the camera, outside the view's planes) comes out after it.
    float vainWalkTimer = 0, drawOutTimer = 0;
    int32_t propInTheWay = -1;
    // The fight with the enemy target: the time spent near it since it last lost life, and
    // since either fighter last lost life. A fight that draws no blood from the enemy changes
    // tactics; one in which neither side is hurt counts as no progress.
    const StageEnemy* fightTarget = nullptr;
    int32_t fightLife = 0, fightHeroLife = 0;
    float fightTimer = 0, quietTimer = 0;
};

// The index of the floor under the point lifted by 0.1, -1 when none (the ground).
int32_t floorUnderPoint(const Stage& stage, const Vec3& point);
// That floor's height, 0 for the ground.
float floorHeight(const Stage& stage, int32_t floor);
// Presses the direction of the input that best matches a world angle, seen from the stage
// camera. With a direction given (0 to 7), it is kept while it lies within 0.6 of the angle,
// and the choice is stored back.
void autoplaySteer(const Stage& stage, PlayerInput& input, float angle, int32_t* direction = nullptr);
// The prop of that index is still standing (it has life left).
bool propAlive(const Stage& stage, int32_t prop);
// It is a breakable obstacle still standing: the bots may smash it on their way.
bool propBreakable(const Stage& stage, int32_t prop);

class StageBots : public StageAutoplay {
public:
    // Reads the bots' switches (VORN_AUTOPLAY_WARP, _LINGER, _WAY, VORN_AUTOHOLD, VORN_GOD).
    StageBots();

    void step(Stage& stage) override;
    // One hero's input for this step.
    void heroStep(Stage& stage, StageHero& hero, PlayerInput& input, AutoState& state);
    // The watchdog; true when it reported a failure and the game is to end.
    bool watch(Stage& stage, StageHero& hero, AutoState& state, float remaining, bool close);
    // Reports a failure and asks the game to end; only the first is reported.
    void fail(Stage& stage, const StageHero& hero, const AutoState& state, const std::string& reason);
    // Makes the walkable grid current for the stage's checkpoint.
    void updateGrid(Stage& stage);

    AutoNav nav;
    float clock = 0;
    float warpTimer = 0, lingerTimer = 0;
    int32_t timersCheckpoint = 0;
    PlayerInput inputs[4];
    AutoState states[4];

    // The switches, read once.
    float warpTime = 0;
    float lingerTime = 0;
    int32_t way = 0;
    bool hold = false, throwMode = false;
    bool god = false;

private:
    void warpHeroes(Stage& stage);
    // The walk towards the goal: route, prop in the way, heading, nudges.
    void walk(Stage& stage, StageHero& hero, PlayerInput& input, AutoState& state, const Vec3& goal, int32_t goalFloor,
              bool enemyTarget);
    // The near attack's phase: at phase 0 it turns towards the point, on odd phases it punches.
    void smash(Stage& stage, StageHero& hero, PlayerInput& input, AutoState& state, const Vec3& at);
};

} // namespace vorn::gameplay
