#pragma once
// The interpreter of the stage file's action lists (lights, meshes, enemies, delays, music):
// a list run as a checkpoint is entered or cleared, a second wave starts, a delay runs out
// or a script asks, and the delayed actions waiting for their time.
#include <cstdint>
#include <vector>

#include "app/core/json_box.h"
#include "app/core/json_util.h"

namespace vorn::gameplay {

class Stage;
struct Action;
struct ActionCondition;

struct DelayedAction {
    float timeLeft = 0;
    int32_t checkpoint = 0; // the checkpoint that was current when it was made
    JsonBox then;
};

class StageActions {
public:
    // Runs a list, element by element, skipping those whose condition does not hold.
    void run(Stage& stage, const Json& list);
    bool condition(const Stage& stage, const ActionCondition& condition) const;
    // Only the lights and meshes of a list (for a route set on a scenery-only stage).
    void runVisual(Stage& stage, const Json& list);
    // Once a step: counts the delays of the current checkpoint down and runs those due; a
    // checkpoint left cancels its delays.
    void runDelayed(Stage& stage);

    std::vector<DelayedAction> delayedActions;

private:
    void runOne(Stage& stage, const Action& action);
};

} // namespace vorn::gameplay
