// The rain drawn on a small fixture: nothing when it does not rain, streaks over an open view
// when it does, none in front of a wall closer than the drops, rain out where the camera looks
// past the fight, and a lamp ahead brightens them.
#include <gtest/gtest.h>

#include <vector>

#include "remastered/effects/rain_streaks.h"
#include "shaders/modern.h"
#include "effect_targets_fixture.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kWidth = 160, kHeight = 120;

class RainGl : public vorn::test::EffectTargetsGl {
protected:
    void SetUp() override {
        vorn::test::EffectTargetsGl::SetUp();
        makeTargets(kWidth, kHeight);
        ASSERT_TRUE(program_.build("modern.rain", shaders::kRainVS, shaders::kRainFS));
        glGenVertexArrays(1, &vao_);
        rain_.setUp(&program_, vao_);
    }
    void TearDown() override {
        glDeleteVertexArrays(1, &vao_);
        vorn::test::EffectTargetsGl::TearDown();
    }
    Mat4 projection() const { return perspective(1.2f, float(kHeight) / float(kWidth), 0.1f, 100); }
    // The scene's depth far, or a wall at `wall` metres over the whole view.
    void depth(float wall) { sceneDepth(wall > 0 ? windowDepth(projection(), wall) : 1.0); }
    // The summed green the rain adds over black, from the state the scene pass leaves.
    double draw(float amount, const RainLamps* lamps = nullptr) {
        clearColour(0, 0, 0, 0);
        RainFrame f;
        f.eye = {0, 1.7f, 0};
        f.view = lookAt(f.eye, f.eye + Vec3{0, 0, 1}, {0, 1, 0});
        f.projection = projection();
        f.time = 12;
        f.amount = amount;
        f.ambient = {0.2f, 0.2f, 0.25f};
        f.sceneDepth = scene_.depthTexture();
        f.width = kWidth;
        f.height = kHeight;
        f.lamps = lamps;
        EXPECT_TRUE(rain_.draw(f));
        return greenSum(readColour());
    }

    gl::Program program_;
    GLuint vao_ = 0;
    RainStreaks rain_;
};

} // namespace

TEST_F(RainGl, StreaksWhereItRainsBehindNothingNearer) {
    depth(0);
    EXPECT_EQ(draw(0), 0) << "rain where none falls";
    // All the drops: the gusts at this time of the clock let 1 / rainGust through.
    const double full = draw(1 / rainGust(12));
    EXPECT_GT(full, 1) << "no streaks";
    // Half the rain: about half the light (the same drops sit out whatever the gusts).
    const double half = draw(0.5f / rainGust(12));
    EXPECT_GT(half, 0.3 * full);
    EXPECT_LT(half, 0.7 * full);
    // A wall 0.5 m ahead: the drops are nearly all behind it.
    depth(0.5f);
    EXPECT_LT(draw(1 / rainGust(12)), 0.05 * full);
}

// The game's camera stands some 8 m from the fight: the rain falls there and beyond, not only
// in the few metres before the lens. A wall at 14 m lets the drops between 9 and 14 m show.
TEST_F(RainGl, TheRainFallsOutWhereTheCameraLooksPastTheFight) {
    depth(9);
    const double near = draw(1 / rainGust(12));
    depth(14);
    const double far = draw(1 / rainGust(12));
    EXPECT_GT(far, 1.3 * near) << "up to 9 m " << near << ", up to 14 m " << far;
    // The box stands level ahead of the eye, along the view.
    const Vec3 eye{1, 1.7f, 2};
    const Vec3 centre = rainBoxCentre(eye, lookAt(eye, eye + Vec3{3, -1, 4}, {0, 1, 0}));
    EXPECT_NEAR(centre.x, 1 + kRainAhead * 0.6f, 1e-4f);
    EXPECT_NEAR(centre.y, 1.7f, 1e-4f);
    EXPECT_NEAR(centre.z, 2 + kRainAhead * 0.8f, 1e-4f);
}

TEST_F(RainGl, ALampAheadLightsTheDrops) {
    depth(0);
    const double dark = draw(1);
    RainLamps lamps;
    lamps.count = 1;
    lamps.position[0] = {0, 2.5f, 4, 8};
    lamps.colour[0] = {2, 2, 2, 0.05f};
    lamps.attenuation[0] = {1, 0, -2, 1};
    EXPECT_GT(draw(1, &lamps), 1.5 * dark);
}
