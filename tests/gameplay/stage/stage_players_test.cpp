/*
 * Steps the exit menu and the continue and drop-in logic by hand, without a Stage: each test owns
 * a StageWorld and a small state object, resets that state first, then feeds input frame by frame.
 * Both parts keep state between calls, so the order of presses and releases matters as much as the
 * keys themselves.
 */
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "app/device/input.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_players.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

TEST(StageExitMenu, EscapeContinuesAndDownDownReturnQuits) {
    StageWorld world;
    Input input;
    ExitMenuState menu;
    resetExitMenu(menu);
    input.pause[0] = true; // the press that opened the menu, still held
    // A pause key already down when the menu opens is not an answer. It has to be seen released
    // once before the next press means Continue; otherwise the opening press would close the menu
    // at once.
    EXPECT_EQ(exitMenuInput(menu, world, input), ExitMenuChoice::None);
    input.pause[0] = false;
    EXPECT_EQ(exitMenuInput(menu, world, input), ExitMenuChoice::None);
    input.pause[0] = true;
    EXPECT_EQ(exitMenuInput(menu, world, input), ExitMenuChoice::Continue);

    resetExitMenu(menu);
    input.pause[0] = false;
    // One frame down, then one frame up. The release lets the same key count again next time, and
    // must not itself choose anything.
    auto press = [&](int scancode) {
        input.keys[size_t(scancode)] = 1;
        const ExitMenuChoice answer = exitMenuInput(menu, world, input);
        input.keys[size_t(scancode)] = 0;
        EXPECT_EQ(exitMenuInput(menu, world, input), ExitMenuChoice::None);
        return answer;
    };
    // The choice starts at 0, and two presses reach 2, which quits. The state is not reset after
    // that answer, so the next press goes on from 2.
    EXPECT_EQ(press(SDL_SCANCODE_DOWN), ExitMenuChoice::None);
    EXPECT_EQ(press(SDL_SCANCODE_DOWN), ExitMenuChoice::None);
    EXPECT_EQ(press(SDL_SCANCODE_RETURN), ExitMenuChoice::Quit);
    EXPECT_EQ(press(SDL_SCANCODE_DOWN), ExitMenuChoice::None); // 2 wraps to 0
    EXPECT_EQ(press(SDL_SCANCODE_RETURN), ExitMenuChoice::Continue);
}

TEST(StageContinue, APlayerWhoNeverPressesRunsOutOfCreditsAndTheGameIsOver) {
    StageWorld world;
    world.step = 0.1f;
    world.slots[0].lives = 0;
    world.slots[0].credits = 2;
    ContinueState state;
    resetContinue(state, 4);
    int player = -1;
    int steps = 0;
    // The step limit ends the loop if the credits never run down. While the prompt runs the answer
    // is -1; with no credits left it becomes 0. Ninety steps of 0.1 s make the nine seconds, give
    // or take one for rounding.
    while (world.slots[0].credits > 0 && steps < 1000) {
        EXPECT_EQ(continuePlayer(state, world, 0, player), -1);
        ++steps;
    }
    EXPECT_NEAR(steps, 90, 1); // nine seconds of prompt
    EXPECT_EQ(continuePlayer(state, world, 0, player), 0);
}

TEST(StageContinue, ADropInStartsAtTheHeroAndEscapeCancelsIt) {
    LogCapture log;
    StageWorld world;
    world.step = 0.0125f;
    FakeHero hero(world);
    hero.position = {1, 0, 7};
    world.heroes.push_back(&hero);
    PlayerInput pad;
    world.playerInput[1] = &pad;
    ContinueState state;
    resetContinue(state, 2);
    int player = -1;
    // Copied before the punch, so that the cancel can be checked to give back whatever the drop-in
    // cost.
    const gameplay::StagePlayerSlot before = world.slots[1];
    pad.punch = 1;
    EXPECT_EQ(continuePlayer(state, world, 1, player), -1);
    EXPECT_EQ(world.numPlayers, 2);
    EXPECT_TRUE(log.contains("player 2 drops in"));
    EXPECT_FLOAT_EQ(world.slots[1].posZ, 7);
    EXPECT_TRUE(dropInPending(state));
    // With the entry still pending, this call takes it back: the player count returns from 2 to 1.
    EXPECT_TRUE(dropIn(state, world));
    EXPECT_EQ(world.numPlayers, 1);
    EXPECT_EQ(world.slots[1].credits, before.credits);
    EXPECT_TRUE(log.contains("player 2 cancels the drop-in (ESC)"));

    // A third slot beyond the limit never drops in.
    world.playerInput[2] = &pad;
    world.numPlayers = 2;
    // A call with the punch released comes first, so that the next one sees a new press; the count
    // is already at the limit of 2 given to resetContinue.
    pad.punch = 0;
    continuePlayer(state, world, 1, player);
    pad.punch = 1;
    continuePlayer(state, world, 1, player);
    EXPECT_EQ(world.numPlayers, 2);
}

} // namespace
