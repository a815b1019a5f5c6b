// Bitmap text with proportional metrics, measured, drawn through the overlay and read back.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_easy_font.h>
#pragma GCC diagnostic pop

#include <nlohmann/json.hpp>

#include "gl/framebuffer.h"
#include "gl/texture.h"
#include "render/bitmap_font.h"
#include "render/draw2d.h"
#include "render/overlay_pass.h"
#include "render/world/render_world.h"
#include "support/gl_test_support.h"
#include "support/pixels.h"
#include "support/test_support.h"

using namespace vorn;

namespace {

// The 2001 text font's layout: 14 x 17 cells from (0, 0) of a 128 x 128 atlas.
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.:,;'?!0123456789";
constexpr int kCellW = 14, kCellH = 17, kAtlas = 128;

// Fills the cells with the letters of a small vector font at twice its size: white with
// alpha where the letter is, transparent elsewhere; the letters' own widths become the
// advances of a metrics file.
struct TextAtlas {
    std::vector<unsigned char> pixels = std::vector<unsigned char>(kAtlas * kAtlas * 4, 0);
    nlohmann::json advance = nlohmann::json::object();

    TextAtlas() {
        int l = 0, t = 0;
        for (const char* p = kLetters; *p; ++p) {
            char text[2] = {*p, 0};
            static char buffer[4096];
            const int quads = stb_easy_font_print(0, 0, text, nullptr, buffer, sizeof buffer);
            for (int q = 0; q < quads; ++q) {
                const float* v0 = reinterpret_cast<const float*>(buffer + q * 64);
                const float* v2 = reinterpret_cast<const float*>(buffer + q * 64 + 32);
                for (int y = int(v0[1] * 2); y < int(v2[1] * 2); ++y)
                    for (int x = int(v0[0] * 2); x < int(v2[0] * 2); ++x) {
                        const int px = l + 1 + x, py = t + 1 + y;
                        if (px >= l + kCellW || py >= t + kCellH) continue;
                        unsigned char* d = &pixels[(size_t(py) * kAtlas + size_t(px)) * 4];
                        d[0] = d[1] = d[2] = d[3] = 255;
                    }
            }
            advance[std::string(1, *p)] = stb_easy_font_width(text) * 2;
            l += kCellW;
            if (l + kCellW > kAtlas) {
                l = 0;
                t += kCellH;
            }
        }
        advance[" "] = 8;
    }
};

// The horizontal extent of lit pixels in rows y0..y1 (from the top), or {-1, -1}.
std::pair<int, int> litColumns(const std::vector<unsigned char>& rgba, int w, int h, int y0, int y1) {
    int lo = -1, hi = -1;
    for (int y = std::max(0, y0); y <= std::min(h - 1, y1); ++y)
        for (int x = 0; x < w; ++x)
            if (rgba[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4] > 64) {
                if (lo < 0 || x < lo) lo = x;
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

class BitmapTextGl : public vorn::test::GlTest {};

} // namespace

TEST_F(BitmapTextGl, ProportionalTextIsMeasuredAndDrawnWithinItsWidth) {
    vorn::test::TempDir dir;
    TextAtlas art;
    nlohmann::json metrics{
        {"atlas", "ui/ProportionalText1.tga"}, {"pad", 1}, {"tracking", 1}, {"advance", art.advance}};
    ASSERT_TRUE(loadFontMetrics(dir.write("text1.json", metrics.dump())));

    gl::Texture atlas, plainAtlas;
    for (gl::Texture* t : {&atlas, &plainAtlas})
        t->create(kAtlas, kAtlas, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, art.pixels.data(), gl::TextureDesc{});
    atlas.name = "proportionaltext1.tga";
    plainAtlas.name = "monospacedtext1.tga"; // no metrics: monospaced
    BitmapFont font, mono;
    font.init(&atlas, kLetters, 1, 1, 0, 0, kCellW, kCellH, kAtlas, kAtlas);
    mono.init(&plainAtlas, kLetters, 1, 1, 0, 0, kCellW, kCellH, kAtlas, kAtlas);
    ASSERT_NE(font.metrics, nullptr);
    ASSERT_EQ(mono.metrics, nullptr);

    const std::string text = "HELLO, VORN! 1.23";
    const float width = font.measure(text, 1), monoWidth = mono.measure(text, 1);
    EXPECT_LT(width, monoWidth * 0.9f); // narrow letters (I , . 1 !) take less than a cell
    EXPECT_GT(width, 100.0f);

    render::RenderWorld world;
    world.clearColor = {0, 0, 0, 1};
    drawText(world, font, text, 40, 100, 1, 0xFFFFFFFFu, 0, -1, true);
    drawText(world, mono, text, 40, 180, 1, 0xFFFFC040u, 0, -1, true);
    drawText(world, font, "TWO LINES:\nTHE SECOND.", 40, 260, 1, 0xFF80FF80u, 0, -1, true);
    drawTextCentred(world, font, "CENTRED?", 400);

    gl::Framebuffer target;
    ASSERT_TRUE(target.ensure(640, 480, GL_RGBA8, false));
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    render::OverlayPass overlay;
    ASSERT_TRUE(overlay.init());
    overlay.draw(world, 640, 480);
    glFinish();

    const std::filesystem::path shots = std::filesystem::path(VORN_BINARY_DIR) / "test-shots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(vorn::test::savePng(shots / "bitmap_text.png", 640, 480));

    std::vector<unsigned char> rgba(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // Proportional line: starts at the pen less the pad, ends within the measured width.
    const auto [lo, hi] = litColumns(rgba, 640, 480, 100 - kCellH, 100);
    EXPECT_GE(lo, 40 - 1);
    EXPECT_LE(lo, 40 + 2);
    EXPECT_LE(hi, int(40 + width));
    EXPECT_GE(hi, int(40 + width) - 14);
    // Monospaced line: every cell is a full advance wide.
    const auto [mlo, mhi] = litColumns(rgba, 640, 480, 180 - kCellH, 180);
    EXPECT_GE(mlo, 40);
    EXPECT_GT(mhi, int(40 + width) + 20);
    EXPECT_LE(mhi, int(40 + monoWidth));
    // Two lines, the second 1.2 line heights lower, both starting at x.
    const auto second = litColumns(rgba, 640, 480, int(260 + 1.2f * kCellH) - kCellH + 2, int(260 + 1.2f * kCellH));
    EXPECT_GE(second.first, 39);
    EXPECT_LE(second.first, 42);
    // Centred text is centred on x = 320.
    const auto [clo, chi] = litColumns(rgba, 640, 480, 400 - kCellH, 400);
    EXPECT_NEAR((clo + chi) / 2.0, 320.0, 4.0);
}
