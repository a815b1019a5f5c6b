/*
 * Runs the brightness and contrast pass on a real GL context and checks it by reading pixels back.
 * Each frame goes through begin, a clear standing in for the scene, then apply; begin decides
 * whether that clear lands in the output directly or in a framebuffer of the pass's own that apply
 * then corrects into the output. Because the output starts out magenta, a pixel that is still
 * magenta shows that apply drew nothing.
 */
#include "render/gamma_pass.h"

#include <GL/glew.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gl/framebuffer.h"
#include "render/world/render_world.h"
#include "support/gl_test_support.h"
#include "support/pixels.h"

using namespace vorn;
using namespace vorn::render;
using vorn::test::pixelFromTop;
using vorn::test::Rgba;

namespace {

class GammaGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs
        // on a pass that did not initialise.
        ASSERT_TRUE(gamma.init());
        ASSERT_TRUE(output.ensure(kW, kH, GL_RGBA8, false));
        gamma.output = output.fbo;
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
        glClearColor(1, 0, 1, 1); // anything the pass does not draw stays magenta
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // One frame: begin, a clear to the grey (the "scene"), apply; then read the output.
    Rgba frame(const RenderWorld& world, float grey, int applyWidth = kW) {
        // Must come before the clear: begin picks the framebuffer that the clear fills.
        gamma.begin(world, kW, kH);
        glClearColor(grey, grey, grey, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        gamma.apply(world, applyWidth, kH);
        glBindFramebuffer(GL_FRAMEBUFFER, output.fbo);
        glFinish();
        return pixelFromTop(kW / 2, kH / 2, kH);
    }
    static constexpr int kW = 64, kH = 48;
    GammaPass gamma;
    gl::Framebuffer output;
};

} // namespace

TEST_F(GammaGl, BrightnessAndContrastOnAKnownGrey) {
    RenderWorld world;
    world.brightness = 6553.5f; // + 0.1
    world.contrast = 1.2f;
    // The numbers fix the order of operations: adding before scaling would give (0.502 + 0.1) x
    // 1.2 = 0.722, or 184, outside the tolerance of 1.
    const Rgba c = frame(world, 0.5f);
    // 128/255 x 1.2 + 0.1 = 0.7024 -> 179
    EXPECT_TRUE(vorn::test::near(c, Rgba{179, 179, 179, 255}, 1)) << c[0];
    EXPECT_TRUE(gamma.active());
}

TEST_F(GammaGl, BrightnessAloneAddsATenthClampedAtOne) {
    RenderWorld world;
    world.brightness = 6553.5f;
    // 128/255 + 0.1 is about 153.5 in bytes, so the tolerance covers rounding either way.
    EXPECT_TRUE(vorn::test::near(frame(world, 0.5f), Rgba{153, 153, 153, 255}, 1));
    EXPECT_EQ(frame(world, 0.95f), (Rgba{255, 255, 255, 255}));
}

TEST_F(GammaGl, NeutralValuesDrawStraightIntoTheOutput) {
    RenderWorld world;
    const Rgba c = frame(world, 0.5f);
    EXPECT_FALSE(gamma.active());
    EXPECT_EQ(c, (Rgba{128, 128, 128, 255})); // the scene's clear went to the output itself
    EXPECT_EQ(gamma.scene().fbo, 0u);         // no framebuffer of its own was made
}

TEST_F(GammaGl, ZeroContrastGivesOpaqueBlack) {
    RenderWorld world;
    world.contrast = 0;
    // Alpha stays 255, so contrast scales the colour channels only.
    EXPECT_EQ(frame(world, 0.7f), (Rgba{0, 0, 0, 255}));
}

TEST_F(GammaGl, NotANumberCountsAsNotNeutral) {
    RenderWorld world;
    // NaN compares unequal to every number, the neutral value included, so the pass has to switch
    // on.
    world.brightness = std::numeric_limits<float>::quiet_NaN();
    gamma.begin(world, kW, kH);
    EXPECT_TRUE(gamma.active());
}

TEST_F(GammaGl, ASizeChangeWithinTheFrameSkipsTheCorrection) {
    RenderWorld world;
    world.brightness = 6553.5f;
    // The scene went into the pass's own framebuffer; apply for another size draws nothing.
    EXPECT_EQ(frame(world, 0.5f, kW + 1), (Rgba{255, 0, 255, 255}));
}

TEST_F(GammaGl, AnHdrRangeKeepsHighlightsInHalfFloats) {
    // White times contrast 3 is 3.0, above 1 but below this range of 4, so it must arrive
    // unclamped. Both the scene and the output need a float format for that; the frame helper is
    // not used because it reads the 8-bit output.
    gamma.setRange(4);
    gl::Framebuffer hdr;
    ASSERT_TRUE(hdr.ensure(kW, kH, GL_RGBA16F, false));
    gamma.output = hdr.fbo;
    RenderWorld world;
    world.contrast = 3;
    gamma.begin(world, kW, kH);
    EXPECT_EQ(gamma.scene().colourFormat, GLenum(GL_RGBA16F));
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gamma.apply(world, kW, kH);
    glBindFramebuffer(GL_FRAMEBUFFER, hdr.fbo);
    float px[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, px);
    EXPECT_FLOAT_EQ(px[0], 3.0f);
    EXPECT_FLOAT_EQ(px[3], 1.0f);
}
