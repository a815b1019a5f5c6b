// The atmosphere drawn on small fixtures: the night sky only where the depth is still clear,
// its haze below the horizon, its grade, its stars; the steam rising over its grate, soft
// against a wall in front of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gl/framebuffer.h"
#include "remastered/effects/night_sky.h"
#include "remastered/effects/wreck_smoke.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kSide = 64;

float luminance(const float* c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

class AtmosphereGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        vorn::test::GlTest::SetUp();
        ASSERT_TRUE(target_.ensure(kSide, kSide, GL_RGBA16F, true));
        glGenVertexArrays(1, &vao_);
    }
    void TearDown() override {
        glDeleteVertexArrays(1, &vao_);
        target_.release();
        vorn::test::GlTest::TearDown();
    }
    // The target cleared to magenta with the depth at the far plane, but for the lower left
    // quarter, where a "building" stands at depth 0.5.
    void clearWithBuilding() {
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearColor(1, 0, 1, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kSide / 2, kSide / 2);
        glClearDepth(0.5);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1);
    }
    std::vector<float> pixels() {
        std::vector<float> out(size_t(kSide * kSide * 4));
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
    const float* at(const std::vector<float>& p, int x, int y) { return &p[size_t((y * kSide + x) * 4)]; }

    gl::Framebuffer target_;
    GLuint vao_ = 0;
};

class NightSkyGl : public AtmosphereGl {
protected:
    void SetUp() override {
        AtmosphereGl::SetUp();
        ASSERT_TRUE(program_.build("modern.nightSky", shaders::kSkyVS,
                                   std::string(shaders::kSkyHash) + shaders::kNightSkyFS));
        sky_.setUp(&program_, vao_);
    }
    std::vector<float> draw(float brightness, float contrast, bool probe) {
        clearWithBuilding();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        NightSkyFrame f;
        f.view = lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        f.projection = perspective(1.5707964f, 1, 0.1f, 100);
        f.haze = haze_;
        f.time = 3;
        f.probe = probe;
        f.brightness = brightness;
        f.contrast = contrast;
        f.height = kSide;
        EXPECT_TRUE(sky_.draw(f));
        return pixels();
    }
    gl::Program program_;
    NightSky sky_;
    Vec3 haze_{0.05f, 0.055f, 0.07f};
};

} // namespace

TEST_F(NightSkyGl, DrawnOnlyBehindEverythingWithTheHazeBelowTheHorizon) {
    const std::vector<float> p = draw(1, 1, false);
    // The building keeps what the scene drew.
    for (int y = 0; y < kSide / 2; y += 5)
        for (int x = 0; x < kSide / 2; x += 5) {
            EXPECT_FLOAT_EQ(at(p, x, y)[0], 1) << x << "," << y;
            EXPECT_FLOAT_EQ(at(p, x, y)[1], 0) << x << "," << y;
        }
    // Well below the horizon: the haze x 0.8 (but for a trace of the Milky Way), no stars.
    const Vec3 haze = (haze_ * 0.75f + Vec3{0.010f, 0.006f, 0.003f}) * 0.8f;
    for (int x = kSide / 2 + 4; x < kSide; x += 6) {
        const float* c = at(p, x, 1);
        EXPECT_NEAR(c[0], haze.x, 4e-4) << x;
        EXPECT_NEAR(c[1], haze.y, 4e-4) << x;
        EXPECT_NEAR(c[2], haze.z, 4e-4) << x;
    }
    // Above (without the stars), the zenith's deep blue: bluer than it is red, darker than
    // the haze at the horizon.
    const std::vector<float> q = draw(1, 1, true);
    const float* top = at(q, kSide / 2, kSide - 1);
    EXPECT_GT(top[2], top[0]);
    EXPECT_LT(luminance(top), luminance(at(q, kSide - 2, kSide / 2)));
}

TEST_F(NightSkyGl, ContrastNoughtFlattensTheSkyToItsMeanInItsOwnHue) {
    const float brightness = 2;
    const std::vector<float> p = draw(brightness, 0, true);
    const Vec3 h = haze_ * 0.75f + Vec3{0.010f, 0.006f, 0.003f};
    const float hazeL = 0.2126f * h.x + 0.7152f * h.y + 0.0722f * h.z;
    const float zenithL = 0.2126f * 0.0022f + 0.7152f * 0.0032f + 0.0722f * 0.0085f;
    const float mean = std::sqrt(hazeL * zenithL);
    int checked = 0;
    for (int y = 0; y < kSide; y += 3)
        for (int x = 0; x < kSide; x += 3) {
            if (x < kSide / 2 && y < kSide / 2) continue; // the building
            EXPECT_NEAR(luminance(at(p, x, y)), mean * brightness, mean * brightness * 4e-3) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 300);
    // The hue stays: near the horizon it is still warmer than at the top.
    const float* low = at(p, kSide - 2, kSide / 2);
    const float* high = at(p, kSide / 2, kSide - 1);
    EXPECT_GT(low[0] / low[2], high[0] / high[2]);
}

TEST_F(NightSkyGl, StarsInTheMainViewButNotInTheProbe) {
    const std::vector<float> main = draw(1, 1, false);
    const std::vector<float> probe = draw(1, 1, true);
    float most = 0;
    for (int y = kSide / 2 + 8; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) most = std::max(most, at(main, x, y)[0] - at(probe, x, y)[0]);
    EXPECT_GT(most, 0.02f) << "no star above the horizon";
    // Below the horizon the two agree: no stars there.
    for (int x = kSide / 2; x < kSide; ++x) EXPECT_FLOAT_EQ(at(main, x, 0)[2], at(probe, x, 0)[2]) << x;
}
