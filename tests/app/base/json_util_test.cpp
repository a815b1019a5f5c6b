/*
 * Checks that the JSON helpers give the caller's fallback for a value of the wrong type or shape,
 * and that a file that can't be read leaves the result as it was.
 */
#include "app/base/json_util.h"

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
    EXPECT_FLOAT_EQ(jsonNumberOr(json::array({1}), "a", 9), 9);
}

TEST(JsonUtil, Vec3AndVec4) {
    // The first three elements must be numbers, or both results fall back. A missing fourth
    // becomes 1, a fourth that isn't a number spoils the four-part result alone, and a fifth is
    // ignored.
    struct Case {
        const char* text;
        Vec3 v3;
        std::array<float, 4> v4;
    } cases[] = {
        {"[1, 2, 3]", {1, 2, 3}, {1, 2, 3, 1}},
        {"[1, 2, 3, 0.5, 9]", {1, 2, 3}, {1, 2, 3, 0.5f}},
        {"[1, 2]", {7, 7, 7}, {7, 7, 7, 7}},
        {"{\"x\": 1}", {7, 7, 7}, {7, 7, 7, 7}},
        {"[1, \"2\", 3]", {7, 7, 7}, {7, 7, 7, 7}},
        {"[1, 2, 3, \"a\"]", {1, 2, 3}, {7, 7, 7, 7}},
    };
    for (const auto& c : cases) {
        json v = json::parse(c.text);
        EXPECT_EQ(jsonVec3Or(v, {7, 7, 7}), c.v3) << c.text;
        EXPECT_EQ(jsonVec4Or(v, {7, 7, 7, 7}), c.v4) << c.text;
    }
}

TEST(JsonUtil, ReadJsonFileReportsWhy) {
    vorn::test::TempDir dir;
    // A value that no file here holds, so the check after the two failed reads shows that out was
    // left untouched.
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
