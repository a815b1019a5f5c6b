/*
 * Checks the 2D helpers by the quads they build or append to a RenderWorld: corner positions,
 * texture coordinates, packed colours and the kind and filter marks. Nothing is drawn, so null or
 * empty textures serve where only geometry matters. Many checks index world.quads directly and so
 * also fix the order in which a helper appends its pieces.
 */
#include "render/draw2d.h"

#include <gtest/gtest.h>

#include "gl/texture.h"
#include "render/bitmap_font.h"
#include "render/world/render_world.h"

using namespace vorn;

namespace {

BitmapFont testFont() {
    BitmapFont f;
    f.init(nullptr, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 1, 0, 0, 8, 12, 256, 256);
    return f;
}

} // namespace

TEST(Draw2D, MakeQuadCornerOrder) {
    gl::Texture t;
    const Quad2D q = makeQuad(&t, 1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, 0x11223344u, gl::BlendMode::Add);
    // Corners run (x0, y0), (x0, y1), (x1, y1), (x1, y0), so 0 and 2 are opposite. The later tests
    // read a quad's extent from those two.
    const float want[4][4] = {{1, 2, 0.1f, 0.2f}, {1, 4, 0.1f, 0.4f}, {3, 4, 0.3f, 0.4f}, {3, 2, 0.3f, 0.2f}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(q.pos[k].x, want[k][0]);
        EXPECT_FLOAT_EQ(q.pos[k].y, want[k][1]);
        EXPECT_FLOAT_EQ(q.uv[k].x, want[k][2]);
        EXPECT_FLOAT_EQ(q.uv[k].y, want[k][3]);
        EXPECT_EQ(q.colour[k], 0x11223344u);
    }
    EXPECT_EQ(q.texture, &t);
    EXPECT_EQ(q.blend, gl::BlendMode::Add);
    EXPECT_FALSE(q.alphaTest || q.nearest || q.glyph);
    EXPECT_EQ(q.kind, QuadKind::Plain);
    EXPECT_FLOAT_EQ(q.anchor, 0.5f);
}

TEST(Draw2D, ScreenAndSquareQuads) {
    const Quad2D s = screenQuad(nullptr, 0xFF000000u);
    EXPECT_FLOAT_EQ(s.pos[2].x, 640);
    EXPECT_FLOAT_EQ(s.pos[2].y, 480);
    EXPECT_FLOAT_EQ(s.uv[2].x, 1);
    EXPECT_EQ(s.blend, gl::BlendMode::Opaque);
    const Quad2D q = squareQuad(nullptr, 0xFF000000u);
    // A square 480 wide centred on a 640 wide screen leaves (640 - 480) / 2 = 80 on each side,
    // hence 80 to 560.
    EXPECT_FLOAT_EQ(q.pos[0].x, 80);
    EXPECT_FLOAT_EQ(q.pos[2].x, 560);
    EXPECT_FLOAT_EQ(q.pos[2].y, 480);
    EXPECT_EQ(q.blend, gl::BlendMode::Opaque);
}

TEST(Draw2D, DrawImageAppendsWhiteAlphaBlended) {
    render::RenderWorld world;
    drawImage(world, nullptr, 0, 0, 10, 10, 0, 0, 1, 1);
    ASSERT_EQ(world.quads.size(), 1u);
    EXPECT_EQ(world.quads[0].colour[0], 0xFFFFFFFFu);
    EXPECT_EQ(world.quads[0].blend, gl::BlendMode::Alpha);
}

TEST(Draw2D, PackColourClampsAndTruncates) {
    // Alpha goes in the top byte, then red, green and blue. The alpha of 2 clamps to FF, and 0.5 x
    // 255 = 127.5 truncates to 7F.
    EXPECT_EQ(packColour(1, 0.5f, 0, 2), 0xFFFF7F00u);
    // 0.999 x 255 = 254.7 becomes FE, where rounding would give FF.
    EXPECT_EQ(packColour(-1, 0, 0.999f, 0), 0x000000FEu);
    EXPECT_EQ(packColour(0, 1, 0, 1), 0xFF00FF00u);
}

TEST(Draw2D, BlinkOnForPointFiveFiveOfEverySecond) {
    struct Case {
        float t;
        bool on;
    };
    // The fraction of the second decides: 1.2 leaves 0.2, which is on, while exactly 0.55 is
    // already off. Negative times must work too.
    for (const Case& c : {Case{0, true}, Case{0.5f, true}, Case{0.55f, false}, Case{0.99f, false}, Case{1.2f, true},
                          Case{-0.7f, true}, Case{-100, true}})
        EXPECT_EQ(blinkOn(c.t), c.on) << c.t;
}

TEST(Draw2D, TextLimitTypesOutAndNearestMarksOnlyItsQuads) {
    const BitmapFont f = testFont();
    render::RenderWorld world;
    // A quad already in the list shows that the nearest flag touches only what this call appends.
    world.quads.push_back(Quad2D{});
    drawText(world, f, "ABCD", 10, 20, 1, 0xFFFFFFFFu, 0, 2, true);
    ASSERT_EQ(world.quads.size(), 3u);
    EXPECT_FALSE(world.quads[0].nearest);
    EXPECT_TRUE(world.quads[1].nearest && world.quads[2].nearest);
    world.quads.clear();
    // A limit of 0 draws nothing, while -1 below means no limit. A limit beyond the length, 9 for
    // two letters, draws the whole text.
    drawText(world, f, "ABCD", 10, 20, 1, 0xFFFFFFFFu, 0, 0, false);
    EXPECT_TRUE(world.quads.empty());
    drawText(world, f, "ABCD", 10, 20, 1, 0xFFFFFFFFu, 0, -1, false);
    EXPECT_EQ(world.quads.size(), 4u);
    EXPECT_FALSE(world.quads[0].nearest);
    drawText(world, f, "AB", 10, 20, 1, 0xFFFFFFFFu, 0, 9, false);
    EXPECT_EQ(world.quads.size(), 6u);
}

TEST(Draw2D, CentredTextIsMarkedAndCentred) {
    const BitmapFont f = testFont();
    render::RenderWorld world;
    drawTextCentred(world, f, "ABCD", 100);
    ASSERT_EQ(world.quads.size(), 4u);
    // 4 x (8 + 1) = 36 wide: from 302.
    EXPECT_FLOAT_EQ(world.quads[0].pos[0].x, 302);
    for (const Quad2D& q : world.quads) EXPECT_EQ(q.kind, QuadKind::CentredText);
}

TEST(Draw2D, LoadingBarProgressAndLabel) {
    const BitmapFont f = testFont();
    gl::Texture bar;
    {
        render::RenderWorld world;
        // At progress 0 the filled quad is still appended with zero width, so the empty part stays
        // at index 1 and the label starts at index 2.
        drawLoadingBar(world, &bar, f, 0, "AB", -1);
        ASSERT_EQ(world.quads.size(), 4u);
        const Quad2D& filled = world.quads[0];
        const Quad2D& empty = world.quads[1];
        EXPECT_FLOAT_EQ(filled.pos[0].x, 200);
        EXPECT_FLOAT_EQ(filled.pos[2].x, 200); // zero width
        EXPECT_FLOAT_EQ(empty.pos[0].x, 200);
        EXPECT_FLOAT_EQ(empty.pos[2].x, 440);
        EXPECT_FLOAT_EQ(empty.uv[0].x, 0);
        EXPECT_FLOAT_EQ(empty.uv[2].x, 0.5156f);
        EXPECT_FLOAT_EQ(filled.pos[0].y, 400);
        EXPECT_FLOAT_EQ(filled.pos[2].y, 412);
        EXPECT_EQ(filled.kind, QuadKind::Plain);
        EXPECT_EQ(world.quads[2].kind, QuadKind::LoadingLabel);
        EXPECT_EQ(world.quads[2].colour[0], 0x00FFFFFFu); // a negative fade: transparent
        EXPECT_FLOAT_EQ(world.quads[2].pos[1].y, 376);
        // Two letters advance 9 each, 18 in all, so the label starts half of that left of the
        // centre at 320.
        EXPECT_FLOAT_EQ(world.quads[2].pos[0].x, 320 - 9);
    }
    {
        render::RenderWorld world;
        // Progress 3 is held to 1: the filled part ends at 440, the bar's full 240 width, and the
        // empty part shrinks to nothing there.
        drawLoadingBar(world, &bar, f, 3, "A", 0.5f);
        EXPECT_FLOAT_EQ(world.quads[0].pos[2].x, 440);
        EXPECT_FLOAT_EQ(world.quads[0].uv[2].x, 130.0f / 256);
        EXPECT_FLOAT_EQ(world.quads[0].uv[2].y, 0.04883f);
        EXPECT_FLOAT_EQ(world.quads[1].pos[0].x, 440);
        // Half a fade gives 128, not the 127 that packColour's truncation would make of 127.5.
        EXPECT_EQ(world.quads[2].colour[0] >> 24, 128u);
    }
    render::RenderWorld none;
    // Without a bar texture the label is left out as well.
    drawLoadingBar(none, nullptr, f, 0.5f, "A", 1);
    EXPECT_TRUE(none.quads.empty());
}

TEST(Draw2D, PanelInNinePieces) {
    gl::Texture frame;
    render::RenderWorld world;
    // The four numbers are edges, not a position and size: with a border of 12 the centre runs
    // from 112 to 288 and from 62 to 138.
    drawPanel(world, &frame, 100, 50, 300, 150, 1);
    ASSERT_EQ(world.quads.size(), 9u);
    for (const Quad2D& q : world.quads) {
        EXPECT_EQ(q.colour[0], 0x93000000u); // trunc(0.58 x 255) = 147
        EXPECT_EQ(q.blend, gl::BlendMode::Alpha);
    }
    // Pieces are appended row by row, so 4 is the centre and 8 the last corner.
    const Quad2D& centre = world.quads[4];
    EXPECT_FLOAT_EQ(centre.pos[0].x, 112);
    EXPECT_FLOAT_EQ(centre.pos[0].y, 62);
    EXPECT_FLOAT_EQ(centre.pos[2].x, 288);
    EXPECT_FLOAT_EQ(centre.pos[2].y, 138);
    EXPECT_FLOAT_EQ(centre.uv[0].x, 216.0f / 256);
    EXPECT_FLOAT_EQ(centre.uv[2].y, 40.0f / 128);
    EXPECT_FLOAT_EQ(world.quads[8].uv[2].x, 1);
    EXPECT_FLOAT_EQ(world.quads[8].uv[2].y, 0.5f);

    // Narrower than two borders: the middle column has a negative width and is still there.
    world.quads.clear();
    drawPanel(world, &frame, 0, 0, 20, 100, 0.5f);
    ASSERT_EQ(world.quads.size(), 9u);
    // The middle column runs from 0 + 12 = 12 back to 20 - 12 = 8, so its corners are swapped in
    // x.
    EXPECT_GT(world.quads[1].pos[0].x, world.quads[1].pos[2].x);
    EXPECT_EQ(world.quads[1].colour[0] >> 24, 73u); // trunc(0.29 x 255)

    world.quads.clear();
    drawPanel(world, nullptr, 0, 0, 100, 100, 1);
    EXPECT_TRUE(world.quads.empty());
}
