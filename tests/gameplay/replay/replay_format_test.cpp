// The pieces of an input recording: the run-length lists, the input and stick words, the
// step time text, the stage checksum, the file names and the writer's layout.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "app/device/input.h"
#include "gameplay/replay/replay_format.h"
#include "gameplay/world/stage_world.h"
#include "support/test_support.h"

namespace vorn::gameplay {
namespace {

using Json = nlohmann::json;

// Builds the runs the way a recording does, one value per step through appendRunValue().
std::vector<ReplayRun> runsOf(std::initializer_list<uint64_t> values) {
    std::vector<ReplayRun> runs;
    for (uint64_t v : values) appendRunValue(runs, v);
    return runs;
}

bool sameRuns(const std::vector<ReplayRun>& a, const std::vector<std::pair<int32_t, uint64_t>>& b) {
    // The sizes are compared first, since the loop indexes both lists by the length of the first.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].count != b[i].first || a[i].value != b[i].second) return false;
    return true;
}

TEST(ReplayRuns, EqualNeighboursShareARun) {
    EXPECT_TRUE(sameRuns(runsOf({}), {}));
    EXPECT_TRUE(sameRuns(runsOf({5, 5}), {{2, 5}}));
    // Only neighbours are joined: the zeros at the start and in the middle stay two runs, because
    // the order of the steps has to survive.
    EXPECT_TRUE(sameRuns(runsOf({0, 1, 1, 0, 0, 0, 1}), {{1, 0}, {2, 1}, {3, 0}, {1, 1}}));
    std::vector<ReplayRun> idle;
    for (int i = 0; i < 600; ++i) appendRunValue(idle, 0);
    EXPECT_TRUE(sameRuns(idle, {{600, 0}}));
}

TEST(ReplayRuns, ReadingPassesRunsOfNoStepsAndEndsAfterTheLast) {
    // Runs with a count of 0 or below can stand in an edited file. They have to be passed over,
    // not end the reading, so the 8 behind them is still found.
    const std::vector<ReplayRun> runs = {{2, 7}, {0, 99}, {-3, 98}, {1, 8}};
    RunCursor cursor;
    std::vector<uint64_t> read;
    uint64_t v = 0;
    while (nextRunValue(runs, cursor, v)) read.push_back(v);
    EXPECT_EQ(read, (std::vector<uint64_t>{7, 7, 8}));
    // Asking again after the end has to go on returning false.
    EXPECT_FALSE(nextRunValue(runs, cursor, v));
    RunCursor empty;
    EXPECT_FALSE(nextRunValue({}, empty, v));
}

TEST(ReplayWords, EachControlByteHasItsBitAndPauseIsBitForty) {
    PlayerInput in[4]{};
    EXPECT_EQ(inputWord(in, false), 0u);
    // The bit is player * 10 + byte: byte 5 of player index 1 is bit 15, byte 9 of index 3 is bit
    // 39. Four players fill bits 0 to 39, which leaves 40 for the pause.
    in[0].right = 1;    // byte 0
    in[1].punch = 3;    // byte 5: any value that is not 0
    in[3].run = 1;      // byte 9
    in[2].stickX = 100; // sticks are no part of the word
    EXPECT_EQ(inputWord(in, true), (1ull << 0) | (1ull << 15) | (1ull << 39) | (1ull << 40));

    PlayerInput back[4]{};
    // Applying a word must also release controls whose bit is 0, or a key from an earlier step
    // would stay pressed.
    back[1].kick = 1; // cleared by the word
    bool pause = false;
    applyInputWord(inputWord(in, true), back, pause);
    EXPECT_TRUE(pause);
    EXPECT_EQ(back[0].right, 1);
    // One bit per control keeps pressed or not, so the 3 comes back as 1; the word made from it is
    // the same.
    EXPECT_EQ(back[1].punch, 1);
    EXPECT_EQ(back[1].kick, 0);
    EXPECT_EQ(back[3].run, 1);
    EXPECT_EQ(inputWord(back, pause), inputWord(in, true));
}

TEST(ReplayWords, NegativeSticksStayInTheirOwnByte) {
    PlayerInput in[4]{};
    in[0].stickX = -1;
    in[1].stickY = -128;
    in[3].stickX = 127;
    in[3].stickY = -127;
    const uint64_t word = stickWord(in);
    // Player p has X in byte 2p and Y in byte 2p + 1: -1 is FF in byte 0, -128 is 80 in byte 3,
    // 127 and -127 are 7F and 81 in bytes 6 and 7. Widening -1 without going through an unsigned
    // byte would fill the bytes above it with ones.
    EXPECT_EQ(word, 0x817F'0000'8000'00FFull);
    PlayerInput back[4]{};
    applyStickWord(word, back);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(back[p].stickX, in[p].stickX) << p;
        EXPECT_EQ(back[p].stickY, in[p].stickY) << p;
    }
}

TEST(ReplayWords, StepTimeIsMinutesAndSeconds) {
    // 4980 steps of 1/60 s are 83 s. Parts of a second are cut, so 59 steps still show 0:00, and
    // the minutes run on past 59 without an hour part.
    EXPECT_EQ(formatStepTime(4980, kRecordingStep), "1:23");
    EXPECT_EQ(formatStepTime(0, kRecordingStep), "0:00");
    EXPECT_EQ(formatStepTime(59, kRecordingStep), "0:00");
    EXPECT_EQ(formatStepTime(60, kRecordingStep), "0:01");
    EXPECT_EQ(formatStepTime(216000, kRecordingStep), "60:00");
    EXPECT_EQ(formatStepTime(10, 3.0f), "0:30");
}

// The checksum computed afresh from the bytes it is defined over.
uint64_t fnvOfBytes(const std::vector<uint8_t>& bytes) {
    // The start value and the multiplier have to be the ones stageChecksum() uses. Each byte is
    // mixed in before the multiplication, as in FNV-1a; the other order gives a different hash.
    uint64_t h = 0x14650fb0739d0383ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

void put64(std::vector<uint8_t>& bytes, uint64_t v) {
    // Lowest byte first, by shifting, so the result does not depend on the byte order of the
    // machine.
    for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}

TEST(ReplayChecksum, HashesTheGeneratorThePlayersAndTheSlots) {
    StageWorld world;
    world.rngState = 0xDEADBEEF;
    world.numPlayers = 2;
    // Points, lives and credits per slot. The -7 shows that values are widened with their sign, to
    // FFFFFFFFFFFFFFF9, before hashing. All four slots count, although the world has two players.
    const int32_t values[4][3] = {{1500, 3, 2}, {-7, 0, 9}, {0, 3, 2}, {0, 3, 2}};
    for (int i = 0; i < 4; ++i) {
        world.slots[i].points = values[i][0];
        world.slots[i].lives = values[i][1];
        world.slots[i].credits = values[i][2];
    }
    std::vector<uint8_t> bytes;
    put64(bytes, 0xDEADBEEFull);
    put64(bytes, 2);
    put64(bytes, 0); // heroes
    put64(bytes, 0); // enemies
    for (const auto& v : values)
        for (int32_t x : v) put64(bytes, uint64_t(int64_t(x)));
    EXPECT_EQ(stageChecksum(world), fnvOfBytes(bytes));

    // Each item counts.
    const uint64_t base = stageChecksum(world);
    world.slots[3].credits = 1;
    EXPECT_NE(stageChecksum(world), base);
    // Put back to its value in the table, so that the generator is the one difference in the next
    // comparison.
    world.slots[3].credits = 2;
    world.rngState ^= 1;
    EXPECT_NE(stageChecksum(world), base);
}

TEST(ReplayFileNames, OnlyPlainCharactersReachTheName) {
    EXPECT_EQ(fileNamePart("stage1"), "stage1");
    EXPECT_EQ(fileNamePart("../etc/passwd"), "___etc_passwd");
    EXPECT_EQ(fileNamePart("a b\\c:d-e_f"), "a_b_c_d-e_f");
    // The name is handled byte by byte, so a letter of two UTF-8 bytes leaves two underscores.
    EXPECT_EQ(fileNamePart("h\xc3\xa9ros"), "h__ros");
}

TEST(ReplayFileNames, TheHeroesPartNamesTheActiveSlots) {
    // A slot without "active" counts as inactive, like one where it is false.
    const Json none = Json::parse(R"({"numPlayers":1,"slots":[{"active":false,"hero":"max"},{"hero":"lisa"}]})");
    EXPECT_EQ(recordingHeroes(none), "nobody");
    EXPECT_EQ(recordingHeroes(Json::object()), "nobody");
    // The last slot is active but has no hero and appears as "x".
    const Json two = Json::parse(R"({"slots":[{"active":true,"hero":"max"},{"active":false,"hero":"bruce"},
                                               {"active":true,"hero":"lisa"},{"active":true}]})");
    EXPECT_EQ(recordingHeroes(two), "max-lisa-x");
    const Json sly = Json::parse(R"({"slots":[{"active":true,"hero":"../../tmp/evil"}]})");
    EXPECT_EQ(recordingHeroes(sly), "______tmp_evil");
}

TEST(ReplayLayout, TheWriterSpreadsArraysAndKeepsTheRestCompact) {
    // What a recording holds, with every kind of value the writer meets.
    Json doc;
    doc["format"] = kRecordingFormat;
    doc["date"] = "2026-01-02 03:04:05";
    doc["stage"] = "stage1";
    doc["dt"] = double(kRecordingStep);
    doc["settings"] = {{"violence", 3}, {"lives", 3}, {"difficulty", 1}, {"credits", 2}};
    doc["env"] = {{"VORN_PLAYERS", "2"}, {"VORN_GOD", ""}};
    // Above the largest signed 32-bit integer, so a seed passed through int would come out
    // negative.
    doc["seed"] = 4000000000u;
    doc["players"] = {{"numPlayers", 1},
                      {"slots", Json::array({{{"hero", "max"},
                                              {"skin", "max.bmp"},
                                              {"life", 100},
                                              {"points", 0},
                                              {"lives", 3},
                                              {"credits", 2},
                                              {"active", true}}})}};
    doc["steps"] = 700;
    doc["length"] = formatStepTime(700, kRecordingStep);
    // The largest 64-bit word: neither a signed integer nor a double can hold it exactly.
    doc["inputs"] = Json::array({Json::array({600, 0}), Json::array({100, 18446744073709551615ull})});
    doc["sticks"] = Json::array();
    doc["checks"] = Json::array({Json::array({60, "00000000000000ff"}), Json::array({120, "0123456789abcdef"})});
    doc["note"] = "caf\xc3\xa9";
    // The comparison is byte for byte, so any change to spacing, key order or number format in the
    // writer needs the reference file changed with it.
    const std::string golden =
        test::readFile(std::filesystem::path(VORN_SOURCE_DIR) / "tests/gameplay/replay/reference/layout.vornrec.json");
    EXPECT_EQ(recordingText(doc), golden);
    // And it reads back to the same document.
    EXPECT_EQ(Json::parse(golden), doc);
}

TEST(ReplayLayout, AnEmptyObjectIsTwoLines) { EXPECT_EQ(recordingText(Json::object()), "{\n}\n"); }

TEST(ReplayReading, WordsAndChecksTakeNumbersBooleansAndHex) {
    EXPECT_EQ(jsonWord(Json(18446744073709551615ull)), 18446744073709551615ull);
    EXPECT_EQ(jsonWord(Json(true)), 1u);
    // Decimals are cut, while text is refused even when it spells a number.
    EXPECT_EQ(jsonWord(Json(12.9)), 12u);
    EXPECT_THROW(jsonWord(Json("12")), Json::type_error);
    EXPECT_THROW(jsonWord(Json::array()), Json::type_error);
    EXPECT_EQ(parseCheckHex("00000000000000ff"), 255u);
    EXPECT_EQ(parseCheckHex("FFFFFFFFFFFFFFFF"), ~0ull);
    // Nothing at all, no hex digits, a trailing space, a sign, and 17 digits where 64 bits hold
    // 16. The whole text has to be a number, not just its beginning.
    for (const char* bad : {"", "xyz", "12 ", "-1", "11112222333344445"})
        EXPECT_THROW(parseCheckHex(bad), std::invalid_argument) << bad;
}

TEST(ReplayEnvironment, ListsTheSetSwitchesEvenWhenEmpty) {
    test::ScopedEnv god("VORN_GOD", "");
    test::ScopedEnv players("VORN_PLAYERS", "2");
    test::ScopedEnv warp("VORN_AUTOPLAY_WARP", std::nullopt);
    const Json env = replayEnvironment();
    // The default "?" tells a switch that is missing from one that is set to nothing.
    EXPECT_EQ(env.value("VORN_GOD", "?"), "");
    EXPECT_EQ(env.value("VORN_PLAYERS", "?"), "2");
    EXPECT_FALSE(env.contains("VORN_AUTOPLAY_WARP"));
}

} // namespace
} // namespace vorn::gameplay
