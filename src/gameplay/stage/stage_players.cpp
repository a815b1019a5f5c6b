/*
 * Runs the small per-step interactions of a stage's players over two plain state structs,
 * ContinueState and ExitMenuState. Buttons are turned into one-step presses first, and the
 * prompts, hero choice, drop-in and exit menu act on those presses, so a held button acts once.
 * StagePlayers::gameOver drives continuePlayer each time it runs and turns its answer into an
 * entering hero, the start of game over or nothing. The player slots in StageWorld are the shared
 * record: continuePlayer and dropIn change them, drawContinue reads them, and writeBack copies
 * them to the game context. load must come first, because it sets the slot limit and the
 * indication time.
 */
#include "gameplay/stage/stage_players.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_hud.h"
#include "gameplay/stage/stage_replay.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/localization.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

namespace {

// The position in this table is the hero index used throughout: ContinueState::hero holds it, and
// the faces given to drawContinue follow the same order.
const char* const kHeroNames[4] = {"max", "alfred", "bruce", "lisa"};

// The player's input of this step: the stage's override, else the live actions.
const PlayerInput* inputOf(const StageWorld& world, int player) {
    // The override wins even when live input exists. The player index is not checked here, so
    // callers must keep it within 0 to 3.
    if (world.playerInput[player]) return world.playerInput[player];
    if (world.context && world.context->input) return &world.context->input->actions[size_t(player)];
    return nullptr;
}

// The four action buttons: super blow, punch, kick, jump.
bool actionButtonDown(const PlayerInput* in) { return in && (in->superBlow || in->punch || in->kick || in->jump); }

int heroIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i)
        if (name == kHeroNames[i]) return i;
    // An unknown or empty name falls back to index 0, so the hero choice starts on a valid entry.
    return 0;
}

int settingsLives(const StageWorld& world) {
    // Without settings a continuing player gets 3 lives.
    return world.context && world.context->settings ? startingLives(*world.context->settings) : 3;
}

// A press is a change from not held to held; letting go clears the flag.
bool edge(bool down, bool& held) {
    // The flag belongs to one button and must be passed on each step, also while the button is up,
    // or the next press would not be seen.
    if (down && !held) {
        held = true;
        return true;
    }
    if (!down) held = false;
    return false;
}

} // namespace

const char* heroName(int index) { return index >= 0 && index <= 3 ? kHeroNames[index] : kHeroNames[0]; }

void resetContinue(ContinueState& state, int slots) {
    // At least one slot stays open and never more than the four the arrays hold: 0 gives 1, 6
    // gives 4.
    const int limit = std::clamp(slots, 1, 4);
    state = ContinueState{};
    // Set after the reset, which would otherwise put the limit back to its default of 1.
    state.slotLimit = limit;
}

// The fresh state has backHeld set, so a pause key still down from opening the menu does not close
// it at once; it must be let go first.
void resetExitMenu(ExitMenuState& state) { state = ExitMenuState{}; }

// Works in three passes: read the buttons of all four players, step the prompts and choices of the
// players in the game, then let the next free slot join. A confirmed hero returns from the middle
// pass, so the rest waits for a later step.
int continuePlayer(ContinueState& state, StageWorld& world, int heroesInPlay, int& player) {
    for (int i = 0; i < 4; ++i) {
        const bool down = actionButtonDown(inputOf(world, i));
        // pressed lasts a single step: it is set when the button goes down and cleared on the next
        // step, while held stays until release. The press that opens a hero choice therefore
        // cannot also confirm it.
        if (!state.held[i] && down) {
            state.pressed[i] = true;
            state.held[i] = true;
        } else if (state.held[i]) {
            state.pressed[i] = false;
            if (!down) state.held[i] = false;
        }
    }
    state.showing = false;
    const int players = std::clamp(world.numPlayers, 0, 4);
    auto anyChoosing = [&] {
        for (int i = 0; i < players; ++i)
            if (state.choosing[i]) return true;
        return false;
    };

    // With no hero in play the game goes on only while a player in the game has a credit. A prompt
    // that runs out sets its credits to 0, so the last one to expire leads to the answer 0 on the
    // following step.
    if (heroesInPlay == 0) {
        if (players == 0) return 0;
        bool credits = false;
        for (int i = 0; i < players; ++i)
            if (world.slots[i].credits >= 1) credits = true;
        if (!credits) {
            state.showing = anyChoosing();
            return 0;
        }
    }

    for (int i = 0; i < players; ++i) {
        StagePlayerSlot& s = world.slots[i];
        // A choosing player keeps meeting this condition, since lives stay below 1 and the credit
        // is not taken until he confirms.
        if (!(s.lives < 1 && s.credits > 0)) continue;
        if (!state.choosing[i]) {
            if (state.countdown[i] < 9) {
                // The event marks the first step of the prompt. A step of 0 would leave the
                // countdown at 0 and repeat it, hence the test on world.step.
                if (state.countdown[i] == 0 && world.step > 0)
                    stageDebugEvent(world, fmt::format("player {} continue prompt", i + 1));
                state.countdown[i] += world.step;
                // Time is added before the press is looked at, so a press in the step that reaches
                // 9 comes too late and the credits are lost.
                if (state.countdown[i] < 9) {
                    state.showing = true;
                    if (state.pressed[i]) {
                        state.choosing[i] = true;
                        state.countdown[i] = 0;
                        s.active = false;
                        state.hero[i] = heroIndex(s.hero);
                        // Clearing the name frees the old hero: the search for taken names below
                        // also covers the chooser's own slot, and he could not pick the same hero
                        // again otherwise.
                        s.hero.clear();
                    }
                } else {
                    s.credits = 0;
                }
            }
        } else if (state.pressed[i]) {
            const std::string name = heroName(state.hero[i]);
            bool taken = false;
            // A hero counts as taken while the slot of any player in the game names him, even if
            // that player is out of lives. The chooser then stays in the choice and can move on.
            for (int j = 0; j < players; ++j)
                if (world.slots[j].hero == name) taken = true;
            if (taken) continue;
            state.choosing[i] = false;
            // Once confirmed, the player is no longer a pending drop-in, so dropIn leaves him
            // alone.
            state.droppedIn[i] = false;
            s.credits -= 1;
            s.hero = name;
            if (anyChoosing()) state.showing = true;
            s.lives = settingsLives(world);
            player = i;
            logInfo("player {} continues as {} ({} credits left)", i + 1, name, s.credits);
            stageDebugEvent(world, fmt::format("player {} continues", i + 1));
            return state.hero[i] + 1;
        } else if (state.repeatTimer <= 0.4f) {
            state.repeatTimer += world.step;
        } else {
            const PlayerInput* in = inputOf(world, i);
            if (in && in->up) {
                // Up goes to the next index and down to the previous one, wrapping at both ends: 3
                // goes to 0 and 0 goes to 3.
                state.hero[i] = state.hero[i] == 3 ? 0 : state.hero[i] + 1;
                state.repeatTimer = 0;
            } else if (in && in->down) {
                state.hero[i] = state.hero[i] == 0 ? 3 : state.hero[i] - 1;
                state.repeatTimer = 0;
            }
        }
    }

    // Players fill the slots from 0 without gaps, so the count is also the index of the next slot
    // to join. The test n < 4 must stay ahead of the array accesses.
    const int n = players;
    if (n < 4 && n < state.slotLimit && state.pressed[n] && world.slots[n].credits > 0) {
        bool havePosition = false;
        float x = 0, y = 0, z = 0;
        // The entry point is taken from the first player still choosing, else from the first hero
        // in play. With neither there is no place to enter and the press does nothing.
        for (int i = 0; i < n && !havePosition; ++i)
            if (state.choosing[i]) {
                x = world.slots[i].posX;
                y = world.slots[i].posY;
                z = world.slots[i].posZ;
                havePosition = true;
            }
        if (!havePosition && !world.heroes.empty()) {
            const Vec3& p = world.heroes.front()->position;
            x = p.x;
            y = p.y;
            z = p.z;
            havePosition = true;
        }
        if (havePosition) {
            StagePlayerSlot& s = world.slots[n];
            s.posX = x;
            s.posY = y;
            s.posZ = z;
            // Saved before the hero, credits and lives are changed below, so that a cancel brings
            // back the slot as it was.
            state.savedSlots[n] = s;
            state.droppedIn[n] = true;
            state.showing = true;
            state.choosing[n] = true;
            state.countdown[n] = 0;
            s.hero.clear();
            // Confirming a hero costs one credit, so this one makes joining free: with 2 credits
            // the slot goes to 3 and back to 2. Lives of 0 bring the slot into the choosing loop
            // on the next step.
            s.credits += 1;
            s.lives = 0;
            world.numPlayers += 1;
            logInfo("player {} drops in", n + 1);
            stageDebugEvent(world, fmt::format("player {} drops in", n + 1));
        }
    }

    if (anyChoosing()) state.showing = true;
    return -1;
}

bool dropInPending(const ContinueState& state) {
    for (int i = 0; i < 4; ++i)
        if (state.choosing[i] && state.droppedIn[i]) return true;
    return false;
}

bool dropIn(ContinueState& state, StageWorld& world) {
    bool cancelled = false;
    // Goes from the last slot down so that pending players at the end come off one by one. With
    // three players and slots 1 and 2 pending, slot 2 lowers the count to 2 and slot 1 to 1;
    // upwards, slot 1 would not be the last when its turn came.
    for (int j = 3; j >= 0; --j) {
        if (!(state.choosing[j] && state.droppedIn[j])) continue;
        cancelled = true;
        state.droppedIn[j] = false;
        state.choosing[j] = false;
        world.slots[j] = state.savedSlots[j];
        if (world.numPlayers == j + 1) {
            world.numPlayers -= 1;
            logInfo("player {} cancels the drop-in (ESC)", j + 1);
            state.countdown[j] = 0;
        } else {
            // A later slot is in use, so the count cannot shrink past this one. Without lives and
            // credits, and with the countdown at its end, the slot stays but gets no prompt.
            world.slots[j].lives = 0;
            world.slots[j].credits = 0;
            state.countdown[j] = 9;
            logInfo("player {} cancels the drop-in (ESC), out of the game", j + 1);
        }
    }
    // Players who continue after losing their lives are not pending drop-ins and may still be
    // choosing, so the flag is worked out again.
    state.showing = false;
    for (int k = 0; k < std::clamp(world.numPlayers, 0, 4); ++k)
        if (state.choosing[k]) state.showing = true;
    return cancelled;
}

ExitMenuChoice exitMenuInput(ExitMenuState& state, StageWorld& world, const Input& input) {
    bool select = input.keyDown(Key::Return);
    bool back = input.pauseHeld();
    bool up = input.keyDown(Key::Up);
    bool down = input.keyDown(Key::Down);
    // All four inputs can steer the menu, whatever the number of players in the game, and they are
    // merged into one state per action.
    for (int i = 0; i < 4; ++i) {
        const PlayerInput* in = inputOf(world, i);
        if (!in) continue;
        select = select || in->superBlow;
        back = back || in->kick;
        up = up || in->up;
        down = down || in->down;
    }
    // All four flags are brought up to date before the first return, so a button held during one
    // result is not taken for a new press later.
    const bool selectPress = edge(select, state.selectHeld);
    const bool backPress = edge(back, state.backHeld);
    const bool upPress = edge(up, state.upHeld);
    const bool downPress = edge(down, state.downHeld);
    // Back wins over the other presses of the same step. A move is applied before select is
    // answered, so pressing both returns the line moved to.
    if (backPress) return ExitMenuChoice::Continue;
    // The selection steps through continue, options and quit, wrapping at either end.
    auto step = [&](int by) { state.selection = ExitMenuChoice((int(state.selection) + by + 3) % 3); };
    if (upPress) step(-1);
    if (downPress) step(1);
    if (selectPress) return state.selection;
    return ExitMenuChoice::None;
}

void drawContinue(const ContinueState& state, render::RenderWorld& out, const StageWorld& world, const StageHud& hud,
                  const gl::Texture* const (&faces)[4]) {
    constexpr uint32_t white = 0xFFFFFFFFu;
    const int players = std::clamp(world.numPlayers, 0, 4);
    for (int i = 0; i < players; ++i) {
        const size_t first = out.quads.size();
        const float x = 160.0f * float(i) + 10;
        const StagePlayerSlot& s = world.slots[i];
        if (state.choosing[i]) {
            const int hero = std::clamp(int(state.hero[i]), 0, 3);
            hud.drawFace(out, faces[hero], i);
            std::string name = heroName(hero);
            for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
            hud.text(out, name, x, 50, 0, white, 1);
        } else if (state.countdown[i] > 0 && s.lives <= 0 && s.credits >= 0 && state.countdown[i] < 9) {
            // The number is cut to a whole one: a countdown of 2.5 shows 6, and the last second
            // shows 0.
            hud.text(out, fmt::format("CONTINUE? {}", int(9 - state.countdown[i])), x, 50, 0, white, 1);
        }
        // Covers only the quads added for this player since first, so each slot gets its own
        // anchor.
        anchorQuads(out, first, i);
    }
}

void drawExitMenu(const ExitMenuState& state, render::RenderWorld& out, const StageHud& hud, GameContext& context) {
    // The language table answers a key it lacks with the key itself.
    auto words = [&](const char* key, const char* english) -> std::string {
        if (!context.localization) return english;
        const std::string& text = context.localization->text(key);
        return text == key ? std::string(english) : text;
    };
    const size_t first = out.quads.size();
    hud.text(out, words("exitmenu.title", "WHAT DO YOU WANT TO DO?"), 256, 120, 0, 0xFFFFFFFFu, 0);
    static const char* const keys[3] = {"exitmenu.continue", "exitmenu.options", "exitmenu.windows"};
    static const char* const english[3] = {"- CONTINUE TO PLAY", "- EXIT TO OPTIONS MENU", "- EXIT TO WINDOWS"};
    for (int k = 0; k < 3; ++k) {
        const uint32_t colour = int(state.selection) == k ? 0xFFFF0000u : 0xFF0000FFu;
        hud.text(out, words(keys[k], english[k]), 256, 180 + 30 * float(k), 0, colour, 0);
    }
    // The lines stand on a dark panel: over a bright scene they would not read. The remaster's
    // look frames it as its menus' panels. The modern pipeline enlarges the menu's words and
    // sets them on a panel of its own, which it sizes to them: a panel put here would be taken
    // for words and restyled with them.
    if (!out.modern) {
        const gl::Texture* frame =
            context.build().menuPanels && context.textures ? context.textures->get("menu_ui.png") : nullptr;
        backQuadsFrom(out, first, frame, 24, 16, 1);
    }
    for (size_t i = first; i < out.quads.size(); ++i) out.quads[i].kind = QuadKind::ExitMenu;
}

void StagePlayers::load(Stage& stage) {
    const GameContext& ctx = stage.context();
    int slots = ctx.maxPlayers();
    // A demo edition can only lower the number of slots, and a player count of 0 leaves it as it
    // is.
    if (ctx.edition().demo && ctx.edition().players > 0) slots = std::min(slots, ctx.edition().players);
    resetContinue(continueState, slots);
    resetExitMenu(exitMenu);
    indicationSeconds = stageSetting(*stage.definition, "timing.playerIndication", 8.0f);
    const char* gameOverText = switches::text(Switch::GameOverAt);
    // Text without a leading number reads as 0, which counts as a set time; only a missing switch
    // gives the -1 that turns this off.
    gameOverAt = gameOverText ? float(std::atof(gameOverText)) : -1.0f;
}

// A player's indication floats this high over his hero, both where it appears and while it
// follows him: lower down, the sign (a metre square) would stand over his chest and head.
constexpr float kIndicationLift = 2.6f;

void StagePlayers::showIndication(Stage& stage, int player, const Vec3& at) {
    if (player < 0 || player >= 4) return;
    indicationTime[player] = indicationSeconds;
    indicationSign[player] = stage.hints.showSign(player + 3, at + Vec3{0, kIndicationLift, 0}, indicationSeconds);
}

void StagePlayers::updatePlayerIndication(Stage& stage) {
    const StageWorld& world = stage.world;
    for (const StageHero* h : world.heroes) {
        const int i = h->playerIndex;
        // Only heroes in play are counted down; a time that has run out leaves the sign alone.
        if (i < 0 || i >= 4 || indicationTime[i] <= 0) continue;
        indicationTime[i] -= world.step;
        stage.hints.moveSign(indicationSign[i], h->position + Vec3{0, kIndicationLift, 0});
    }
}

void StagePlayers::updateDropIn(Stage& stage) {
    const GameContext& ctx = stage.context();
    const bool playback = stage.replay && stage.replay->playingBack;
    const bool pauseHeld = playback ? stage.replayPause : (ctx.input && ctx.input->pauseHeld());
    // The release is looked for before a new press is taken, and in playback the recorded pause
    // state stands in for the key.
    if (pausePressHeld && !pauseHeld) pausePressHeld = false;
    // The order matters: stage.pausePressed() is asked only while a drop-in is pending, and the
    // flag is set only when one was really cancelled.
    if (dropInPending(continueState) && stage.pausePressed() && dropIn(continueState, stage.world))
        pausePressHeld = true;
}

void StagePlayers::gameOver(Stage& stage) {
    StageWorld& world = stage.world;
    int player = -1;
    const int answer = continuePlayer(continueState, world, int(world.heroes.size()), player);
    // The timed game over applies in the Game phase only, so it cannot begin again from the phase
    // it leads to.
    if (answer == 0 || (gameOverAt >= 0 && world.time >= gameOverAt && stage.phase == StagePhase::Game)) {
        stage.phases.beginGameOver(stage);
        return;
    }
    if (answer <= 0 || player < 0) return;
    const StagePlayerSlot& s = world.slots[player];
    const Vec3 at{s.posX, s.posY + 4, s.posZ};
    // A hero that could not enter gets no indication. The entry point lies 4 above the position
    // kept in the slot.
    if (!stage.enterHero(player, at, 0, s.hero + ".bmp")) return;
    showIndication(stage, player, at);
}

void StagePlayers::writeBack(Stage& stage) const {
    GameContext& ctx = stage.context();
    const StageWorld& world = stage.world;
    for (int i = 0; i < 4; ++i) {
        const StagePlayerSlot& s = world.slots[i];
        vorn::PlayerSlot& out = ctx.slots[i];
        out.hero = s.hero;
        out.life = s.life;
        out.points = s.points;
        out.lives = s.lives;
        out.credits = s.credits;
    }
    // Heroes in play carry the current life, so it replaces the value just copied from the slot;
    // this loop must stay after the first.
    for (const StageHero* h : world.heroes)
        if (h->playerIndex >= 0 && h->playerIndex < 4) ctx.slots[h->playerIndex].life = h->life;
    ctx.players = world.numPlayers;
}

void Stage::updatePlayerIndication() { players.updatePlayerIndication(*this); }

void Stage::gameOver() { players.gameOver(*this); }

} // namespace vorn::gameplay
