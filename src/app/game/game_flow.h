#pragma once
// The walk through the fourteen stages, the story chapters between them and the
// screenshots that states take when VORN_SHOTS asks for them.
#include <string>
#include <vector>

namespace vorn {

struct GameContext;

const std::vector<std::string>& stageOrder();
// Index of a stage id in the order, -1 when it is not there.
int stageIndex(const std::string& id);
// The chapter told after a stage, -1 for the others.
int chapterAfterStage(const std::string& id);
// The chapter reached from a stage: the first one told at or after it; -1 outside the order.
int chapterOfStage(const std::string& id);

// The stage of the context's stage index; empty outside the order.
const std::string& currentStageId(const GameContext& ctx);

// The menu starts a game at a stage of the order.
void startNewGame(GameContext& ctx, int index);

// The four heroes; start states and the menu refuse other names.
bool isHeroName(const std::string& name);

bool screenshotsEnabled();
// Asks for a screenshot "{:03d}_{label}.png" in the VORN_SHOTS folder.
void screenshotPath(GameContext& ctx, const std::string& label);

} // namespace vorn
