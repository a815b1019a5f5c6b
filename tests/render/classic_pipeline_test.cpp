/*
 * Renders frames through ClassicPipeline and reads single pixels and depth values back to check
 * what the frame's clear does to colour and depth. The drawing tests use a fixture with a GL
 * window and put known values in the buffers first where a clear has to be told apart from
 * leftovers. The last two tests need no drawing: one checks that init fails without a context, the
 * other how the maker passes on a setting.
 */
#include "render/classic_pipeline.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include "app/base/settings.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::render;
using vorn::test::LogCapture;

namespace {

class ClassicPipelineGl : public vorn::test::GlTest {
protected:
    std::array<int, 4> pixel(int x, int y) {
        unsigned char px[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2], px[3]};
    }
    float depth(int x, int y) {
        // Depth reads lie in 0 to 1, so -1 left in place shows that the read wrote nothing.
        float d = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
};

} // namespace

TEST_F(ClassicPipelineGl, ClearsToTheWorldsColour) {
    LogCapture log;
    ClassicPipeline p;
    ASSERT_TRUE(p.init());
    EXPECT_TRUE(log.contains("ClassicPipeline ready"));
    RenderWorld world;
    world.clearColor = {0.2f, 0.4f, 0.6f, 1.0f};
    const int w = window().drawableWidth, h = window().drawableHeight;
    p.render(world, w, h);
    // Each channel is the clear colour times 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153.
    EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{51, 102, 153, 255}));
    EXPECT_EQ(pixel(w / 2, h / 2), (std::array<int, 4>{51, 102, 153, 255}));
    EXPECT_EQ(pixel(w - 1, h - 1), (std::array<int, 4>{51, 102, 153, 255}));
}

TEST_F(ClassicPipelineGl, AFreshWorldIsOpaqueBlack) {
    ClassicPipeline p;
    ASSERT_TRUE(p.init());
    // White beforehand, so the black read back can only come from the render.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    p.render(RenderWorld{}, window().drawableWidth, window().drawableHeight);
    EXPECT_EQ(pixel(5, 5), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(ClassicPipelineGl, WithoutTheColourClearOnlyDepthIsCleared) {
    ClassicPipeline p;
    ASSERT_TRUE(p.init());
    glClearColor(0, 1, 0, 1);
    // Depth starts at 0.25 so that reading 1.0 afterwards proves a clear took place. With the
    // depth mask off glClear leaves depth alone, so render has to turn the mask on first.
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glDepthMask(GL_FALSE); // whatever the state before, the frame clears depth
    RenderWorld world;
    world.clearColor = {1, 0, 0, 1};
    world.clearColorBuffer = false;
    p.render(world, window().drawableWidth, window().drawableHeight);
    EXPECT_EQ(pixel(7, 7), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_FLOAT_EQ(depth(7, 7), 1.0f);
}

TEST(ClassicPipeline, NeedsACurrentContext) {
    ClassicPipeline p;
    LogCapture log;
    EXPECT_FALSE(p.init());
    EXPECT_TRUE(log.contains("classic: no OpenGL context is current"));
}

TEST(ClassicPipeline, TheMakerCopiesTheAlphaEmulationChoice) {
    Settings s;
    s.emulate16BitTextureAlpha = false;
    auto p = makeClassicPipeline(s);
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->name(), "classic");
    EXPECT_FALSE(static_cast<ClassicPipeline&>(*p).emulate16BitTextureAlpha);
    s.emulate16BitTextureAlpha = true;
    // The temporary pipeline lives until the end of this full expression, long enough for the flag
    // to be read.
    EXPECT_TRUE(static_cast<ClassicPipeline&>(*makeClassicPipeline(s)).emulate16BitTextureAlpha);
    // Everything after the first four operations is the interface's own.
    EXPECT_FALSE(p->present(true));
    EXPECT_FALSE(p->drawsLoadingScreen());
    EXPECT_FALSE(p->isModern());
}
