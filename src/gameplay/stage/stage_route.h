#pragma once
// The stage's route: the chain of checkpoints it is played as, the current one, entering,
// clearing and leaving it, the forks and their ways, the fighters' wall segments refreshed
// every step, the route tables that the frame carries for the modern pipeline, and the jump
// of a scenery-only stage to a chosen route.
#include <cstdint>
#include <utility>
#include <vector>

#include "gameplay/stage/stage_def.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

class Stage;
struct ExitRule;

class StageRoute {
public:
    // The stage's own copy of the definition's checkpoints and "wallTolerance".
    void load(const StageDef& def);
    // One entry per checkpoint: path length, successors, view box and its floor height.
    void buildTables(const StageDef& def);
    // Makes a checkpoint current (index must be valid).
    void enter(Stage& stage, int index);
    // Once per game step after the camera step: cleared, forks, exits.
    void update(Stage& stage);
    void exitTo(Stage& stage, int next);
    // The "next" of the fork's way whose choose-now area holds every hero, -1 when none.
    int chooseWay(const Stage& stage, const ExitRule& exit) const;
    // The fighters' wall segments after the camera planes.
    void addActorBoxes(Stage& stage);
    void setRoute(Stage& stage, const std::vector<int>& route, float progress);
    // The route tables, the route taken and the progress.
    void draw(float progress, render::RenderWorld& out) const;

    bool valid(int index) const { return index >= 0 && index < int(checkpoints.size()); }
    // The current checkpoint, null when there is none.
    const CheckpointDef* current() const {
        return valid(currentCheckpoint) ? &checkpoints[size_t(currentCheckpoint)] : nullptr;
    }

    std::vector<CheckpointDef> checkpoints;
    int32_t currentCheckpoint = 0;
    std::vector<int32_t> routeTaken;
    float checkpointProgress = 0;
    bool endPassed = false;
    float checkpointChangeTime = 0;
    float branchDelayTime = 0;
    int32_t heroSegmentCount = 0, enemySegmentCount = 0;
    float fixedPathProgress = 0;

    // Route tables, one entry per checkpoint.
    std::vector<float> pathLengths;
    std::vector<std::pair<int32_t, int32_t>> nextCheckpoints;
    std::vector<render::CheckpointView> checkpointViews;

    float wallTolerance = 0.2f; // the stage file's "wallTolerance"

private:
    // The stage ends: its last checkpoint is passed.
    void endStage(Stage& stage);
};

} // namespace vorn::gameplay
