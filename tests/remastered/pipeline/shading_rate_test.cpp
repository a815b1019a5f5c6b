// The shading-rate image: the rate measured from a picture on this driver, the image shown
// over a picture, the conditions that keep it unused, and the pipeline leaving it off where
// the extension is missing.
#include "remastered/pipeline/shading_rate.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/core/settings.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/program_catalogue.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Shared by the whole file because recordBind is a plain function with no object to write to. The
// count runs on until a test sets it back to zero.
GLuint boundImage = 0;
int bindCalls = 0;
void recordBind(GLuint texture) {
    boundImage = texture;
    ++bindCalls;
}

class ShadingRate : public vorn::test::GlTest {
protected:
    void SetUp() override {
        vorn::test::GlTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
        // rate program.
        ASSERT_TRUE(buildCatalogueEntry(programs_, *catalogueEntry("modern.vrsRate")));
        // Stays empty: a core-profile context refuses to draw without a bound vertex array, even
        // when the shader reads no attributes.
        glGenVertexArrays(1, &vao_);
    }
    void TearDown() override {
        glDeleteVertexArrays(1, &vao_);
        for (GLuint t : textures_) glDeleteTextures(1, &t);
        vorn::test::GlTest::TearDown();
    }
    // A picture whose alpha (the luma) is given per pixel.
    GLuint picture(int w, int h, uint8_t (*luma)(int x, int y)) {
        std::vector<uint8_t> px(size_t(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &px[size_t((y * w + x) * 4)];
                // The colour is the same everywhere, so differences between the measured rates can
                // come from the alpha alone.
                p[0] = p[1] = p[2] = 128;
                p[3] = luma(x, y);
            }
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // The default minifying filter expects mipmaps, and with only level 0 filled the texture
        // would be incomplete and not sample as the picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The fixture owns each picture from here on and deletes it in TearDown; tests just pass
        // the name around.
        textures_.push_back(t);
        return t;
    }
    // The returned function captures the fixture, so it must not be called after the test ends. It
    // draws three vertices with no buffer behind them.
    std::function<void()> triangle() {
        return [this] {
            glBindVertexArray(vao_);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glBindVertexArray(0);
        };
    }
    std::vector<uint8_t> rates(const ShadingRateImage& image) {
        std::vector<uint8_t> out(size_t(image.tilesWide() * image.tilesHigh()));
        glBindTexture(GL_TEXTURE_2D, image.texture());
        // Rows are one byte per tile. With the default alignment of 4, a 3 x 2 image would be
        // written as 4 + 3 = 7 bytes into a vector of 6.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    ModernPrograms programs_;
    GLuint vao_ = 0;
    std::vector<GLuint> textures_;
};

uint8_t grey(int, int) { return 120; }
// Stripes two pixels wide: x = 0 and 1 give 20, x = 2 and 3 give 230. The luma changes along x
// only; bands does the same along y.
uint8_t stripes(int x, int) { return (x / 2) % 2 ? 230 : 20; }
uint8_t bands(int, int y) { return (y / 2) % 2 ? 230 : 20; }

} // namespace

TEST_F(ShadingRate, TheRateOfEachTileFromThePicture) {
    // The expected rates add up like two bits: 1 where the luma is constant along x (bands), 2
    // where it is constant along y (stripes), and 3 for grey, which is constant along both.
    struct Case {
        const char* what;
        uint8_t (*luma)(int, int);
        uint8_t rate;
    };
    // A picture 40 x 20 in tiles of 16: 3 x 2 tiles, the last ones clamped to the picture.
    for (const Case& c :
         {Case{"grey", grey, 3}, Case{"vertical stripes", stripes, 2}, Case{"horizontal bands", bands, 1}}) {
        ShadingRateImage image;
        image.measure(picture(40, 20, c.luma), 40, 20, 16, 0.025f, programs_.vrsRate, triangle());
        ASSERT_EQ(image.tilesWide(), 3) << c.what;
        ASSERT_EQ(image.tilesHigh(), 2) << c.what;
        for (uint8_t r : rates(image)) EXPECT_EQ(int(r), int(c.rate)) << c.what;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// Shown over a black picture: the flat tile green, the tile coarse along one direction
// yellow, the tile at the full rate left black, each tint at 0.3 opacity.
TEST_F(ShadingRate, TheShownImageTintsEachTileByItsRate) {
    ASSERT_TRUE(buildCatalogueEntry(programs_, *catalogueEntry("modern.vrsShow")));
    // Three tiles of 16: flat, vertical stripes, a checker.
    const GLuint ldr = picture(48, 16, [](int x, int y) -> uint8_t {
        if (x < 16) return 120;
        if (x < 32) return stripes(x, y);
        return (x / 2 + y / 2) % 2 ? 230 : 20;
    });
    ShadingRateImage image;
    ShadingRateImage{}.show(programs_.vrsShow, triangle()); // nothing measured: nothing drawn
    image.measure(ldr, 48, 16, 16, 0.025f, programs_.vrsRate, triangle());
    ASSERT_EQ(rates(image), (std::vector<uint8_t>{3, 2, 0}));

    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    textures_.push_back(target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 48, 16);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &attachment);
    glViewport(0, 0, 48, 16);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    image.show(programs_.vrsShow, triangle());
    std::vector<uint8_t> px(48 * 16 * 4);
    glReadPixels(0, 0, 48, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // Reads channel c at column x of row 8, the middle of the 16 rows. The green of tile 1 is
    // taken at x = 24, so at byte (8 * 48 + 24) * 4 + 1 = 1633.
    auto at = [&](int x, int c) { return int(px[size_t((8 * 48 + x) * 4 + c)]); };
    // Over black, a full channel at 0.3 opacity gives 0.3 * 255 = 76.5, so 77. The 65 in the
    // yellow matches a green of about 0.85. The tolerance of 2 absorbs rounding.
    const int expected[3][3] = {{0, 77, 0}, {77, 65, 0}, {0, 0, 0}};
    for (int tile = 0; tile < 3; ++tile)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(16 * tile + 8, c), expected[tile][c], 2) << "tile " << tile;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShadingRate, UsedOnlyWhenEveryConditionHoldsAndRemadeForANewSize) {
    const GLuint ldr = picture(64, 32, grey);
    // This frame meets the conditions, partly through the defaults of the fields not set here; the
    // successful update further down proves it.
    ShadingRateFrame f;
    f.bind = recordBind;
    f.width = f.ldrWidth = 64;
    f.height = f.ldrHeight = 32;
    f.ldr = ldr;
    f.tile = 16;
    struct Case {
        const char* what;
        void (*apply)(ShadingRateFrame&);
    };
    // Each entry breaks one condition in a fresh copy of the frame, so a refusal can be traced to
    // that condition. In the last one the render width is 80 while the picture is still 64 wide.
    const Case off[] = {
        {"no extension", [](ShadingRateFrame& x) { x.bind = nullptr; }},
        {"setting off", [](ShadingRateFrame& x) { x.setting = false; }},
        {"debug view", [](ShadingRateFrame& x) { x.debugView = 2; }},
        {"temporal step", [](ShadingRateFrame& x) { x.temporal = true; }},
        {"fxaa off", [](ShadingRateFrame& x) { x.fxaa = false; }},
        {"the old picture's size", [](ShadingRateFrame& x) { x.width = 80; }},
    };
    ShadingRateImage image;
    bindCalls = 0;
    for (const Case& c : off) {
        ShadingRateFrame g = f;
        c.apply(g);
        EXPECT_FALSE(image.update(g, programs_.vrsRate, triangle())) << c.what;
        EXPECT_FALSE(image.inUse()) << c.what;
    }
    // The refused updates left no texture behind and never called bind.
    EXPECT_EQ(image.texture(), 0u);
    EXPECT_EQ(bindCalls, 0);
    ASSERT_TRUE(image.update(f, programs_.vrsRate, triangle()));
    EXPECT_TRUE(image.inUse());
    EXPECT_EQ(bindCalls, 1);
    EXPECT_EQ(boundImage, image.texture());
    EXPECT_EQ(image.tilesWide(), 4);
    // A new render size and its picture: new tile counts.
    f.ldr = picture(100, 50, grey);
    // Render size and picture size move together; changing only one would be the size mismatch
    // refused in the table above.
    f.width = f.ldrWidth = 100;
    f.height = f.ldrHeight = 50;
    ASSERT_TRUE(image.update(f, programs_.vrsRate, triangle()));
    // Tile counts round up: 100 / 16 = 6.25 gives 7, and 50 / 16 = 3.125 gives 4.
    EXPECT_EQ(image.tilesWide(), 7);
    EXPECT_EQ(image.tilesHigh(), 4);
    for (uint8_t r : rates(image)) EXPECT_EQ(int(r), 3);
    // The next frame that fails a condition uses no rate image.
    f.temporal = true;
    // The update before this one succeeded, so this shows that inUse follows the latest frame and
    // does not stick.
    EXPECT_FALSE(image.update(f, programs_.vrsRate, triangle()));
    EXPECT_FALSE(image.inUse());
}

TEST_F(ShadingRate, ThePipelineKeepsItOffOnThisDriver) {
    vorn::test::TempDir root;
    // Must exist before init, which logs the message counted below.
    vorn::test::LogCapture log;
    ModernPipeline pipeline(ModernSettings{}, root.path() / "assets");
    ASSERT_TRUE(pipeline.init()) << log.all();
    EXPECT_EQ(log.count("modern: variable-rate shading not available"), 1) << log.all();
    const GLuint ldr = picture(64, 32, grey);
    pipeline.updateShadingRate(64, 32, ldr, 64, 32, false);
    EXPECT_FALSE(pipeline.shadingRate().inUse());
    EXPECT_EQ(pipeline.shadingRate().texture(), 0u);
    // The phrase is part of the message already counted after init, so a count of 1 means the
    // update added no further line with it.
    EXPECT_EQ(log.count("variable-rate shading"), 1);
}
