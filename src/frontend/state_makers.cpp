#include "frontend/state_makers.h"

#include <algorithm>

#include "app/core/log.h"
#include "frontend/demo_end_state.h"
#include "frontend/intro_state.h"
#include "frontend/menu_state.h"

namespace vorn {
namespace {

bool g_quitAfterCredits = false;

std::unique_ptr<GameState> none(const char* screen) {
    logError("front end: no {} screen in this build", screen);
    return nullptr;
}

} // namespace

void setQuitAfterCredits(bool on) { g_quitAfterCredits = on; }
bool quitAfterCredits() { return g_quitAfterCredits; }

int storyChapter(int chapter) { return std::clamp(chapter, 0, 5); }

std::unique_ptr<GameState> makeIntroState() { return std::make_unique<frontend::IntroState>(); }

std::unique_ptr<GameState> makeMenuState() {
    setQuitAfterCredits(false);
    return std::make_unique<frontend::MenuState>(false);
}

std::unique_ptr<GameState> makeGraphicsMenuState(GameContext&) {
    setQuitAfterCredits(false);
    return std::make_unique<frontend::MenuState>(true);
}

std::unique_ptr<GameState> makeCreditsState(GameContext&) { return none("credits"); }

std::unique_ptr<GameState> makeQuitCredits(GameContext& ctx) {
    setQuitAfterCredits(true);
    return makeCreditsState(ctx);
}

std::unique_ptr<GameState> makeStoryState(GameContext&, int chapter) {
    logError("front end: no story screen (chapter {}) in this build", storyChapter(chapter));
    return nullptr;
}

std::unique_ptr<GameState> makeDemoEndState(GameContext&) { return std::make_unique<frontend::DemoEndState>(); }

} // namespace vorn
