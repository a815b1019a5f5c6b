#include "render/bitmap_font.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "gl/texture.h"
#include "render/world/render_world.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// An atlas record without a GL texture: the font reads only its cache name.
gl::Texture atlasNamed(const std::string& name) {
    gl::Texture t;
    t.name = name;
    return t;
}

// A 4-letter font "ABC1" in 10 x 20 cells from (0, 0) of a 40 x 40 atlas.
BitmapFont abcFont(const gl::Texture* atlas, float scaleX = 1, float scaleY = 1) {
    BitmapFont f;
    f.init(atlas, "ABC1", scaleX, scaleY, 0, 0, 10, 20, 40, 40);
    return f;
}

} // namespace

TEST(FontKey, FileNameBeforeItsFirstDotInLowerCase) {
    EXPECT_EQ(fontKey("ui/Panels1.TGA"), "panels1");
    EXPECT_EQ(fontKey("a\\b\\Text1.tga"), "text1");
    EXPECT_EQ(fontKey("omisc"), "omisc");
    EXPECT_EQ(fontKey("x/y.z.png"), "y");
    EXPECT_EQ(fontKey(""), "");
}

TEST(FontMetricsFile, AMissingFileIsSilent) {
    LogCapture log;
    EXPECT_FALSE(loadFontMetrics("/nonexistent/font.json"));
    EXPECT_EQ(log.lines().size(), 0u);
}

// A pipe with nobody writing to it (or a folder) where the metrics should be is refused at
// once and said, so that the start-up neither waits for ever nor stays silent.
TEST(FontMetricsFile, APipeOrAFolderIsRefusedAtOnceAndSaid) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0644), 0);
    std::filesystem::create_directories(dir / "folder.json");
    for (const auto& [name, why] :
         {std::pair{"pipe.json", "not a regular file"}, std::pair{"folder.json", "a folder"}}) {
        LogCapture log;
        EXPECT_FALSE(loadFontMetrics(dir / name));
        EXPECT_TRUE(log.contains("[WARN ] font: " + (dir / name).string() + ": cannot be read (" + why)) << log.all();
    }
}

TEST(FontMetricsFile, ReadsAdvancesAndDefaultsTheFallbackToTheirMean) {
    TempDir dir;
    const auto file = dir.write("readtest.json", R"({"atlas": "fonts/ReadTest.tga", "pad": 1.5, "tracking": 2,
        "nominalSpace": 3, "advance": {"A": 6, "B": 10, " ": 100, "long": 50}})");
    LogCapture log;
    ASSERT_TRUE(loadFontMetrics(file));
    EXPECT_TRUE(log.contains("font: fonts/ReadTest.tga in proportion (2 letters, readtest.json)"));
    const FontMetrics& m = fontMetricsRegistry().at("readtest");
    EXPECT_FLOAT_EQ(m.pad, 1.5f);
    EXPECT_FLOAT_EQ(m.tracking, 2);
    EXPECT_FLOAT_EQ(m.nominalSpace, 3);
    EXPECT_FLOAT_EQ(m.advance['A'], 6);
    EXPECT_FLOAT_EQ(m.advance[' '], 100);
    EXPECT_FLOAT_EQ(m.advance['l'], 0); // longer keys are ignored
    EXPECT_FLOAT_EQ(m.fallback, 8);     // mean of A and B, the blank left out
}

TEST(FontMetricsFile, MalformedFilesAreReportedAndChangeNothing) {
    TempDir dir;
    ASSERT_TRUE(loadFontMetrics(dir.write("keep.json", R"({"atlas": "keep.tga", "advance": {"A": 5}})")));
    const std::vector<std::string> bad{
        R"({"atlas": "keep.tga", "advance": {"A": 5})",              // not JSON
        R"({"atlas": "keep.tga"})",                                  // no advance
        R"({"advance": {"A": 9}})",                                  // no atlas
        R"({"atlas": "keep.tga", "advance": [9]})",                  // advance not an object
        R"({"atlas": "keep.tga", "advance": {"A": "wide"}})",        // a letter's advance not a number
        R"({"atlas": "keep.tga", "pad": "x", "advance": {"A": 9}})", // pad not a number
        R"({"atlas": 7, "advance": {"A": 9}})",                      // atlas not a text
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        const auto file = dir.write("bad.json", text);
        LogCapture log;
        EXPECT_FALSE(loadFontMetrics(file));
        EXPECT_TRUE(log.contains("font: " + file.string() + ": ")) << log.all();
        EXPECT_FLOAT_EQ(fontMetricsRegistry().at("keep").advance['A'], 5);
    }
}

TEST(FontMetricsFile, AtlasesWithTheSameKeyShareOneEntryAndTheLaterWins) {
    TempDir dir;
    ASSERT_TRUE(loadFontMetrics(dir.write("a.json", R"({"atlas": "sharekey.tga", "advance": {"A": 4}})")));
    const FontMetrics* first = &fontMetricsRegistry().at("sharekey");
    ASSERT_TRUE(loadFontMetrics(dir.write("b.json", R"({"atlas": "ui/SHAREKEY.png", "advance": {"A": 9}})")));
    EXPECT_EQ(&fontMetricsRegistry().at("sharekey"), first); // pointers stay valid
    EXPECT_FLOAT_EQ(first->advance['A'], 9);
}

TEST(BitmapFontLayout, CellsInReadingOrderWithAHalfTexelInset) {
    BitmapFont f;
    // 3 cells of 10 x 20 fit in a row of a 32-wide atlas; the fourth starts the next row.
    f.init(nullptr, "ABCD", 2, 3, 1, 2, 10, 20, 32, 64);
    EXPECT_EQ(f.letterCount, 4);
    EXPECT_FLOAT_EQ(f.advance, 20);
    EXPECT_FLOAT_EQ(f.lineHeight, 60);
    EXPECT_EQ(f.metrics, nullptr);
    const BitmapFont::Glyph& a = f.glyphs[0];
    EXPECT_FLOAT_EQ(a.corner[0][1], -60);
    EXPECT_FLOAT_EQ(a.corner[2][0], 20);
    EXPECT_FLOAT_EQ(a.uv[0][0], 1.5f / 32);
    EXPECT_FLOAT_EQ(a.uv[0][1], 2.5f / 64);
    EXPECT_FLOAT_EQ(a.uv[2][0], 11.0f / 32);
    EXPECT_FLOAT_EQ(a.uv[2][1], 21.5f / 64);
    const BitmapFont::Glyph& d = f.glyphs[3];
    EXPECT_FLOAT_EQ(d.uv[0][0], 1.5f / 32);  // back at originX
    EXPECT_FLOAT_EQ(d.uv[0][1], 22.5f / 64); // one row down
    EXPECT_EQ(f.glyphIndex['D'], 3);
    EXPECT_TRUE(f.present['D']);
    EXPECT_FALSE(f.present['E']);
}

TEST(BitmapFontLayout, AtMost256LettersAndARepeatedLetterTakesItsLastCell) {
    BitmapFont f;
    std::string letters(300, 'x');
    f.init(nullptr, letters, 1, 1, 0, 0, 1, 1, 1024, 1024);
    EXPECT_EQ(f.letterCount, 256);
    EXPECT_EQ(f.glyphIndex['x'], 255);
}

TEST(BitmapFontMeasure, MonospacedCountsEveryByte) {
    const BitmapFont f = abcFont(nullptr);
    EXPECT_FLOAT_EQ(f.measure("AB\nC", 2), 4 * (10 + 2));
    EXPECT_FLOAT_EQ(f.measure("", 2), 0);
}

TEST(BitmapFontMeasure, ProportionalGivesTheWidestLine) {
    TempDir dir;
    ASSERT_TRUE(loadFontMetrics(dir.write("m.json", R"({"atlas": "measure.tga", "tracking": 1, "nominalSpace": 0.5,
        "advance": {"A": 4, "B": 6, "C": 3}})")));
    const gl::Texture atlas = atlasNamed("ui/measure.tga");
    const BitmapFont f = abcFont(&atlas, 2);
    ASSERT_NE(f.metrics, nullptr);
    const float s = 3;
    // A line: (a + tracking) x scale + spacing - nominalSpace per letter.
    const float ab = (4 + 1) * 2 + (s - 0.5f) + (6 + 1) * 2 + (s - 0.5f);
    EXPECT_FLOAT_EQ(f.measure("AB\nC", s), ab);
    EXPECT_FLOAT_EQ(f.measure("C\nAB", s), ab);
    // Lower case the font lacks is measured as its capital; unknown letters take the fallback.
    EXPECT_FLOAT_EQ(f.measure("a", s), f.measure("A", s));
    EXPECT_FLOAT_EQ(f.measure("Z", s), (13.0f / 3 + 1) * 2 + (s - 0.5f));
}

TEST(BitmapFontMeasure, OnlyABlankListedGivesAZeroFallback) {
    TempDir dir;
    ASSERT_TRUE(loadFontMetrics(dir.write("blank.json", R"({"atlas": "blankonly.tga", "tracking": 2,
        "nominalSpace": 1, "advance": {" ": 5}})")));
    const gl::Texture atlas = atlasNamed("blankonly.tga");
    const BitmapFont f = abcFont(&atlas, 3);
    ASSERT_NE(f.metrics, nullptr);
    EXPECT_FLOAT_EQ(f.metrics->fallback, 0);
    EXPECT_FLOAT_EQ(f.measure("A", 4), 2 * 3 + 4 - 1);
}

TEST(BitmapFontDraw, StylesSetBlendAndAlphaTest) {
    struct Case {
        int style;
        gl::BlendMode blend;
        bool alphaTest;
    };
    const BitmapFont f = abcFont(nullptr);
    for (const Case& c : {Case{0, gl::BlendMode::Alpha, true}, Case{1, gl::BlendMode::Opaque, true},
                          Case{2, gl::BlendMode::Opaque, false}, Case{3, gl::BlendMode::Add, false},
                          Case{7, gl::BlendMode::Alpha, false}}) {
        render::RenderWorld world;
        f.draw(world, "A", 0, 0, 0, 0x80112233u, c.style, 1, 1);
        ASSERT_EQ(world.quads.size(), 1u);
        const Quad2D& q = world.quads[0];
        EXPECT_EQ(q.blend, c.blend) << c.style;
        EXPECT_EQ(q.alphaTest, c.alphaTest) << c.style;
        EXPECT_TRUE(q.glyph);
        EXPECT_FALSE(q.nearest);
        EXPECT_EQ(q.kind, QuadKind::Plain);
        EXPECT_FLOAT_EQ(q.anchor, 0.5f);
        EXPECT_EQ(q.colour[2], 0x80112233u);
    }
}

TEST(BitmapFontDraw, MonospacedPlacementBlanksAndLines) {
    const BitmapFont f = abcFont(nullptr);
    render::RenderWorld world;
    f.draw(world, "A B\nC", 100, 50, 2, 0xFFFFFFFFu, 0, 1, 1);
    ASSERT_EQ(world.quads.size(), 3u); // the blank and the newline draw nothing
    EXPECT_FLOAT_EQ(world.quads[0].pos[0].x, 100);
    EXPECT_FLOAT_EQ(world.quads[0].pos[0].y, 30); // the cell stands on y
    EXPECT_FLOAT_EQ(world.quads[0].pos[1].y, 50);
    EXPECT_FLOAT_EQ(world.quads[1].pos[0].x, 100 + 2 * 12); // the blank advanced
    EXPECT_FLOAT_EQ(world.quads[2].pos[0].x, 100);          // a new line starts at x
    EXPECT_FLOAT_EQ(world.quads[2].pos[1].y, 50 + 1.2f * 20);
    world.quads.clear();
    f.draw(world, "", 0, 0, 0, 0xFFFFFFFFu, 0, 1, 1);
    EXPECT_TRUE(world.quads.empty());
}

TEST(BitmapFontDraw, DrawScaleAlsoScalesPositions) {
    const BitmapFont f = abcFont(nullptr);
    render::RenderWorld world;
    f.draw(world, "A", 100, 50, 0, 0xFFFFFFFFu, 0, 2, 3);
    ASSERT_EQ(world.quads.size(), 1u);
    EXPECT_FLOAT_EQ(world.quads[0].pos[0].x, 200);
    EXPECT_FLOAT_EQ(world.quads[0].pos[2].x, 220);
    EXPECT_FLOAT_EQ(world.quads[0].pos[2].y, 150);
}

TEST(BitmapFontDraw, LetterLookup) {
    BitmapFont f;
    f.init(nullptr, "ABa", 1, 1, 0, 0, 10, 10, 100, 100);
    render::RenderWorld world;
    f.draw(world, "abZ9", 0, 0, 0, 0xFFFFFFFFu, 0, 1, 1);
    ASSERT_EQ(world.quads.size(), 4u);
    auto u0 = [&](size_t i) { return world.quads[i].uv[0].x; };
    EXPECT_FLOAT_EQ(u0(0), f.glyphs[2].uv[0][0]); // "a" is in the font: itself
    EXPECT_FLOAT_EQ(u0(1), f.glyphs[1].uv[0][0]); // "b" is not: drawn as "B"
    EXPECT_FLOAT_EQ(u0(2), f.glyphs[0].uv[0][0]); // "Z" is not: the first glyph
    EXPECT_FLOAT_EQ(u0(3), f.glyphs[0].uv[0][0]); // a digit the font lacks: the first glyph
}

TEST(BitmapFontDraw, ProportionalPenWithPad) {
    TempDir dir;
    ASSERT_TRUE(loadFontMetrics(dir.write("p.json", R"({"atlas": "pentest.tga", "pad": 2, "tracking": 1,
        "advance": {"A": 5, "B": 7}})")));
    const gl::Texture atlas = atlasNamed("pentest.tga");
    const BitmapFont f = abcFont(&atlas, 2);
    render::RenderWorld world;
    f.draw(world, "AB A", 100, 0, 1, 0xFFFFFFFFu, 0, 1, 1);
    ASSERT_EQ(world.quads.size(), 3u);
    // left = pen - scale x pad; the pen moves by (a + tracking) x scale + spacing.
    EXPECT_FLOAT_EQ(world.quads[0].pos[0].x, 100 - 4);
    EXPECT_FLOAT_EQ(world.quads[1].pos[0].x, 100 + 13 - 4);
    // The blank advances by the fallback (the mean, 6).
    EXPECT_FLOAT_EQ(world.quads[2].pos[0].x, 100 + 13 + 17 + 15 - 4);
}
