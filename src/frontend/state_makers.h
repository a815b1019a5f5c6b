#pragma once
// The front end's and the story's game states, made by name.
#include <memory>

#include "app/game/game_state.h"

namespace vorn {

struct GameContext;

std::unique_ptr<GameState> makeIntroState();
// The menu from its title page; clears the quit-after-credits flag.
std::unique_ptr<GameState> makeMenuState();
// The menu walked at once into its video options (start state "menu:graphics"); clears the flag.
std::unique_ptr<GameState> makeGraphicsMenuState(GameContext& ctx);
std::unique_ptr<GameState> makeCreditsState(GameContext& ctx);
// The credits after which the game closes (QUIT in the menu); sets the flag.
std::unique_ptr<GameState> makeQuitCredits(GameContext& ctx);
// The story of a chapter (clamped into 0..5).
std::unique_ptr<GameState> makeStoryState(GameContext& ctx, int chapter);
std::unique_ptr<GameState> makeDemoEndState(GameContext& ctx);

// The chapter a story state tells for a chapter number: below 0 gives 0, above 5 gives 5.
int storyChapter(int chapter);

// Whether the credits now running end the game (QUIT) rather than return to the menu.
void setQuitAfterCredits(bool on);
bool quitAfterCredits();

} // namespace vorn
