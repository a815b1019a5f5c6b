/*
 * Exercises lighting tracks from JSON text to the look they give along a stage's route. The first
 * group of tests hands documents straight to the parser, which throws on a wrong type. The next
 * goes through the store, which finds a stage's file in a folder, turns such failures into a log
 * warning and an empty track, and keeps the result for later calls. A live override sits outside
 * the stores and is shared by them, so the fixture clears it after each test. The last group loads
 * generated sample tracks and evaluates them at chosen routes, skipping itself where the data is
 * absent.
 */
#include "remastered/lighting/lighting_tracks.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "render/world/render_world.h"
#include "support/test_support.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;
using test::LogCapture;
using test::ScopedEnv;
using test::TempDir;

// The default arguments let a test pass a base look or extras just where the result depends on
// them.
LightingTrack read(const json& document, const Look& base = Look(), const LookExtras& extras = LookExtras()) {
    return LightingTracks::readTrack(document, base, extras);
}

// The brace depth matters in these literals: the innermost pairs make one key object, and the
// braces around that make the array of keys, so one level fewer would give "keys" an object
// instead.
TEST(LightingTrackFile, AKeyWithOnlyAPlaceGetsItsDefaults) {
    const LightingTrack t = read(json{{"keys", {{{"checkpoint", 3}, {"at", 1.5}}}}});
    ASSERT_EQ(t.keys.size(), 1u);
    EXPECT_EQ(t.keys[0].checkpoint, 3);
    // The place is held to 0..1: 1.5 becomes 1 here, and -4 becomes 0 below.
    EXPECT_EQ(t.keys[0].at, 1);
    EXPECT_EQ(t.keys[0].ease, LightingTrack::Ease::Smooth);
    EXPECT_EQ(t.keys[0].groups, kAllLightingGroups);
    EXPECT_FALSE(t.setsFog);
    const LightingTrack neg = read(json{{"keys", {{{"checkpoint", 2.9}, {"at", -4}, {"ease", ""}}}}});
    // A fractional checkpoint is cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(neg.keys[0].checkpoint, 2);
    EXPECT_EQ(neg.keys[0].at, 0);
    EXPECT_EQ(neg.keys[0].ease, LightingTrack::Ease::Smooth);
    // Ease names match by exact case, so "Hold" falls back to Smooth just as the empty name above
    // does, without an error.
    const LightingTrack eases = read(json{{"keys", {{{"ease", "linear"}}, {{"ease", "hold"}}, {{"ease", "Hold"}}}}});
    EXPECT_EQ(eases.keys[0].ease, LightingTrack::Ease::Linear);
    EXPECT_EQ(eases.keys[1].ease, LightingTrack::Ease::Hold);
    EXPECT_EQ(eases.keys[2].ease, LightingTrack::Ease::Smooth);
}

// An unknown group drops its key and keeps the others in order, so the sky key, third in the file,
// ends up at index 0.
TEST(LightingTrackFile, AKeyOfAnUnknownGroupIsLeftOutAlone) {
    LogCapture log;
    const LightingTrack t = read(json{{"keys",
                                       {{{"group", "Fog"}, {"fogEnd", 3}},
                                        {{"group", 4}},
                                        {{"group", "sky"}, {"skyBrightness", 0.5}},
                                        {{"group", "tonemapping"}}}}});
    ASSERT_EQ(t.keys.size(), 2u);
    EXPECT_EQ(t.keys[0].groups, uint32_t(LightingGroup::Sky));
    EXPECT_EQ(t.keys[1].groups, uint32_t(LightingGroup::Tonemapping));
    EXPECT_TRUE(log.contains("modern: lighting track: a key of an unknown group \"Fog\", left out")) << log.all();
    // The group given as the number 4 has no name to print, so it is told as an empty one. It is
    // dropped like a misspelt name and does not refuse the track.
    EXPECT_TRUE(log.contains("modern: lighting track: a key of an unknown group \"\", left out"));
    // The dropped "Fog" key held a fogEnd, yet a key that was left out must not make the track
    // claim the fog.
    EXPECT_FALSE(t.setsFog);
}

// Two things are needed together: the key's groups must include the fog, and the key must hold a
// fog value. A fogStart in a sky key fails the first, a bare fog key the second.
TEST(LightingTrackFile, OnlyAFogKeyWithFogValuesSetsTheFog) {
    EXPECT_TRUE(read(json{{"keys", {{{"group", "fog"}, {"fogColor", {1, 1, 1}}}}}}).setsFog);
    EXPECT_FALSE(read(json{{"keys", {{{"group", "sky"}, {"fogStart", 3}}}}}).setsFog);
    EXPECT_TRUE(read(json{{"keys", {{{"fogStart", 3}}}}}).setsFog); // all groups
    EXPECT_FALSE(read(json{{"keys", {{{"group", "fog"}}}}}).setsFog);
}

TEST(LightingTrackFile, TheLookBlockGivesTheExtrasOverTheBase) {
    LookExtras base;
    base.rust = 3;
    // The 9 for nearPlane is held to its upper limit of 1.5, and rust, absent from the block,
    // stays at the base's 3. The text under "exposure" does not throw because that key is no extra
    // and goes unread here.
    const LightingTrack t = read(json{{"look", {{"ssao", 0.5}, {"nearPlane", 9}, {"exposure", "ignored"}}}}, Look(), base);
    EXPECT_FLOAT_EQ(t.extras.ssao, 0.5f);
    EXPECT_FLOAT_EQ(t.extras.nearPlane, 1.5f);
    EXPECT_EQ(t.extras.rust, 3);
    EXPECT_EQ(read(json{{"stage", "x"}}, Look(), base).extras, base);
    EXPECT_EQ(read(json{{"look", 3}}, Look(), base).extras, base) << "a block that is no object";
}

// A key's look is complete after reading: fields the key names come from the file, the rest from
// the base, so exposure stays 1.25. The numbers are exact in binary, which is why plain equality
// holds.
TEST(LightingTrackFile, AKeysLookIsReadOverTheBaseLook) {
    Look base;
    base.exposure = 1.25f;
    const LightingTrack t = read(json{{"keys", {{{"ambient", 0.5}, {"ambientColor", {1, 0.5, 0.25}}}}}}, base);
    EXPECT_EQ(t.keys[0].look.exposure, 1.25f);
    EXPECT_EQ(t.keys[0].look.ambient, 0.5f);
    EXPECT_EQ(t.keys[0].look.ambientColor[2], 0.25f);
}

// A wrong type throws out of the parser, unlike an unknown group, which costs one key. Callers
// that must go on, such as the store, have to catch it.
TEST(LightingTrackFile, WrongTypesAndTooManyKeysRefuseTheWholeTrack) {
    const json bad[] = {
        json::array(),
        json(5),
        json{{"keys", 5}},
        json{{"keys", {5}}},
        json{{"keys", {{{"ease", 1}}}}},
        json{{"keys", {{{"checkpoint", "one"}}}}},
        json{{"keys", {{{"at", json::array()}}}}},
        json{{"keys", {{{"ambient", "dim"}}}}},
        json{{"look", {{"ssao", json::object()}}}},
    };
    for (const json& d : bad) EXPECT_ANY_THROW(read(d)) << d.dump();
    json many = {{"keys", json::array()}};
    // The <= pushes one key more than the limit. Erasing one afterwards lands exactly on the
    // limit, which must still be accepted.
    for (size_t i = 0; i <= kMaxTrackKeys; ++i) many["keys"].push_back(json::object());
    EXPECT_THROW(read(many), std::length_error);
    many["keys"].erase(many["keys"].begin());
    EXPECT_EQ(read(many).keys.size(), kMaxTrackKeys);
}

// Each test gets a fresh fixture, and with it its own folder to write track files into.
class TrackStore : public ::testing::Test {
protected:
    // The live track outlives any one store. Clearing it here also covers a test that stops early
    // at a failed ASSERT, which would otherwise leave its override to the tests that follow.
    void TearDown() override { clearLiveTrack(); }
    TempDir dir_;
};

// A missing file is a normal case, not a failure: the track has no keys and carries the caller's
// extras, so a caller can use it without a check. An empty stage id gives the same.
TEST_F(TrackStore, AStageWithoutAFileGetsAnEmptyTrackWithTheBaseExtras) {
    LightingTracks store(dir_.path());
    LookExtras base;
    base.leaks = 4;
    const LightingTrack& t = store.forStage("stage9", Look(), base);
    EXPECT_TRUE(t.keys.empty());
    EXPECT_EQ(t.extras, base);
    EXPECT_FALSE(t.setsFog);
    EXPECT_TRUE(store.forStage("", Look(), base).keys.empty());
}

TEST_F(TrackStore, ATrackIsReadOnceWithTheFirstCallsBase) {
    dir_.write("stage1.json", R"({"keys": [{"checkpoint": 1, "group": "tonemapping", "bloom": 0.5}]})");
    LightingTracks store(dir_.path());
    LogCapture log;
    Look first;
    first.exposure = 2;
    const LightingTrack& t = store.forStage("stage1", first, LookExtras());
    ASSERT_EQ(t.keys.size(), 1u);
    EXPECT_EQ(t.keys[0].look.exposure, 2);
    EXPECT_TRUE(log.contains("modern: stage stage1: lighting track, 1 keys (")) << log.all();
    // Both the file and the base change before the second call. If the store read again, the keys
    // would be gone or the exposure would no longer be 2.
    dir_.write("stage1.json", R"({"keys": []})");
    const LightingTrack& again = store.forStage("stage1", Look(), LookExtras());
    // The same address comes back, so the store hands out a reference to its kept track and not a
    // new one.
    EXPECT_EQ(&again, &t);
    EXPECT_EQ(again.keys[0].look.exposure, 2);
    // The summary line is logged on the read, so a count of one confirms that the second call was
    // served from memory.
    EXPECT_EQ(log.count("lighting track, "), 1);
}

TEST_F(TrackStore, ABrokenFileWarnsOnceAndLeavesTheStageEmpty) {
    // Each text fails in its own way: bad syntax, a comment (not taken as JSON here), a wrong
    // value type, a key that is no object, a top level that is no object, and brackets nested 2000
    // deep.
    const std::pair<const char*, std::string> files[] = {
        {"syntax", "{\"keys\": [ {\"at\": 0.5 ]"},
        {"comment", "{\"keys\": [] /* no */}"},
        {"types", R"({"keys": [{"at": "half"}]})"},
        {"element", R"({"keys": [3]})"},
        {"top", "[1, 2]"},
        {"deep", std::string(2000, '[') + std::string(2000, ']')},
    };
    LightingTracks store(dir_.path());
    for (const auto& [id, text] : files) {
        dir_.write(std::string(id) + ".json", text);
        // The capture is made anew for each file, so the counts below belong to that file alone.
        LogCapture log;
        LookExtras base;
        base.dirt = 2;
        const LightingTrack& t = store.forStage(id, Look(), base);
        EXPECT_TRUE(t.keys.empty()) << id;
        EXPECT_EQ(t.extras, base) << id;
        EXPECT_EQ(log.count("modern: lighting track " + (dir_.path() / (std::string(id) + ".json")).string() + ": "), 1)
            << id << log.all();
        store.forStage(id, Look(), base);
        // The shorter prefix would also match a differently worded second warning. A failed read
        // is remembered like a good one, so asking every frame does not flood the log.
        EXPECT_EQ(log.count("modern: lighting track "), 1) << "not looked at again";
    }
}

// Look values no look can use, in a track file (the extras and a key): each is told with the
// file and its key, its field keeps the base's value, and the rest of the track stands.
TEST_F(TrackStore, ALookValueNoLookCanUseIsToldByItsKeyAndLeftOut) {
    dir_.write("stage1.json", R"({"look": {"ssao": -1e308, "dirt": 0.5},
        "keys": [{"checkpoint": 0, "exposure": 3.4e38, "bloom": 0.5}, {"checkpoint": 1, "ambient": 1e308}]})");
    LightingTracks store(dir_.path());
    LogCapture log;
    Look base;
    base.exposure = 1.25f;
    const LightingTrack& t = store.forStage("stage1", base, LookExtras());
    ASSERT_EQ(t.keys.size(), 2u);
    EXPECT_EQ(t.keys[0].look.exposure, 1.25f);
    // The refused exposure sits in the same key as this bloom, which shows that a refusal costs
    // one field and not its key.
    EXPECT_EQ(t.keys[0].look.bloom, 0.5f);
    EXPECT_EQ(t.keys[1].look.ambient, base.ambient);
    EXPECT_EQ(t.extras.ssao, LookExtras().ssao);
    EXPECT_EQ(t.extras.dirt, 0.5f);
    const std::string file = (dir_.path() / "stage1.json").string();
    for (const char* key :
         {"\"ssao\" -1e+308 is beyond the range of a float", "\"exposure\" 3.4e+38 is beyond 1000 either way",
          "\"ambient\" 1e+308 is beyond the range of a float"})
        EXPECT_TRUE(log.contains("[WARN ] modern: lighting track " + file + ": " + key + ": the base value kept"))
            << key << log.all();
    EXPECT_TRUE(log.contains("modern: stage stage1: lighting track, 2 keys (")) << log.all();
    // Walks all floats of each key, not just the named ones, since a double cast past a float's
    // range would show up as an infinity.
    for (const LightingTrack::Key& k : t.keys)
        for (size_t i = 0; i < Look::kFloats; ++i) EXPECT_TRUE(std::isfinite(k.look.floats()[i]));
}

TEST_F(TrackStore, AMillionKeysOrAHugeFileAreRefused) {
    std::string million = "{\"keys\": [";
    // Builds about 3 MB of empty keys. The message expected below is the one about the number of
    // keys, not the one about file size.
    for (int i = 0; i < 1000000; ++i) million += i ? ",{}" : "{}";
    million += "]}";
    dir_.write("million.json", million);
    {
        // Spaces between two braces are a valid empty object, so the size is the sole reason to
        // refuse this file. The inner block frees the string before the loads begin.
        std::string huge(kMaxTrackFileBytes + 10, ' ');
        huge.front() = '{';
        huge.back() = '}';
        dir_.write("huge.json", huge);
    }
    LightingTracks store(dir_.path());
    LogCapture log;
    EXPECT_TRUE(store.forStage("million", Look(), LookExtras()).keys.empty());
    EXPECT_TRUE(log.contains("1000000 keys, more than a track may hold (4096)")) << log.all();
    EXPECT_TRUE(store.forStage("huge", Look(), LookExtras()).keys.empty());
    EXPECT_TRUE(log.contains("larger than a track file may be")) << log.all();
}

// The file does exist under inner/, so the empty track comes from refusing the id and not from a
// failed lookup. An id has to be a plain file name, or it could lead out of the lighting folder.
TEST_F(TrackStore, AStageIdWithAFolderPartReadsNothing) {
    dir_.write("inner/stage1.json", R"({"keys": [{"ambient": 2}]})");
    LightingTracks store(dir_.path());
    LogCapture log;
    EXPECT_TRUE(store.forStage("inner/stage1", Look(), LookExtras()).keys.empty());
    EXPECT_TRUE(store.forStage("..", Look(), LookExtras()).keys.empty());
    EXPECT_TRUE(log.contains("names no file of the lighting folder")) << log.all();
}

TEST_F(TrackStore, TheLiveOverrideWinsForItsStageOnly) {
    dir_.write("a.json", R"({"keys": [{"ambient": 2}]})");
    dir_.write("b.json", R"({"keys": [{"ambient": 3}, {"ambient": 4}]})");
    // Two stores on one folder show that the override is not held by the store that is asked.
    LightingTracks store(dir_.path()), other(dir_.path());
    const size_t stored = store.forStage("a", Look(), LookExtras()).keys.size();
    LightingTrack live;
    // Five keys differ from the one in a.json and the two in b.json, so the count alone tells
    // which track was returned.
    live.keys.resize(5);
    setLiveTrack("a", live);
    EXPECT_EQ(store.forStage("a", Look(), LookExtras()).keys.size(), 5u);
    EXPECT_EQ(other.forStage("a", Look(), LookExtras()).keys.size(), 5u) << "for every store";
    EXPECT_EQ(store.forStage("b", Look(), LookExtras()).keys.size(), 2u);
    clearLiveTrack();
    EXPECT_FALSE(liveTrackOverride().set);
    // The override hides the stored track without replacing it, so clearing it brings back the
    // one-key track.
    EXPECT_EQ(store.forStage("a", Look(), LookExtras()).keys.size(), stored);
}

// The variable is looked up on each call, as the second result shows. When set, it replaces the
// whole path, and the assets folder plays no part.
TEST_F(TrackStore, TheFolderComesFromTheSwitchWhenSet) {
    EXPECT_EQ(lightingDir("/assets"), std::filesystem::path("/assets") / "lighting");
    ScopedEnv env("VORN_LIGHTING_DIR", dir_.path().string());
    EXPECT_EQ(lightingDir("/assets"), dir_.path());
}

TEST_F(TrackStore, TheMenusLightingBlock) {
    // The variable names the selection file, so the "/nowhere" argument has no bearing on the
    // results here.
    ScopedEnv env("VORN_SELECTION_JSON", (dir_.path() / "selection.json").string());
    LogCapture log;
    EXPECT_EQ(loadMenuLighting("/nowhere"), json::object()) << "no file";
    dir_.write("selection.json", R"({"stage": "stage1"})");
    EXPECT_EQ(loadMenuLighting("/nowhere"), json::object());
    dir_.write("selection.json", R"({"lighting": [1]})");
    EXPECT_EQ(loadMenuLighting("/nowhere"), json::object());
    // A missing file, a selection without lighting and a lighting value that is no object all pass
    // silently. They count as nothing chosen, not as errors.
    EXPECT_EQ(log.lines().size(), 0u) << log.all();
    dir_.write("selection.json", R"({"lighting": {"exposure": 1.2, "ssao": 0.8}})");
    EXPECT_EQ(loadMenuLighting("/nowhere"), json({{"exposure", 1.2}, {"ssao", 0.8}}));
    EXPECT_TRUE(log.contains("modern: the menu's own lighting: {\"exposure\":1.2,\"ssao\":0.8}")) << log.all();
    // One field of the wrong type discards the whole block, so the menu gets no half-applied
    // lighting.
    dir_.write("selection.json", R"({"lighting": {"exposure": "bright"}})");
    EXPECT_EQ(loadMenuLighting("/nowhere"), json::object());
    EXPECT_TRUE(log.contains("modern: the menu's lighting (" + (dir_.path() / "selection.json").string() + "): "));
    dir_.write("selection.json", "[");
    EXPECT_EQ(loadMenuLighting("/nowhere"), json::object());
    // One warning for the wrong type and one for the broken syntax. The message for the good block
    // reads "the menu's own lighting" and does not match.
    EXPECT_EQ(log.count("modern: the menu's lighting ("), 2);
}

// The generated sample tracks: stage1's keys differ between its two checkpoints, and the night
// stage's track takes the fork at its second checkpoint both ways.
class SampleTracks : public ::testing::Test {
protected:
    static std::filesystem::path folder() {
        return std::filesystem::path(VORN_BINARY_DIR) / "bin" / "data" / "TheVornRemastered" / "assets" / "lighting";
    }
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a build without the generated
        // data reports a skip rather than a failure.
        if (!std::filesystem::exists(folder())) GTEST_SKIP() << "no sample data at " << folder();
    }
};

TEST_F(SampleTracks, StageOneDiffersBetweenItsCheckpoints) {
    LightingTracks store(folder());
    Look base;
    base.fogStart = 25;
    base.fogEnd = 90;
    // The same base is given to the store and to evaluate, so differences between the two looks
    // come from the track's keys.
    const LightingTrack& t = store.forStage("stage1", base, LookExtras());
    ASSERT_FALSE(t.keys.empty());
    // stage1: two checkpoints (10 and 12 long), 0 forking both ways to 1.
    auto at = [&](std::vector<int32_t> route, float progress) {
        render::StageData d;
        d.lengths = {10, 12};
        // Both ways out of checkpoint 0 lead to 1, and -1 marks that no checkpoint follows.
        d.links = {{1, 1}, {-1, -1}};
        d.route = std::move(route);
        d.progress = progress;
        return t.evaluate(d, base);
    };
    const Look first = at({0}, 0.5f), second = at({0, 1}, 0.9f);
    EXPECT_NE(first.ambient, second.ambient);
    EXPECT_NE(first.exposure, second.exposure);
    EXPECT_NE(first.fogEnd, second.fogEnd);
    EXPECT_TRUE(t.setsFog);
}

TEST_F(SampleTracks, TheNightStagesEasingsAndItsFork) {
    LightingTracks store(folder());
    const LightingTrack& t = store.forStage("stage2b", Look(), LookExtras());
    ASSERT_FALSE(t.keys.empty());
    std::set<LightingTrack::Ease> eases;
    std::set<uint32_t> groups;
    for (const LightingTrack::Key& k : t.keys) {
        eases.insert(k.ease);
        groups.insert(k.groups);
    }
    // Sets drop repeats, so three entries mean that each of the three easings occurs at least
    // once.
    EXPECT_EQ(eases.size(), 3u) << "smooth, linear and held keys";
    EXPECT_GE(groups.size(), 3u);
    // stage2b: four checkpoints of 10; 1 forks to 2 (through the dance floor) or straight to 3.
    auto at = [&](std::vector<int32_t> route, float progress) {
        render::StageData d;
        d.lengths = {10, 10, 10, 10};
        d.links = {{1, 1}, {2, 3}, {3, 3}, {-1, -1}};
        d.route = std::move(route);
        d.progress = progress;
        return t.evaluate(d, Look());
    };
    // Both routes share checkpoints 0 and 1, the progress and equal lengths, so a difference in
    // lights can come just from which checkpoint was entered third.
    const Look throughTwo = at({0, 1, 2}, 0.5f), straight = at({0, 1, 3}, 0.5f);
    EXPECT_NE(throughTwo.lights, straight.lights) << "the two ways are lit apart";
}

} // namespace
} // namespace vorn::remastered
