/*
 * Runs the texture cache, and the texture type it hands out, against real image files and a live
 * OpenGL context. The fixture fills an AssetLocator's index by hand and writes images into a
 * classic and an override tree under one temporary folder. A test then builds its own cache over
 * that locator, asks it for textures by name, and checks the returned object, the texels read back
 * from OpenGL and the log lines. The last tests skip the cache and drive the texture directly
 * through its sliced upload and its file load.
 */
#include "gl/texture_cache.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/asset_locator.h"
#include "gl/image.h"
#include "image_files.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::ImageKind;
using vorn::test::LogCapture;
using vorn::test::TempDir;
using vorn::test::writeImage;
namespace fs = std::filesystem;

namespace {

// Green is half transparent, so a loader that dropped a PNG's alpha channel would read back 255
// instead of 128.
const std::array<uint8_t, 4> kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 128};

// Copies the whole of level 0 back from OpenGL, since glGetTexImage has no way to ask for a single
// texel, and leaves the texture bound. The texture must be at least 1 x 1, or px is empty.
std::array<int, 4> firstTexel(const gl::Texture& t) {
    std::vector<unsigned char> px(size_t(t.width) * size_t(t.height) * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Rows must be packed without gaps to fit px: a row 3 texels wide takes 12 bytes, which an
    // alignment of 8 would stretch to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return {px[0], px[1], px[2], px[3]};
}

// A classic tree (main) with its index filled by hand, and an override tree.
class TextureCacheGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        locator.root = dir / "main";
        locator.overrideRoot = dir / "override";
        fs::create_directories(locator.root / "textures" / "original");
        fs::create_directories(locator.overrideRoot / "textures");
    }
    // A classic texture listed in the index under its key.
    fs::path classic(const std::string& file, ImageKind kind, std::array<uint8_t, 4> rgba, int w = 4, int h = 4) {
        // The key is the folded name, while the entry keeps the file name as it is on disk. The
        // second field stays empty; the mip level test below fills it for a texture in the hires
        // folder.
        locator.textures[assetKey(file)] = TextureEntry{file, ""};
        return writeImage(locator.root / "textures" / "original" / file, kind, w, h, rgba);
    }
    // Writes the file only and adds nothing to the index. The key becomes the file name unchanged,
    // so it must already be in folded form for a request such as "WALL.png" to reach it. The
    // content is PNG whatever the extension says.
    fs::path upgraded(const std::string& key, std::array<uint8_t, 4> rgba, int w = 8, int h = 8) {
        return writeImage(locator.overrideRoot / "textures" / key, ImageKind::Png, w, h, rgba);
    }
    // Listed like a good texture, so that a test fails in the decoder and not in the lookup.
    fs::path rawClassic(const std::string& file, const std::string& bytes) {
        locator.textures[assetKey(file)] = TextureEntry{file, ""};
        return dir.write("main/textures/original/" + file, bytes);
    }

    TempDir dir;
    AssetLocator locator;
};

} // namespace

TEST_F(TextureCacheGl, ReadsPngBmpAndTgaFromTheClassicTree) {
    classic("a.png", ImageKind::Png, kGreen, 4, 2);
    classic("b.bmp", ImageKind::Bmp, kRed, 3, 5);
    classic("c.tga", ImageKind::Tga, kBlue, 2, 2);
    gl::TextureCache cache(locator);
    struct Case {
        const char* name;
        int w, h;
        bool alpha;
        std::array<int, 4> texel;
    };
    // Unequal sides would show a swapped width and height. The TGA's texels are opaque, yet it
    // counts as having alpha, so hasAlpha follows the file's channels and not the values in them.
    for (const Case& c : {Case{"a.png", 4, 2, true, {0, 255, 0, 128}}, Case{"b.bmp", 3, 5, false, {255, 0, 0, 255}},
                          Case{"c.tga", 2, 2, true, {0, 0, 255, 255}}}) {
        SCOPED_TRACE(c.name);
        gl::Texture* t = cache.get(c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, c.w);
        EXPECT_EQ(t->height, c.h);
        EXPECT_EQ(t->hasAlpha, c.alpha);
        EXPECT_EQ(t->name, c.name);
        EXPECT_FALSE(t->hasMips); // a plain 2001 texture
        EXPECT_EQ(firstTexel(*t), c.texel);
    }
}

TEST_F(TextureCacheGl, NamesDifferingInCaseAndBlanksShareOneTexture) {
    classic("wall_01.bmp", ImageKind::Bmp, kRed);
    gl::TextureCache cache(locator);
    // Folding lowers the case and turns the blank into an underscore, which gives the listed key
    // "wall_01.bmp". The equal pointers below show that both spellings reach one cache entry.
    gl::Texture* a = cache.get("Wall 01.BMP");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, cache.get("wall_01.bmp"));
    EXPECT_EQ(a->name, "wall_01.bmp");
}

TEST_F(TextureCacheGl, AMissIsReportedOnceAndRemembered) {
    gl::TextureCache cache(locator);
    LogCapture log;
    EXPECT_EQ(cache.get("Nowhere.png"), nullptr);
    EXPECT_EQ(cache.get("nowhere.png"), nullptr);
    // The line quotes the name as first asked for. The second request folds to the same key and
    // finds the remembered miss, so the shorter text also counts 1.
    EXPECT_EQ(log.count("texture not found: Nowhere.png"), 1);
    EXPECT_EQ(log.count("texture not found"), 1);
}

TEST_F(TextureCacheGl, TheOverrideTreeComesFirstAndLinksItsTwin) {
    classic("wall.png", ImageKind::Png, kBlue, 4, 4);
    upgraded("wall.png", kRed, 16, 16);
    gl::TextureCache cache(locator);
    gl::Texture* t = cache.get("WALL.png");
    ASSERT_NE(t, nullptr);
    // The two files differ in both size and colour, so either check tells which tree the texture
    // came from.
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(firstTexel(*t), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_TRUE(t->hasMips); // directly in the override tree's textures folder
    ASSERT_NE(t->original, nullptr);
    // The twin is cached under the key with "2001:" in front, so it cannot collide with the
    // upgraded texture of the same name.
    EXPECT_EQ(t->original->name, "2001:wall.png");
    EXPECT_EQ(t->original->width, 4);
    EXPECT_EQ(firstTexel(*t->original), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(cache.original("wall.png"), t->original);
}

TEST_F(TextureCacheGl, NoTwinWithoutAnOverrideRootOrWithoutTheClassicPipeline) {
    classic("wall.png", ImageKind::Png, kBlue);
    upgraded("wall.png", kRed);
    {
        // Only the twin is dropped: the 8-wide override file still wins over the classic one.
        locator.wantOriginals = false;
        gl::TextureCache cache(locator);
        gl::Texture* t = cache.get("wall.png");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, 8);
        EXPECT_EQ(t->original, nullptr);
    }
    {
        locator.wantOriginals = true;
        locator.overrideRoot.clear();
        // A new cache is needed here, because the one above has already remembered the 8-wide
        // texture under this key.
        gl::TextureCache cache(locator);
        gl::Texture* t = cache.get("wall.png");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, 4); // the classic file itself
        EXPECT_EQ(t->original, nullptr);
    }
}

TEST_F(TextureCacheGl, AnUpgradedTextureWhoseTwinIsMissingStillLoads) {
    upgraded("lamp.png", kRed);
    locator.textures["lamp.png"] = TextureEntry{"lamp.png", ""}; // listed, but no file
    gl::TextureCache cache(locator);
    LogCapture log;
    gl::Texture* t = cache.get("Lamp.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->original, nullptr);
    EXPECT_TRUE(log.contains("texture not found: Lamp.png (2001)"));
    EXPECT_EQ(cache.original("lamp.png"), nullptr); // remembered under the "2001:" key
    // Still 1 after original() asked again, so the missing twin was not looked for a second time.
    EXPECT_EQ(log.count("(2001)"), 1);
}

TEST_F(TextureCacheGl, BadImagesGiveTheDecodersReasonAndNull) {
    // A valid file outside the classic tree, used only as a source of bytes to cut in half.
    const std::string png = vorn::test::readFile(writeImage(dir / "good.png", ImageKind::Png, 16, 16, kRed));
    // The eight-byte PNG signature is intact, so the file passes as a PNG at first sight and has
    // to be refused for what follows.
    const fs::path corrupt = rawClassic("corrupt.png", "\x89PNG\r\n\x1a\n this is not a png at all");
    const fs::path truncated = rawClassic("truncated.png", png.substr(0, png.size() / 2));
    const fs::path empty = rawClassic("empty.tga", "");
    gl::TextureCache cache(locator);
    for (const fs::path& file : {corrupt, truncated, empty}) {
        SCOPED_TRACE(file.string());
        // Made anew for each file, so the counts below start from zero.
        LogCapture log;
        EXPECT_EQ(cache.get(file.filename().string()), nullptr);
        const std::string prefix = "texture load failed: " + file.string() + " (";
        ASSERT_EQ(log.count(prefix), 1) << log.all();
        for (std::string line : log.lines())
            if (line.find(prefix) != std::string::npos) {
                while (!line.empty() && line.back() == '\n') line.pop_back();
                // More than two characters must follow the prefix: the closing bracket and a
                // reason of at least two. An empty reason leaves only ")" and fails.
                EXPECT_GT(line.size(), line.find(prefix) + prefix.size() + 2) << "no reason in: " << line;
                EXPECT_EQ(line.back(), ')');
            }
        EXPECT_TRUE(log.contains("texture not found: " + file.filename().string()));
        EXPECT_EQ(cache.get(file.filename().string()), nullptr);
        // The two are the load failure and the not-found line. The path in the first also contains
        // "textures", so this counts lines and not occurrences.
        EXPECT_EQ(log.count("texture"), 2); // no second attempt
    }
    // The game goes on: other textures still load.
    classic("fine.png", ImageKind::Png, kRed);
    // This entry was listed after the cache was built, so the cache must not work from a copy of
    // the index taken at construction.
    EXPECT_NE(cache.get("fine.png"), nullptr);
}

TEST_F(TextureCacheGl, DescForAsksMipLevelsOfUpgradedTexturesOnly) {
    locator.textures["hi.bmp"] = TextureEntry{"hi.png", "hi.png"};
    locator.textures["lo.bmp"] = TextureEntry{"lo.png", ""};
    gl::TextureCache cache(locator);
    // None of these files exists: the choice is made from the key and the path alone.
    EXPECT_TRUE(cache.descFor("hi.bmp", locator.root / "textures" / "hires" / "hi.png").mipmaps);
    EXPECT_FALSE(cache.descFor("lo.bmp", locator.root / "textures" / "original" / "lo.png").mipmaps);
    EXPECT_TRUE(cache.descFor("lo.bmp", locator.overrideRoot / "textures" / "lo.bmp").mipmaps);
    // The parent folder is called "textures" here too, but it is not the one directly under the
    // override root.
    EXPECT_FALSE(cache.descFor("lo.bmp", locator.overrideRoot / "ui" / "textures" / "lo.bmp").mipmaps);
    const gl::TextureDesc d = cache.descFor("lo.bmp", "x.png");
    EXPECT_FALSE(d.clamp);
    EXPECT_TRUE(d.linear);
}

TEST_F(TextureCacheGl, WhiteIsOneOpaqueTexelMadeOnce) {
    gl::TextureCache cache(locator);
    gl::Texture* w = cache.white();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w, cache.white());
    EXPECT_EQ(w->width, 1);
    EXPECT_EQ(firstTexel(*w), (std::array<int, 4>{255, 255, 255, 255}));
    glBindTexture(GL_TEXTURE_2D, w->id);
    GLint wrap = 0, filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(wrap, GL_REPEAT);
    // OpenGL's own default is GL_NEAREST_MIPMAP_LINEAR, so this value shows that the filter was
    // set on purpose.
    EXPECT_EQ(filter, GL_LINEAR);
}

TEST_F(TextureCacheGl, WithoutALoaderAskingAheadHasNothingToWaitFor) {
    classic("wall.png", ImageKind::Png, kRed);
    gl::TextureCache cache(locator);
    EXPECT_TRUE(cache.askAhead("wall.png"));
    EXPECT_NE(cache.get("wall.png"), nullptr);
}

TEST_F(TextureCacheGl, SlicedUploadMakesTheWholeChain) {
    gl::Image image;
    ASSERT_TRUE(image.load(vorn::test::writePatternPng(dir / "tall.png", 16, 130)));
    {
        gl::Texture t;
        // 130 rows in slices of 64 make bands of 64, 64 and 2 rows, so the short last band is
        // covered too.
        t.uploadInSlices(image, gl::TextureDesc{false, false, true}, 64); // three bands
        EXPECT_FALSE(t.hasMips);
        EXPECT_TRUE(t.hasAlpha);
        EXPECT_EQ(t.path, dir / "tall.png");
        std::vector<unsigned char> px(16 * 130 * 4);
        // Nothing binds t here: the read relies on uploadInSlices leaving it bound. Comparing all
        // the pixels would catch a band placed at the wrong row.
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        EXPECT_EQ(px, vorn::test::patternPixels(16, 130));
    }
    {
        // Mip levels asked for, none prepared: OpenGL makes them, down to 1 x 1.
        gl::Texture t;
        t.uploadInSlices(image, gl::TextureDesc{true, false, true}, 64);
        EXPECT_TRUE(t.hasMips);
        GLint w = 0, h = 0;
        // Level 7 is the last one: 130 halves to 65, 32, 16, 8, 4, 2 and 1, while 16 reaches 1 at
        // level 4 and stays there. A level that was never made would report 0.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 7, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 7, GL_TEXTURE_HEIGHT, &h);
        EXPECT_EQ(w, 1);
        EXPECT_EQ(h, 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(TextureCacheGl, AFailedLoadLeavesTheTextureAsItWas) {
    gl::Texture t;
    ASSERT_TRUE(t.loadFile(writeImage(dir / "ok.tga", ImageKind::Tga, 2, 3, kRed), gl::TextureDesc{true, false, true}));
    EXPECT_TRUE(t.hasMips);
    const GLuint id = t.id;
    // Two bytes are too few for a TGA header. The failure must come before anything in t is
    // replaced, so the id, the size and the path still describe the first file.
    EXPECT_FALSE(t.loadFile(dir.write("bad.tga", "xx"), {}));
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.height, 3);
    EXPECT_EQ(t.path, dir / "ok.tga");
}
