#pragma once
// The stage's script kinds and its replay, and the makers of everything the stage gets
// from above it in this build.
#include <memory>
#include <string>

namespace vorn {
struct GameContext;
}

namespace vorn::gameplay {

class StageScript;
class Replay;
struct StageMakers;

// The script kind of that name (exact); the base script, which does nothing, for an empty
// name or, with a warning, one that no kind has. Nothing is read before the script starts.
std::unique_ptr<StageScript> makeStageScript(const std::string& name);

// The replay that plays back a recording (VORN_REPLAY) or records this stage (VORN_RECORD);
// null when neither is asked, or when it cannot be had.
std::unique_ptr<Replay> openStageReplay(GameContext& ctx, const std::string& stageId);

// The heroes, enemies, scripts, replays and bots of this build.
StageMakers stageMakersOfThisBuild();

} // namespace vorn::gameplay
