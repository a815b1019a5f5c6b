/*
 * Writes small JSON files into a temporary folder, loads them into an Input and checks the codes
 * that end up in its bindings, with the captured log lines where they matter. A saved Input must
 * load back equal, so the writer and the reader are held to the same format. Faults come in three
 * grades: a bad single value leaves one action unbound, a missing file or a failed write returns
 * false, and broken JSON or a wrong shape throws a std::runtime_error. The PadNames tests need no
 * file and check how pad codes and scancodes turn into texts and back.
 */
#include "app/device/bindings.h"

#include <SDL.h>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/device/input.h"
#include "support/test_support.h"

using namespace vorn;
using nlohmann::json;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// Super blow, punch and kick sit at indexes 0 to 2, and these three are what the move from version
// 1 changes.
std::array<int, 3> firstThree(const std::array<int, PadActionCount>& a) { return {a[0], a[1], a[2]}; }

} // namespace

TEST(Bindings, SaveAndLoadGiveTheSameBindings) {
    TempDir dir;
    // The test makes no cfg folder itself, so the save has to create the parent.
    auto path = dir / "cfg/input.json";
    Input a;
    a.bindings[0].keyboard = {SDL_SCANCODE_UP,    SDL_SCANCODE_DOWN,  SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT,
                              SDL_SCANCODE_LCTRL, SDL_SCANCODE_A,     SDL_SCANCODE_S,     SDL_SCANCODE_SPACE,
                              SDL_SCANCODE_KP_0,  SDL_SCANCODE_RSHIFT};
    // The order is super blow, punch, kick, jump, back jump, run, pause; triggers have codes of
    // their own beside the buttons.
    a.bindings[0].pad = {2, 0, 1, 3, kPadLeftTrigger, kPadRightTrigger, 6};
    // 31 is the highest raw button number that the reader accepts and -1 means unbound, so both
    // ends of the range make the round trip.
    a.bindings[0].raw = {2, 0, 1, 3, 31, -1, 9};
    // One binding each for players 3 and 4 shows that later players are not lost or shifted.
    a.bindings[2].keyboard[KeyRun] = SDL_SCANCODE_F5;
    a.bindings[3].pad[PadPause] = 20;
    ASSERT_TRUE(saveBindings(a, path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

    std::string text = vorn::test::readFile(path);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("{\n \"buttons\": [\n  \"superBlow\",", 0), 0u) << text; // one blank a level, sorted
    json doc = json::parse(text);
    EXPECT_EQ(doc["version"], 2);
    EXPECT_EQ(doc["buttons"], json({"superBlow", "punch", "kick", "jump", "backJump", "run"}));
    ASSERT_EQ(doc["players"].size(), 4u);
    EXPECT_EQ(doc["players"][0]["keyboard"]["superBlow"], "Left Ctrl");
    EXPECT_EQ(doc["players"][0]["padButtons"]["backJump"], "lefttrigger");
    EXPECT_EQ(doc["players"][0]["padButtons"]["pause"], "start");
    EXPECT_TRUE(doc["players"][1]["keyboard"]["up"].is_null()); // unbound: null
    EXPECT_TRUE(doc["players"][1]["padButtons"]["punch"].is_null());
    EXPECT_TRUE(doc["players"][0]["rawPadButtons"]["run"].is_null());

    Input b;
    // Bindings that the file names are replaced, even by "unbound".
    b.bindings[1].pad[PadPunch] = 5;
    ASSERT_TRUE(loadBindings(b, path));
    for (int p = 0; p < kInputPlayers; ++p) EXPECT_EQ(b.bindings[p], a.bindings[p]) << "player " << p + 1;
}

// A file older than version 2 whose three attack buttons are still A B X (0 1 2) is moved to X A B
// (2 0 1), in the pad list and in the raw list. Player 2's A X B is the same three buttons in
// another order and stays as written.
TEST(Bindings, VersionTwoLoadsAsWrittenAndVersionOneMovesToTheNewDefaults) {
    TempDir dir;
    auto v2 = dir.write("v2.json", R"({"version": 2, "players": [
        {"keyboard": {}, "padButtons": {"superBlow": "x", "punch": "a", "kick": "b"},
         "rawPadButtons": {"superBlow": 0, "punch": 1, "kick": 2}}]})");
    LogCapture log;
    Input a;
    ASSERT_TRUE(loadBindings(a, v2));
    EXPECT_EQ(firstThree(a.bindings[0].pad), (std::array<int, 3>{2, 0, 1}));
    // 0 1 2 is the very set that an older file would have moved, so only the version number
    // protects it here.
    EXPECT_EQ(firstThree(a.bindings[0].raw), (std::array<int, 3>{0, 1, 2})); // version 2: left as it is
    EXPECT_FALSE(log.contains("moved to the 2026-12-12 defaults"));

    // Only an integer of 2 or more holds the move back. The string "2" and the float 2.0 count as
    // old, just like a missing version, and 3 counts as new enough.
    struct Case {
        const char* version; // the "version" member, or "" for none
        bool moved;
    } cases[] = {{R"("version": 1,)", true},   {"", true},
                 {R"("version": "2",)", true}, {R"("version": 2.0,)", true},
                 {R"("version": 0,)", true},   {R"("version": 3,)", false}};
    for (const Case& c : cases) {
        auto v1 = dir.write("v1.json", std::string("{") + c.version + R"( "players": [
            {"keyboard": {}, "padButtons": {"superBlow": "a", "punch": "b", "kick": "x"},
             "rawPadButtons": {"superBlow": 0, "punch": 1, "kick": 2}},
            {"keyboard": {}, "padButtons": {"superBlow": "a", "punch": "x", "kick": "b"}}]})");
        LogCapture log1;
        Input b;
        ASSERT_TRUE(loadBindings(b, v1));
        // The names a, b, x stand for codes 0, 1, 2, the same numbers as the raw buttons in the
        // file, so one expected set serves both lists.
        std::array<int, 3> pad = c.moved ? std::array<int, 3>{2, 0, 1} : std::array<int, 3>{0, 1, 2};
        EXPECT_EQ(firstThree(b.bindings[0].pad), pad) << c.version;
        EXPECT_EQ(firstThree(b.bindings[0].raw), pad) << c.version;
        EXPECT_EQ(firstThree(b.bindings[1].pad), (std::array<int, 3>{0, 2, 1})) << c.version; // not the old default
        EXPECT_EQ(log1.contains("input: player 1's pad buttons (A B X -> X A B) moved to the 2026-12-12 defaults"),
                  c.moved);
        EXPECT_EQ(log1.contains("input: player 1's raw pad buttons (0 1 2 -> 2 0 1) moved to the 2026-12-12 defaults"),
                  c.moved);
        EXPECT_FALSE(log1.contains("player 2's pad buttons"));
    }
}

// The sections follow different rules. A "keyboard" object replaces the whole keyboard, so keys it
// does not name become unbound, while "padButtons" and "rawPadButtons" change only the actions
// they name.
TEST(Bindings, WhatAFileLeavesOutStaysAsItWas) {
    struct Case {
        const char* player;
        std::function<void(const PlayerBindings&)> check;
    } cases[] = {
        {R"({"keyboard": {"up": "W"}, "padButtons": {"pause": "back"}})",
         [](const PlayerBindings& b) {
             EXPECT_EQ(b.keyboard[KeyUp], SDL_SCANCODE_W);
             for (int k = 1; k < KeyActionCount; ++k) EXPECT_EQ(b.keyboard[k], 0) << k; // the rest unbound
             EXPECT_EQ(b.pad[PadPause], 4);
             EXPECT_EQ(b.pad[PadPunch], 7); // untouched
             EXPECT_EQ(b.raw[PadKick], 9);
         }},
        {R"({"rawPadButtons": {"superBlow": 32, "punch": -3, "kick": 4.5, "jump": "7", "backJump": 31, "run": null}})",
         [](const PlayerBindings& b) {
             // 32 is above the range and -3 below it, 4.5 and "7" are not integers, and null means
             // unbound: all five give -1. Only 31 is taken, and pause keeps its 9 because the
             // object does not name it.
             EXPECT_EQ(b.raw, (std::array<int, PadActionCount>{-1, -1, -1, -1, 31, -1, 9}));
             EXPECT_EQ(b.keyboard[KeyRun], SDL_SCANCODE_R); // no "keyboard" object: kept
         }},
        {R"({"keyboard": {"up": 5, "down": null, "left": "Left"}, "padButtons": {"punch": 3, "kick": null}})",
         [](const PlayerBindings& b) {
             // The keyboard holds key names, so the number 5 is not taken as a scancode but leaves
             // the key unbound.
             EXPECT_EQ(b.keyboard[KeyUp], 0);
             EXPECT_EQ(b.keyboard[KeyLeft], SDL_SCANCODE_LEFT);
             // 3 would be a valid pad code, but this section takes names only, so the number
             // unbinds the action.
             EXPECT_EQ(b.pad[PadPunch], -1);
             EXPECT_EQ(b.pad[PadKick], -1);
             EXPECT_EQ(b.pad[PadJump], 8);
         }},
        {R"({"padButtons": "a", "rawPadButtons": [1]})",
         [](const PlayerBindings& b) {
             EXPECT_EQ(b.pad[PadPunch], 7); // not objects: nothing read
             EXPECT_EQ(b.raw[PadPunch], 9);
         }},
        // The older form: six joystick button numbers, positions standing in for absent ones.
        {R"({"joystickButtons": {"superBlow": 3, "punch": 4, "run": 99}})",
         [](const PlayerBindings& b) {
             // Super blow 3 and punch 4 come from the file. Kick, jump and back jump are absent
             // and get their positions 2, 3 and 4; run's 99 is out of range and gives -1. Pause is
             // not one of the six and keeps its 9.
             EXPECT_EQ(b.raw, (std::array<int, PadActionCount>{3, 4, 2, 3, 4, -1, 9}));
             // The same numbers also fill the pad list, translated to controller codes: joystick
             // button 4 becomes 9, the left shoulder, while 2 and 3 keep their numbers.
             EXPECT_EQ(b.pad, (std::array<int, PadActionCount>{3, 9, 2, 3, 9, -1, 7}));
         }},
        {R"({"joystickButtons": {"superBlow": -1, "punch": 5, "kick": 2, "jump": -1, "backJump": -1, "run": -1}})",
         [](const PlayerBindings& b) {
             // Read like the set above, punch would be 5 here; instead both lists keep what they
             // held before the load.
             EXPECT_EQ(b.raw[PadPunch], 9); // this exact set is left alone
             EXPECT_EQ(b.pad[PadPunch], 7);
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Version 2 keeps the move to the new defaults out of these cases.
        auto path = dir.write("p.json", std::string(R"({"version": 2, "players": [)") + c.player + "]}");
        Input in;
        // Every slot gets a recognisable value first, so a kept binding (R, 7, 8 or 9) can be told
        // from one that the file unbound (0 or -1).
        in.bindings[0].keyboard.fill(SDL_SCANCODE_R);
        in.bindings[0].pad.fill(7);
        in.bindings[0].pad[PadJump] = 8;
        in.bindings[0].raw.fill(9);
        ASSERT_TRUE(loadBindings(in, path)) << c.player;
        // The check functions do not know which case they run for; the trace adds the player's
        // text to any failure inside them.
        SCOPED_TRACE(c.player);
        c.check(in.bindings[0]);
        EXPECT_EQ(in.bindings[1], PlayerBindings{}); // players the file does not list keep theirs
    }
}

// Input holds four players, so a fifth entry has to be dropped without an error and without a
// write past the array.
TEST(Bindings, OnlyTheFirstFourPlayersAndAnEmptyFileIsNoError) {
    TempDir dir;
    std::string players;
    // Entry p binds "up" to the letter 'A' + p, so index 3, the last player read, must show D.
    for (int p = 0; p < 5; ++p)
        players += std::string(p ? "," : "") + R"({"keyboard": {"up": ")" + std::string(1, char('A' + p)) + R"("}})";
    auto path = dir.write("five.json", R"({"players": [)" + players + "]}");
    Input in;
    ASSERT_TRUE(loadBindings(in, path));
    EXPECT_EQ(in.bindings[3].keyboard[KeyUp], SDL_SCANCODE_D);
    // A null root and a null "players" count as an empty file, whereas other wrong types there are
    // errors (see MissingFileAndBrokenFiles).
    for (const char* text : {"null", "{}", R"({"players": null})"}) {
        auto p = dir.write("e.json", text);
        Input e;
        EXPECT_TRUE(loadBindings(e, p)) << text;
        EXPECT_EQ(e.bindings[0], PlayerBindings{});
    }
}

// An unknown name costs one binding and one warning, which gives the player counted from 1, the
// action and the name. The load still returns true, and the names after it in the same object are
// read.
TEST(Bindings, UnknownNamesAreSkippedWithAWarningAndTheRestRead) {
    TempDir dir;
    auto path = dir.write("u.json", R"({"version": 2, "players": [
        {"keyboard": {"up": "NoSuchKey", "down": "Down"}, "padButtons": {"punch": "bogus", "kick": "y"}}]})");
    LogCapture log;
    Input in;
    ASSERT_TRUE(loadBindings(in, path));
    EXPECT_EQ(in.bindings[0].keyboard[KeyUp], 0);
    EXPECT_EQ(in.bindings[0].keyboard[KeyDown], SDL_SCANCODE_DOWN);
    EXPECT_EQ(in.bindings[0].pad[PadPunch], -1);
    EXPECT_EQ(in.bindings[0].pad[PadKick], 3);
    EXPECT_TRUE(log.contains("[WARN ] input: " + path.string() + ": player 1 up: no key named 'NoSuchKey'"))
        << log.all();
    EXPECT_TRUE(log.contains("player 1 punch: no pad button named 'bogus'")) << log.all();
}

// A missing file is an ordinary outcome: false, a log line and an untouched Input. A file that is
// there but cannot be understood throws instead, so a caller has to handle both.
TEST(Bindings, MissingFileAndBrokenFiles) {
    TempDir dir;
    {
        LogCapture log;
        Input in;
        in.bindings[0].keyboard[KeyUp] = 5;
        EXPECT_FALSE(loadBindings(in, dir / "none.json"));
        EXPECT_TRUE(log.contains("input: bindings file missing: " + (dir / "none.json").string()));
        EXPECT_EQ(in.bindings[0].keyboard[KeyUp], 5);
    }
    // "parse_error" is the JSON library's own word for a syntax error, and a comment in the text
    // counts as one. The remaining texts are valid JSON of the wrong shape.
    struct Case {
        const char* text;
        const char* reason;
    } cases[] = {
        {"{\"players\": [", "parse_error"},
        {"{\"players\": [] /* c */}", "parse_error"},
        {"[1, 2]", "the root is not an object"},
        {R"({"players": {"a": 1}})", "\"players\" is not an array"},
        {R"({"players": [{"keyboard": {"up": "W"}}, 3]})", "player 2 is not an object"},
        {R"({"players": [{"keyboard": {"up": "W"}}, {"keyboard": []}]})", "player 2's \"keyboard\" is not an object"},
        {R"({"players": [{"joystickButtons": 1}]})", "player 1's \"joystickButtons\" is not an object"},
    };
    for (const Case& c : cases) {
        auto path = dir.write("bad.json", c.text);
        Input in;
        try {
            loadBindings(in, path);
            // Reached only when the load returns; for these texts true and false are both wrong.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const std::runtime_error& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(path.string()), std::string::npos) << what; // names the file
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
        }
        // In these texts the fault lies in player 2. Player 1 was stored before the throw, so a
        // load that fails is not rolled back and a caller that catches the error holds a partly
        // changed Input.
        if (std::string(c.text).find("\"W\"") != std::string::npos) {
            EXPECT_EQ(in.bindings[0].keyboard[KeyUp], SDL_SCANCODE_W) << c.text; // earlier players stay read
        }
    }
}

TEST(Bindings, AFailedWriteIsReported) {
    TempDir dir;
    // A plain file in the place of the parent folder makes the save fail whatever rights the user
    // has.
    dir.write("blocker", "a file where a folder should be");
    LogCapture log;
    Input in;
    EXPECT_FALSE(saveBindings(in, dir / "blocker/input.json"));
    EXPECT_TRUE(log.contains("input: cannot write the bindings file")) << log.all();

    // A failed write leaves the old file whole.
    auto path = dir.write(std::string(250, 'i'), "{\"version\": 2}"); // no temporary name fits beside it
    // The old text must survive, so the target may not be truncated before the new text is ready
    // to replace it.
    EXPECT_FALSE(saveBindings(in, path));
    EXPECT_EQ(vorn::test::readFile(path), "{\"version\": 2}");
}

// SDL reports triggers as axes and has no button number for them. They get the codes 21 and 22
// here, right after the touchpad's 20, so valid codes run from 0 to 22.
TEST(PadNames, FilesAndScreens) {
    struct Json {
        const char* name;
        int code;
    } names[] = {{"a", 0},
                 {"b", 1},
                 {"x", 2},
                 {"back", 4},
                 {"leftshoulder", 9},
                 {"dpup", 11},
                 {"touchpad", 20},
                 {"lefttrigger", 21},
                 {"righttrigger", 22},
                 {"nope", -1}};
    for (const Json& n : names) {
        EXPECT_EQ(padButtonFromName(n.name), n.code) << n.name;
        if (n.code >= 0) {
            EXPECT_EQ(padButtonJsonName(n.code), n.name);
        }
    }
    EXPECT_EQ(padButtonJsonName(-1), "");
    EXPECT_EQ(padButtonJsonName(23), "");

    // Screen names follow the controller family, unlike the names in the file: code 4 is SHARE on
    // a PS4 pad, CREATE on PS5, SELECT on PS3 and MINUS on a Joy-Con. An unknown type gets the
    // Xbox names.
    struct Screen {
        SDL_GameControllerType type;
        int code;
        const char* name;
    } screens[] = {
        {SDL_CONTROLLER_TYPE_XBOXONE, 0, "A"},
        {SDL_CONTROLLER_TYPE_XBOX360, 15, "SHARE"},
        {SDL_CONTROLLER_TYPE_UNKNOWN, 22, "RT"},
        {SDL_CONTROLLER_TYPE_PS4, 0, "CROSS"},
        {SDL_CONTROLLER_TYPE_PS4, 4, "SHARE"},
        {SDL_CONTROLLER_TYPE_PS5, 4, "CREATE"},
        {SDL_CONTROLLER_TYPE_PS5, 6, "OPTIONS"},
        {SDL_CONTROLLER_TYPE_PS3, 4, "SELECT"},
        {SDL_CONTROLLER_TYPE_PS3, 6, "START"},
        {SDL_CONTROLLER_TYPE_PS3, 21, "L2"},
        {SDL_CONTROLLER_TYPE_PS5, 15, "MIC"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 21, "ZL"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT, 4, "MINUS"},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, 15, "CAPTURE"},
        {SDL_CONTROLLER_TYPE_PS5, 23, "NONE"},
        {SDL_CONTROLLER_TYPE_PS5, -1, "NONE"},
    };
    for (const Screen& s : screens) EXPECT_EQ(padButtonNameForType(s.type, s.code), s.name) << s.type << " " << s.code;
}

// Keys are stored under SDL's key names. Whatever is not a known name, be it a wrong word, a
// number or null, reads as 0, the unbound scancode, which is itself written as null.
TEST(PadNames, ScancodesInTheFile) {
    EXPECT_TRUE(scancodeToJson(0).is_null());
    EXPECT_EQ(scancodeToJson(SDL_SCANCODE_LCTRL), "Left Ctrl");
    EXPECT_EQ(scancodeFromJson(json("Left Ctrl")), SDL_SCANCODE_LCTRL);
    EXPECT_EQ(scancodeFromJson(json("Nothing")), 0);
    EXPECT_EQ(scancodeFromJson(json(5)), 0);
    EXPECT_EQ(scancodeFromJson(json(nullptr)), 0);
}
