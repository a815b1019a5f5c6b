#pragma once
// The players of a stage: their small interactions while it runs (the continue prompt of a
// player out of lives, a player dropping in, the exit menu that the pause key opens), the
// indication that follows an entering hero, and the hand-over of their slots at the end.
#include <cstdint>
#include <string>

#include "gameplay/world/stage_world.h"

namespace vorn {
class Input;
struct GameContext;
} // namespace vorn
namespace vorn::gl {
class Texture;
}
namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;
class StageHud;

struct ContinueState {
    int32_t hero[4] = {0, 0, 0, 0}; // the hero being chosen, an index of heroName
    float countdown[4] = {0, 0, 0, 0};
    bool choosing[4] = {false, false, false, false};
    bool pressed[4] = {false, false, false, false};
    bool held[4] = {false, false, false, false};
    bool droppedIn[4] = {false, false, false, false};
    StagePlayerSlot savedSlots[4];
    float repeatTimer = 0;
    bool showing = false;
    int32_t slotLimit = 1;
};

// What the exit menu offers, and what a step of it chose (None: nothing yet).
enum class ExitMenuChoice : int32_t { None = -1, Continue = 0, Options = 1, Quit = 2 };

struct ExitMenuState {
    ExitMenuChoice selection = ExitMenuChoice::Continue;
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
// One step of the exit menu: what was chosen, None when nothing was.
ExitMenuChoice exitMenuInput(ExitMenuState& state, StageWorld& world, const Input& input);

// The continue prompts and the hero choices of the players in the game, each anchored to
// its slot; faces are the four heroes' face textures in hero order (any may be null).
void drawContinue(const ContinueState& state, render::RenderWorld& out, const StageWorld& world, const StageHud& hud,
                  const gl::Texture* const (&faces)[4]);
// The exit menu's title and three lines, the selected one in red, in the language table's
// words (English when it lacks them).
void drawExitMenu(const ExitMenuState& state, render::RenderWorld& out, const StageHud& hud, GameContext& context);

class StagePlayers {
public:
    // The continue state for the edition's player slots, the exit menu and
    // "timing.playerIndication".
    void load(Stage& stage);
    // An entering hero's indication: the player's sign 2.6 above the point, shown for
    // "timing.playerIndication".
    void showIndication(Stage& stage, int player, const Vec3& at);
    // Counts each entering hero's indication time down, its sign kept over the hero.
    void updatePlayerIndication(Stage& stage);
    // The tick's pause key while a player drops in: it cancels the drop-in.
    void updateDropIn(Stage& stage);
    // Continue and game over: a player who confirmed a hero enters; nobody left to play on
    // (or VORN_GAMEOVER_AT) begins game over.
    void gameOver(Stage& stage);
    // The end of the stage writes the slots back into the game's.
    void writeBack(Stage& stage) const;

    ContinueState continueState;
    ExitMenuState exitMenu;
    int32_t indicationSign[4] = {-1, -1, -1, -1};
    float indicationTime[4] = {0, 0, 0, 0};
    // A pause press opened a drop-in: the pause key does not open the exit menu until it is let go.
    bool pausePressHeld = false;
    float indicationSeconds = 8; // "timing.playerIndication"
    float gameOverAt = -1;       // VORN_GAMEOVER_AT: game over at this stage time (below 0: never)
};

} // namespace vorn::gameplay
