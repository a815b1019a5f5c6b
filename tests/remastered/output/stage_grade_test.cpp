/*
 * Checks how a look's colour table and its JSON values are read, and how both end up in a
 * StageGrade. The first tests hand text or parsed JSON straight to the readers, without files or
 * GL. The later ones write .json and .cube files into a temporary folder, call load, and judge the
 * outcome by the log lines, the texture and the values the grade then gives out. One grade is kept
 * across several loads where a test must show that a refused look leaves the earlier one in place.
 */
#include "remastered/output/stage_grade.h"

#include <cmath>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/gl_test_support.h"
#include "support/test_support.h"

namespace vorn::remastered {
namespace {

using vorn::test::LogCapture;
using vorn::test::TempDir;

// A size-2 table (8 triples) whose colours say their own place: r, g, b = i/10, i/100, i/1000.
std::string cube(int size, int rows, const std::string& rowTail = "") {
    // size and rows are independent, so a caller can announce size 2 and write 7 rows. The title,
    // the hash line and DOMAIN_MIN must not be taken for data. Row 5 reads 0.500000, a space,
    // 0.050000, a tab, 0.005000, then rowTail, so both kinds of blank are tried.
    std::string text = "TITLE \"test\"\n# a comment\nDOMAIN_MIN 0 0 0\nLUT_3D_SIZE " + std::to_string(size) + "\n";
    for (int i = 0; i < rows; ++i)
        text += std::to_string(i / 10.0) + " " + std::to_string(i / 100.0) + "\t" + std::to_string(i / 1000.0) +
                rowTail + "\n";
    return text;
}

TEST(StageGradeCube, RowsAreReadInOrderWithTheSizeLine) {
    const CubeTable t = readCubeTable(cube(2, 8, " trailing words"));
    EXPECT_EQ(t.size, 2);
    ASSERT_TRUE(t.complete());
    // 2 x 2 x 2 rows of three floats make 24; row r starts at 3 * r, so the last one, row 7,
    // starts at 21.
    ASSERT_EQ(t.values.size(), 24u);
    EXPECT_FLOAT_EQ(t.values[3 * 7 + 0], 0.7f);
    EXPECT_FLOAT_EQ(t.values[3 * 7 + 1], 0.07f);
    EXPECT_FLOAT_EQ(t.values[3 * 7 + 2], 0.007f);
}

TEST(StageGradeCube, EachLineIsTakenOrLeftAsItsFormSays) {
    struct Case {
        const char* text;
        int size;
        // Floats are counted, not rows: an accepted row adds 3, a dropped one nothing. The size is
        // reported as read, even when no table could have it, such as -3.
        size_t values;
    } cases[] = {
        {"LUT_3D_SIZE 2\n", 2, 0},
        {"LUT_3D_SIZE    -3 x\n", -3, 0},         // blanks and a sign, words after the digits
        {"LUT_3D_SIZE\t+17\r\n", 17, 0},
        {"LUT_3D_SIZE \n", 0, 0},                 // no digits
        {"LUT_3D_SIZE2\n", 2, 0},                 // no blank needed
        {"LUT_3D_SIZE 10000\n", 10000, 0},
        {"LUT_3D_SIZE 99999999999999\n", 1 << 30, 0}, // held, so that a huge size stays huge
        {"LUT_3D_SIZE\n", 0, 0},
        {"LUT_1D_SIZE 8\n", 0, 0},
        {"1 2 3\n", 0, 3},
        {"-1 .5 2e-3\n", 0, 3},                   // a minus, a bare point, an exponent
        {".5 inf nan\n", 0, 3},
        {"1 2\n", 0, 0},                          // two numbers: dropped
        {"1 two 3\n", 0, 0},                      // a word: dropped
        {"1 +2 3\n", 0, 0},                       // no plus sign
        {"+1 2 3\n", 0, 0},                       // not a data row at all
        {" 1 2 3\n", 0, 0},                       // a row begins with its number
        {"1 2 3", 0, 3},                          // no final line feed
        {"\n\n1,2,3\n", 0, 0},
        {"1 2 3 4 5\n", 0, 3},                    // what follows the third is ignored
        {"1e999 0 0\n", 0, 3},                    // out of range: infinite, still a row
        {"nan 0 0\n", 0, 0},                      // a word starts it: no data row
    };
    for (const Case& c : cases) {
        const CubeTable t = readCubeTable(c.text);
        EXPECT_EQ(t.size, c.size) << c.text;
        EXPECT_EQ(t.valueCount, c.values) << c.text;
    }
}

// A complete table has a size within range and exactly size cubed accepted rows: 8 for size 2, 27
// for size 3. cube(1, 1) has its one full row, so only the range can refuse it.
TEST(StageGradeCube, OnlyASizeWithinItsRangeAndAFullTableAreComplete) {
    EXPECT_FALSE(readCubeTable(cube(2, 7)).complete());
    EXPECT_FALSE(readCubeTable(cube(2, 9)).complete());
    EXPECT_FALSE(readCubeTable(cube(1, 1)).complete());
    EXPECT_FALSE(readCubeTable(cube(129, 8)).complete());
    EXPECT_FALSE(readCubeTable(cube(2, 7) + "0.5 x 0.5\n").complete()) << "the eighth row holds a word";
    // The tail puts a bad line after each good row; those lines must neither count nor stop the
    // reading.
    EXPECT_TRUE(readCubeTable(cube(2, 8, "\n0.5 x 0.5")).complete()) << "bad rows between the good ones";
    EXPECT_TRUE(readCubeTable(cube(3, 27)).complete());
}

TEST(StageGradeCube, EntriesThatAreNoFiniteNumbersAreFound) {
    std::string withNan = cube(2, 8);
    // The tab picks out the green column, and replacing 8 characters leaves it standing as the
    // separator. The nan cannot go first in the row, since a row that starts with a word is no
    // data, and the table would then be short instead of not finite.
    withNan.replace(withNan.find("0.010000\t"), 8, "nan"); // the second row's green
    EXPECT_TRUE(readCubeTable(cube(2, 8)).finite());
    for (const std::string& text : {withNan, cube(2, 7) + "0 inf 0\n", cube(2, 7) + "-1e999 0 0\n"}) {
        const CubeTable t = readCubeTable(text);
        EXPECT_TRUE(t.complete()) << text;
        EXPECT_FALSE(t.finite()) << text;
    }
}

TEST(StageGradeCube, BinaryGarbageNeverReadsPastTheText) {
    std::string text = "LUT_3D_SIZE 2\n";
    // As 37 is odd, i * 37 + 11 runs through all 256 byte values, 16 times each over 4096 steps,
    // so zeros, line feeds, signs and digits all come up.
    for (int i = 0; i < 4096; ++i) text += char((i * 37 + 11) % 256);
    // A view whose end is not followed by a terminator: the reader must stop at its size.
    const std::string_view cut(text.data(), text.size() - 1);
    const CubeTable t = readCubeTable(cut);
    EXPECT_EQ(t.size, 2);
    // How many rows the noise happens to form is left open; only whole triples may be stored.
    EXPECT_EQ(t.values.size() % 3, 0u);
}

TEST(StageGradeValuesFile, KeysAreHeldToTheirRanges) {
    // An empty object gives the defaults that the malformed cases below fall back on.
    const StageGradeValues d = readStageGradeValues(Json::object());
    EXPECT_EQ(d.vignette, 0);
    EXPECT_EQ(d.grain, 0);
    EXPECT_FLOAT_EQ(d.haloThreshold, 0.7f);
    EXPECT_EQ(d.haloTint, (std::array<float, 3>{1, 1, 1}));

    const StageGradeValues v = readStageGradeValues(Json::parse(
        R"({"vignette": -1, "grain": 0.05, "halation": {"threshold": 1, "sigma": 0.2, "amount": -3, "tint": [1, 0.5, 0.25]}})"));
    // Numbers out of range are held at the nearer end: vignette -1 becomes 0, threshold 1 becomes
    // 0.99, sigma 0.2 becomes 0.05.
    EXPECT_EQ(v.vignette, 0);
    EXPECT_FLOAT_EQ(v.grain, 0.05f);
    EXPECT_FLOAT_EQ(v.haloThreshold, 0.99f);
    EXPECT_FLOAT_EQ(v.haloSigma, 0.05f);
    EXPECT_EQ(v.haloAmount, 0);
    EXPECT_EQ(v.haloTint, (std::array<float, 3>{1, 0.5f, 0.25f}));

    // Too short, too long, a string among numbers, no array at all: the tint falls back to white
    // as a whole, without keeping the good channels.
    for (const char* tint : {"[1, 2]", "[1, 2, 3, 4]", "[1, \"2\", 3]", "\"red\""}) {
        const StageGradeValues t =
            readStageGradeValues(Json::parse(std::string(R"({"halation": {"tint": )") + tint + "}}"));
        EXPECT_EQ(t.haloTint, (std::array<float, 3>{1, 1, 1})) << tint;
    }
    const StageGradeValues odd = readStageGradeValues(Json::parse(R"({"vignette": "strong", "halation": [1]})"));
    EXPECT_EQ(odd.vignette, 0);
    EXPECT_FLOAT_EQ(odd.haloThreshold, 0.7f);
    // Here halation is an object as it should be, but the values have the wrong type; true must
    // not pass as the number 1.
    const StageGradeValues wrong =
        readStageGradeValues(Json::parse(R"({"grain": true, "halation": {"sigma": "wide", "amount": null}})"));
    EXPECT_EQ(wrong.grain, 0);
    EXPECT_EQ(wrong.haloSigma, 0);
    EXPECT_EQ(wrong.haloAmount, 0);
}

// A StageGrade local to a test is destroyed before the fixture's members, so while gl_ still
// exists.
class StageGradeLoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl_.ok()); }
    vorn::test::GlWindow gl_;
    TempDir root_;
};

TEST_F(StageGradeLoad, ALookIsLoadedIntoAThreeDimensionalTexture) {
    root_.write("look/warm.json", R"({"vignette": 0.4, "grain": 0.02})");
    root_.write("look/warm.cube", cube(2, 8));
    StageGrade grade;
    LogCapture log;
    ASSERT_TRUE(grade.load(root_.path(), "warm")) << log.all();
    EXPECT_TRUE(log.contains("modern: look warm (LUT 2^3, vignette 0.40, grain 0.020, halation 0.00 above 0.70, "
                             "sigma 0.0000 of the height)"))
        << log.all();
    ASSERT_TRUE(grade.loaded());
    // 2 x 2 x 2 texels of three floats: glGetTexImage fills the whole level, so the array must
    // match the table's size.
    float texels[24] = {};
    glBindTexture(GL_TEXTURE_3D, grade.lut());
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGB16F);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_FLOAT, texels);
    // Red runs fastest, then green, then blue: row 5 = 1 + 2 * 0 + 4 * 1. The tolerance allows for
    // rounding to 16-bit floats.
    EXPECT_NEAR(texels[3 * 5 + 0], 0.5f, 1e-3) << "the file's sixth row is texel (1, 0, 1)";
    EXPECT_NEAR(texels[3 * 5 + 1], 0.05f, 1e-4);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The strength and the grain follow the lighting look's "look" value.
    const StageGrade::Tonemap full = grade.tonemap(2, false);
    EXPECT_TRUE(full.on);
    // The strength stops at 1, so a look value of 2 leaves the vignette at 0.4, while 0.5 halves
    // it to 0.2.
    EXPECT_EQ(full.strength, 1);
    EXPECT_FLOAT_EQ(full.vignette, 0.4f);
    EXPECT_EQ(full.lutSize, 2);
    EXPECT_FLOAT_EQ(grade.tonemap(0.5f, false).vignette, 0.2f);
    EXPECT_FALSE(grade.tonemap(0, false).on);
    EXPECT_FALSE(grade.tonemap(1, true).on) << "no look on an overlay's alpha";
    // Unlike the strength, the grain's factor is not held at 1: 0.01 + 2 * 0.02 = 0.05.
    EXPECT_FLOAT_EQ(grade.grainStrength(0.01f, 2), 0.05f) << "the look's grain counts twice";
    EXPECT_FLOAT_EQ(grade.grainStrength(0.01f, 0), 0.01f);
}

// One grade goes through all the bad looks after a good one, so each refusal is checked against
// the same texture name.
TEST_F(StageGradeLoad, AFailedLoadWarnsAndKeepsTheEarlierLook) {
    root_.write("look/good.json", "{}");
    root_.write("look/good.cube", cube(2, 8));
    root_.write("look/broken.json", "{ not json");
    root_.write("look/nocube.json", "{}");
    root_.write("look/short.json", "{}");
    root_.write("look/short.cube", cube(2, 7));
    root_.write("look/huge.json", "{}");
    root_.write("look/huge.cube", cube(129, 8));
    root_.write("look/array.json", "[1, 2]");
    // A full table lies beside the array, so that the JSON alone is the reason for the refusal.
    root_.write("look/array.cube", cube(2, 8));
    root_.write("look/zero.json", "{}");
    root_.write("look/zero.cube", "LUT_3D_SIZE 0\n");
    root_.write("look/vast.json", "{}");
    root_.write("look/vast.cube", "LUT_3D_SIZE 10000\n1 1 1\n");
    root_.write("look/text.json", "{}");
    root_.write("look/text.cube", "this is no table\nat all\n");
    root_.write("look/nan.json", "{}");
    root_.write("look/nan.cube", cube(2, 7) + "0 nan 0\n");
    // There but no file to read: a pipe nobody writes to, a folder. Told as what they are.
    root_.write("look/piped.json", "{}");
    // A plain open for reading blocks until a writer comes, which would hang the test here; load
    // has to notice the kind of file first.
    ASSERT_EQ(::mkfifo((root_ / "look/piped.cube").c_str(), 0644), 0);
    root_.write("look/folded.json", "{}");
    std::filesystem::create_directories(root_ / "look/folded.cube");
    root_.write("elsewhere/far.json", R"({"grain": 0.5, "halation": {"sigma": 0.01, "amount": 0.5}})");
    root_.write("elsewhere/far.cube", cube(3, 27));
    StageGrade grade;
    ASSERT_TRUE(grade.load(root_.path(), "good"));
    EXPECT_FALSE(grade.hasHalation()) << "no sigma nor amount";
    const GLuint good = grade.lut();
    struct Case {
        const char* name;
        // Text the log must contain. For broken it stops at the prefix, leaving the wording of the
        // parse error open.
        std::string line;
    } cases[] = {
        {"missing", "modern: look missing: no " + (root_ / "look/missing.json").string()},
        {"broken", "modern: look broken: "},
        {"nocube", "modern: look nocube: no nocube.cube (python tools/look/lutgen.py nocube)"},
        {"short", "modern: look short: short.cube is not a 3D LUT (size 2, 21 values)"},
        {"huge", "modern: look huge: huge.cube is not a 3D LUT (size 129, 24 values)"},
        {"array", "modern: look array: " + (root_ / "look/array.json").string() + " holds no JSON object"},
        {"zero", "modern: look zero: zero.cube is not a 3D LUT (size 0, 0 values)"},
        {"vast", "modern: look vast: vast.cube is not a 3D LUT (size 10000, 3 values)"},
        {"text", "modern: look text: text.cube is not a 3D LUT (size 0, 0 values)"},
        {"nan", "modern: look nan: nan.cube holds values that are not finite numbers"},
        {"piped", "[WARN ] modern: look piped: piped.cube cannot be read (not a regular file)"},
        {"folded", "[WARN ] modern: look folded: folded.cube cannot be read (a folder, not a file)"},
    };
    for (const Case& c : cases) {
        // A new capture for each look, so that a line from an earlier one cannot satisfy the
        // check.
        LogCapture log;
        EXPECT_FALSE(grade.load(root_.path(), c.name)) << c.name;
        EXPECT_TRUE(log.contains(c.line)) << c.name << "\n" << log.all();
        EXPECT_EQ(grade.lut(), good) << c.name;
        EXPECT_EQ(grade.name(), "good");
    }
    // A name with a folder part is looked for in that folder.
    ASSERT_TRUE(grade.load(root_.path(), (root_ / "elsewhere/far").string()));
    // The folder part only serves to find the files; the last part alone becomes the name.
    EXPECT_EQ(grade.name(), "far");
    EXPECT_EQ(grade.lutSize(), 3);
    EXPECT_FLOAT_EQ(grade.values().grain, 0.5f);
    EXPECT_TRUE(grade.hasHalation());
    EXPECT_FALSE(glIsTexture(good)) << "the earlier look's table is let go";
}

// The look file's numbers held as the lighting looks' are: one no look can use (3e38, past a
// float's range, a factor beyond 1000) keeps its default, one outside its key's range is held
// at the range's end, and each is told in a warning naming the key; the look still loads.
TEST_F(StageGradeLoad, NumbersNoLookCanUseAreToldAndNotTaken) {
    // 3e38 still fits a float, whose limit is about 3.4e38, so the look's own rules decide:
    // threshold and sigma have an upper end and are held there, while the other keys go to their
    // defaults once past 1000.
    root_.write("look/vast.json", R"({"vignette": 3e38, "grain": 3e38,
        "halation": {"threshold": 3e38, "sigma": 3e38, "amount": 3e38, "tint": [3e38, 3e38, 3e38]}})");
    root_.write("look/vast.cube", cube(2, 8));
    // -1e39 does not fit a float at all and gets a warning of its own. The small negatives are
    // held at 0, and in the tint only the third channel is out of bounds.
    root_.write("look/below.json", R"({"vignette": -0.5, "grain": -1e39,
        "halation": {"threshold": -2, "sigma": 0.2, "amount": -3, "tint": [1, 0.5, -1001]}})");
    root_.write("look/below.cube", cube(2, 8));
    StageGrade grade;
    {
        LogCapture log;
        ASSERT_TRUE(grade.load(root_.path(), "vast")) << log.all();
        const StageGradeValues& v = grade.values();
        EXPECT_EQ(v.vignette, 0);
        EXPECT_EQ(v.grain, 0);
        EXPECT_FLOAT_EQ(v.haloThreshold, 0.99f) << "a range of its own holds any float";
        EXPECT_FLOAT_EQ(v.haloSigma, 0.05f);
        EXPECT_EQ(v.haloAmount, 0);
        EXPECT_EQ(v.haloTint, (std::array<float, 3>{1, 1, 1}));
        for (const char* line : {
                 "[WARN ] modern: look vast: \"vignette\" 3e+38 is beyond 1000 either way: the default kept",
                 "[WARN ] modern: look vast: \"grain\" 3e+38 is beyond 1000 either way: the default kept",
                 "[WARN ] modern: look vast: \"halation.threshold\" 3e+38 is outside 0..0.99: held at 0.99",
                 "[WARN ] modern: look vast: \"halation.sigma\" 3e+38 is outside 0..0.05: held at 0.05",
                 "[WARN ] modern: look vast: \"halation.amount\" 3e+38 is beyond 1000 either way: the default kept",
                 "[WARN ] modern: look vast: \"halation.tint\" 3e+38 is beyond 1000 either way: the default kept",
             })
            EXPECT_TRUE(log.contains(line)) << line << "\n" << log.all();
        // The frame's grain and vignette are the lighting look's alone.
        EXPECT_FLOAT_EQ(grade.grainStrength(0.01f, 1), 0.01f);
        EXPECT_EQ(grade.tonemap(1, false).vignette, 0);
        EXPECT_FALSE(grade.hasHalation());
    }
    {
        LogCapture log;
        ASSERT_TRUE(grade.load(root_.path(), "below")) << log.all();
        const StageGradeValues& v = grade.values();
        EXPECT_EQ(v.vignette, 0);
        EXPECT_EQ(v.grain, 0);
        EXPECT_EQ(v.haloThreshold, 0);
        EXPECT_FLOAT_EQ(v.haloSigma, 0.05f);
        EXPECT_EQ(v.haloAmount, 0);
        EXPECT_EQ(v.haloTint, (std::array<float, 3>{1, 1, 1})) << "a colour is taken whole or not at all";
        for (const char* line : {
                 "[WARN ] modern: look below: \"vignette\" -0.5 is below 0: held at 0",
                 "[WARN ] modern: look below: \"grain\" -1e+39 is beyond the range of a float: the default kept",
                 "[WARN ] modern: look below: \"halation.threshold\" -2 is outside 0..0.99: held at 0",
                 "[WARN ] modern: look below: \"halation.sigma\" 0.2 is outside 0..0.05: held at 0.05",
                 "[WARN ] modern: look below: \"halation.amount\" -3 is below 0: held at 0",
                 "[WARN ] modern: look below: \"halation.tint\" -1001 is beyond 1000 either way: the default kept",
             })
            EXPECT_TRUE(log.contains(line)) << line << "\n" << log.all();
        // One warning for each of the six keys, so nothing is told twice.
        EXPECT_EQ(log.count("[WARN ]"), 6) << log.all();
    }
    // Values within their ranges load without a word.
    root_.write("look/fine.json", R"({"vignette": 0.3, "grain": 0.02,
        "halation": {"threshold": 0.6, "sigma": 0.01, "amount": 0.4, "tint": [1, 0.6, 0.4]}})");
    root_.write("look/fine.cube", cube(2, 8));
    // This capture starts after the two blocks have closed theirs, so their warnings cannot count
    // here.
    LogCapture log;
    ASSERT_TRUE(grade.load(root_.path(), "fine"));
    EXPECT_EQ(log.count("[WARN ]"), 0) << log.all();
    EXPECT_TRUE(grade.hasHalation());
}

} // namespace
} // namespace vorn::remastered
