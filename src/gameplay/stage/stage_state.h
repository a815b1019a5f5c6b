#pragma once
// The game state that plays one stage: it makes and loads the stage on enter, runs its
// steps every frame, lets it describe itself, and hands its result to the game flow.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/game/game_state.h"

namespace vorn {

struct GameContext;

namespace gameplay {
class Stage;
class Replay;
} // namespace gameplay

// How many steps a frame runs and how long each is.
struct StepPlan {
    float step = 0;
    float ticks = 0;
    int count = 1;
};

// The frame's dt and ticks, unless fixedDt (above 0) or the replay's step fixes the step; a
// recording runs one step a frame whatever simSteps says (below 2: one step).
StepPlan planSteps(float dt, float ticks, int simSteps, float fixedDt, const gameplay::Replay* replay);

// VORN_SHOT_AT: seconds split at commas, empty pieces skipped, sorted.
std::vector<float> parseShotTimes(const char* text);

class StageState : public GameState {
public:
    explicit StageState(const std::string& stage);
    ~StageState() override;

    const char* name() const override { return "stage"; }
    void enter(GameContext& ctx) override;
    void exit(GameContext& ctx) override;
    void update(GameContext& ctx, float dt, float ticks) override;
    void render(GameContext& ctx) override;

    void reportEnd(GameContext& ctx, const std::string& result);
    void checkpointShots(GameContext& ctx);
    void eventShots(GameContext& ctx);

    gameplay::Stage* stage() const { return stage_.get(); }
    bool loadFailed() const { return loadFailed_; }
    float simTime() const { return simTime_; }

private:
    std::string name_;
    std::unique_ptr<gameplay::Stage> stage_;
    bool loadFailed_ = false;
    bool resultReported_ = false;
    int64_t startCounter_ = 0;
    float simTime_ = 0;
    float nextCheckpointShot_ = -1.0f;
    float nextTimedShot_ = 60.0f;
    // VORN_SIMSTEPS, VORN_FIXEDDT and VORN_SHOT_AT, read as the state is entered.
    int simSteps_ = 1;
    float fixedDt_ = 0;
    std::vector<float> shotTimes_;
    size_t shotIndex_ = 0;
    bool shotsDone_ = false;
    int32_t lastCheckpoint_ = -1;
    int32_t gameOverFrames_ = 0;
    bool introShotTaken_ = false, endShotTaken_ = false, gameOverShotTaken_ = false;
};

// The stage state for a stage id of the order, or "playroom"; a name that is no stage
// fails later, when the stage loads.
std::unique_ptr<GameState> makeStageState(GameContext& ctx, const std::string& stage);

} // namespace vorn
