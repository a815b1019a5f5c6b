/*
 * Checks which state follows when a stage or a story ends, without running either. The table tests
 * set the stage index in a fresh context with recording states, call the flow and read the label
 * of the queued state. The index is both input and result, since the flow moves it on when a next
 * stage is asked for.
 */
#include "app/game/game_flow.h"

#include <gtest/gtest.h>

#include "app/game/game_context.h"
#include "fake_states.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::waiting;

// Lookups need the exact name and give -1 for an unknown one. stage3 and stage3b both belong to
// chapter 2, but a chapter comes after stage1b and not after stage1, which stage1b still follows.
TEST(StageOrder, IndicesAndChapters) {
    ASSERT_EQ(stageOrder().size(), 14u);
    EXPECT_EQ(stageIndex("stage3c"), 6);
    EXPECT_EQ(stageIndex("playroom"), -1);
    EXPECT_EQ(stageIndex("Stage1"), -1);
    EXPECT_EQ(chapterAfterStage("stage1b"), 0);
    EXPECT_EQ(chapterAfterStage("stage1"), -1);
    EXPECT_EQ(chapterAfterStage("nope"), -1);
    EXPECT_EQ(chapterOfStage("stage3"), 2);
    EXPECT_EQ(chapterOfStage("stage3b"), 2);
    EXPECT_EQ(chapterOfStage("stage6b"), 5);
    EXPECT_EQ(chapterOfStage("stage1"), 0);
    EXPECT_EQ(chapterOfStage("nope"), -1);
}

// Result 1 goes to the next stage, 2 to the menu, 3 to the credits and 4 to the story. stage2 has
// no story after it, so 4 warns and goes on to stage2b, index 2 + 1 = 3. After stage6b, the last
// at index 13, result 1 gives the menu. The unknown 9 is logged and queues nothing.
TEST(GameFlow, StageResults) {
    struct Case {
        const char* stage;
        int code;
        const char* next;
        int index;
        const char* warning;
    } cases[] = {
        {"stage1", 1, "stage:stage1b", 1, nullptr},
        {"stage6b", 1, "menu", 13, nullptr},
        {"stage3", 2, "menu", 4, nullptr},
        {"stage4", 3, "quit-credits", 7, nullptr},
        {"stage3c", 4, "story:2", 6, nullptr},
        {"stage2", 4, "stage:stage2b", 3, "flow: stage2 ended with 'next after story' but has no chapter"},
        {"stage6", 4, "stage:stage6b", 13, "has no chapter"},
        {"stage1", 9, "none", 0, nullptr},
    };
    for (const auto& c : cases) {
        GameContext ctx;
        vorn::test::installRecordingMakers(ctx);
        ctx.stageIndex = stageIndex(c.stage);
        LogCapture cap;
        ctx.stateEnded(c.code);
        EXPECT_EQ(waiting(ctx), c.next) << c.stage << " " << c.code;
        EXPECT_EQ(ctx.stageIndex, c.index) << c.stage << " " << c.code;
        EXPECT_TRUE(cap.contains(std::string("flow: ") + c.stage + " ended with result " + std::to_string(c.code)));
        if (c.warning) {
            EXPECT_TRUE(cap.contains(c.warning)) << cap.all();
        }
    }
}

// Index 6 moves on to stage4 at 7. Chapter 5 ends at the menu even from index 3, where another
// stage would follow. endsAfter counts just in a demo and for the stage it names; the unknown
// stage99 stops nothing.
TEST(GameFlow, StoryEnds) {
    struct Case {
        bool demo;
        const char* endsAfter;
        int stage;
        int chapter;
        const char* next;
    } cases[] = {
        {false, "", 6, 2, "stage:stage4"},
        {false, "", 13, 5, "menu"},
        {false, "", 3, 5, "menu"},
        {true, "stage1b", 1, 0, "demo_end"},
        {true, "stage1b", 3, 1, "stage:stage3"},
        {true, "stage99", 1, 0, "stage:stage2"},
        {false, "stage1b", 1, 0, "stage:stage2"},
    };
    for (const auto& c : cases) {
        AppConfig config;
        config.edition.demo = c.demo;
        config.edition.endsAfter = c.endsAfter;
        GameContext ctx;
        ctx.config = &config;
        vorn::test::installRecordingMakers(ctx);
        ctx.stageIndex = c.stage;
        ctx.storyEnded(c.chapter);
        EXPECT_EQ(waiting(ctx), c.next) << c.stage << " " << c.chapter;
    }
}

TEST(GameFlow, NewGameAndRequests) {
    GameContext ctx;
    vorn::test::installRecordingMakers(ctx);
    ctx.players = 2;
    LogCapture cap;
    startNewGame(ctx, 2);
    EXPECT_EQ(waiting(ctx), "stage:stage2");
    EXPECT_TRUE(cap.contains("flow: new game (2 players) at stage2"));
    int destroyed = 0;
    ctx.requestState(std::make_unique<vorn::test::NamedState>("a", &destroyed));
    ctx.requestState(std::make_unique<vorn::test::NamedState>("b"));
    // The second request destroyed the state that was still waiting; a null request empties the
    // slot.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(waiting(ctx), "b");
    ctx.requestState(nullptr);
    EXPECT_EQ(waiting(ctx), "none");
}

TEST(GameFlow, AStateThatCannotBeMadeEndsTheRun) {
    GameContext ctx; // no state table: nothing can be made
    LogCapture cap;
    ctx.stateEnded(2);
    EXPECT_FALSE(ctx.nextState);
    EXPECT_TRUE(ctx.quit);
    EXPECT_EQ(ctx.missingState, "menu");
    EXPECT_TRUE(cap.contains("[ERROR] state 'menu' cannot be made"));

    // A run that is ending already ends as it would have.
    GameContext ending;
    ending.quit = true;
    ending.stateEnded(2);
    EXPECT_TRUE(ending.missingState.empty());
}

// Whole names are matched with their case, so a path such as ../max is refused.
TEST(Heroes, OnlyTheFourHeroes) {
    for (const char* h : {"max", "alfred", "bruce", "lisa"}) EXPECT_TRUE(isHeroName(h));
    for (const char* h : {"", "Max", "bob", "../max"}) EXPECT_FALSE(isHeroName(h));
}
