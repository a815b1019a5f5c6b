// A blow's trail drawn on a small fixture: a point swept across the view over a few frames
// leaves a dark-blue ribbon along its path, behind a wall it stays hidden, and away from
// the path the picture is untouched.
#include <gtest/gtest.h>

#include <vector>

#include "gl/framebuffer.h"
#include "remastered/effects/special_trails.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kSide = 64;
constexpr float kGrey = 0.5f;

class SpecialTrailsGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        vorn::test::GlTest::SetUp();
        ASSERT_TRUE(target_.ensure(kSide, kSide, GL_RGBA16F, true));
        ASSERT_TRUE(program_.build("modern.trail", shaders::kTrailVS, shaders::kTrailFS));
        trails_.setUp(&program_);
    }
    void TearDown() override {
        target_.release();
        vorn::test::GlTest::TearDown();
    }
    // Grey everywhere with the depth at the far plane, but for the left half, where a wall
    // stands right in front of the eye (window depth 0.1).
    void clearWithWall() {
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glViewport(0, 0, kSide, kSide);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearColor(kGrey, kGrey, kGrey, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, kSide / 2, kSide);
        glClearDepth(0.1);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glClearDepth(1);
    }
    // The point sweeps from x = -0.6 to 0.6 m at y = -0.15 m, 1.5 m in front of the eye, over
    // `frames` frames of 1/60 s; every frame draws over a freshly cleared target.
    std::vector<float> sweep(int frames) {
        const render::TrailsIdentity key(this);
        const Vec3 eye{0, 0, -1.5f};
        const Mat4 view = lookAt(eye, {0, 0, 0}, {0, 1, 0});
        const Mat4 projection = perspective(1.0f, 1, 0.1f, 100);
        for (int i = 0; i < frames; ++i) {
            clearWithWall();
            const float x = -0.6f + 1.2f * float(i) / float(frames - 1);
            const render::TrailLight sample{key, 0, {x, -0.15f, 0}, {1, 1, 1}};
            trails_.draw({&sample, 1}, view, projection, eye, float(i) / 60);
        }
        std::vector<float> out(size_t(kSide * kSide * 4));
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
    static const float* at(const std::vector<float>& p, int x, int y) { return &p[size_t((y * kSide + x) * 4)]; }

    gl::Framebuffer target_;
    gl::Program program_;
    SpecialTrails trails_;
};

} // namespace

TEST_F(SpecialTrailsGl, ASweptPointLeavesADarkBlueRibbonAlongItsPathBehindNothing) {
    const std::vector<float> p = sweep(13);
    ASSERT_FALSE(trails_.vertices().empty());
    // The path's row (y = -0.15 m at 1.5 m: about 6 px below the middle) on the open right
    // half: the grey darkened by the ribbon's alpha (up to 0.195) and tinted blue, never
    // lighter.
    const float f = 1.0f / (2 * 0.54630249f * 1.5f); // of the view's height per metre
    const int row = int(kSide * (0.5f - 0.15f * f));
    int ribbon = 0;
    for (int x = kSide / 2 + 2; x < kSide - 12; ++x) {
        const float* c = nullptr;
        for (int y = row - 1; y <= row + 1; ++y)
            if (!c || at(p, x, y)[0] < c[0]) c = at(p, x, y);
        EXPECT_LE(c[0], kGrey + 1e-3f) << x;
        if (c[0] < kGrey - 0.02f && c[2] > c[0] + 0.02f) ++ribbon;
    }
    EXPECT_GE(ribbon, 12) << "the ribbon along the open half of the path";
    // Behind the wall on the left half nothing shows; far above the path nothing either.
    for (int y = 0; y < kSide; y += 3)
        for (int x = 0; x < kSide / 2; x += 3) EXPECT_FLOAT_EQ(at(p, x, y)[0], kGrey) << x << "," << y;
    for (int x = 0; x < kSide; x += 3) {
        EXPECT_FLOAT_EQ(at(p, x, kSide - 4)[0], kGrey) << x;
        EXPECT_FLOAT_EQ(at(p, x, kSide - 4)[2], kGrey) << x;
    }
}
