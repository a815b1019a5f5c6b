// The effect files of the fight effects from hostile folders: missing, broken, of the wrong
// types, out of their limits or huge. Each gives one warning that names the file (none when
// it is missing) and leaves the record as it was.
#include "remastered/effects/fx_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// A PNG of only a signature and a header chunk that declares the size (no pixels).
std::string pngHeaderOnly(uint32_t w, uint32_t h) {
    // PNG stores its integers with the high byte first, so the shifts run 24, 16, 8, 0: a width of
    // 9000 (0x2328) becomes the bytes 00 00 23 28.
    auto be = [](std::string& s, uint32_t v) {
        for (int k = 3; k >= 0; --k) s.push_back(char((v >> (8 * k)) & 255));
    };
    // The body starts at the chunk's type because the checksum covers the type and the data but
    // not the length, which is put in front later.
    std::string body = "IHDR";
    be(body, w);
    be(body, h);
    // The length of 5 must be given: the literal holds zero bytes, and a plain conversion from it
    // would stop at the first one and leave the header three bytes short.
    body += std::string("\x08\x06\x00\x00\x00", 5);
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
        crc ^= c;
        // One bit of the CRC-32 per turn. 0u - (crc & 1u) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is mixed in only for a set bit. The closing inversion
        // is the ~crc below.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    // 13 counts the data alone, 4 + 4 + 5 bytes, without the four letters of the type.
    be(png, 13);
    png += body;
    be(png, ~crc);
    return png;
}

} // namespace

TEST(FxFiles, GlassTableWithinItsLimits) {
    TempDir dir;
    GlassTable t;
    // One good entry goes in first and the same table serves every later read, so a refused file
    // that cleared, replaced or added to it would be noticed.
    ASSERT_TRUE(readGlassFile(dir.write("ok.json", R"({"props": {"stage1:car01": [[0, 1, 0, 0, 0, -1]]}})"), t));
    ASSERT_EQ(t["stage1:car01"].size(), 1u);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"syntax", R"({"props": {"stage1:car01": [[0, 1, 0)"},
        {"a string point", R"({"props": {"stage1:car01": [[0, "1", 0, 0, 0, -1]]}})"},
        {"five numbers", R"({"props": {"stage1:car01": [[0, 1, 0, 0, 0]]}})"},
        {"props a list", R"({"props": [1, 2]})"},
        {"a point not a list", R"({"props": {"stage1:car01": [7]}})"},
        {"a root list", R"([1, 2, 3])"},
        {"a number beyond float", R"({"props": {"stage1:car01": [[0, 1e300, 0, 0, 0, 1]]}})"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // The file on disk is bad.json, yet the warning is expected to say glass.json: that name
        // is fixed text, not taken from the path.
        EXPECT_FALSE(readGlassFile(dir.write("bad.json", c.text), t)) << c.name;
        EXPECT_EQ(log.count("modern: glass.json: "), 1) << c.name << "\n" << log.all();
        // The size is checked before the lookup below, since [] on a missing key would insert an
        // empty entry and hide its loss from a later count.
        EXPECT_EQ(t.size(), 1u) << c.name;
        EXPECT_EQ(t["stage1:car01"].size(), 1u) << c.name;
    }
    // Too many points for one prop: refused whole, the table as it was.
    std::string many = R"({"props": {"stage1:car01": [)";
    // The <= writes one point more than the limit, 4097 for 4096. Each point is valid by itself,
    // so only the count can cause the refusal.
    for (size_t i = 0; i <= kMaxGlassPoints; ++i) many += std::string(i ? "," : "") + "[0,1,0,0,0,1]";
    many += "]}}";
    LogCapture log;
    EXPECT_FALSE(readGlassFile(dir.write("many.json", many), t));
    EXPECT_TRUE(log.contains("modern: glass.json: the glass of stage1:car01 has 4097 entries, more than 4096"))
        << log.all();
    EXPECT_EQ(t["stage1:car01"].size(), 1u);
    // Missing: silent.
    LogCapture quiet;
    // A second capture is needed here, as the first already holds the refusal above.
    EXPECT_FALSE(readGlassFile(dir / "none.json", t));
    EXPECT_TRUE(quiet.all().empty()) << quiet.all();
}

TEST(FxFiles, AHugeFileIsRefusedUnread) {
    TempDir dir;
    const auto file = dir / "blood_splash.json";
    {
        // The stream lives in its own block so that it is flushed and closed before the file is
        // read.
        std::ofstream out(file, std::ios::binary);
        out << "{\"frames\": 18, \"pad\": \"";
        const std::string block(1 << 20, 'x');
        // The limit shifted by 20 is 16 in MiB, and <= makes that 17 blocks, so the file is over
        // the limit by more than its few bytes of JSON.
        for (size_t i = 0; i <= (kMaxEffectFileBytes >> 20); ++i) out << block;
        out << "\"}";
    }
    SplashAtlas a;
    // 7 is neither the default nor the 18 in the file, so a read that took the value or reset the
    // record would show.
    a.frames = 7;
    LogCapture log;
    EXPECT_FALSE(readBloodSplashFile(file, a));
    EXPECT_TRUE(log.contains("modern: blood_splash.json: ")) << log.all();
    EXPECT_TRUE(log.contains("more than the 16 MiB")) << log.all();
    EXPECT_EQ(a.frames, 7);
}

TEST(FxFiles, SplashAndFlipBookValuesOutOfTheirRange) {
    TempDir dir;
    struct Case {
        const char* text;
        const char* says;
    } splash[] = {
        {R"({"frames": 0})", "\"frames\" is 0"},
        {R"({"frames": 1e12})", "\"frames\" is 2147483647"},
        {R"({"cols": -3})", "\"cols\" is -3"},
        {R"({"fps": 0})", "\"fps\" is not above 0"},
        {R"({"thick": -1})", "\"thick\" is not above 0"},
        {R"({"fps": "sixty"})", "\"fps\" is not a number"},
        {R"({"side": {"u": [0.3, -0.3], "v": [0, 1]}})", "does not run from low to high"},
        {R"({"side": {"u": [0, 1]}})", "modern: blood_splash.json: "},
        {R"({"front": 3})", "\"front\" is not an object"},
    };
    for (const auto& c : splash) {
        SplashAtlas a;
        LogCapture log;
        EXPECT_FALSE(readBloodSplashFile(dir.write("s.json", c.text), a)) << c.text;
        // The text tells the reasons apart. A count of 1e12 is reported as 2147483647, held at the
        // largest int instead of wrapping round.
        EXPECT_TRUE(log.contains(c.says)) << c.text << "\n" << log.all();
        EXPECT_EQ(a.frames, 18) << c.text;
        // The cases with a bad "side" give 0.3 or 0 as its first number, so the default here shows
        // that no half-read rectangle was stored.
        EXPECT_FLOAT_EQ(a.side[0], -0.33f) << c.text;
    }
    struct Flip {
        const char* text;
        bool read;
    } flips[] = {
        {R"({"frames": 20, "extent": [1, 2, 3, 4]})", true},
        {R"({"frames": 20})", false},                               // "extent" is required
        {R"({"frames": 20, "extent": [1, 2, 3]})", false},          // four numbers
        {R"({"frames": 20, "extent": [1, 2, 3, "4"]})", false},     // numbers
        {R"({"frames": 99999, "extent": [1, 2, 3, 4]})", false},    // beyond the frames a sheet may hold
        {R"({"keys": 0, "extent": [1, 2, 3, 4]})", false},          // at least one key
        {R"({"cols": 0, "rows": 0, "extent": [1, 2, 3, 4]})", true}, // read; the flip-book is then not used
    };
    for (const Flip& f : flips) {
        ExplosionAtlas a;
        LogCapture log;
        EXPECT_EQ(readExplosionFrames(dir.write("e.json", f.text), a), f.read) << f.text;
        if (!f.read) {
            EXPECT_EQ(log.count("modern: explosion_frames.json: "), 1) << f.text << "\n" << log.all();
            // Several refused texts carry a good "frames" of 20 beside a bad "extent"; the default
            // 33 shows that the good value is not kept either.
            EXPECT_EQ(a.frames, 33) << f.text;
        }
    }
}

TEST(FxFiles, SheetDescriptionsAndPictures) {
    TempDir dir;
    struct Case {
        const char* text;
        bool read;
    } cases[] = {
        {R"({"frames": 12, "cols": 4, "rows": 3, "inbetween": 1})", true},
        {R"({"frames": -1})", false},
        {R"({"cols": 0})", false},
        {R"({"rows": 100000})", false},
        {R"({"inbetween": -2})", false},
        {R"({"half": 0})", false},
        {R"({"centre": [1]})", false},
        {R"({"rotations": [[[1, 0], [0]]]})", false},
        {R"({"rotations": {"a": 1}})", false},
        {R"({"towardsCamera": null})", false},
        {R"(not json)", false},
    };
    for (const Case& c : cases) {
        FxSheet s;
        LogCapture log;
        EXPECT_EQ(readFxSheetFile(dir.write("hit_sparks.json", c.text), "hit_sparks", s), c.read) << c.text;
        if (c.read) {
            // One in-between frame after each key puts the keys two frames apart, so an
            // "inbetween" of 1 gives 2 steps.
            EXPECT_EQ(s.steps, 2);
        } else {
            EXPECT_EQ(log.count("modern: hit_sparks.json: "), 1) << c.text << "\n" << log.all();
            EXPECT_EQ(s.frames, 29) << c.text;
        }
    }
    // A picture whose header declares more than a sheet may hold is refused before decoding.
    gl::Texture texture;
    LogCapture log;
    // One side over the limit is enough: 9000 is too large, 64 is not. With no pixels in the file
    // a decoder would fail as well, so the message checked next is what proves the size was the
    // reason.
    EXPECT_FALSE(loadFxPicture(dir.write("fx/finisher.png", pngHeaderOnly(9000, 64)), texture, {}));
    EXPECT_TRUE(log.contains("modern: finisher.png: 9000x64, larger than 8192 a side")) << log.all();
    // OpenGL never hands out 0 as a texture name, so 0 means that no texture was made.
    EXPECT_EQ(texture.id, 0u);
    // A missing picture: nothing to say; a sheet without its picture is not loaded.
    LogCapture quiet;
    FxSheet s;
    // The folder still holds the files written above, but none of them is called "none".
    EXPECT_FALSE(loadFxSheet(dir.path(), "none", texture, s));
    EXPECT_TRUE(quiet.all().empty()) << quiet.all();
}
