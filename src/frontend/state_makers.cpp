/*
 * Builds the game states of the front end and the story, so that callers need only the GameState
 * interface. Credits and story chapters share one state class, told apart by its argument. A flag
 * kept here, outside the states, carries the choice to quit from the menu to the end of the
 * credits.
 */
#include "frontend/state_makers.h"

#include <algorithm>

#include "app/core/log.h"
#include "frontend/demo_end_state.h"
#include "frontend/intro_state.h"
#include "frontend/menu_state.h"
#include "frontend/story_state.h"

namespace vorn {
namespace {

bool g_quitAfterCredits = false;

} // namespace

void setQuitAfterCredits(bool on) { g_quitAfterCredits = on; }
bool quitAfterCredits() { return g_quitAfterCredits; }

int storyChapter(int chapter) { return std::clamp(chapter, 0, 5); }

std::unique_ptr<GameState> makeIntroState() { return std::make_unique<frontend::IntroState>(); }

std::unique_ptr<GameState> makeMenuState() {
    // Clears a flag left by an earlier quit, so that credits opened from this menu don't close the
    // game.
    setQuitAfterCredits(false);
    return std::make_unique<frontend::MenuState>(false);
}

std::unique_ptr<GameState> makeGraphicsMenuState(GameContext&) {
    setQuitAfterCredits(false);
    return std::make_unique<frontend::MenuState>(true);
}

std::unique_ptr<GameState> makeCreditsState(GameContext&) {
    return std::make_unique<frontend::StoryState>(frontend::StoryState::kCreditsMode);
}

std::unique_ptr<GameState> makeQuitCredits(GameContext& ctx) {
    setQuitAfterCredits(true);
    // makeCreditsState leaves the flag alone, so the value set above holds while the credits run.
    return makeCreditsState(ctx);
}

std::unique_ptr<GameState> makeStoryState(GameContext&, int chapter) {
    // Chapter 7 becomes 5 and -1 becomes 0, each with a warning; 0 to 5 pass unchanged.
    const int shown = storyChapter(chapter);
    if (shown != chapter) logWarn("story: there is no chapter {} (0 to 5): chapter {} instead", chapter, shown);
    return std::make_unique<frontend::StoryState>(shown);
}

std::unique_ptr<GameState> makeDemoEndState(GameContext&) { return std::make_unique<frontend::DemoEndState>(); }

} // namespace vorn
