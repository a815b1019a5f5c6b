#include "remastered/output/stage_grade.h"

#include <GL/glew.h>

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// A table of n^3 rows, each row's values its index and two fixed ones.
std::string cubeText(int n, const std::string& header = "") {
    std::string t = header + "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int i = 0; i < n * n * n; ++i) t += std::to_string(i) + " 0.5 1e-1\n";
    return t;
}

// The 2^3 table with a NaN in its first row.
std::string nanCube() {
    std::string t = cubeText(2);
    return t.replace(t.find("\n0 0.5 1e-1\n"), 12, "\n0 nan 0\n");
}

} // namespace

TEST(CubeLut, ReadsSizeAndRowsPastCommentsTitlesAndDomainLines) {
    const CubeLut lut = parseCubeLut("# made by hand\nTITLE \"x\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n\n" +
                                     cubeText(2) + "# trailing comment\n");
    EXPECT_EQ(lut.size, 2);
    ASSERT_EQ(lut.values.size(), 24u);
    EXPECT_TRUE(lut.complete());
    // File order, three values a row: the seventh row is (7, 0.5, 0.1).
    EXPECT_FLOAT_EQ(lut.values[21], 7.0f);
    EXPECT_FLOAT_EQ(lut.values[22], 0.5f);
    EXPECT_FLOAT_EQ(lut.values[23], 0.1f);
}

TEST(CubeLut, SizeLines) {
    struct Case {
        const char* line;
        int size;
    } cases[] = {
        {"LUT_3D_SIZE 33", 33},        {"LUT_3D_SIZE\t  17 trailing", 17}, {"LUT_3D_SIZE +4", 4},
        {"LUT_3D_SIZE -4", -4},        {"LUT_3D_SIZE none", 0},             {"LUT_3D_SIZE 10000", 10000},
        {"LUT_3D_SIZE 99999999999999", 2147483647}, {"LUT_3D_SIZE 5\r", 5},
        {"LUT_3D_SIZE", 0}, // ten characters and the key: not a size line, the size stays 0
    };
    for (const Case& c : cases) EXPECT_EQ(parseCubeLut(std::string(c.line) + "\n").size, c.size) << c.line;
}

TEST(CubeLut, DataRowsCountOnlyWhenThreeNumbersParse) {
    struct Case {
        const char* row;
        size_t values;
    } cases[] = {
        {"0.1 0.2 0.3", 3},          {"-1 .5 2e-3", 3},       {".5\t.25   1 extra words", 3},
        {"0.1 0.2", 0},              {"0.1 word 0.3", 0},     {"1 2 +3", 0},
        {"0 nan 1", 3},              {"0 inf -inf", 3},       {"nan 0 0", 0}, // a word starts it: no data row
        {" 0.1 0.2 0.3", 0},         {"1e999 0 0", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCubeLut(std::string(c.row) + "\n").values.size(), c.values) << c.row;
}

TEST(CubeLut, WhatIsNotACompleteFiniteTable) {
    struct Case {
        const char* name;
        std::string text;
        bool complete, finite;
    } cases[] = {
        {"whole", cubeText(3), true, true},
        {"no final line feed", cubeText(2).substr(0, cubeText(2).size() - 1), true, true},
        {"truncated", cubeText(3).substr(0, cubeText(3).size() / 2), false, true},
        {"one row too many", cubeText(2) + "0 0 0\n", false, true},
        {"size 0", "LUT_3D_SIZE 0\n0 0 0\n", false, true},
        {"size 1", cubeText(1), false, true},
        {"size 129", "LUT_3D_SIZE 129\n" + cubeText(2).substr(14), false, true},
        {"size 10000", "LUT_3D_SIZE 10000\n0 0 0\n", false, true},
        {"no size", "0 0 0\n1 1 1\n", false, true},
        {"not a LUT", "<html><body>hello</body></html>\n", false, true},
        {"empty", "", false, true},
        {"a NaN entry", nanCube(), true, false},
    };
    for (const Case& c : cases) {
        const CubeLut lut = parseCubeLut(c.text);
        EXPECT_EQ(lut.complete(), c.complete) << c.name;
        EXPECT_EQ(lut.finite(), c.finite) << c.name;
    }
}

TEST(CubeLut, BinaryGarbageNeverReadsPastTheText) {
    std::string text = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 4096; ++i) text += char((i * 37 + 11) % 256);
    // A view whose end is not followed by a terminator: the parser must stop at its size.
    const std::string_view cut(text.data(), text.size() - 1);
    const CubeLut lut = parseCubeLut(cut);
    EXPECT_EQ(lut.size, 2);
    EXPECT_EQ(lut.values.size() % 3, 0u);
}

TEST(StageLookFile, KeysAndTheirLimits) {
    struct Case {
        const char* json;
        StageLookFile want;
    } cases[] = {
        {R"({})", {}},
        {R"({"vignette": 0.3, "grain": 0.02})", {0.3f, 0.02f, 0.7f, 0, 0, {1, 1, 1}}},
        {R"({"vignette": -1, "grain": -0.5})", {0, 0, 0.7f, 0, 0, {1, 1, 1}}},
        {R"({"halation": {"threshold": 1, "sigma": 0.2, "amount": -3}})", {0, 0, 0.99f, 0.05f, 0, {1, 1, 1}}},
        {R"({"halation": {"threshold": -2, "sigma": -1, "amount": 0.4, "tint": [1, 0.5, 0.25]}})",
         {0, 0, 0, 0, 0.4f, {1, 0.5f, 0.25f}}},
        {R"({"halation": {"tint": [1, 0.5]}})", {}},
        {R"({"halation": {"tint": [1, 0.5, 0.2, 0.1]}})", {}},
        {R"({"halation": {"tint": [1, "red", 0.2]}})", {}},
        {R"({"halation": [0.5]})", {}},
        {R"({"vignette": "strong", "grain": true, "halation": {"sigma": "wide", "amount": null}})", {}},
        {R"({"other": 1, "vignette": 0.1})", {0.1f, 0, 0.7f, 0, 0, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        const StageLookFile f = readStageLookFile(nlohmann::json::parse(c.json));
        EXPECT_FLOAT_EQ(f.vignette, c.want.vignette) << c.json;
        EXPECT_FLOAT_EQ(f.grain, c.want.grain) << c.json;
        EXPECT_FLOAT_EQ(f.haloThreshold, c.want.haloThreshold) << c.json;
        EXPECT_FLOAT_EQ(f.haloSigma, c.want.haloSigma) << c.json;
        EXPECT_FLOAT_EQ(f.haloAmount, c.want.haloAmount) << c.json;
        for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.haloTint[i], c.want.haloTint[i]) << c.json;
    }
}

TEST(StageLookFile, WhereTheFilesAre) {
    const StageLookPaths bare = stageLookPaths("/game/assets", "fluorescent");
    EXPECT_EQ(bare.name, "fluorescent");
    EXPECT_EQ(bare.json, std::filesystem::path("/game/assets/look/fluorescent.json"));
    EXPECT_EQ(bare.cube, std::filesystem::path("/game/assets/look/fluorescent.cube"));
    const StageLookPaths own = stageLookPaths("/game/assets", "/mine/looks/cold");
    EXPECT_EQ(own.name, "cold");
    EXPECT_EQ(own.json, std::filesystem::path("/mine/looks/cold.json"));
    EXPECT_EQ(own.cube, std::filesystem::path("/mine/looks/cold.cube"));
}

TEST(StageLookFile, FrameGrain) {
    EXPECT_FLOAT_EQ(frameGrain(0.01f, 1, 0), 0.01f);      // no stage look
    EXPECT_FLOAT_EQ(frameGrain(0.01f, 1, 0.02f), 0.03f);  // the look's grain once
    EXPECT_FLOAT_EQ(frameGrain(0.01f, 2, 0.02f), 0.05f);  // twice at a look value of 2: no limit
    EXPECT_FLOAT_EQ(frameGrain(0.01f, 0, 0.02f), 0.01f);  // a look value of 0 turns it off
}

class StageGradeGl : public vorn::test::GlTest {};

TEST_F(StageGradeGl, LoadsTheTableIntoA3dTexture) {
    TempDir dir;
    dir.write("look/warm.json", R"({"vignette": 0.2, "halation": {"sigma": 0.01, "amount": 0.5}})");
    dir.write("look/warm.cube", "TITLE \"warm\"\n" + cubeText(4));
    LogCapture log;
    StageGrade grade;
    ASSERT_TRUE(grade.load(dir.path(), "warm"));
    EXPECT_TRUE(grade.loaded());
    EXPECT_EQ(grade.lutSize(), 4);
    EXPECT_EQ(grade.name(), "warm");
    EXPECT_TRUE(grade.hasHalation());
    EXPECT_TRUE(log.contains("modern: look warm (LUT 4^3, vignette 0.20, grain 0.000, halation 0.50 above 0.70, "
                             "sigma 0.0100 of the height)"));
    GLint w = 0, d = 0;
    glBindTexture(GL_TEXTURE_3D, grade.lutTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &d);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(d, 4);
    // The last texel is the last row: (63, 0.5, 0.1).
    std::vector<float> texels(4 * 4 * 4 * 3);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_FLOAT, texels.data());
    EXPECT_FLOAT_EQ(texels[texels.size() - 3], 63.0f);
    EXPECT_NEAR(texels[texels.size() - 1], 0.1f, 1e-3f);
}

TEST_F(StageGradeGl, BadFilesWarnAndKeepTheLoadedLook) {
    TempDir dir;
    dir.write("look/good.json", "{}");
    dir.write("look/good.cube", cubeText(2));
    StageGrade grade;
    ASSERT_TRUE(grade.load(dir.path(), "good"));
    const uint32_t texture = grade.lutTexture();
    struct Case {
        const char* name;
        const char* json; // nullptr: no file
        std::string cube; // "-": no file
        std::string warning;
    } cases[] = {
        {"nojson", nullptr, cubeText(2), "modern: look nojson: no "},
        {"badjson", "{\"vignette\": ", cubeText(2), "modern: look badjson: "},
        {"array", "[1, 2]", cubeText(2), "modern: look array: "},
        {"nocube", "{}", "-", "modern: look nocube: no nocube.cube (python tools/look/lutgen.py nocube)"},
        {"cut", "{}", cubeText(3).substr(0, 200), "modern: look cut: cut.cube is not a 3D LUT (size 3, "},
        {"zero", "{}", "LUT_3D_SIZE 0\n", "modern: look zero: zero.cube is not a 3D LUT (size 0, 0 values)"},
        {"huge", "{}", "LUT_3D_SIZE 10000\n1 1 1\n",
         "modern: look huge: huge.cube is not a 3D LUT (size 10000, 3 values)"},
        {"one", "{}", cubeText(1), "modern: look one: one.cube is not a 3D LUT (size 1, 3 values)"},
        {"text", "{}", "this is no table\nat all\n", "modern: look text: text.cube is not a 3D LUT (size 0, 0 values)"},
        {"nan", "{}", nanCube(),
         "modern: look nan: nan.cube holds values that are not finite numbers"},
    };
    for (const Case& c : cases) {
        if (c.json) dir.write(std::string("look/") + c.name + ".json", c.json);
        if (c.cube != "-") dir.write(std::string("look/") + c.name + ".cube", c.cube);
        LogCapture log;
        EXPECT_FALSE(grade.load(dir.path(), c.name)) << c.name;
        EXPECT_TRUE(log.contains(c.warning)) << c.name << "\n" << log.all();
        EXPECT_EQ(grade.lutTexture(), texture) << c.name;
        EXPECT_EQ(grade.name(), "good") << c.name;
    }
}
