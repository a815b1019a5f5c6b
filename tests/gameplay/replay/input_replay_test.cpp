// Recording a stage's input and playing it back, against a small stand-in for the stage
// whose state depends on every bit of the input: the file it writes, the checks that find a
// recording edited by one bit, the slots it applies and the files it refuses.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/replay/input_replay.h"
#include "gameplay/world/stage_world.h"
#include "support/test_support.h"

namespace vorn::gameplay {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The stand-in's step: its state takes in the whole input of the step.
void simulate(StageWorld& world, const PlayerInput* inputs, bool pause) {
    // Unsigned arithmetic wraps, so the state is defined for any input. The upper half of the
    // input word, which holds player 4's last controls and the pause bit, would be lost in a
    // 32-bit cast, so it is added separately. The multiplier is odd: two states that once differ
    // stay different while the input that follows is equal, so one changed bit still shows at a
    // check many steps later.
    world.rngState = world.rngState * 1664525u + uint32_t(inputWord(inputs, pause)) +
                     uint32_t(inputWord(inputs, pause) >> 32) * 7u + uint32_t(stickWord(inputs));
    // The points are part of the stage checksum, so the first player's punches reach the checks by
    // a second way besides the generator.
    world.slots[0].points += inputs[0].punch;
}

// What the players press at a step: something changes every 7 steps.
PlayerInput livePress(int step, int player) {
    // The input depends on step and player alone, so each run of a given length records the same
    // thing. Step 14 of player index 1 gives phase 14 / 7 + 1 = 3: right is held (odd), punch too
    // (divisible by 3), jump is not (3 % 5 is 3).
    PlayerInput in{};
    const int phase = step / 7 + player;
    in.right = phase % 2;
    in.punch = phase % 3 == 0;
    in.jump = phase % 5 == 1;
    return in;
}

// What record() leaves behind. The path stays empty when no file was written, which the caller has
// to check before reading it.
struct Recorded {
    fs::path file;
    int32_t steps = 0;
};

// Records a run of that many steps; the recording is written when it goes.
Recorded record(GameContext& ctx, const fs::path& folder, int steps, bool sticks = false,
                const std::string& stageId = "stage1") {
    // The active hero in slot 0 becomes the last part of the file name, here "max"; the other
    // slots keep their defaults.
    StageWorld world;
    world.slots[0].hero = "max";
    world.slots[0].skin = "max.bmp";
    world.slots[0].active = true;
    auto replay = InputReplay::startRecording(ctx, stageId, folder);
    EXPECT_FALSE(replay->playingBack);
    // A recording takes note of the seed and leaves it as it is; a playback overwrites it with the
    // recorded one. It has to go into the world before the first step, since the checks hash the
    // generator.
    uint32_t seed = 1234;
    replay->syncSeed(seed);
    EXPECT_EQ(seed, 1234u);
    world.rngState = seed;
    replay->applyPlayers(world);
    PlayerInput live[4];
    // The world holds pointers to the live inputs, so setting them once is enough: the loop below
    // changes the array in place. The array has to outlive the last feedStep().
    for (int p = 0; p < 4; ++p) world.playerInput[p] = &live[p];
    PlayerInput fed[4];
    bool pause = false;
    for (int s = 0; s < steps; ++s) {
        for (int p = 0; p < 4; ++p) {
            live[p] = livePress(s, p);
            // The stick runs from -25 to 24 and starts again every 50 steps, so negative values,
            // zero and positive values are all recorded.
            if (sticks) live[p].stickX = int8_t(s % 50 - 25);
        }
        // The step is simulated with what feedStep() hands back in fed and pause, not with the
        // live input. Recording and playback then drive the stage through the same path.
        EXPECT_TRUE(replay->feedStep(world, s == 30, fed, pause));
        EXPECT_EQ(pause, s == 30);
        simulate(world, fed, pause);
        // The check hashes the state after the step, so it has to follow simulate(). play() keeps
        // the same order; swapping the two in one place only would compare states one step apart.
        replay->checkStep(world);
    }
    Recorded r;
    // Read before the reset below, which leaves the pointer null.
    r.steps = replay->steps();
    // Destroying the replay writes the file, so the folder can be searched only after this.
    replay.reset();
    // The folder is missing when it could not be made, and iterating over it would throw. The loop
    // keeps the last entry it meets, so a caller must pass a folder that holds nothing but this
    // recording.
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder)) r.file = e.path();
    return r;
}

// How far a playback got. All zero and not over also stands for a file that openPlayback()
// refused.
struct Played {
    int32_t steps = 0;
    int32_t matched = 0;
    bool over = false;
};

// Plays a file as stage1 until the replay is over, the input runs out or the limit is reached; the
// limit keeps a replay that fails to end from hanging the test. No live input is connected to the
// world, so what reaches fed comes from the file.
Played play(GameContext& ctx, const fs::path& file, int limit = 100000) {
    auto replay = InputReplay::openPlayback(ctx, "stage1", file);
    if (!replay) return {};
    StageWorld world;
    // Differs from the recorded 1234 on purpose of the check: if syncSeed() left it alone, the
    // generator would start elsewhere and the first check would diverge.
    uint32_t seed = 99;
    replay->syncSeed(seed);
    world.rngState = seed;
    replay->applyPlayers(world);
    PlayerInput fed[4];
    bool pause = false;
    // The over flag is looked at before each step, because checkStep() can end the playback at a
    // check that does not match.
    for (int i = 0; i < limit && !replay->over; ++i) {
        if (!replay->feedStep(world, false, fed, pause)) break;
        simulate(world, fed, pause);
        replay->checkStep(world);
    }
    return {replay->steps(), replay->checksMatched(), replay->over};
}

// Covers the whole round trip: 700 steps are recorded, the document is read as plain JSON, then
// the same file is played. A check falls on every 60th step, so 60 to 660 make 11, and 700 / 60 is
// 11.67 s, cut to "0:11".
TEST(InputReplay, ARecordingPlaysBackWithEveryCheckMatched) {
    test::TempDir dir;
    GameContext ctx;
    // Neither "deep" nor "er" exists yet, so the recording has to make both levels.
    const Recorded rec = record(ctx, dir / "deep/er", 700);
    ASSERT_FALSE(rec.file.empty()) << "no file written into a folder that did not exist";
    EXPECT_EQ(rec.file.parent_path(), dir / "deep/er");
    EXPECT_TRUE(rec.file.filename().string().ends_with("_stage1_max.vornrec.json")) << rec.file;

    const Json doc = Json::parse(test::readFile(rec.file));
    EXPECT_EQ(doc["format"], "vornrec 1");
    EXPECT_EQ(doc["seed"], 1234);
    EXPECT_EQ(doc["steps"], 700);
    EXPECT_EQ(doc["length"], "0:11");
    EXPECT_EQ(doc["checks"].size(), 11u);
    EXPECT_EQ(doc["checks"][0][0], 60);
    EXPECT_FALSE(doc.contains("sticks")) << "no stick moved";
    EXPECT_EQ(doc["players"]["slots"].size(), 4u);
    EXPECT_EQ(doc["players"]["slots"][0]["hero"], "max");
    int64_t total = 0;
    // Each run is a pair of step count and input word, so the counts have to add up to the steps
    // recorded.
    for (const Json& run : doc["inputs"]) total += run[0].get<int64_t>();
    EXPECT_EQ(total, 700);
    // The input changes every 7 steps, which makes 100 runs out of 700 steps. The single paused
    // step 30 splits one of them in three, giving 102; one entry per step would give 700.
    EXPECT_LT(doc["inputs"].size(), 120u) << "one run per change";

    // Capturing starts after the recording, so the lines looked for below come from the playback.
    test::LogCapture log;
    const Played p = play(ctx, rec.file);
    EXPECT_EQ(p.steps, 700);
    EXPECT_EQ(p.matched, 11);
    EXPECT_TRUE(p.over);
    EXPECT_TRUE(log.contains("replay: over at step 700 (0:11), all 11 checks matched")) << log.all();
    EXPECT_TRUE(log.contains("- stage stage1, 700 steps (0:11), 11 checks, seed 1234")) << log.all();
    EXPECT_EQ(log.count("diverged"), 0);
}

// The stage ends in the step that uses up a recording made to the stage's end: the playback
// is over then too; a game closed before that is not.
TEST(InputReplay, APlaybackThatEndsWithTheStageOnItsLastStepIsOver) {
    test::TempDir dir;
    GameContext ctx;
    const Recorded rec = record(ctx, dir.path(), 130);
    // The first pass feeds all 130 steps and stops without asking for another, as a stage does
    // that ends on its last step. The second stops one step short and must not be reported as
    // over.
    for (const int fed : {130, 129}) {
        test::LogCapture log;
        {
            // The inner block destroys the replay before the log is counted, so a line written at
            // its end would be included.
            auto replay = InputReplay::openPlayback(ctx, "stage1", rec.file);
            ASSERT_TRUE(replay);
            StageWorld world;
            uint32_t seed = 0;
            replay->syncSeed(seed);
            world.rngState = seed;
            replay->applyPlayers(world);
            PlayerInput in[4];
            bool pause = false;
            for (int i = 0; i < fed; ++i) {
                ASSERT_TRUE(replay->feedStep(world, false, in, pause));
                simulate(world, in, pause);
                replay->checkStep(world);
            }
        }
        // 130 steps pass the checks at 60 and 120, hence 2, and last 2.17 s, shown as 0:02.
        EXPECT_EQ(log.count("replay: over at step 130 (0:02), all 2 checks matched"), fed == 130 ? 1 : 0)
            << fed << log.all();
        EXPECT_EQ(log.count("replay: over at"), fed == 130 ? 1 : 0) << fed;
    }
}

TEST(InputReplay, SticksAreRecordedOnlyWhenOneMoved) {
    test::TempDir dir;
    GameContext ctx;
    // The same 130 steps with the sticks moving. simulate() mixes the stick word into the state,
    // so the two checks match only if the sticks come back as they were recorded.
    const Recorded rec = record(ctx, dir.path(), 130, true);
    const Json doc = Json::parse(test::readFile(rec.file));
    ASSERT_TRUE(doc.contains("sticks"));
    test::LogCapture log;
    EXPECT_EQ(play(ctx, rec.file).matched, 2) << log.all();
}

// Changes one input bit between the checks at 60 and 120. The first check must still match, and
// the playback must stop at the second, not at the changed step itself.
TEST(InputReplay, ARecordingEditedByOneBitDivergesAtTheNextCheck) {
    test::TempDir dir;
    GameContext ctx;
    const Recorded rec = record(ctx, dir.path(), 400);
    Json doc = Json::parse(test::readFile(rec.file));
    // The run that holds step 70 (counting from 1) gets player 3's kick too.
    int64_t first = 1;
    // The runs carry no step numbers, so the position is found by adding up counts. The run covers
    // steps first to first + count - 1; the one from 64 with 7 steps is taken, as 64 + 7 = 71 is
    // above 70.
    for (Json& run : doc["inputs"]) {
        const int64_t count = run[0].get<int64_t>();
        if (first + count > 70) {
            // A run reaching back to step 60 or before would change the first check as well, and
            // the count of one match below would no longer hold.
            ASSERT_GT(first, 60) << "the run begins after the first check";
            // Each player has 10 bits, so index 2 starts at bit 20 and the kick is bit 26.
            // livePress() presses no kick, so setting the bit is sure to change the word.
            run[1] = run[1].get<uint64_t>() | (1ull << (10 * 2 + 6));
            break;
        }
        first += count;
    }
    const fs::path edited = dir.write("edited.vornrec.json", recordingText(doc));
    test::LogCapture log;
    const Played p = play(ctx, edited);
    // The playback ends at the check that failed, with 280 recorded steps not played. It counts as
    // over, yet the closing line about matched checks must be absent.
    EXPECT_EQ(p.steps, 120);
    EXPECT_EQ(p.matched, 1);
    EXPECT_TRUE(p.over);
    EXPECT_EQ(log.count("replay: diverged at step 120, 0:02 into the stage (check "), 1) << log.all();
    EXPECT_TRUE(log.contains(fmt::format("recorded {}): the game plays differently since the recording - play it again",
                                         doc["checks"][1][1].get<std::string>())))
        << log.all();
    EXPECT_FALSE(log.contains("over at step"));
}

TEST(InputReplay, OnlyChecksOnTheirStepAreCompared) {
    test::TempDir dir;
    GameContext ctx;
    // 200 steps give three checks, at 60, 120 and 180, which are entries 0 to 2 below.
    const Recorded rec = record(ctx, dir.path(), 200);
    Json doc = Json::parse(test::readFile(rec.file));
    // A wrong check at step 61 and none for step 120: neither stops the playback.
    doc["checks"] = Json::array({doc["checks"][0], Json::array({61, "0000000000000000"}), doc["checks"][2]});
    const fs::path edited = dir.write("edited.vornrec.json", recordingText(doc));
    test::LogCapture log;
    const Played p = play(ctx, edited);
    EXPECT_EQ(p.steps, 200);
    // The checks at 60 and 180 are the two that match. The entry for step 61 must be passed over
    // without holding up the one for 180 behind it.
    EXPECT_EQ(p.matched, 2);
    EXPECT_TRUE(log.contains("all 2 checks matched")) << log.all();
}

TEST(InputReplay, ARecordingWithoutAStepWritesNothing) {
    test::TempDir dir;
    GameContext ctx;
    test::LogCapture log;
    {
        // No step is fed, so write() returns false, and the destructor at the end of the block
        // must leave the folder empty as well.
        auto replay = InputReplay::startRecording(ctx, "stage1", dir.path());
        EXPECT_FALSE(replay->write());
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
    EXPECT_FALSE(log.contains("record: stage stage1 -"));
}

TEST(InputReplay, AFolderThatCannotBeMadeIsReported) {
    test::TempDir dir;
    // A plain file stands where a folder would be needed, so creating "sub" below it fails
    // whatever rights the test runs with.
    const fs::path blocker = dir.write("file", "x");
    GameContext ctx;
    test::LogCapture log;
    // The result is of no use here: no file was made, so its path is empty. The failure is
    // reported when the replay goes, inside record().
    record(ctx, blocker / "sub", 3);
    EXPECT_TRUE(log.contains("record: " + (blocker / "sub").string())) << log.all();
    EXPECT_TRUE(log.contains("not written")) << log.all();
}

TEST(InputReplay, TheFileNameKeepsToPlainCharacters) {
    test::TempDir dir;
    GameContext ctx;
    StageWorld world;
    // Hero and stage id both try to climb out of the folder. Slot 1 stays inactive between the two
    // filled ones, so the name must skip it.
    world.slots[0] = {"../../x", "", 100, 0, 3, 2, true};
    world.slots[2] = {"lisa", "", 100, 0, 3, 2, true};
    {
        auto replay = InputReplay::startRecording(ctx, "../up/stage", dir.path());
        replay->applyPlayers(world);
        PlayerInput fed[4];
        bool pause = false;
        // One step is needed, since a recording without steps writes no file.
        replay->feedStep(world, false, fed, pause);
    }
    // Without this, an empty folder would let the loop below pass without testing anything.
    ASSERT_FALSE(fs::is_empty(dir.path()));
    for (const auto& e : fs::directory_iterator(dir.path())) {
        // Each dot and slash turns into an underscore: "../up/stage" becomes "___up_stage" and
        // "../../x" becomes "______x". With the separator before each part, that makes 4
        // underscores in front of "up" and 7 in front of "x".
        EXPECT_TRUE(e.path().filename().string().ends_with("____up_stage_______x-lisa.vornrec.json")) << e.path();
        EXPECT_EQ(e.path().parent_path(), dir.path());
    }
}

TEST(InputReplay, TheRecordedSlotsAndPlayersAreApplied) {
    test::TempDir dir;
    // Written by hand with few keys: there is no step length, no step count and no check, and the
    // file must still open.
    const fs::path file = dir.write("r.json", R"({"format":"vornrec 1","stage":"stage1","seed":77,
        "players":{"numPlayers":2,"slots":[{"hero":"lisa","skin":"lisa.bmp","life":80,"active":true},
                                           {"hero":"bruce","points":120,"lives":1,"credits":0}]},
        "inputs":[[3,0]]})");
    GameContext ctx;
    auto replay = InputReplay::openPlayback(ctx, "stage1", file);
    ASSERT_TRUE(replay);
    uint32_t seed = 1;
    replay->syncSeed(seed);
    EXPECT_EQ(seed, 77u);
    StageWorld world;
    // Set beforehand to show what the file leaves alone: slot 1 is listed without "active", and
    // slot 2 is not listed at all.
    world.slots[1].active = true;
    world.slots[2].hero = "max";
    replay->applyPlayers(world);
    EXPECT_EQ(world.numPlayers, 2);
    EXPECT_EQ(world.slots[0].hero, "lisa");
    EXPECT_EQ(world.slots[0].life, 80);
    EXPECT_TRUE(world.slots[0].active);
    EXPECT_EQ(world.slots[1].hero, "bruce");
    EXPECT_EQ(world.slots[1].points, 120);
    EXPECT_EQ(world.slots[1].credits, 0);
    EXPECT_TRUE(world.slots[1].active) << "a value the slot leaves out stays";
    EXPECT_EQ(world.slots[2].hero, "max");
}

// A slot's numbers are held to what a game can hold (a hero's whole life, and counts far
// beyond a game's that leave the hero's sums room), each one held said, naming the file and
// the key: a life of 2^31 - 1 would overflow the hero's own sums.
TEST(InputReplay, TheRecordedSlotsNumbersAreHeldToRange) {
    test::TempDir dir;
    // The four slots go above each upper bound, beyond what an integer holds, through values that
    // convert, and exactly onto the bounds. Casting a double such as 1e308 straight to an integer
    // is undefined in C++, so the range has to be applied before the conversion.
    const fs::path file = dir.write("r.json", R"({"format":"vornrec 1","stage":"stage1",
        "players":{"slots":[{"hero":"max","life":2147483647,"points":2147483647,"lives":2147483647,"credits":99},
                            {"hero":"max","life":1e308,"points":-1e308,"lives":-5,"credits":-1},
                            {"hero":"max","life":-3,"points":12.7,"lives":true,"credits":2},
                            {"hero":"max","life":100,"points":999999999,"lives":999,"credits":9}]},
        "inputs":[[1,0]]})");
    GameContext ctx;
    test::LogCapture log;
    auto replay = InputReplay::openPlayback(ctx, "stage1", file);
    ASSERT_TRUE(replay);
    StageWorld world;
    replay->applyPlayers(world);
    // Rows are slots; columns are life, points, lives and credits. In slot 2 the 12.7 is cut to 12
    // and true counts as 1.
    const int32_t expected[4][4] = {{100, 999999999, 999, 9}, {100, 0, 0, 0}, {0, 12, 1, 2}, {100, 999999999, 999, 9}};
    for (size_t i = 0; i < 4; ++i) {
        const StagePlayerSlot& s = world.slots[i];
        EXPECT_EQ((std::array<int32_t, 4>{s.life, s.points, s.lives, s.credits}),
                  (std::array<int32_t, 4>{expected[i][0], expected[i][1], expected[i][2], expected[i][3]}))
            << "slot " << i;
    }
    const std::string at = "replay: " + file.string() + " at \"players\".\"slots\"";
    EXPECT_TRUE(log.contains(at + "[0].\"life\": 2147483647 is out of range, read as 100")) << log.all();
    EXPECT_TRUE(log.contains(at + "[1].\"life\": 1e+308 is out of range, read as 100")) << log.all();
    EXPECT_TRUE(log.contains(at + "[1].\"points\": -1e+308 is out of range, read as 0")) << log.all();
    EXPECT_TRUE(log.contains(at + "[0].\"credits\": 99 is out of range, read as 9")) << log.all();
    EXPECT_TRUE(log.contains(at + "[2].\"life\": -3 is out of range, read as 0")) << log.all();
    // Four values of slot 0, four of slot 1 and the negative life of slot 2 make 9. Cutting
    // decimals, reading a boolean and sitting exactly on a bound are not reported.
    EXPECT_EQ(log.count("is out of range"), 9) << log.all();
}

// A step the stage cannot take (none, backwards, infinite or longer than a frame may be) is
// refused with a warning, and the recording plays at its own step.
TEST(InputReplay, AStepOutOfRangeIsRefusedForTheRecordingsOwn) {
    test::TempDir dir;
    // The first and last are fine as doubles but not as floats: 1e308 is beyond a float's range
    // and 1e-50 becomes 0. The 0.5 is a plausible number just past the limit of 0.4 s.
    for (const char* dt : {"1e308", "-1", "0", "0.5", "1e-50"}) {
        const fs::path file = dir.write(
            "r.json", fmt::format(R"({{"format":"vornrec 1","stage":"stage1","dt":{},"inputs":[[1,0]]}})", dt));
        GameContext ctx;
        test::LogCapture log;
        auto replay = InputReplay::openPlayback(ctx, "stage1", file);
        ASSERT_TRUE(replay) << dt;
        EXPECT_EQ(replay->stepLength, kRecordingStep) << dt;
        EXPECT_TRUE(log.contains("[WARN ] replay: " + file.string() + " \"dt\" ")) << log.all();
        EXPECT_TRUE(log.contains("is out of range (above 0, at most 0.4 s), read as 0.016666668")) << log.all();
    }
    // A step within the range is taken from the file, so the cases above do not pass merely
    // because the recorded value is ignored.
    const fs::path fine = dir.write("f.json", R"({"format":"vornrec 1","stage":"stage1","dt":0.02,"inputs":[[1,0]]})");
    GameContext ctx;
    auto replay = InputReplay::openPlayback(ctx, "stage1", fine);
    ASSERT_TRUE(replay);
    EXPECT_FLOAT_EQ(replay->stepLength, 0.02f);
}

// A recording is read up to its bound (a whole stage's takes a few megabytes): a larger file
// is refused before it is read or parsed.
TEST(InputReplay, ARecordingLargerThanItsBoundIsRefused) {
    test::TempDir dir;
    // Apart from its size this is a recording that would open, so the size alone can be the reason
    // for refusing it.
    std::string text = R"({"format":"vornrec 1","stage":"stage1","inputs":[[1,0]],"date":")";
    // The filler by itself is as long as the bound, so the text around it pushes the file over.
    text.append(kMaxRecordingBytes, 'x');
    text += "\"}";
    const fs::path file = dir.write("big.json", text);
    GameContext ctx;
    test::LogCapture log;
    EXPECT_FALSE(InputReplay::openPlayback(ctx, "stage1", file));
    EXPECT_TRUE(
        log.contains("[ERROR] replay: " + file.string() + " unreadable: cannot be read (larger than 67108864 bytes)"))
        << log.all();
}

TEST(InputReplay, ASlotNamingAnotherHeroOrSkinIsRefusedSlotBySlot) {
    test::TempDir dir;
    // An unknown hero, a known hero with an unknown skin, and a slot in order. A refused slot must
    // not stop the ones after it.
    const fs::path file = dir.write("r.json", R"({"format":"vornrec 1","stage":"stage1",
        "players":{"slots":[{"hero":"../../../etc/passwd","active":true},{"hero":"max","skin":"/tmp/evil.bmp"},
                            {"hero":"bruce","skin":"bruce.bmp","active":true}]},"inputs":[[1,0]]})");
    GameContext ctx;
    test::LogCapture log;
    auto replay = InputReplay::openPlayback(ctx, "stage1", file);
    ASSERT_TRUE(replay);
    StageWorld world;
    world.slots[0].hero = "max";
    world.slots[1].hero = "alfred";
    replay->applyPlayers(world);
    EXPECT_EQ(world.slots[0].hero, "max");
    // The slot is refused as a whole: its "active":true is not taken either, and in slot 1 the
    // valid hero is dropped along with the skin.
    EXPECT_FALSE(world.slots[0].active);
    EXPECT_EQ(world.slots[1].hero, "alfred");
    EXPECT_EQ(world.slots[1].skin, "");
    EXPECT_EQ(world.slots[2].hero, "bruce");
    EXPECT_TRUE(world.slots[2].active);
    // The log counts slots from 1, the array from 0.
    EXPECT_TRUE(log.contains("replay: slot 1 names the hero '../../../etc/passwd'")) << log.all();
    EXPECT_TRUE(log.contains("replay: slot 2 names the hero 'max' with the skin '/tmp/evil.bmp'")) << log.all();
    EXPECT_EQ(log.count("which this edition does not have"), 2);
}

TEST(InputReplay, ANumberOfPlayersBeyondTheSlotsIsHeldToThem) {
    test::TempDir dir;
    // The input list is empty, which still opens: a file without steps is no error for the reader.
    const fs::path file =
        dir.write("r.json", R"({"format":"vornrec 1","stage":"stage1","players":{"numPlayers":40},"inputs":[]})");
    GameContext ctx;
    auto replay = InputReplay::openPlayback(ctx, "stage1", file);
    ASSERT_TRUE(replay);
    StageWorld world;
    replay->applyPlayers(world);
    EXPECT_EQ(world.numPlayers, 4);
}

TEST(InputReplay, AMismatchOfSettingsOrSwitchesIsOnlyAWarning) {
    test::TempDir dir;
    const fs::path file = dir.write("r.json", R"({"format":"vornrec 1","stage":"stage1",
        "settings":{"difficulty":2},"env":{"VORN_GOD":"1"},"inputs":[[1,0]]})");
    Settings settings; // difficulty 1, violence 3
    GameContext ctx;
    ctx.settings = &settings;
    // Removed for the length of the test, so that a value set in the caller's environment cannot
    // change the "now {}" expected below.
    test::ScopedEnv god("VORN_GOD", std::nullopt);
    test::ScopedEnv autoplay("VORN_AUTOPLAY", "1");
    test::LogCapture log;
    EXPECT_TRUE(InputReplay::openPlayback(ctx, "stage1", file));
    // The file leaves out the violence, which is printed as -1. The difficulty alone is enough for
    // the warning.
    EXPECT_TRUE(log.contains("replay: recorded at difficulty 2 violence -1, now 1 3: it may diverge")) << log.all();
    EXPECT_TRUE(log.contains(R"(replay: recorded with {"VORN_GOD":"1"}, now {}: it may diverge)")) << log.all();
    EXPECT_TRUE(log.contains("replay: VORN_AUTOPLAY is set - the recording's input wins")) << log.all();

    // Only the difficulty recorded, and equal: violence counts as equal.
    const fs::path same =
        dir.write("s.json", R"({"format":"vornrec 1","stage":"stage1","settings":{"difficulty":1},"inputs":[]})");
    test::LogCapture quiet;
    EXPECT_TRUE(InputReplay::openPlayback(ctx, "stage1", same));
    EXPECT_FALSE(quiet.contains("recorded at difficulty")) << quiet.all();

    // Recorded numbers beyond the integer range are held at its ends, decimals cut.
    const fs::path far = dir.write(
        "f.json",
        R"({"format":"vornrec 1","stage":"stage1","settings":{"difficulty":1e12,"violence":-3.7},"inputs":[]})");
    // 1e12 is held at 2147483647, and -3.7 is cut towards zero to -3.
    test::LogCapture held;
    EXPECT_TRUE(InputReplay::openPlayback(ctx, "stage1", far));
    EXPECT_TRUE(held.contains("replay: recorded at difficulty 2147483647 violence -3, now 1 3: it may diverge"))
        << held.all();
}

// A file's text and the beginning of the log line it must cause. The line is a fmt pattern whose
// {} takes the path, so a literal brace in it would have to be doubled.
struct BadFile {
    const char* text;
    const char* line;
};

class InputReplayRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(InputReplayRefuses, AFileThatIsNoGoodRecordingIsNotPlayed) {
    test::TempDir dir;
    const fs::path file = dir.write("bad.json", GetParam().text);
    GameContext ctx;
    test::LogCapture log;
    EXPECT_FALSE(InputReplay::openPlayback(ctx, "stage1", file));
    // The pattern comes from the parameter and is not known at compile time, which fmt accepts
    // only when wrapped in fmt::runtime.
    EXPECT_TRUE(log.contains(fmt::format(fmt::runtime(GetParam().line), file.string()))) << log.all();
}

// A format of the wrong value is "not a recording", while one of the wrong type is "unreadable".
// Where the pattern stops after "unreadable: ", the reason is left open; elsewhere it must name
// the key, with its index inside a list.
INSTANTIATE_TEST_SUITE_P(
    Files, InputReplayRefuses,
    ::testing::Values(
        BadFile{"{\"format\":", "replay: {} unreadable: "}, BadFile{"[1,2]", "replay: {} unreadable: "},
        BadFile{R"({"format":"vornrec 2","stage":"stage1"})", "replay: {} is not a recording (vornrec 1)"},
        BadFile{R"({"stage":"stage1"})", "replay: {} is not a recording (vornrec 1)"},
        BadFile{R"({"format":"vornrec 1","stage":"stage2"})",
                "replay: {} records stage stage2, this is stage1: not played"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","inputs":[["3",0]]})", "replay: {} unreadable: inputs[0]"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","inputs":[[3]]})", "replay: {} unreadable: inputs[0]"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","inputs":{"a":1}})", "replay: {} unreadable: inputs"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","sticks":[[1,"x"]]})", "replay: {} unreadable: sticks[0]"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","checks":[[60,12]]})", "replay: {} unreadable: checks[0]"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","checks":[[60,"zz"]]})", "replay: {} unreadable: checks[0]"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","seed":"1"})", "replay: {} unreadable: seed"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","dt":"x"})", "replay: {} unreadable: dt"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","players":{"slots":[{"hero":7}]}})",
                "replay: {} unreadable: players.slots[0].hero"},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","players":[]})", "replay: {} unreadable: "},
        BadFile{R"({"format":"vornrec 1","stage":"stage1","settings":{"difficulty":"hard"}})",
                "replay: {} unreadable: settings.difficulty"},
        BadFile{R"({"format":1})", "replay: {} unreadable: format"}));

TEST(InputReplay, AReplayThatIsNoRecordingIsNeitherPlayedNorRecorded) {
    test::TempDir dir;
    const fs::path file = dir.write("notes.json", R"({"hello":1})");
    // With both switches set the replay comes first, and its failure must not fall back to
    // recording: open() returns null and the output folder is not made.
    test::ScopedEnv replay("VORN_REPLAY", file.string());
    test::ScopedEnv record("VORN_RECORD", (dir / "out").string());
    GameContext ctx;
    EXPECT_FALSE(InputReplay::open(ctx, "stage1"));
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST(InputReplay, WithoutEitherSwitchThereIsNoReplay) {
    test::ScopedEnv replay("VORN_REPLAY", std::nullopt);
    test::ScopedEnv record("VORN_RECORD", std::nullopt);
    GameContext ctx;
    EXPECT_FALSE(InputReplay::open(ctx, "stage1"));
}

// Mutated copies of a real recording: each is refused with its reason or played to its end,
// and none brings the reader down.
TEST(InputReplay, MutatedRecordingsAreRefusedOrPlayedNeverACrash) {
    test::TempDir dir;
    GameContext ctx;
    // Sticks are on, so the file holds stick runs besides the inputs and its four checks, and the
    // edits can hit each kind of list.
    const Recorded rec = record(ctx, dir / "rec", 250, true);
    const std::string original = test::readFile(rec.file);
    // A fixed seed makes the same 400 files on each run. The standard fixes the output of mt19937,
    // and the plain remainder avoids the distributions, whose results may differ between
    // libraries.
    std::mt19937 random(2026);
    // Digits, JSON punctuation and the letters of true, false and null, so that many edits still
    // parse. The last two bytes cannot stand alone in UTF-8.
    const std::string alphabet = "0123456789-.eE,[]{}\":truefalsn \x80\xff";
    int refused = 0, played = 0;
    for (int i = 0; i < 400; ++i) {
        std::string text = original;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The text cannot become empty, which would make this a division by zero: 4 edits
            // remove at most 32 characters of a far longer file.
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text[at] = alphabet[random() % alphabet.size()]; break;
            case 1: text.erase(at, 1 + random() % 8); break;
            default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            }
        }
        const fs::path file = dir.write("m.json", text);
        test::LogCapture log;
        auto replay = InputReplay::openPlayback(ctx, "stage1", file);
        if (!replay) {
            ++refused;
            EXPECT_TRUE(log.contains("replay: ")) << text;
            continue;
        }
        ++played;
        StageWorld world;
        uint32_t seed = 0;
        replay->syncSeed(seed);
        replay->applyPlayers(world);
        // Whatever an edit did to the number of players, it has to end up within the four slots.
        EXPECT_GE(world.numPlayers, 1);
        EXPECT_LE(world.numPlayers, 4);
        PlayerInput fed[4];
        bool pause = false;
        // An edit can add digits to a run's count and stretch it enormously, so the steps are
        // limited here.
        for (int s = 0; s < 2000 && !replay->over; ++s) {
            if (!replay->feedStep(world, false, fed, pause)) break;
            simulate(world, fed, pause);
            replay->checkStep(world);
        }
    }
    // If one outcome were missing, the edits would be too harsh or too mild to test both ways.
    EXPECT_GT(refused, 0);
    EXPECT_GT(played, 0);
}

} // namespace
} // namespace vorn::gameplay
