/*
 * Checks how a start state's name is read. Stage and playroom names choose a stage, a hero and a
 * single player in the GameContext; other names are looked up in the state table. A context holds
 * only the table's address, so the table must outlive the calls that use it.
 */
#include "app/start_states.h"

#include <gtest/gtest.h>

#include "app/game/game_context.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;

// The stage and front-end makers of this build may make no state; these cases check what
// the names do to the stage selection, which happens before the maker is asked.
TEST(StartStates, StageNamesFillTheFirstSlot) {
    // The index and hero count only where selects is true. A missing hero means max, and so does
    // the empty one in "playroom:", but "stage:stage1:" is refused.
    struct Case {
        const char* name;
        bool selects;
        int index;
        const char* hero;
    } cases[] = {
        {"stage:stage3c", true, 6, "max"},    {"stage:stage2b:lisa", true, 3, "lisa"},
        {"playroom", true, 0, "max"},         {"playroom:", true, 0, "max"},
        {"playroom:bruce", true, 0, "bruce"}, {"stage:", false, 0, ""},
        {"stage:stage7", false, 0, ""},       {"Stage:stage1", false, 0, ""},
        {"stage:stage1:", false, 0, ""},      {"stage:stage1:../../x", false, 0, ""},
        {"playroom:bob", false, 0, ""},       {"playroomx", false, 0, ""},
    };
    for (const auto& c : cases) {
        GameContext ctx;
        // No selecting row expects 5 or 3, so values left untouched can be told from values set.
        ctx.stageIndex = 5;
        ctx.players = 3;
        LogCapture cap;
        makeStartState(ctx, c.name);
        if (c.selects) {
            EXPECT_EQ(ctx.stageIndex, c.index) << c.name;
            EXPECT_EQ(ctx.players, 1) << c.name;
            EXPECT_EQ(ctx.slots[0].hero, c.hero) << c.name;
            EXPECT_TRUE(ctx.slots[0].active) << c.name;
        } else {
            // A refused name changes nothing, even when its first part is good:
            // "stage:stage1:../../x" leaves the index at 5.
            EXPECT_EQ(ctx.stageIndex, 5) << c.name;
            EXPECT_EQ(ctx.players, 3) << c.name;
            EXPECT_EQ(ctx.slots[0].hero, "") << c.name;
        }
    }
}

TEST(StartStates, UnknownHeroesAreRefusedWithAReason) {
    GameContext ctx;
    LogCapture cap;
    EXPECT_FALSE(makeStartState(ctx, "stage:stage1:bob"));
    EXPECT_TRUE(cap.contains("start state 'stage:stage1:bob': 'bob' is not a hero")) << cap.all();
}

TEST(StartStates, NamesOutsideTheTableMakeNothing) {
    const StateTable states = builtInStates();
    GameContext ctx;
    ctx.states = &states;
    // Near misses: a letter short, a character too many, a trailing space.
    for (const char* n : {"", "menu:graphic", "menu:graphics2", "intro2", "lighting:x", "sandbox "})
        EXPECT_FALSE(makeStartState(ctx, n)) << n;
}

TEST(StartStates, TheFlowsStatesAreInTheTable) {
    const StateTable states = builtInStates();
    for (const char* n : {"stage:stage2", "story:1", "menu", "credits:quit", "demo_end", "intro", "menu:graphics",
                          "credits", "sandbox"})
        EXPECT_TRUE(states.knows(n)) << n;
    // "stage" and "story" need their colon and a tail to be known.
    for (const char* n : {"stage", "story", "menu:graphic", "lighting:stage1", "credits:", ""})
        EXPECT_FALSE(states.knows(n)) << n;
}

TEST(StartStates, TheMenuNamesMakeTheMenu) {
    const StateTable states = builtInStates();
    GameContext ctx;
    ctx.states = &states;
    for (const char* n : {"menu", "menu:graphics"}) {
        auto state = makeStartState(ctx, n);
        ASSERT_TRUE(state) << n;
        // Both names make a state that calls itself "menu", without the tail.
        EXPECT_STREQ(state->name(), "menu") << n;
    }
}
