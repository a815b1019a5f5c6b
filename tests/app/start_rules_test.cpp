/*
 * Checks start-up rules on plain structs: each case fills them, calls one function and compares
 * the result. The rules cover when a run is held in a window, which settings are written once a
 * run's own overrides are taken back, the demo line's wording, and how a list of keys switches
 * gameplay changes off.
 */
#include "app/start_rules.h"

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/game/app_config.h"
#include "app/launch_options.h"

using namespace vorn;

TEST(StartRules, WindowedStatesAreMatchedAsPrefixes) {
    AppConfig c;
    // An empty entry is a prefix of every string, yet it must match nothing: otherwise the
    // "lighting" check below would come out true.
    c.windowedStates = {"", "lighting:"};
    LaunchOptions o;
    EXPECT_FALSE(heldInWindow(o, c)); // an empty state matches none, not even ""
    o.state = "lighting:stage1";
    EXPECT_TRUE(heldInWindow(o, c));
    o.state = "lighting";
    EXPECT_FALSE(heldInWindow(o, c));
    o.state = "menu";
    // "menu" matches no entry, so the flag alone decides here.
    o.windowed = true;
    EXPECT_TRUE(heldInWindow(o, c));
}

TEST(StartRules, WhatTheRunAloneAskedForIsPutBack) {
    struct Case {
        const char* what;
        // Filled by position: pipeline given, the file's pipeline, the run's pipeline, fullscreen
        // given, the file's fullscreen, windowed state.
        RunOverrides o;
        std::string pipelineAtEnd;
        bool fullscreenAtEnd;
        std::string pipelineWritten;
        bool fullscreenWritten;
    };
    // A setting that still has the run's value at the end goes back to the file's; any other value
    // is a later choice and stays. With "modern" in the file and "classic" for the run, ending on
    // "classic" writes "modern".
    const Case cases[] = {
        {"--pipeline, no switch", {true, "modern", "classic", false, false, false}, "classic", false, "modern", false},
        {"--pipeline, then a switch",
         {true, "modern", "classic", false, false, false},
         "modern",
         false,
         "modern",
         false},
        {"--pipeline, switched to a third", {true, "a", "b", false, false, false}, "c", false, "c", false},
        {"no --pipeline", {false, "modern", "classic", false, false, false}, "classic", false, "classic", false},
        {"--fullscreen over a windowed file", {false, "", "", true, false, false}, "", true, "", false},
        {"--fullscreen over a fullscreen file", {false, "", "", true, true, false}, "", true, "", true},
        {"--fullscreen, switched to windowed", {false, "", "", true, true, false}, "", false, "", false},
        {"windowed state over a fullscreen file", {false, "", "", false, true, true}, "", false, "", true},
        {"windowed state, switched to fullscreen", {false, "", "", false, false, true}, "", true, "", true},
        {"windowed state over a windowed file", {false, "", "", false, false, true}, "", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        s.renderPipeline = c.pipelineAtEnd;
        s.fullscreen = c.fullscreenAtEnd;
        putBackOverrides(s, c.o);
        EXPECT_EQ(s.renderPipeline, c.pipelineWritten);
        EXPECT_EQ(s.fullscreen, c.fullscreenWritten);
    }
}

TEST(StartRules, TheDemoLine) {
    EditionLimits full;
    EXPECT_EQ(demoEditionLine(full, 4), "");
    EditionLimits demo;
    demo.demo = true;
    demo.bruce = demo.lisa = false;
    demo.players = 1;
    demo.network = false;
    demo.endsAfter = "stage1b";
    EXPECT_EQ(demoEditionLine(demo, 2),
              "demo: heroes MA--, 1 players, network off, ends after stage1b, moves before -");
    // Zero players sets no limit, so the line shows the 2 passed in.
    demo.players = 0;
    demo.max = false;
    demo.lisa = true;
    EXPECT_EQ(demoEditionLine(demo, 2),
              "demo: heroes -A-L, 2 players, network off, ends after stage1b, moves before -");
}

TEST(StartRules, GameplayChangesSwitchedOffByKey) {
    const GameplayChanges all = remasterGameplay();
    // The empty items between commas must switch nothing off.
    GameplayChanges g = gameplayInEffect(all, false, ",heliAim,,rogerPistol,HeliAim");
    EXPECT_FALSE(g.heliAim);
    EXPECT_FALSE(g.rogerPistol);
    g.heliAim = all.heliAim;
    g.rogerPistol = all.rogerPistol;
    EXPECT_EQ(gameplayChangesText(g), gameplayChangesText(all)); // nothing else changed
    EXPECT_EQ(gameplayChangesText(gameplayInEffect(all, true, nullptr)), "");
    GameplayChanges one = gameplayInEffect(all, false, "turnAboutBody");
    // A result of 0 means the text starts with this phrase.
    EXPECT_EQ(gameplayChangesText(one).rfind(", held keeps sliding", 0), 0u);
    EXPECT_EQ(gameplayChangesText(gameplayInEffect(all, false, "bodyWallScale")).find(", body walls x"),
              std::string::npos);
}
