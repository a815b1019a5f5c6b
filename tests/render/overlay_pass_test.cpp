#include "render/overlay_pass.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include "gl/buffer.h"
#include "gl/framebuffer.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/pixels.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::render;
using vorn::test::pixelFromTop;
using vorn::test::Rgba;

namespace {

class OverlayGl : public vorn::test::GlTest {
protected:
    // Draws the world's list into a cleared target of that size and leaves it bound for reading.
    void drawInto(const RenderWorld& world, int w, int h) {
        ASSERT_TRUE(target.ensure(w, h, GL_RGBA8, false));
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(0, 0, w, h);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        overlay.draw(world, w, h);
        glFinish();
    }
    Rgba at(int x, int y) { return pixelFromTop(x, y, target.height); }

    OverlayPass overlay;
    gl::Framebuffer target;
};

Quad2D solid(float x0, float y0, float x1, float y1, uint32_t colour, float anchor) {
    Quad2D q = makeQuad(nullptr, x0, y0, x1, y1, 0, 0, 1, 1, colour, gl::BlendMode::Opaque);
    q.anchor = anchor;
    return q;
}

const Rgba kBlack{0, 0, 0, 255}, kGrey{128, 128, 128, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255};

// A 64 x 64 texture with its whole chain of levels, each level one opaque colour: the channel
// (0 red, 1 green, 2 blue) that channelOf gives for the level at full, or black for -1.
void makeLevelledTexture(gl::Texture& t, int (*channelOf)(int level)) {
    t.create(64, 64, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, gl::TextureDesc{true, false, true});
    for (int level = 0, side = 64; side >= 1; ++level, side /= 2) {
        std::vector<unsigned char> px(size_t(side) * size_t(side) * 4, 0);
        const int channel = channelOf(level);
        for (size_t i = 0; i < px.size(); i += 4) {
            if (channel >= 0) px[i + size_t(channel)] = 255;
            px[i + 3] = 255;
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    }
}

} // namespace

TEST(OverlayMapping, WideFramesKeepFourThreeCentred) {
    const OverlayMapping m = overlayMapping(1920, 1080, true);
    EXPECT_FLOAT_EQ(m.scaleX, 2.25f);
    EXPECT_FLOAT_EQ(m.scaleY, 2.25f);
    EXPECT_FLOAT_EQ(m.offsetX, 240.0f);
    EXPECT_FLOAT_EQ(m.offsetY, 0.0f);
    EXPECT_NEAR(m.margin, 106.667f, 0.001f);

    const OverlayMapping s = overlayMapping(1920, 1080, false);
    EXPECT_FLOAT_EQ(s.scaleX, 3.0f);
    EXPECT_FLOAT_EQ(s.scaleY, 2.25f);
    EXPECT_FLOAT_EQ(s.offsetX, 0.0f);
    EXPECT_FLOAT_EQ(s.margin, 0.0f);

    // Taller than 4:3: centred vertically, no side margin.
    const OverlayMapping t = overlayMapping(640, 600, true);
    EXPECT_FLOAT_EQ(t.scaleX, 1.0f);
    EXPECT_FLOAT_EQ(t.offsetY, 60.0f);
    EXPECT_FLOAT_EQ(t.margin, 0.0f);
}

// The 4:3 content is centred and anchored quads reach the frame's edges, at both sizes.
class OverlayAnchors : public OverlayGl, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(OverlayAnchors, ContentCentredAndAnchoredQuadsAtTheEdges) {
    ASSERT_TRUE(overlay.init());
    const auto [w, h] = GetParam();
    RenderWorld world;
    world.quads.push_back(solid(0, 0, 640, 480, 0xFF808080u, 0.5f));     // the 4:3 area
    world.quads.push_back(solid(0, 0, 10, 10, 0xFFFF0000u, 0.0f));       // top-left, to the left edge
    world.quads.push_back(solid(630, 470, 640, 480, 0xFF0000FFu, 1.0f)); // bottom-right, to the right edge
    world.quads.push_back(solid(315, 235, 325, 245, 0xFF00FF00u, 0.5f)); // the centre stays
    drawInto(world, w, h);

    const OverlayMapping m = overlayMapping(w, h, true);
    const int left = int(m.offsetX + 0.5f), right = w - left;
    const int quad = int(10 * m.scaleX); // a 10-pixel quad in framebuffer pixels
    // Margins beside the area stay black; the area is grey to its edges.
    EXPECT_EQ(at(left - 1, h / 2), kBlack);
    EXPECT_EQ(at(left, h / 2), kGrey);
    EXPECT_EQ(at(right - 1, h / 2), kGrey);
    EXPECT_EQ(at(right, h / 2), kBlack);
    // Anchored quads sit at the frame's edges, outside the area.
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(quad - 1, quad - 1), kRed);
    EXPECT_EQ(at(quad + 1, 1), kBlack);
    EXPECT_EQ(at(w - 1, h - 1), kBlue);
    EXPECT_EQ(at(w - quad, h - quad), kBlue);
    EXPECT_EQ(at(w - quad - 2, h - 2), kBlack);
    EXPECT_EQ(at(w / 2, h / 2), kGreen);
    EXPECT_EQ(at(w / 2 - quad / 2 - 2, h / 2), kGrey);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OverlayAnchors,
                         ::testing::Values(std::make_pair(1920, 1080), std::make_pair(1280, 720)));

TEST_F(OverlayGl, WithoutTheFourThreeFlagTheScreenIsStretched) {
    ASSERT_TRUE(overlay.init());
    RenderWorld world;
    world.keepAspect = false;
    world.quads.push_back(solid(0, 0, 100, 100, 0xFFFF0000u, 0.0f)); // anchors do nothing here
    drawInto(world, 1920, 1080);
    // x stretched by 3, y by 2.25: the quad spans 300 x 225 pixels from the corner.
    EXPECT_EQ(at(0, 0), kRed);
    EXPECT_EQ(at(299, 224), kRed);
    EXPECT_EQ(at(301, 100), kBlack);
    EXPECT_EQ(at(100, 226), kBlack);
}

TEST_F(OverlayGl, QuadsBlendInListOrder) {
    ASSERT_TRUE(overlay.init());
    RenderWorld world;
    world.quads.push_back(solid(0, 0, 640, 480, 0xFF0000FFu, 0.5f));
    Quad2D half = solid(0, 0, 320, 480, 0x80FF0000u, 0.5f);
    half.blend = gl::BlendMode::Alpha;
    world.quads.push_back(half);
    Quad2D add = solid(320, 0, 640, 480, 0xFF00FF00u, 0.5f);
    add.blend = gl::BlendMode::Add;
    world.quads.push_back(add);
    drawInto(world, 640, 480);
    // Alpha blending also blends the destination alpha (0.5 x 0.5 + 1 x 0.5).
    EXPECT_TRUE(vorn::test::near(at(100, 100), Rgba{128, 0, 127, 191}, 1)) << at(100, 100)[3];
    EXPECT_EQ(at(500, 100), (Rgba{0, 255, 255, 255}));
    // The pass leaves blending off and depth writes and the depth test on.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depthWrite = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_TRUE(depthWrite);
}

TEST_F(OverlayGl, AlphaTestDiscardsBelowSixteen) {
    ASSERT_TRUE(overlay.init());
    RenderWorld world;
    world.quads.push_back(solid(0, 0, 640, 480, 0xFF0000FFu, 0.5f));
    Quad2D low = solid(0, 0, 320, 480, 0x0FFF0000u, 0.5f); // alpha 15
    low.blend = gl::BlendMode::Opaque;
    low.alphaTest = true;
    Quad2D high = solid(320, 0, 640, 480, 0x10FF0000u, 0.5f); // alpha 16
    high.blend = gl::BlendMode::Opaque;
    high.alphaTest = true;
    world.quads.push_back(low);
    world.quads.push_back(high);
    drawInto(world, 640, 480);
    EXPECT_EQ(at(100, 100), kBlue);
    EXPECT_EQ(at(500, 100)[0], 255);
}

TEST_F(OverlayGl, TransparentTexelsDoNotDarkenFilteredEdges) {
    ASSERT_TRUE(overlay.init());
    // Two texels: opaque white and fully transparent black; u 0.25 .. 0.75 spans their
    // centres, so the middle column samples half of each.
    const unsigned char texels[8] = {255, 255, 255, 255, 0, 0, 0, 0};
    gl::Texture t;
    t.create(2, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texels, gl::TextureDesc{false, true, true});
    RenderWorld world;
    world.quads.push_back(makeQuad(&t, 0, 0, 640, 480, 0.25f, 0, 0.75f, 1, 0xFFFFFFFFu, gl::BlendMode::Opaque));

    // Opaque and not alpha-tested: plain bilinear filtering mixes the colour to grey.
    drawInto(world, 640, 480);
    EXPECT_TRUE(vorn::test::near(at(320, 240), Rgba{128, 128, 128, 128}, 3)) << at(320, 240)[0];

    // Alpha-blended over black: the weighted filter keeps the colour white at alpha 0.5, so
    // the result is half white; plain filtering would give a quarter.
    world.quads[0].blend = gl::BlendMode::Alpha;
    drawInto(world, 640, 480);
    EXPECT_TRUE(vorn::test::near(at(320, 240), Rgba{128, 128, 128, 191}, 3)) << at(320, 240)[0];

    // Nearest sampling turns the weighting off as well: the left texel alone.
    world.quads[0].nearest = true;
    drawInto(world, 640, 480);
    EXPECT_EQ(at(100, 240), (Rgba{255, 255, 255, 255}));
}

TEST(OverlayQuads, OnlyQuadsBlendedOrTestedByAZeroAlphaLeaveNothing) {
    struct Case {
        gl::BlendMode blend;
        bool alphaTest;
        uint32_t corner3; // the last corner's colour; the others have alpha 0
        bool leavesNothing;
    };
    const Case cases[] = {
        {gl::BlendMode::Alpha, false, 0x00FFFFFFu, true},
        {gl::BlendMode::AddAlpha, false, 0x00FFFFFFu, true},
        {gl::BlendMode::Opaque, true, 0x00FFFFFFu, true},   // every fragment fails the test
        {gl::BlendMode::Add, false, 0x00FFFFFFu, false},    // adds its colour whatever its alpha
        {gl::BlendMode::Opaque, false, 0x00FFFFFFu, false}, // writes black
        {gl::BlendMode::AlphaTest, false, 0x00FFFFFFu, false},
        {gl::BlendMode::Alpha, false, 0x01000000u, false}, // one corner shows a little
        {gl::BlendMode::AddAlpha, true, 0x10FFFFFFu, false},
    };
    for (const Case& c : cases) {
        Quad2D q = makeQuad(nullptr, 0, 0, 10, 10, 0, 0, 1, 1, 0x00FF00FFu, c.blend);
        q.alphaTest = c.alphaTest;
        q.colour[3] = c.corner3;
        EXPECT_EQ(OverlayPass::leavesNothing(q), c.leavesNothing)
            << "blend " << int(c.blend) << " test " << c.alphaTest << " corner " << std::hex << c.corner3;
    }
}

TEST_F(OverlayGl, AFadeAtZeroLeavesTheFrameAndTheQuadsAfterItDraw) {
    ASSERT_TRUE(overlay.init());
    RenderWorld world;
    world.quads.push_back(solid(0, 0, 640, 480, 0xFF0000FFu, 0.5f));
    Quad2D fade = solid(-1000, -1000, 1640, 1480, 0x00FFFFFFu, 0.5f);
    fade.blend = gl::BlendMode::Add; // drawn: its colour adds whatever its alpha
    world.quads.push_back(fade);
    drawInto(world, 640, 480);
    EXPECT_EQ(at(320, 240), (Rgba{255, 255, 255, 255}));

    world.quads[1].blend = gl::BlendMode::Alpha; // left out: it would change nothing
    Quad2D after = solid(0, 0, 100, 100, 0xFF00FF00u, 0.5f);
    world.quads.push_back(after);
    drawInto(world, 640, 480);
    EXPECT_EQ(at(320, 240), kBlue);
    EXPECT_EQ(at(10, 10), kGreen); // the quad after it still finds its own vertices
    EXPECT_EQ(at(200, 200), kBlue);
}

TEST_F(OverlayGl, AOneTexelTextureBlendsItsTexelTimesTheColour) {
    ASSERT_TRUE(overlay.init());
    const unsigned char texel[4] = {200, 100, 40, 255};
    gl::Texture t;
    t.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, texel, gl::TextureDesc{false, true, true});
    RenderWorld world;
    world.quads.push_back(solid(0, 0, 640, 480, 0xFF0000FFu, 0.5f));
    // Half a fade over blue: the texel at half alpha over the blue.
    world.quads.push_back(makeQuad(&t, -1000, -1000, 1640, 1480, 0, 0, 1, 1, 0x80FFFFFFu, gl::BlendMode::Alpha));
    drawInto(world, 640, 480);
    EXPECT_TRUE(vorn::test::near(at(320, 240), Rgba{100, 50, 147, 191}, 1)) << at(320, 240)[0];
    EXPECT_TRUE(vorn::test::near(at(0, 479), Rgba{100, 50, 147, 191}, 1));
}

TEST_F(OverlayGl, AWhiteTexelDrawsTheColourAndATexelNoLongerWhiteIsSampled) {
    ASSERT_TRUE(overlay.init());
    const unsigned char white[4] = {255, 255, 255, 255}, grey[4] = {128, 128, 128, 255};
    gl::Texture t;
    t.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, white, gl::TextureDesc{false, true, true});
    RenderWorld world;
    world.quads.push_back(solid(0, 0, 640, 480, 0xFF0000FFu, 0.5f));
    // Half a red fade over blue, with the white texture on the left and none on the right.
    world.quads.push_back(makeQuad(&t, 0, 0, 320, 480, 0, 0, 1, 1, 0x80FF0000u, gl::BlendMode::Alpha));
    world.quads.push_back(makeQuad(nullptr, 320, 0, 640, 480, 0, 0, 1, 1, 0x80FF0000u, gl::BlendMode::Alpha));
    drawInto(world, 640, 480);
    EXPECT_TRUE(vorn::test::near(at(160, 240), Rgba{128, 0, 127, 191}, 1)) << at(160, 240)[0];
    EXPECT_EQ(at(160, 240), at(480, 240));

    t.update(grey, GL_RGBA, GL_UNSIGNED_BYTE);
    drawInto(world, 640, 480);
    EXPECT_TRUE(vorn::test::near(at(160, 240), Rgba{64, 0, 127, 191}, 1)) << at(160, 240)[0];
    EXPECT_EQ(at(480, 240), (Rgba{128, 0, 127, 191}));
}

TEST_F(OverlayGl, AGrowingListGrowsTheStreamBufferAndKeepsIt) {
    ASSERT_TRUE(overlay.init());
    EXPECT_EQ(overlay.bufferBytes(), 196608);
    RenderWorld world;
    for (int i = 0; i < 1500; ++i)
        world.quads.push_back(solid(float(i % 640), 0, float(i % 640) + 1, 1, 0xFFFFFFFFu, 0.5f));
    drawInto(world, 640, 480);
    EXPECT_EQ(overlay.bufferBytes(), 288000);
    world.quads.resize(3);
    drawInto(world, 640, 480);
    EXPECT_EQ(overlay.bufferBytes(), 288000);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OverlayGl, AnEmptyListTouchesNothing) {
    ASSERT_TRUE(overlay.init());
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    RenderWorld world;
    drawInto(world, 64, 64);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_BLEND);
}

TEST_F(OverlayGl, APaneWithoutMarkedInstancesIsDrawnWhole) {
    ASSERT_TRUE(overlay.init());
    ASSERT_TRUE(overlay.paneMask.ensure(64, 64));
    EXPECT_NE(overlay.paneMask.texture(), 0u);
    RenderWorld world;
    Quad2D pane = solid(0, 0, 640, 480, 0xFF00FF00u, 0.5f);
    pane.kind = QuadKind::Pane;
    world.quads.push_back(pane);
    world.instances.emplace_back(); // kind 0 and no geometry: nothing to cut out
    drawInto(world, 64, 48);
    EXPECT_EQ(at(32, 24), kGreen);
    // The mask's targets were let go.
    EXPECT_EQ(overlay.paneMask.texture(), 0u);
    EXPECT_EQ(overlay.paneMask.width, 0);
    EXPECT_FALSE(overlay.paneMask.disabled);
}

TEST_F(OverlayGl, PaneMaskTargetsAreFourSampleRed) {
    PaneMask mask;
    ASSERT_TRUE(mask.ensure(200, 100));
    EXPECT_EQ(mask.width, 200);
    GLint format = 0, w = 0;
    glBindTexture(GL_TEXTURE_2D, mask.texture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(format, GL_R8);
    EXPECT_EQ(w, 200);
    const GLuint first = mask.texture();
    EXPECT_TRUE(mask.ensure(200, 100));
    EXPECT_EQ(mask.texture(), first); // the same size keeps the targets
    mask.release();
    EXPECT_EQ(mask.texture(), 0u);
}

TEST_F(OverlayGl, MarkedInstancesAreCutOutOfPanes) {
    ASSERT_TRUE(overlay.init());
    // A quad over the left half of the frame, in clip space (identity camera).
    const float positions[] = {-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0};
    const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    gl::VertexArray vao;
    gl::Buffer vertices, elements;
    vao.bind();
    vertices.upload(GL_ARRAY_BUFFER, positions, sizeof positions, GL_STATIC_DRAW);
    gl::vertexAttrib(0, 3, GL_FLOAT, false, 12, 0);
    elements.upload(GL_ELEMENT_ARRAY_BUFFER, indices, sizeof indices, GL_STATIC_DRAW);
    glBindVertexArray(0);
    scene::GpuMesh part;
    part.vertexArray = &vao;
    part.indexCount = 6;
    part.indices32 = true;

    RenderWorld world;
    MeshInstance marked;
    marked.part = &part;
    marked.kind = InstanceKind::FrontOfPanes;
    world.instances.push_back(marked);
    Quad2D pane = solid(0, 0, 640, 480, 0xFF00FF00u, 0.5f);
    pane.kind = QuadKind::Pane;
    pane.blend = gl::BlendMode::Alpha;
    world.quads.push_back(pane);
    Quad2D plain = solid(0, 400, 640, 480, 0xFFFF0000u, 0.5f); // not a pane: never cut
    plain.blend = gl::BlendMode::Alpha;
    world.quads.push_back(plain);

    ASSERT_TRUE(target.ensure(64, 48, GL_RGBA8, false));
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, 64, 48);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay.draw(world, 64, 48);
    glFinish();
    // The draw left this framebuffer bound: the mask restored what it found.
    GLint bound = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), target.fbo);
    EXPECT_EQ(at(10, 10), kBlue);  // cut out: the background shows
    EXPECT_EQ(at(50, 10), kGreen); // the pane
    EXPECT_EQ(at(10, 45), kRed);   // other quads are not cut
    EXPECT_EQ(overlay.paneMask.width, 64);
    EXPECT_NE(overlay.paneMask.texture(), 0u);

    // A frame whose list has no pane lets the targets go.
    world.quads.pop_back();
    world.quads[0].kind = QuadKind::Plain;
    overlay.draw(world, 64, 48);
    EXPECT_EQ(overlay.paneMask.texture(), 0u);
}

TEST_F(OverlayGl, TexturesWithMipLevelsAreSampledTrilinearly) {
    ASSERT_TRUE(overlay.init());
    // Level 0 red, every lower level blue: a quad drawn at an eighth of the texture's size
    // shows blue only when the mip levels are sampled.
    gl::Texture t;
    makeLevelledTexture(t, [](int level) { return level == 0 ? 0 : 2; });
    RenderWorld world;
    world.quads.push_back(makeQuad(&t, 0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFFFFu, gl::BlendMode::Alpha));
    t.hasMips = true;
    drawInto(world, 640, 480);
    EXPECT_EQ(at(4, 4), kBlue);
    // The same texture taken as one without levels: the linear sampler reads level 0.
    t.hasMips = false;
    drawInto(world, 640, 480);
    EXPECT_EQ(at(4, 4), kRed);
}

TEST_F(OverlayGl, LettersOfAMipmappedAtlasAreSampledALevelSharper) {
    ASSERT_TRUE(overlay.init());
    // Level 0 red, level 1 green, level 2 blue, the smaller ones black; drawn at a quarter of
    // its size, the texture is read from level 2, and a letter of it from level 1.
    gl::Texture t;
    makeLevelledTexture(t, [](int level) { return level < 3 ? level : -1; });
    t.hasMips = true;
    RenderWorld world;
    // 16 virtual pixels on a 640 x 480 target: one pixel for four texels.
    world.quads.push_back(makeQuad(&t, 0, 0, 16, 16, 0, 0, 1, 1, 0xFFFFFFFFu, gl::BlendMode::Alpha));
    drawInto(world, 640, 480);
    EXPECT_EQ(at(8, 8), kBlue);
    world.quads[0].glyph = true;
    drawInto(world, 640, 480);
    EXPECT_EQ(at(8, 8), kGreen);
    // Letters of an atlas without levels keep the plain filter.
    t.hasMips = false;
    drawInto(world, 640, 480);
    EXPECT_EQ(at(8, 8), kRed);
}
