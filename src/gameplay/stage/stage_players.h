#pragma once
// The players' small interactions while a stage runs: the continue prompt of a player out
// of lives, a player dropping in, and the exit menu that the pause key opens.
#include <cstdint>
#include <string>

#include "gameplay/world/stage_world.h"

namespace vorn {
class Input;
}

namespace vorn::gameplay {

struct ContinueState {
    int32_t hero[4] = {0, 0, 0, 0}; // the hero being chosen, an index of heroName
    float countdown[4] = {0, 0, 0, 0};
    bool choosing[4] = {false, false, false, false};
    bool pressed[4] = {false, false, false, false};
    bool held[4] = {false, false, false, false};
    bool droppedIn[4] = {false, false, false, false};
    PlayerSlot savedSlots[4];
    float repeatTimer = 0;
    bool showing = false;
    int32_t slotLimit = 1;
};

struct ExitMenuState {
    int32_t selection = 0; // 0 continue to play, 1 options menu, 2 quit
    bool selectHeld = false, backHeld = true, upHeld = false, downHeld = false;
};

// "max", "alfred", "bruce", "lisa" for 0 to 3, "max" for any other index.
const char* heroName(int index);

void resetContinue(ContinueState& state, int slots);
void resetExitMenu(ExitMenuState& state);

// One game step of the continue prompts and the drop-in. 0: no hero in play and nobody can
// play on (the game is over); k >= 1: a player confirmed hero k - 1 and player is set to
// that player's index; -1 otherwise.
int continuePlayer(ContinueState& state, StageWorld& world, int heroesInPlay, int& player);
// Some player is choosing a hero after a drop-in.
bool dropInPending(const ContinueState& state);
// Cancels every pending drop-in; true when one was cancelled.
bool dropIn(ContinueState& state, StageWorld& world);
// One step of the exit menu: -1 nothing chosen, 0 continue to play, 1 options menu, 2 quit.
int exitMenuInput(ExitMenuState& state, StageWorld& world, const Input& input);

} // namespace vorn::gameplay
