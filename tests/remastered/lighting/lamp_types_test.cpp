// The lamp types file: lamps with their type's colour and flicker, the lamps left out, the
// faults that end the reading (the lamps before them stay), the switch and the file it names,
// and the flicker's level over time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "remastered/lighting/frame_lights.h"
#include "remastered/lighting/lamp_types.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Four lamps can be taken from this text: entries 1, 4 and 5 of stage1, and "a" of stage2. The
// others each lack something: a known type, an "at", or being an object at all.
const char* const kFile = R"({
  "types": {"sodium": {"color": [1, 0.6, 0.3], "intensity": 1.5}, "dim": {"color": [0.5, 0.5, 0.5], "intensity": -2}},
  "flickers": {"faulty": {"low": 0.2, "every": 2, "chance": 0.5, "length": 0.6, "step": 0.08},
               "fast": {"every": 0, "step": 0}},
  "stages": {
    "stage1": [
      {"type": "sodium", "at": [0, 4, 6], "light": 7, "sprite": [0, 4.2, 6], "halo": 1.5, "flicker": "faulty"},
      {"type": "nosuch", "at": [1, 1, 1]},
      {"type": "sodium"},
      {"type": "dim", "at": [2, 0, 0], "flicker": "none", "sprite": "not an array", "halo": -3},
      {"type": "sodium", "at": [0, 4, 6], "light": 9},
      7
    ],
    "stage2": {"a": {"type": "dim", "at": [3, 3, 3], "flicker": "fast"}, "b": "skipped"},
    "stage3": {"type": "sodium", "at": [5, 5, 5]}
  }
})";

} // namespace

TEST(LampTypes, LampsTakeTheirTypesAndFlickersAndTheOthersAreLeftOut) {
    LampTypes t;
    const LampTypesRead r = parseLampTypes(kFile, t);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.lamps, 4u);
    // Stage3 gives no lamp but still has its entry, so the number of stages says nothing about how
    // many of them are lit.
    ASSERT_EQ(t.stages.size(), 3u);
    const auto one = t.lampsOf("stage1");
    ASSERT_EQ(one.size(), 3u) << "no type, an unknown type and a number are left out";
    const StageLamp& a = one[0];
    EXPECT_EQ(a.light, 7);
    EXPECT_EQ(a.at, (Vec3{0, 4, 6}));
    EXPECT_TRUE(a.hasSprite);
    EXPECT_EQ(a.sprite, (Vec3{0, 4.2f, 6}));
    EXPECT_EQ(a.colour, (Vec3{1, 0.6f, 0.3f}));
    EXPECT_EQ(a.intensity, 1.5f);
    EXPECT_EQ(a.halo, 1.5f);
    EXPECT_TRUE(a.hasFlicker);
    EXPECT_EQ(a.low, 0.2f);
    EXPECT_EQ(a.every, 2.0f);
    EXPECT_EQ(a.step, 0.08f);
    // Entries left out leave no gap: index 1 here is the fourth entry of the text, since the two
    // before it were dropped.
    const StageLamp& d = one[1];
    EXPECT_EQ(d.light, -1);
    EXPECT_EQ(d.intensity, 0.0f) << "a negative intensity is 0";
    EXPECT_EQ(d.halo, 0.0f);
    EXPECT_FALSE(d.hasSprite) << "a sprite that is no array is none";
    EXPECT_FALSE(d.hasFlicker) << "an unknown flicker leaves the lamp steady";
    // Without a flicker the low level stays at 1, so it would dim nothing even if it were used.
    EXPECT_EQ(d.low, 1.0f);
    const auto two = t.lampsOf("stage2");
    ASSERT_EQ(two.size(), 1u);
    // The text gives 0 for both "every" and "step"; the reader raises them to 0.05 and 0.01, so no
    // period or step of zero length reaches the flicker's sums.
    EXPECT_EQ(two[0].every, 0.05f);
    EXPECT_EQ(two[0].step, 0.01f);
    EXPECT_TRUE(t.lampsOf("stage3").empty()) << "an object is walked through its members, which are no lamps";
    EXPECT_TRUE(t.lampsOf("stage9").empty());
    // The first of two lamps at one place is the one a light and a sprite find.
    EXPECT_EQ(lampEntryAt(one, {0, 4.2f, 6.005f})->light, 7);
    // The match is by place within a small tolerance: 0.005 off the sprite's z is still found, 0.1
    // off its y is not.
    EXPECT_EQ(lampEntryAt(one, {0, 4.3f, 6}), nullptr);
    // With the switch off no reader sees a lamp.
    t.on = false;
    EXPECT_TRUE(t.lampsOf("stage1").empty());
}

TEST(LampTypes, FaultsEndTheReadingWithTheLampsBeforeThem) {
    struct Case {
        const char* what;
        std::string text;
        // Expected twice over: as the count the reader returns and as the lamps really held
        // afterwards.
        size_t lamps;
        const char* error; // a part of the message
    };
    // Numbers fail at two different points. 1e999 is too big for the JSON parser itself, while
    // 1e300 is a good double that fails only when it must become a float, whose limit is about
    // 3.4e38. The negative step shows that this check is not hidden by the raising of small steps
    // to 0.01.
    const Case cases[] = {
        {"not JSON", "{\"types\": ", 0, "parse error"},
        {"a type without a colour",
         R"({"types": {"a": {"intensity": 1}}, "stages": {"s": [{"type": "a", "at": [0, 0, 0]}]}})", 0,
         "has no \"color\""},
        {"types that are no object", R"({"types": [1, 2]})", 0, "\"types\" is not an object"},
        {"a colour of text", R"({"types": {"a": {"color": ["red", 0, 0]}}})", 0, "type must be number"},
        {"an intensity of text", R"({"types": {"a": {"color": [1, 1, 1], "intensity": "bright"}}})", 0,
         "type must be number"},
        {"a colour beyond any number", R"({"types": {"a": {"color": [1e999, 0, 0]}}})", 0, "number overflow"},
        {"a colour beyond the float range", R"({"types": {"a": {"color": [1e300, 0, 0]}}})", 0, "not a finite number"},
        {"a step beyond the float range", R"({"flickers": {"f": {"step": -1e300}}})", 0, "not a finite number"},
        {"a short colour", R"({"types": {"a": {"color": [1, 1]}}})", 0, "not an array of 3 numbers"},
        {"an \"at\" of text after a lamp",
         R"({"types": {"a": {"color": [1, 1, 1]}}, "stages": {"s": [{"type": "a", "at": [0, 0, 0]}, {"type": "a", "at": "here"}]}})",
         1, "\"at\" is not an array of 3 numbers"},
        {"a flicker of text",
         R"({"types": {"a": {"color": [1, 1, 1]}}, "stages": {"s": [{"type": "a", "at": [0, 0, 0], "flicker": 3}]}})",
         0, "type must be string"},
        {"a file that is no object", "[1, 2, 3]", 0, "not an object"},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, or lamps kept from an earlier one would be added to the
        // sum below.
        LampTypes t;
        const LampTypesRead r = parseLampTypes(c.text, t);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
        EXPECT_EQ(r.lamps, c.lamps) << c.what;
        size_t kept = 0;
        // Summed from the stages themselves and not taken from r.lamps, so a count that disagrees
        // with what was stored is caught. The "at" of text expects 1 in both: the good lamp before
        // it stays.
        for (const auto& [stage, lamps] : t.stages) kept += lamps.size();
        EXPECT_EQ(kept, c.lamps) << c.what;
    }
}

TEST(LampTypes, AMillionLampsStopAtTheCapWithAWarning) {
    std::string text = R"({"types": {"a": {"color": [1, 1, 1]}}, "stages": {"s": [)";
    const std::string lamp = R"({"type":"a","at":[0,0,0]},)";
    // Each entry is 26 characters, so the text comes to about 26 MB; reserving it once saves the
    // repeated copying as it grows.
    text.reserve(text.size() + lamp.size() * 1000000 + 8);
    for (int i = 0; i < 1000000; ++i) text += lamp;
    // The last entry ends in a comma, which JSON does not allow before a closing bracket, so the
    // bracket overwrites it. Otherwise the test would meet a parse error and not the cap.
    text.back() = ']';
    text += "}}";
    LampTypes t;
    const LampTypesRead r = parseLampTypes(text, t);
    EXPECT_NE(r.error.find("more than 4096 lamps"), std::string::npos) << r.error;
    // Reaching the cap is reported in error, yet the lamps read up to it are kept, as with the
    // other faults that end the reading.
    EXPECT_EQ(t.lampsOf("s").size(), kMaxStageLamps);
}

TEST(LampTypes, TheSwitchAndTheFileItNames) {
    test::TempDir dir;
    dir.write("lamp_types.json",
              R"({"types": {"a": {"color": [1, 0, 0]}}, "stages": {"s": [{"type": "a", "at": [1, 2, 3]}], "t": []}})");
    // The full path is kept because the variable must carry it later; the usual file is found by
    // its folder alone.
    const std::filesystem::path other = dir.write(
        "other.json",
        R"({"types": {"a": {"color": [0, 1, 0]}}, "stages": {"u": [{"type": "a", "at": [0, 0, 0]}, {"type": "a", "at": [1, 0, 0]}]}})");
    dir.write("broken/lamp_types.json", R"({"types": {"a": {}}})");
    {
        test::LogCapture log;
        // The variable is unset explicitly, so a value in the environment of whoever runs the
        // tests cannot decide the result.
        test::ScopedEnv env("VORN_LAMP_TYPES", std::nullopt);
        const LampTypes t = loadLampTypes(dir.path(), true);
        EXPECT_TRUE(t.on);
        EXPECT_EQ(t.lampsOf("s").size(), 1u);
        // Stage "t" has an empty list and is counted all the same, hence 2 stages for 1 light.
        EXPECT_TRUE(log.contains("modern: lamp types: 1 lights on 2 stages")) << log.all();
        EXPECT_FALSE(loadLampTypes(dir.path(), false).on) << "unset: the setting";
    }
    {
        test::LogCapture log;
        test::ScopedEnv env("VORN_LAMP_TYPES", "0");
        const LampTypes t = loadLampTypes(dir.path(), true);
        EXPECT_FALSE(t.on);
        EXPECT_TRUE(t.lampsOf("s").empty());
        // Switched off, the file is still read and counted; lampsOf is what hides the lamps. The 0
        // also wins over the setting, passed as true here.
        EXPECT_TRUE(log.contains("modern: lamp types: 1 lights on 2 stages (VORN_LAMP_TYPES=0: off)")) << log.all();
    }
    {
        test::ScopedEnv env("VORN_LAMP_TYPES", "1");
        const LampTypes t = loadLampTypes(dir.path(), false);
        EXPECT_TRUE(t.on) << "1: on, with the usual file";
        EXPECT_EQ(t.lampsOf("s").size(), 1u);
    }
    {
        // A path as the value does two things: it turns the lamps on against a setting of false,
        // and it replaces the usual file, so "s" is gone and "u" has its two lamps.
        test::ScopedEnv env("VORN_LAMP_TYPES", other.string());
        const LampTypes t = loadLampTypes(dir.path(), false);
        EXPECT_TRUE(t.on);
        EXPECT_TRUE(t.lampsOf("s").empty());
        EXPECT_EQ(t.lampsOf("u").size(), 2u);
    }
    {
        test::LogCapture log;
        test::ScopedEnv env("VORN_LAMP_TYPES", std::nullopt);
        const LampTypes t = loadLampTypes(dir.path() / "broken", true);
        EXPECT_TRUE(t.stages.empty());
        EXPECT_TRUE(log.contains("modern: lamp_types.json: type \"a\" has no \"color\"")) << log.all();
        // A file that ends in a fault before its first lamp gets the warning alone, without the
        // summary line.
        EXPECT_FALSE(log.contains("modern: lamp types:"));
    }
    {
        test::LogCapture log;
        test::ScopedEnv env("VORN_LAMP_TYPES", std::nullopt);
        const LampTypes t = loadLampTypes(dir.path() / "nowhere", true);
        EXPECT_TRUE(t.on);
        EXPECT_TRUE(t.stages.empty());
        // The bare word "lamp" is counted, so neither a warning nor a summary could slip through.
        EXPECT_EQ(log.count("lamp"), 0) << "a missing file is no news: " << log.all();
    }
}

// A "lamp_types.json" that is there but cannot be read (a pipe nobody writes to, a link to an
// endless device, a folder) is told with the other files' warning, at once; only a missing
// one goes unsaid.
TEST(LampTypes, AFileThatIsThereButCannotBeReadIsTold) {
    for (const test::NotAFile& c : test::notAFile()) {
        test::TempDir dir;
        c.make(dir / "lamp_types.json");
        test::LogCapture log;
        test::ScopedEnv env("VORN_LAMP_TYPES", std::nullopt);
        // The steady clock is not moved by changes to the system time. Five seconds leaves room
        // for a slow machine while still telling a prompt refusal from reading on and on.
        const auto t0 = std::chrono::steady_clock::now();
        const LampTypes t = loadLampTypes(dir.path(), true);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0) << c.what;
        EXPECT_TRUE(t.stages.empty()) << c.what;
        EXPECT_TRUE(log.contains(std::string("[WARN ] modern: lamp_types.json: cannot be read (") + c.why + ")"))
            << c.what << ": " << log.all();
        EXPECT_FALSE(log.contains("modern: lamp types:")) << c.what;
    }
}

TEST(LampTypes, AFlickerDimsItsLampInSomeStepsOfSomePeriods) {
    // A lamp as constructed has no flicker, so its level is 1 whatever the clock says.
    StageLamp steady;
    EXPECT_EQ(flickerLevel(steady, 12.3f), 1.0f);
    StageLamp lamp;
    lamp.light = 3;
    lamp.hasFlicker = true;
    lamp.low = 0.25f;
    lamp.every = 1;
    // With a chance of 1 no period is passed over, so the counts below depend only on which steps
    // within a flicker are dark.
    lamp.chance = 1;
    lamp.length = 0.5f;
    lamp.step = 0.05f;
    int dark = 0, light = 0;
    // A thousand samples 0.01 s apart run through ten periods of 1 s.
    for (int i = 0; i < 1000; ++i) {
        const float t = float(i) * 0.01f;
        const float level = flickerLevel(lamp, t);
        ASSERT_TRUE(level == 1.0f || level == 0.25f) << t;
        const float inPeriod = t - std::floor(t);
        // The small margin takes up the rounding of i * 0.01f, which can land a sample just past
        // 0.5 that belongs on the edge.
        if (inPeriod > 0.5f + 1e-4f) {
            EXPECT_EQ(level, 1.0f) << "after the flicker's length: " << t;
        }
        (level < 1 ? dark : light) += 1;
    }
    // About half of the samples lie past the flicker's length and are bright anyway, at most 50 in
    // a period or 500 in all. More than 500 bright ones therefore needs some bright steps inside
    // the flickers too.
    EXPECT_GT(dark, 100);
    EXPECT_GT(light, 500);
    // 2.31 is 0.31 into its period, inside the flicker, where the level varies from step to step.
    // Equal answers there show that it comes from the clock and not from a fresh random draw.
    EXPECT_EQ(flickerLevel(lamp, 2.31f), flickerLevel(lamp, 2.31f)) << "the same clock, the same level";
    EXPECT_EQ(flickerLevel(lamp, -5), flickerLevel(lamp, 0)) << "the clock is held at 0";
    lamp.chance = 0;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(flickerLevel(lamp, float(i) * 0.037f), 1.0f);
}

TEST(LampTypes, NoLightWithAValueBeyondTheFloatRangeJoinsTheFrame) {
    // A type of huge colour and intensity: their product is no float.
    LampTypes t;
    // Each value fits a float alone, so the reading succeeds; only their product, 9e76, overflows
    // to infinity. The fault can thus be seen only once the lamp is applied to a light.
    ASSERT_TRUE(parseLampTypes(R"({"types": {"a": {"color": [3e38, 0, 0], "intensity": 3e38}},
                                   "stages": {"s": [{"type": "a", "at": [0, 0, 0]}]}})",
                               t)
                    .error.empty());
    LightStageData stage;
    stage.inUse = true;
    stage.lamps = t.lampsOf("s");
    FrameLightList list;
    render::SceneLight l;
    l.type = render::LightType::Point;
    l.range = 5;
    // The light keeps its default place, where the lamp at the origin finds it and gives it the
    // overflowing colour; the list then refuses the light.
    list.add(l, true, stage);
    EXPECT_TRUE(list.lights.empty());
    render::SceneLight nan = l;
    nan.position.x = std::nanf("");
    // No stage lamp is involved here: the light's own NaN position is enough to keep it out.
    list.add(nan, false, {});
    EXPECT_TRUE(list.lights.empty());
    l.position = {9, 9, 9};
    list.add(l, true, stage);
    EXPECT_EQ(list.lights.size(), 1u) << "a light away from the lamp is untouched";
    // A colour the block's scales take past the float range leaves its record empty.
    list.lights[0].light.diffuse = {3e38f, 3e38f, 3e38f, 1};
    LightScales scales;
    scales.environment = 2.5f;
    // 3e38 times 2.5 is 7.5e38, past the float limit. The overflow arises during packing, after
    // the list's own check, so packing has to check again.
    const auto block = packLightBlock(list.lights, scales, 0);
    for (float v : block) ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(block[7], 0.0f) << "no kind: no light";
}

// A lamp whose light or sprite stands off the map (beyond the map's reach, though a float, or
// past a float's range) is left out with a warning, as lamps.json leaves its own out, and the
// file is read on: the lamps after it are taken and the count says so.
TEST(LampTypes, ALampOffTheMapIsLeftOutWithAWarning) {
    test::TempDir dir;
    // The first four of "s" are each off the map in their own way: far out, just over the reach,
    // past a float, and by the sprite alone. Unlike a colour of 1e300, an "at" of 1e39 does not
    // end the reading. The fifth stands exactly at 1e6, which still counts as on the map.
    dir.write("lamp_types.json", R"({"types": {"a": {"color": [1, 0.5, 0.2]}},
        "stages": {"s": [{"type": "a", "at": [3e38, 3e38, 3e38], "light": 1},
                         {"type": "a", "at": [0, 2e6, 0], "light": 2},
                         {"type": "a", "at": [1e39, 0, 0], "light": 3},
                         {"type": "a", "at": [0, 0, 0], "sprite": [0, 0, -3e38], "light": 4},
                         {"type": "a", "at": [1e6, 4, -1e6], "sprite": [1, 2, 3], "light": 5}],
                   "t": [{"type": "a", "at": [0, -3e38, 0]}]}})");
    test::LogCapture log;
    test::ScopedEnv env("VORN_LAMP_TYPES", std::nullopt);
    const LampTypes t = loadLampTypes(dir.path(), true);
    ASSERT_EQ(t.lampsOf("s").size(), 1u) << log.all();
    EXPECT_EQ(t.lampsOf("s")[0].light, 5) << "the map's edge is on it";
    EXPECT_TRUE(t.lampsOf("t").empty());
    EXPECT_EQ(log.count("[WARN ] modern: lamp_types.json: stage s: a lamp off the map is left out"), 4) << log.all();
    EXPECT_EQ(log.count("[WARN ] modern: lamp_types.json: stage t: a lamp off the map is left out"), 1) << log.all();
    // Stage "t" lost its only lamp but is still among the 2 stages counted.
    EXPECT_TRUE(log.contains("modern: lamp types: 1 lights on 2 stages")) << log.all();
}
