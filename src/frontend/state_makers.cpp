#include "frontend/state_makers.h"

#include "app/core/log.h"

namespace vorn {
namespace {
std::unique_ptr<GameState> none(const char* screen) {
    logError("front end: no {} screen in this build", screen);
    return nullptr;
}
} // namespace

std::unique_ptr<GameState> makeIntroState() { return none("intro"); }
std::unique_ptr<GameState> makeMenuState() { return none("menu"); }
std::unique_ptr<GameState> makeGraphicsMenuState(GameContext&) { return none("menu"); }
std::unique_ptr<GameState> makeCreditsState(GameContext&) { return none("credits"); }
std::unique_ptr<GameState> makeQuitCredits(GameContext&) { return none("credits"); }
std::unique_ptr<GameState> makeStoryState(GameContext&, int) { return none("story"); }
std::unique_ptr<GameState> makeDemoEndState(GameContext&) { return none("demo end"); }

} // namespace vorn
