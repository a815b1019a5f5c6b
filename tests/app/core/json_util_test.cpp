/*
 * Runs the JSON readers over small in-memory documents and over files written to a temporary
 * folder. Some readers answer a wrong type with the caller's fallback while others let nlohmann's
 * type_error through, and the cases pin which does which. Reading a file reports failure through
 * its return value and a reason text, and leaves the output document alone. The key trail is state
 * that outlives a call, so it is reset before the first reader runs and emptied when it is taken.
 */
#include "app/core/json_util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

using namespace vorn;
using nlohmann::json;

TEST(JsonUtil, NumberOrFallsBackOnAnythingButANumber) {
    json o = {{"a", 2.5}, {"b", "3"}, {"c", true}, {"d", 4}};
    EXPECT_FLOAT_EQ(jsonNumberOr(o, "a", 9), 2.5f);
    EXPECT_FLOAT_EQ(jsonNumberOr(o, "d", 9), 4);
    EXPECT_FLOAT_EQ(jsonNumberOr(o, "b", 9), 9);
    EXPECT_FLOAT_EQ(jsonNumberOr(o, "c", 9), 9);
    EXPECT_FLOAT_EQ(jsonNumberOr(o, "missing", 9), 9);
    // A root that is no object gives the fallback too, where nlohmann's own at("a") would throw on
    // an array.
    EXPECT_FLOAT_EQ(jsonNumberOr(json::array({1}), "a", 9), 9);
}

TEST(JsonUtil, Vec3AndVec4) {
    // One text goes through both readers, and the sevens mark the fallback. Three numbers give a
    // Vec4 a w of 1, and a fifth is ignored. A bad fourth element leaves the Vec3 readable but
    // turns the whole Vec4 into the fallback, not into {1, 2, 3, 1}.
    struct Case {
        const char* text;
        Vec3 v3;
        std::array<float, 4> v4;
    } cases[] = {
        {"[1, 2, 3]", {1, 2, 3}, {1, 2, 3, 1}},     {"[1, 2, 3, 0.5, 9]", {1, 2, 3}, {1, 2, 3, 0.5f}},
        {"[1, 2]", {7, 7, 7}, {7, 7, 7, 7}},        {"{\"x\": 1}", {7, 7, 7}, {7, 7, 7, 7}},
        {"[1, \"2\", 3]", {7, 7, 7}, {7, 7, 7, 7}}, {"[1, 2, 3, \"a\"]", {1, 2, 3}, {7, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        json v = json::parse(c.text);
        EXPECT_EQ(jsonVec3Or(v, {7, 7, 7}), c.v3) << c.text;
        EXPECT_EQ(jsonVec4Or(v, {7, 7, 7, 7}), c.v4) << c.text;
    }
}

TEST(JsonUtil, ReadJsonFileReportsWhy) {
    vorn::test::TempDir dir;
    // Starts as a value that no file here holds, so a failed read that touched it would show.
    json out = 1;
    std::string why;
    EXPECT_FALSE(readJsonFile(dir / "none.json", out, why));
    EXPECT_EQ(why, "cannot open");
    EXPECT_FALSE(readJsonFile(dir.write("bad.json", "{oops"), out, why));
    EXPECT_NE(why.find("parse error"), std::string::npos) << why;
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(readJsonFile(dir.write("ok.json", "{\"a\": [1]}"), out, why));
    EXPECT_EQ(out["a"][0], 1);
}

// A data file nested past the limit is refused before it is parsed: its copies would recurse
// once per level and end the run on the stack. Brackets inside strings do not count.
TEST(JsonUtil, ReadJsonFileRefusesNestingPastTheLimit) {
    vorn::test::TempDir dir;
    // Balanced and valid at any depth, nest(2) being "[[1]]", so a refusal can come from the depth
    // alone.
    auto nest = [](size_t levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
    json out = 1;
    std::string why;
    EXPECT_FALSE(readJsonFile(dir.write("deep.json", "{\"a\": " + nest(100000) + "}"), out, why));
    EXPECT_EQ(why, "nested deeper than 512 levels");
    EXPECT_EQ(out, 1);
    // The limit is inclusive: exactly 512 levels still load.
    EXPECT_TRUE(readJsonFile(dir.write("edge.json", nest(512)), out, why)) << why;
    // The escaped quote must not end the string for the depth count. Decoded, the text is 2000
    // brackets, a quote and a brace, hence 2002 characters.
    const std::string brackets = "\"" + std::string(2000, '[') + "\\\"{\"";
    EXPECT_TRUE(readJsonFile(dir.write("text.json", "{\"s\": " + brackets + "}"), out, why)) << why;
    EXPECT_EQ(out["s"].get<std::string>().size(), 2002u);
}

TEST(JsonUtil, IntStringChildAndFlagReaders) {
    json o =
        json::parse(R"({"i": 2.9, "n": -2.9, "b": true, "s": "t", "big": 1e12, "o": {"k": 1}, "a": [1], "f": false})");
    EXPECT_EQ(jsonIntOr(o, "i", 7), 2);
    // Truncates towards zero; rounding down would give -3.
    EXPECT_EQ(jsonIntOr(o, "n", 7), -2);
    EXPECT_EQ(jsonIntOr(o, "b", 7), 7);
    EXPECT_EQ(jsonIntOr(o, "s", 7), 7);
    // Clamped to the largest int, since converting an out-of-range floating value is undefined in
    // C++.
    EXPECT_EQ(jsonIntOr(o, "big", 7), 2147483647);
    // Without a fallback, true is converted to 1, though jsonIntOr above refuses the same value.
    EXPECT_EQ(jsonInt(o["b"]), 1);
    EXPECT_THROW(jsonInt(o["s"]), json::type_error);
    EXPECT_EQ(jsonStringOr(o, "s", "d"), "t");
    EXPECT_EQ(jsonStringOr(o, "i", "d"), "d");
    EXPECT_EQ(jsonStringOr(json::array(), "s", "d"), "d");
    EXPECT_EQ(jsonChild(o, "o")["k"], 1);
    EXPECT_TRUE(jsonChild(o, "a").is_object() && jsonChild(o, "a").empty());
    EXPECT_TRUE(jsonChild(o, "missing").empty());
    EXPECT_FALSE(jsonFlagOr(o, "f", true));
    EXPECT_TRUE(jsonFlagOr(o, "missing", true));
    // The fallback covers a missing key; a number under the key is an error.
    EXPECT_THROW(jsonFlagOr(o, "i", true), json::type_error);
}

TEST(JsonUtil, TextListsAndFloatArrays) {
    json o = json::parse(R"({"one": "a", "list": ["a", "b"], "nul": null, "f": [1, "x", 3, 4], "e": {}, "n": 5})");
    EXPECT_EQ(jsonTextList(o, "one"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(jsonTextList(o, "list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(jsonTextList(o, "nul").empty());
    EXPECT_TRUE(jsonTextList(o, "missing").empty());
    EXPECT_THROW(jsonTextList(o, "f"), json::type_error);
    // The nines show which slots were written: "x" leaves slot 1 as it was, and the fourth element
    // lies past the count of 3.
    float f[3] = {9, 9, 9};
    readFloatArray(o, "f", f, 3);
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[1], 9);
    EXPECT_EQ(f[2], 3);
    readFloatArray(o, "e", f, 3);
    readFloatArray(o, "nul", f, 3);
    readFloatArray(o, "missing", f, 3);
    EXPECT_EQ(f[0], 1);
    EXPECT_THROW(readFloatArray(o, "n", f, 3), json::type_error);
}

TEST(JsonUtil, TheKeyTrailNamesWhereAReaderThrew) {
    // The scopes are already destroyed when the exception reaches the caller, so the trail has to
    // survive the unwinding. The index joins without a dot, as "[2]".
    auto reader = [](const json& doc) {
        JsonKeyScope a("checkpoints");
        JsonKeyScope i(size_t(2));
        JsonKeyScope k("camDist");
        return doc.at("x").get<int>();
    };
    resetJsonKeyTrail();
    EXPECT_THROW(reader(json::object()), json::out_of_range);
    EXPECT_EQ(takeFailedJsonKey(), "checkpoints[2].camDist");
    EXPECT_EQ(takeFailedJsonKey(), ""); // taken once
    EXPECT_EQ(reader(json::parse(R"({"x": 4})")), 4);
    EXPECT_EQ(takeFailedJsonKey(), "");

    vorn::test::LogCapture log;
    // The exception stops here: it becomes a log line with the label, the file and the trail, and
    // the caller gets 0.
    const int got = readLogged("stage t1", "stages/t1.json", [&] { return reader(json::object()); });
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(log.contains("[ERROR] stage t1: stages/t1.json at \"checkpoints[2].camDist\": ")) << log.all();
}
