/*
 * Checks applyPlanesOverlay, which edits a stage's JSON document in place from a second JSON
 * document and returns a line of text counting what it applied. The tests build a small stage with
 * stage(), apply an overlay, then look at the returned text, the changed members or the thrown
 * error. Together they fix three outcomes: a usable entry is applied and counted, some unusable
 * entries are skipped without a word, and others throw and leave the document untouched.
 */
#include "gameplay/stage/planes_overlay.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vorn;
using namespace vorn::gameplay;
using nlohmann::json;

namespace {

// Eight checkpoints with two enemies each, forty props with ids 0 to 39, and a spawn.
json stage() {
    json doc = {{"checkpoints", json::array()},
                {"props", json::array()},
                {"players", {{"spawn", {{"x", 0}, {"y", 0.1}, {"z", 0}}}, {"rule", "line"}}}};
    for (int i = 0; i < 8; ++i)
        doc["checkpoints"].push_back({{"props", json::array()},
                                      {"enemies", {{{"pos", {0, 0, 0}}}, {{"pos", {1, 0, 1}}}}},
                                      {"view", {{"minX", 0}, {"maxX", 1}}},
                                      {"maxEvilsPerGood", 3}});
    // Each prop's x equals its id and its index, so a prop that was moved or mixed up with another
    // shows in its "pos".
    for (int i = 0; i < 40; ++i)
        doc["props"].push_back({{"id", i}, {"pos", {i, 0, 0}}, {"half", {1, 1}}, {"height", 1}});
    return doc;
}

const char* const kQuad = R"({"quad": [[0, 0], [1, 0], [1, 1], [0, 1]]})";

} // namespace

// The first five counts appear even at zero, while new props, checkpoints' props and the heroes'
// start appear only when there are some. Exits and camera boxes come as a pair, so one exit
// without a view reads "1 exits, 0 camera boxes".
TEST(PlanesOverlay, SummaryTexts) {
    const std::string q = kQuad;
    const std::string wall = R"({"a": [0, 0], "b": [1, 0], "y": [0, 1]})";
    // Entries that match nothing are not counted: checkpoint 9 of eight, enemy 7 of two, prop 99
    // of forty, a new prop without "half", or an "exit" that is an array. An enemy limit of 2.5 is
    // not counted either, while a limit of 2 adds one to the enemies. With both "enemyList" and
    // "enemies" given, the three listed enemies count and the position does not.
    struct Case {
        std::string overlay;
        const char* summary;
    } cases[] = {
        {"{}", "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies"},
        {R"({"checkpoints": {"1": {"hplanes": [)" + q + "," + q + "," + q + R"(], "vplanes": [)" + wall + "," + wall +
             R"(]}}, "props": {"7": {"box": {"pos": [1, 0, 1]}}}})",
         "3 floors, 2 walls in their checkpoints, 0 props' tops, 1 hit boxes, 0 enemies"},
        {R"({"checkpoints": {"9": {"hplanes": [)" + q + R"(], "maxEvilsPerGood": 1}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies"},
        {R"({"checkpoints": {"0": {"enemyList": [{}, {}, {}], "enemies": {"0": [5, 0, 5]}}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 3 enemies"},
        {R"({"checkpoints": {"0": {"maxEvilsPerGood": 2.5}, "1": {"maxEvilsPerGood": 2}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 1 enemies"},
        {R"({"checkpoints": {"0": {"enemies": {"1": [5, 0, 5], "7": [1, 1, 1]}}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 1 enemies"},
        {R"({"props": {"50": {"new": {"pos": [0, 0, 50], "half": [1, 1]}}, "45": {"new": {"pos": [0, 0, 45], "half": [1, 1]}}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies, 2 new props"},
        {R"({"props": {"45": {"new": {"pos": [0, 0, 45]}}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies"},
        {R"({"props": {"3": {"tops": [)" + q + R"(]}, "4": {"box": {"height": 2}}, "99": {"box": {}}}})",
         "0 floors, 0 walls in their checkpoints, 1 props' tops, 1 hit boxes, 0 enemies"},
        {R"({"checkpoints": {"2": {"props": [1, 2], "exit": {"end": true}, "view": {"maxX": 4}},
                             "3": {"props": {}, "exit": [], "view": 5}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies, 1 checkpoints' props, "
         "1 exits, 1 camera boxes"},
        {R"({"players": {"spawn": {"x": 2}}, "props": {"40": {"new": {"pos": [0, 0, 0], "half": [1, 1]}}},
             "checkpoints": {"0": {"props": [40], "exit": {}}}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies, 1 new props, "
         "1 checkpoints' props, the heroes' start, 1 exits, 0 camera boxes"},
        {R"({"players": {"spawn": 3}})",
         "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies"},
    };
    for (const Case& c : cases) {
        // A fresh stage for each case, since the overlay changes the document and added props
        // would shift the ids of later ones.
        json doc = stage();
        EXPECT_EQ(applyPlanesOverlay(doc, json::parse(c.overlay)), c.summary) << c.overlay;
    }
}

TEST(PlanesOverlay, WhatTheMembersChange) {
    json doc = stage();
    applyPlanesOverlay(doc, json::parse(R"({
        "checkpoints": {"0": {"enemyList": [{"pos": [9, 0, 9]}], "enemies": {"0": [5, 0, 5]}},
                        "1": {"enemies": {"1": [5, 0, 5]}, "view": {"maxX": 4, "minY": 1}, "maxEvilsPerGood": 2}},
        "props": {"50": {"new": {"pos": [0, 0, 50], "half": [1, 1], "height": 3, "checkpoints": [1, 9, -1]}},
                  "45": {"new": {"pos": [0, 0, 45], "half": [2, 2]}},
                  "4": {"box": {"height": 2}}},
        "players": {"spawn": {"x": 2}}})"));
    const json& cps = doc["checkpoints"];
    EXPECT_EQ(cps[0]["enemies"], json::parse(R"([{"pos": [9, 0, 9]}])")); // the list wins over positions
    // Replacing the whole list sets this flag; moving single enemies, as in checkpoint 1, does
    // not.
    EXPECT_EQ(cps[0]["explicitPlayers"], true);
    EXPECT_EQ(cps[1]["enemies"][1]["pos"], json::parse("[5, 0, 5]"));
    EXPECT_EQ(cps[1]["enemies"][0]["pos"], json::parse("[0, 0, 0]"));
    // The view is merged member by member: minX stays, maxX is replaced and minY is added.
    EXPECT_EQ(cps[1]["view"], json::parse(R"({"minX": 0, "maxX": 4, "minY": 1})"));
    EXPECT_EQ(cps[1]["maxEvilsPerGood"], 2);
    EXPECT_FALSE(cps[1].contains("explicitPlayers"));

    // "45" sorts after "50" as text but is added first: prop 40 from "45", prop 41 from "50".
    const json& props = doc["props"];
    // Forty props from stage() plus the two new ones.
    ASSERT_EQ(props.size(), 42u);
    // The overlay's key only sets the order of adding; the id is the next free index.
    EXPECT_EQ(props[40]["id"], 40);
    EXPECT_EQ(props[40]["pos"], json::parse("[0, 0, 45]"));
    EXPECT_EQ(props[40]["half"], json::parse("[2, 2]"));
    EXPECT_EQ(props[41]["id"], 41);
    EXPECT_EQ(props[41]["height"], 3);
    // The overlay gave no value for this and the next four members, so these are the defaults a
    // new prop receives.
    EXPECT_EQ(props[41]["result"], -1);
    EXPECT_EQ(props[41]["tol"], 0.05);
    EXPECT_EQ(props[41]["upperPlane"], true);
    EXPECT_EQ(props[41]["deleted"], false);
    EXPECT_EQ(props[41]["mesh"], "");
    // The checkpoint lists the id the prop was given, 41, not its key "50". Of the requested
    // checkpoints 1, 9 and -1, the two outside the stage are skipped.
    EXPECT_EQ(cps[1]["props"], json::parse("[41]"));
    EXPECT_EQ(cps[0]["props"], json::array());
    // A "box" with only a height changes the height alone.
    EXPECT_EQ(props[4]["height"], 2);
    EXPECT_EQ(props[4]["pos"], json::parse("[4, 0, 0]"));

    EXPECT_EQ(doc["players"]["spawn"], json::parse(R"({"x": 2, "y": 0.1, "z": 0})"));
    EXPECT_EQ(doc["players"]["rule"], "line");
}

TEST(PlanesOverlay, ASpawnIsNotMergedIntoAStageWithoutPlayers) {
    json doc = stage();
    doc.erase("players");
    EXPECT_EQ(applyPlanesOverlay(doc, json::parse(R"({"players": {"spawn": {"x": 2}}})")),
              "0 floors, 0 walls in their checkpoints, 0 props' tops, 0 hit boxes, 0 enemies");
    // Asks with contains(), because operator[] on a non-const document would itself create the
    // member.
    EXPECT_FALSE(doc.contains("players"));
}

TEST(PlanesOverlay, AnOverlayWithAnErrorLeavesTheDocumentAsItWas) {
    // A negative checkpoint name throws, unlike a number past the end, which SummaryTexts shows
    // being skipped. In the first case "0" sorts before "x", so a valid change stands ahead of the
    // error.
    struct Case {
        const char* what;
        const char* overlay;
    } cases[] = {
        {"a checkpoint name that is no number, after a change", R"({"checkpoints": {"0": {"hplanes": []}, "x": {}}})"},
        {"a negative checkpoint", R"({"checkpoints": {"-1": {"hplanes": []}}})"},
        {"a new prop's name that is no number", R"({"props": {"zz": {"new": {"pos": [0, 0, 0], "half": [1, 1]}}}})"},
        {"enemy positions given as an array",
         R"({"checkpoints": {"0": {"view": {"maxX": 3}, "enemies": [[1, 0, 1]]}}})"},
        {"a view that is no object in the stage", R"({"checkpoints": {"5": {"view": {"maxX": 3}}}})"},
        {"a new prop into a checkpoint whose props are no list",
         R"({"props": {"40": {"new": {"pos": [0, 0, 0], "half": [1, 1], "checkpoints": [6]}}}})"},
        {"a new prop's checkpoint that is no number",
         R"({"props": {"40": {"new": {"pos": [0, 0, 0], "half": [1, 1], "checkpoints": ["0"]}}}})"},
    };
    for (const Case& c : cases) {
        json doc = stage();
        // Checkpoints 5 and 6 get members of the wrong kind for the two cases that name them. This
        // must come before the copy below, or the comparison would fail on the test's own edits.
        doc["checkpoints"][5]["view"] = json::array({1, 2});
        doc["checkpoints"][6]["props"] = json::object();
        const json before = doc;
        EXPECT_ANY_THROW(applyPlanesOverlay(doc, json::parse(c.overlay))) << c.what;
        EXPECT_EQ(doc, before) << c.what;
    }
}
