/*
 * Checks the list of gameplay switches and the text made from it for two presets, the 2001 rules
 * with everything off and the remaster with everything on. The text names just the switches that
 * are on, so the tests read it to see what a change to the struct did.
 */
#include "app/game/edition.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(GameplayChanges, The2001RulesHaveNoSwitchOn) {
    GameplayChanges g;
    auto sw = gameplaySwitches(g);
    ASSERT_EQ(sw.size(), 33u);
    for (auto& s : sw) EXPECT_FALSE(s.on) << s.key;
    EXPECT_EQ(gameplayChangesText(g), "");
}

TEST(GameplayChanges, TheRemasterTurnsEverySwitchOn) {
    GameplayChanges g = remasterGameplay();
    for (auto& s : gameplaySwitches(g)) EXPECT_TRUE(s.on) << s.key;
    std::string text = gameplayChangesText(g);
    // The first switch has no comma before it; the later ones bring their own.
    EXPECT_EQ(text.rfind(" turn about the body, held keeps sliding", 0), 0u) << text;
    EXPECT_NE(text.find(", body walls x1.25, enemies keep off the heroes"), std::string::npos);
    EXPECT_NE(text.find(", guide arrows steady, body walls"), std::string::npos);
    EXPECT_NE(text.find(", looping clips seamless, GO! on the screen"), std::string::npos);
    EXPECT_NE(text.find(", Bob counters 0.55 s into a combo"), std::string::npos);
    EXPECT_NE(text.find("(0.35..1 of the walk, full at 0.90)"), std::string::npos);
    EXPECT_NE(text.find(", a hold let go after 0.25 s of the stick back"), std::string::npos);
}

TEST(GameplayChanges, SwitchesTurnOffByKey) {
    GameplayChanges g = remasterGameplay();
    EXPECT_TRUE(turnGameplaySwitchOff(g, "bodyWallScale"));
    // Off means 1 for a scale, not 0.
    EXPECT_FLOAT_EQ(g.bodyWallScale, 1.0f);
    EXPECT_TRUE(turnGameplaySwitchOff(g, "turnAboutBody"));
    EXPECT_TRUE(turnGameplaySwitchOff(g, "propFadeSeconds"));
    EXPECT_FALSE(turnGameplaySwitchOff(g, "noSuchSwitch"));
    std::string text = gameplayChangesText(g);
    EXPECT_EQ(text.find("turn about the body"), std::string::npos);
    EXPECT_EQ(text.find("body walls x"), std::string::npos);
    // With the first switch off, the text opens with the comma of the next one.
    EXPECT_EQ(text.rfind(", held keeps sliding", 0), 0u);
}

TEST(GameplayChanges, BodyWallScaleCountsWhenItDiffersFromOne) {
    GameplayChanges g;
    g.bodyWallScale = 0.8f;
    // A scale below one counts as a change too, written with two decimals: 0.8 gives x0.80.
    EXPECT_EQ(gameplayChangesText(g), ", body walls x0.80");
}
