/*
 * Runs the classic pipeline on small worlds and checks the pixels, buffer sizes and light counts
 * that come out. The first tests make their own pipeline inside a bare GL window, or without a
 * window, to check start-up, clearing and the maker. The later ones inherit a ready pipeline: they
 * fill a world with quads, draw it, and sample points in the middle of each quad. Worlds hold
 * pointers to materials, textures and vertex arrays, so those locals have to live until the last
 * draw that uses them. Expected colours are worked out by hand, with a tolerance of 1 or 2 where
 * rounding may differ.
 */
#include "render/classic/classic_pipeline.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "classic_frame.h"
#include "support/gl_test_support.h"
#include "support/pixels.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::render;
using vorn::test::LogCapture;

namespace {

// Gives a window and context but no pipeline, so each test can set GL state between init and
// render.
class ClassicPipelineGl : public vorn::test::GlTest {
protected:
    // Takes y counted from the bottom, as GL does, and turns it round for pixelFromTop: in a
    // window 480 high, y = 0 asks for row 479.
    std::array<int, 4> pixel(int x, int y) {
        glReadBuffer(GL_BACK);
        return vorn::test::pixelFromTop(x, window().drawableHeight - 1 - y, window().drawableHeight);
    }
    float depth(int x, int y) {
        // Stored depths lie in 0..1, so -1 remains as a visible failure if the read writes
        // nothing.
        float d = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
};

} // namespace

TEST_F(ClassicPipelineGl, ClearsToTheWorldsColour) {
    // The capture has to exist before init, because the ready message is logged during that call.
    LogCapture log;
    ClassicPipeline p;
    ASSERT_TRUE(p.init());
    EXPECT_TRUE(log.contains("ClassicPipeline ready"));
    RenderWorld world;
    world.clearColor = {0.2f, 0.4f, 0.6f, 1.0f};
    const int w = window().drawableWidth, h = window().drawableHeight;
    p.render(world, w, h);
    // Each channel is the clear value times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153. Two
    // opposite corners and the centre together show that the clear covers the whole window.
    EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{51, 102, 153, 255}));
    EXPECT_EQ(pixel(w / 2, h / 2), (std::array<int, 4>{51, 102, 153, 255}));
    EXPECT_EQ(pixel(w - 1, h - 1), (std::array<int, 4>{51, 102, 153, 255}));
}

TEST_F(ClassicPipelineGl, AFreshWorldIsOpaqueBlack) {
    ClassicPipeline p;
    ASSERT_TRUE(p.init());
    // White goes in first, so black afterwards can come only from the render call and not from a
    // buffer that happened to be empty.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    p.render(RenderWorld{}, window().drawableWidth, window().drawableHeight);
    EXPECT_EQ(pixel(5, 5), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(ClassicPipelineGl, WithoutTheColourClearOnlyDepthIsCleared) {
    ClassicPipeline p;
    ASSERT_TRUE(p.init());
    glClearColor(0, 1, 0, 1);
    // The buffer is filled with 0.25 so that reading 1 at the end proves a second clear took
    // place.
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // This changes the value for later clears; the buffer itself still holds 0.25.
    glClearDepth(1.0);
    glDepthMask(GL_FALSE); // whatever the state before, the frame clears depth
    RenderWorld world;
    // Red differs from the green already in the buffer, so a colour clear that ignored the switch
    // below would show.
    world.clearColor = {1, 0, 0, 1};
    world.clearColorBuffer = false;
    p.render(world, window().drawableWidth, window().drawableHeight);
    EXPECT_EQ(pixel(7, 7), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_FLOAT_EQ(depth(7, 7), 1.0f);
}

// A plain TEST makes no window, so init meets no context here and has to return false with a
// message.
TEST(ClassicPipeline, NeedsACurrentContext) {
    ClassicPipeline p;
    LogCapture log;
    EXPECT_FALSE(p.init());
    EXPECT_TRUE(log.contains("classic: no OpenGL context is current"));
}

TEST(ClassicPipeline, FindsAnEglContext) {
    // SDL opens its EGL library privately; its context counts all the same. In a process of
    // its own, since SDL picks its video driver once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process. Its exit code tells the failures apart: 1 for no
    // window, 2 for a pipeline that did not start. EXPECT_EXIT matches its pattern against the
    // child's stderr, which is why the captured log is printed there before exiting.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            Window w;
            if (!createWindow(w, vorn::test::testWindowOptions(64, 64))) std::exit(1);
            LogCapture log;
            ClassicPipeline p;
            const bool ready = p.init();
            std::fprintf(stderr, "%s", log.all().c_str());
            std::exit(ready ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "ClassicPipeline ready");
}

TEST(ClassicPipeline, TheMakerCopiesTheAlphaEmulationChoice) {
    Settings s;
    // Both values are tried, so a maker that ignored the setting and kept a default would fail one
    // of the two checks.
    s.emulate16BitTextureAlpha = false;
    auto p = makeClassicPipeline(s);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->name(), "classic");
    EXPECT_FALSE(static_cast<ClassicPipeline&>(*p).emulate16BitTextureAlpha);
    s.emulate16BitTextureAlpha = true;
    EXPECT_TRUE(static_cast<ClassicPipeline&>(*makeClassicPipeline(s)).emulate16BitTextureAlpha);
    // Everything after the first four operations is the interface's own.
    EXPECT_FALSE(p->present(true));
    EXPECT_FALSE(p->drawsLoadingScreen());
    EXPECT_FALSE(p->isModern());
}

// ---------------------------------------------------------------- frames with dynamic meshes

namespace {

using vorn::test::near;
using vorn::test::Rgba;

// Adds nothing to its base; the separate type gives these tests a suite name of their own.
class ClassicDraw : public vorn::test::ClassicFrame {};

// Unlit, fog-free: the vertex colour is the diffuse colour.
ClassicMaterial flat(gl::BlendMode blend = gl::BlendMode::Opaque) {
    ClassicMaterial m("test.flat");
    m.blend = blend;
    return m;
}

} // namespace

TEST_F(ClassicDraw, ADynamicMeshDrawsItsVertexColours) {
    RenderWorld world;
    const ClassicMaterial m = flat();
    // Vertex colours are written 0xAARRGGBB, while makeTexture takes 0xRRGGBBAA; mixing the two up
    // swaps channels without any error.
    addQuad(world, m, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0xFF20C040u);
    draw(world);
    EXPECT_EQ(at(0, 0), (Rgba{0x20, 0xC0, 0x40, 255}));
    EXPECT_EQ(at(0.9f, 0.9f), (Rgba{0, 0, 0, 255}));
}

TEST_F(ClassicDraw, LinearFogByEyeDepth) {
    RenderWorld world;
    world.fogEnabled = true;
    world.fogColor = {0, 0, 1};
    world.fogStart = 0.2f;
    world.fogEnd = 1.0f;
    const ClassicMaterial fogged;                 // the mesh default: lighting and fog on (no normals: vertex colour)
    const ClassicMaterial unfogged("test.named"); // named materials take no fog
    addQuad(world, fogged, -1, 0, 0, 1, 0.6f, 0xFFFFFFFFu);  // f = (1 - 0.6) / 0.8 = 0.5
    addQuad(world, fogged, 0, 0, 1, 1, 0.1f, 0xFFFFFFFFu);   // before the start: no fog
    addQuad(world, fogged, -1, -1, 0, 0, 0.9f, 0xFFFF0000u); // f = 0.125
    addQuad(world, unfogged, 0, -1, 1, 0, 0.9f, 0xFFFF0000u);
    draw(world);
    // The result is f times the mesh colour plus 1 - f times the fog colour. White at f = 0.5 over
    // blue fog gives (128, 128, 255); red at f = 0.125 gives (32, 0, 223).
    EXPECT_TRUE(near(at(-0.5f, 0.5f), Rgba{128, 128, 255, 255}, 1)) << at(-0.5f, 0.5f)[0];
    EXPECT_EQ(at(0.5f, 0.5f), (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(near(at(-0.5f, -0.5f), Rgba{32, 0, 223, 255}, 1)) << at(-0.5f, -0.5f)[2];
    EXPECT_EQ(at(0.5f, -0.5f), (Rgba{255, 0, 0, 255}));

    world.fogEnabled = false; // the world's switch
    draw(world);
    EXPECT_EQ(at(-0.5f, 0.5f), (Rgba{255, 255, 255, 255}));
}

TEST_F(ClassicDraw, TheAlphaTestEdgeWithAndWithoutThe16BitEmulation) {
    // Vertex alphas 12/255 (between 8/255 and 16/255), 17/255 and 15/255 (either side of
    // the emulated 16/255) against the default reference 8/255, with blending off.
    RenderWorld world;
    // A blue background makes a discarded quad distinguishable from one drawn in black.
    world.clearColor = {0, 0, 1, 1};
    ClassicMaterial m = flat(gl::BlendMode::AlphaTest);
    ClassicMaterial high = flat(gl::BlendMode::AlphaTest);
    high.alphaRef = 0.5f; // above 16/255: the emulation leaves it
    addQuad(world, m, -1, 0, 0, 1, 0.5f, 0x0CFF0000u);
    addQuad(world, m, 0, 0, 1, 1, 0.5f, 0x11FF0000u);
    addQuad(world, m, -1, -1, 0, 0, 0.5f, 0x0FFF0000u);
    // 0x7F is 127/255, about 0.498, just under this material's reference of 0.5, so the quad is
    // dropped with the emulation on or off.
    addQuad(world, high, 0, -1, 1, 0, 0.5f, 0x7FFF0000u);
    const Rgba red{255, 0, 0, 255}, background{0, 0, 255, 255};

    pipeline.emulate16BitTextureAlpha = true;
    draw(world);
    EXPECT_EQ(at(-0.5f, 0.5f), background);
    EXPECT_EQ(at(0.5f, 0.5f), red);
    EXPECT_EQ(at(-0.5f, -0.5f), background);
    EXPECT_EQ(at(0.5f, -0.5f), background);

    // The flag takes effect at the next draw, without another init. The world is unchanged, so the
    // quads with alpha 12 and 15 appear purely because the reference falls from 16/255 to 8/255.
    pipeline.emulate16BitTextureAlpha = false;
    draw(world);
    EXPECT_EQ(at(-0.5f, 0.5f), red);
    EXPECT_EQ(at(0.5f, 0.5f), red);
    EXPECT_EQ(at(-0.5f, -0.5f), red);
    EXPECT_EQ(at(0.5f, -0.5f), background);

    // The rain preset alpha-tests too, while it blends.
    EXPECT_FLOAT_EQ(classicAlphaRef(ClassicMaterial::rain(), true), 16.0f / 255.0f);
    EXPECT_FLOAT_EQ(classicAlphaRef(ClassicMaterial::rain(), false), 8.0f / 255.0f);
}

TEST_F(ClassicDraw, EachBlendMode) {
    // Colour (0.2, 0.4, 0.6) with alpha 0.5 over a 0.5 grey.
    const struct {
        gl::BlendMode mode;
        Rgba expected;
    } cases[] = {
        {gl::BlendMode::Opaque, {51, 102, 153, 255}},    {gl::BlendMode::AlphaTest, {51, 102, 153, 255}},
        {gl::BlendMode::Alpha, {89, 115, 140, 255}},     {gl::BlendMode::Add, {179, 230, 255, 255}},
        {gl::BlendMode::AddAlpha, {153, 179, 204, 255}},
    };
    // A new world for each mode keeps one quad from blending over the result of another.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        RenderWorld world;
        world.clearColor = {0.5f, 0.5f, 0.5f, 1};
        const ClassicMaterial m = flat(c.mode);
        addQuad(world, m, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0x80336699u);
        draw(world);
        const Rgba got = at(0, 0);
        // Over grey 128, Alpha gives 51 x 0.5 + 128 x 0.5, about 89, in red. Add gives 51 + 128 =
        // 179, and its blue, 153 + 128, stops at 255. AddAlpha halves the source first: 26 + 128,
        // about 153. The tolerance of 2 absorbs 0x80 being slightly more than half and the
        // rounding of the grey.
        EXPECT_TRUE(near(got, c.expected, 2)) << got[0] << " " << got[1] << " " << got[2];
    }
}

TEST_F(ClassicDraw, ColourOperationsAndAlphaSources) {
    gl::Texture tex;
    vorn::test::makeTexture(tex, 1, 1, {0xFF8040CCu}); // (1, 0.5, 0.25), alpha 0.8
    const uint32_t vertex = 0x9980FFFFu;               // (0.5, 1, 1), alpha 0.6
    const struct {
        ColorOp colorOp;
        AlphaSource alphaSource;
        float opacity;
        Rgba expected; // colour x alpha over black
        // Rows that leave this out are textured; the last four pass false.
        bool textured = true;
    } cases[] = {
        {ColorOp::Modulate, AlphaSource::Diffuse, 1, {77, 77, 38, 255}},           // diffuse alpha 0.6
        {ColorOp::Texture, AlphaSource::Texture, 1, {204, 102, 51, 255}},          // texture alpha 0.8
        {ColorOp::Diffuse, AlphaSource::TextureFactor, 1, {51, 102, 102, 255}},    // factor alpha 0.4
        {ColorOp::Texture, AlphaSource::TextureTimesFactor, 1, {82, 41, 20, 255}}, // 0.8 x factor 0.4
        {ColorOp::Texture, AlphaSource::Texture, 0.5f, {102, 51, 26, 255}}, // the mesh's opacity scales the alpha
        // Without a texture the texel is opaque white.
        {ColorOp::Diffuse, AlphaSource::Diffuse, 1, {77, 153, 153, 255}, false},
        {ColorOp::Texture, AlphaSource::Diffuse, 1, {153, 153, 153, 255}, false},
        {ColorOp::Modulate, AlphaSource::Texture, 1, {128, 255, 255, 255}, false},
        {ColorOp::Diffuse, AlphaSource::Texture, 0.5f, {64, 128, 128, 255}, false},
    };
    // In the first row the vertex (0.5, 1, 1) times the texel (1, 0.5, 0.25) is (0.5, 0.5, 0.25).
    // Scaled by the alpha 0.6 over black, that gives (77, 77, 38).
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.colorOp) << " " << int(c.alphaSource) << " " << c.opacity << " "
                                        << c.textured);
        RenderWorld world;
        ClassicMaterial m = flat(gl::BlendMode::Alpha);
        if (c.textured) m.texture = &tex;
        m.colorOp = c.colorOp;
        m.alphaSource = c.alphaSource;
        // Alpha 0x66 is 102/255 = 0.4. The factor's colour part is white and none of the expected
        // colours depend on it.
        m.textureFactor = 0x66FFFFFFu;
        // addQuad returns the mesh it added, so the opacity is set on it before the draw. In the
        // fifth row it turns the texture's alpha 0.8 into 0.4, and red becomes 102.
        addQuad(world, m, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, vertex, 0, 0.5f, 0.5f).opacity = c.opacity;
        draw(world);
        const Rgba got = at(0, 0);
        EXPECT_TRUE(near(got, c.expected, 2)) << got[0] << " " << got[1] << " " << got[2];
    }
}

TEST_F(ClassicDraw, AlphaWeightedFilteringKeepsEdgesFromDarkening) {
    // Half way between an opaque red texel and a transparent black one, blended over white:
    // weighted by alpha the colour stays red; the plain filter darkens it. A texture with
    // mip levels always takes the plain filter.
    const std::vector<uint32_t> texels{0xFF0000FFu, 0x00000000u};
    gl::Texture plain, mipped;
    vorn::test::makeTexture(plain, 2, 1, texels);
    gl::TextureDesc mips;
    mips.mipmaps = true;
    vorn::test::makeTexture(mipped, 2, 1, texels, mips);
    // Without mip levels the second quad would take the weighted filter as well, and the
    // comparison below would mean nothing.
    ASSERT_TRUE(mipped.hasMips);

    RenderWorld world;
    world.clearColor = {1, 1, 1, 1};
    ClassicMaterial weighted = flat(gl::BlendMode::Alpha);
    weighted.alphaSource = AlphaSource::Texture;
    weighted.colorOp = ColorOp::Texture;
    weighted.texture = &plain;
    ClassicMaterial withMips = weighted;
    withMips.texture = &mipped;
    ClassicMaterial additive = weighted; // blend mode 3 without the test: never weighted
    additive.blend = gl::BlendMode::Add;
    // The texel centres of a texture two wide lie at u = 0.25 and 0.75, so u = 0.5 mixes both
    // equally.
    addQuad(world, weighted, -1, 0, 0, 1, 0.5f, 0xFFFFFFFFu, 0, 0.5f, 0.5f);
    addQuad(world, withMips, 0, 0, 1, 1, 0.5f, 0xFFFFFFFFu, 0, 0.5f, 0.5f);
    draw(world);
    // Both filters give alpha 0.5. The weighted one keeps red at 255, so over white it stays 255
    // while green falls to 128. The plain one halves red to 128 first, and blending gives 64 +
    // 128, about 191.
    EXPECT_TRUE(near(at(-0.5f, 0.5f), Rgba{255, 128, 128, 255}, 2)) << at(-0.5f, 0.5f)[1];
    EXPECT_TRUE(near(at(0.5f, 0.5f), Rgba{191, 128, 128, 255}, 2)) << at(0.5f, 0.5f)[0];

    // The choice takes several conditions together: a texture is present, it has no mip levels,
    // the alpha comes from it, and the material blends by alpha or tests it. Each check below
    // breaks or restores one of them.
    EXPECT_TRUE(classicAlphaWeighted(weighted, &plain));
    EXPECT_FALSE(classicAlphaWeighted(withMips, &mipped));
    EXPECT_FALSE(classicAlphaWeighted(additive, &plain));
    additive.alphaTest = true;
    EXPECT_TRUE(classicAlphaWeighted(additive, &plain));
    ClassicMaterial diffuseAlpha = weighted;
    diffuseAlpha.alphaSource = AlphaSource::Diffuse;
    EXPECT_FALSE(classicAlphaWeighted(diffuseAlpha, &plain));
    EXPECT_FALSE(classicAlphaWeighted(weighted, nullptr));
}

TEST_F(ClassicDraw, TheDetailTextureMultipliesInOnlyOverADrawnTexture) {
    gl::Texture base, detail;
    vorn::test::makeTexture(base, 1, 1, {0xC86432FFu});   // 200, 100, 50
    vorn::test::makeTexture(detail, 1, 1, {0x80FF40FFu}); // 128, 255, 64
    RenderWorld world;
    ClassicMaterial plain = flat();
    plain.colorOp = ColorOp::Texture;
    plain.texture = &base;
    plain.detailTexture = &detail;
    ClassicMaterial weighted = plain; // alpha-blended by the texture's alpha: the weighted filter
    weighted.blend = gl::BlendMode::Alpha;
    weighted.alphaSource = AlphaSource::Texture;
    // Guards the setup: if this material stopped qualifying, the second quad would repeat the
    // first one's path and the weighted one would go untested with the detail texture.
    ASSERT_TRUE(classicAlphaWeighted(weighted, &base));
    ClassicMaterial untextured = flat(); // a detail texture alone does nothing
    untextured.detailTexture = &detail;
    ClassicMaterial textureOnly = plain;
    textureOnly.detailTexture = nullptr;
    // Texture coordinates stay at 0 here, which is enough because each texture is a single texel.
    addQuad(world, plain, -1, 0, 0, 1, 0.5f, 0xFFFFFFFFu);
    addQuad(world, weighted, 0, 0, 1, 1, 0.5f, 0xFFFFFFFFu);
    addQuad(world, untextured, -1, -1, 0, 0, 0.5f, 0xFF20C040u);
    addQuad(world, textureOnly, 0, -1, 1, 0, 0.5f, 0xFFFFFFFFu);
    draw(world);
    // Base times detail, channel by channel: 200 x 128/255 is about 100, 100 x 255/255 is 100, and
    // 50 x 64/255 is about 13.
    const Rgba both{100, 100, 13, 255};
    EXPECT_TRUE(near(at(-0.5f, 0.5f), both, 1)) << at(-0.5f, 0.5f)[0] << " " << at(-0.5f, 0.5f)[2];
    EXPECT_TRUE(near(at(0.5f, 0.5f), both, 1)) << at(0.5f, 0.5f)[0] << " " << at(0.5f, 0.5f)[2];
    EXPECT_EQ(at(-0.5f, -0.5f), (Rgba{0x20, 0xC0, 0x40, 255}));
    EXPECT_EQ(at(0.5f, -0.5f), (Rgba{200, 100, 50, 255}));
}

TEST_F(ClassicDraw, TheLinked2001TextureIsDrawnInstead) {
    gl::Texture upgraded, original;
    vorn::test::makeTexture(upgraded, 1, 1, {0xFF0000FFu});
    vorn::test::makeTexture(original, 1, 1, {0x00FF00FFu});
    RenderWorld world;
    ClassicMaterial m = flat();
    m.colorOp = ColorOp::Texture;
    m.texture = &upgraded;
    addQuad(world, m, -1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
    draw(world);
    EXPECT_EQ(at(0, 0), (Rgba{255, 0, 0, 255}));
    // The material still points at upgraded. The link is followed at draw time, so setting it
    // changes the next frame without rebuilding the mesh or the material.
    upgraded.original = &original;
    draw(world);
    EXPECT_EQ(at(0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(classicTexture(m), &original);
}

TEST_F(ClassicDraw, PassesDrawInOrder) {
    // Three opaque meshes at one depth, listed backwards: the effects pass comes last, the
    // transparent one before it (depth less-or-equal lets each overdraw the last).
    RenderWorld world;
    const ClassicMaterial m = flat();
    addQuad(world, m, -1, -1, 1, 1, 0.5f, 0xFF0000FFu, 2);
    addQuad(world, m, -1, -1, 1, 0, 0.5f, 0xFF00FF00u, 1);
    addQuad(world, m, -1, -1, 0, 0, 0.5f, 0xFFFF0000u, 0);
    // This mesh and the next are white, cover the frame and lie nearer than the rest in the last
    // pass, so if either were drawn it would hide everything else.
    addQuad(world, m, -1, -1, 1, 1, 0.1f, 0xFFFFFFFFu, 2).indexCount = 0; // skipped
    addQuad(world, m, -1, -1, 1, 1, 0.1f, 0xFFFFFFFFu, 2).material = nullptr;
    draw(world);
    EXPECT_EQ(at(-0.5f, -0.5f), (Rgba{0, 0, 255, 255}));
    // The first entry is the blue effects mesh. Without it the green of pass 1 should show over
    // the red of pass 0, although green is listed first.
    world.dynamicMeshes.erase(world.dynamicMeshes.begin());
    world.dynamicMeshes.back().vertexCount = 0;
    draw(world);
    EXPECT_EQ(at(-0.5f, -0.5f), (Rgba{0, 255, 0, 255}));
    // Green and red both stay below the middle, so the upper half remains at the clear colour
    // unless a skipped mesh is drawn.
    EXPECT_EQ(at(0.5f, 0.5f), (Rgba{0, 0, 0, 255}));
}

TEST_F(ClassicDraw, BackFacesAreCulledUnlessTwoSided) {
    RenderWorld world;
    ClassicMaterial oneSided = flat(), twoSided = flat();
    twoSided.twoSided = true;
    // x1 < x0 turns the quad's winding round.
    addQuad(world, oneSided, 0, -1, -1, 1, 0.5f, 0xFFFF0000u);
    // This quad is turned round in the same way; the twoSided flag accounts for its being visible.
    addQuad(world, twoSided, 1, -1, 0, 1, 0.5f, 0xFF00FF00u);
    draw(world);
    EXPECT_EQ(at(-0.5f, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(at(0.5f, 0), (Rgba{0, 255, 0, 255}));
}

TEST_F(ClassicDraw, StreamBuffersDoubleWhenARecordOutgrowsThem) {
    // The starting sizes matter to the test: the record below needs more than both, so both
    // buffers have to grow.
    EXPECT_EQ(pipeline.streamVertexBytes(), 65536);
    EXPECT_EQ(pipeline.streamIndexBytes(), 16384);
    // 5000 quads, 20,000 vertices: the last one in the top right corner.
    std::vector<DynamicVertex> vertices(20000);
    std::vector<uint16_t> indices;
    for (int q = 0; q < 5000; ++q) {
        // The first 4999 quads pile up in red at the top left. The last one alone is green at the
        // top right, so seeing it proves that the far ends of both arrays reached the GPU.
        const float x = q == 4999 ? 0.5f : -1.0f;
        const Vec3 corners[4] = {{x, 1, 0.5f}, {x, 0.5f, 0.5f}, {x + 0.5f, 0.5f, 0.5f}, {x + 0.5f, 1, 0.5f}};
        for (int c = 0; c < 4; ++c) {
            vertices[size_t(4 * q + c)].position = corners[c];
            vertices[size_t(4 * q + c)].colour = q == 4999 ? 0xFF00FF00u : 0xFFFF0000u;
        }
        // The highest index is 4 x 4999 + 3 = 19,999, which fits in 16 bits; past 65,536 vertices
        // the cast would wrap round to earlier quads.
        for (uint16_t i : vorn::test::kQuadIndices) indices.push_back(uint16_t(4 * q + i));
    }
    RenderWorld world;
    const ClassicMaterial m = flat();
    DynamicMesh& d = world.dynamicMeshes.emplace_back();
    d.material = &m;
    // The mesh keeps a raw pointer, so the vectors are filled completely beforehand: a later
    // push_back could move the storage and leave it dangling.
    d.vertices = vertices.data();
    d.vertexCount = 20000;
    d.indices = indices.data();
    d.indexCount = int32_t(indices.size());
    draw(world);
    // The new size is twice what the record needs, not the old size doubled. 20,000 vertices of 24
    // bytes are 480,000 bytes, giving 960,000; 30,000 indices of 2 bytes are 60,000, giving
    // 120,000.
    EXPECT_EQ(pipeline.streamVertexBytes(), 960000);
    EXPECT_EQ(pipeline.streamIndexBytes(), 120000);
    EXPECT_EQ(at(0.75f, 0.75f), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(-0.75f, 0.75f), (Rgba{255, 0, 0, 255}));

    RenderWorld small; // a smaller record later keeps the grown buffers
    addQuad(small, m, -1, -1, 1, 1, 0.5f, 0xFF0000FFu);
    draw(small);
    EXPECT_EQ(pipeline.streamVertexBytes(), 960000);
    EXPECT_EQ(at(0.75f, 0.75f), (Rgba{0, 0, 255, 255}));
}

// The frame's records follow one another in the stream; a frame that needs more than the
// store holds makes it twice what the frame needs, and every record draws its own vertices.
TEST_F(ClassicDraw, RecordsFollowOneAnotherInTheStream) {
    const ClassicMaterial m = flat();
    // Four records of 1000 vertices (24,000 bytes each), together beyond 65,536.
    std::vector<std::vector<DynamicVertex>> vertices(4, std::vector<DynamicVertex>(1000));
    // Lower left corner of the quarter each record fills, in the order top left, top right, bottom
    // left, bottom right.
    const float corner[4][2] = {{-1, 0}, {0, 0}, {-1, -1}, {0, -1}};
    const uint32_t colour[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    RenderWorld world;
    for (int r = 0; r < 4; ++r) {
        const float x = corner[r][0], y = corner[r][1];
        const Vec3 c[4] = {{x, y + 1, 0.5f}, {x, y, 0.5f}, {x + 1, y, 0.5f}, {x + 1, y + 1, 0.5f}};
        // Four vertices of the thousand are referenced by the indices; the others are there to
        // take up room in the stream.
        for (int k = 0; k < 4; ++k) {
            vertices[size_t(r)][size_t(k)].position = c[k];
            vertices[size_t(r)][size_t(k)].colour = colour[r];
        }
        DynamicMesh& d = world.dynamicMeshes.emplace_back();
        d.material = &m;
        d.vertices = vertices[size_t(r)].data();
        d.vertexCount = 1000;
        // The records share one index list that starts at 0, so each draw has to be offset to its
        // own vertices in the stream. With a wrong offset a quarter would show another record's
        // colour or stay black.
        d.indices = vorn::test::kQuadIndices;
        d.indexCount = 6;
    }
    for (int frame = 0; frame < 2; ++frame) {
        draw(world);
        // Four records of 24,000 bytes need 96,000, and twice that is 192,000. The indices come to
        // 4 x 12 = 48 bytes, so their buffer keeps its starting size.
        EXPECT_EQ(pipeline.streamVertexBytes(), 192000) << frame; // the next frame fits as it is
        EXPECT_EQ(pipeline.streamIndexBytes(), 16384) << frame;
        EXPECT_EQ(at(-0.5f, 0.5f), (Rgba{255, 0, 0, 255})) << frame;
        EXPECT_EQ(at(0.5f, 0.5f), (Rgba{0, 255, 0, 255})) << frame;
        EXPECT_EQ(at(-0.5f, -0.5f), (Rgba{0, 0, 255, 255})) << frame;
        EXPECT_EQ(at(0.5f, -0.5f), (Rgba{255, 255, 0, 255})) << frame;
    }
}

TEST_F(ClassicDraw, TheOverlayIsDrawnOverTheSceneAndThePictureSettingsLast) {
    RenderWorld world;
    const ClassicMaterial m = flat();
    addQuad(world, m, -1, -1, 1, 1, 0.5f, 0xFF808080u);
    Quad2D q; // the top-left quarter of the 640 x 480 screen
    // Overlay points count from the top left with y downwards, so this quarter is the one sampled
    // at clip (-0.5, 0.5).
    q.pos = {Quad2D::Point{0, 0}, Quad2D::Point{0, 240}, Quad2D::Point{320, 240}, Quad2D::Point{320, 0}};
    q.colour.fill(0xFFFF0000u);
    world.quads.push_back(q);
    world.brightness = 6553.5f; // + 0.1
    draw(world);
    // 0.1 of 255 is about 26. Red is already full and stays at 255, while the overlay's green and
    // blue rise from 0 to 26; the grey scene goes from 128 to about 154. Both change, which shows
    // that brightness is applied after the overlay.
    EXPECT_TRUE(near(at(-0.5f, 0.5f), Rgba{255, 26, 26, 255}, 1)) << at(-0.5f, 0.5f)[1];
    EXPECT_TRUE(near(at(0.5f, -0.5f), Rgba{154, 154, 154, 255}, 1)) << at(0.5f, -0.5f)[0];
}

TEST_F(ClassicDraw, NineLightsSetTheFirstEightEnabled) {
    RenderWorld world;
    // The new lights keep their default values, which count as enabled. There is no mesh in this
    // world, so the count does not depend on anything being lit.
    world.lights.resize(9);
    draw(world);
    EXPECT_EQ(pipeline.lightsSet(), 8);
    world.lights[0].enabled = false;
    world.lights[5].enabled = false;
    draw(world);
    // Disabled lights are passed over before the limit of eight applies: nine less two leaves
    // seven, including the ninth. Cutting the list to eight first would give six.
    EXPECT_EQ(pipeline.lightsSet(), 7);
    world.lights.clear();
    draw(world);
    // The count belongs to the latest frame, so it falls back to 0 and does not keep the seven
    // from before.
    EXPECT_EQ(pipeline.lightsSet(), 0);
}
