// The fog banks marched and brought up over a small fixture: a camera 1.5 m over the ground
// looking along it, a wall close in front of the lower left quarter, the far plane elsewhere.
// The banks veil the open view in the fog's colour (drawn from the state the scene pass
// leaves, culling clockwise fronts' backs), leave the near wall all but clear, draw nothing at
// a density of nought, glow round a lamp ahead and move with the drift.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "remastered/effects/fog_banks.h"
#include "remastered/pipeline/shared_gl_objects.h"
#include "shaders/modern.h"
#include "effect_targets_fixture.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr int kSide = 64;

class FogBanksGl : public vorn::test::EffectTargetsGl {
protected:
    void SetUp() override {
        vorn::test::EffectTargetsGl::SetUp();
        makeTargets(kSide, kSide);
        ASSERT_TRUE(volume_.build("modern.fogVolume", shaders::kFullscreenVS, shaders::kFogVolumeFS));
        ASSERT_TRUE(copy_.build("modern.copy", shaders::kFullscreenVS, shaders::kCopyFS));
        ASSERT_TRUE(composite_.build("modern.fogComposite", shaders::kFullscreenVS, shaders::kFogCompositeFS));
        shared_.makeFogNoise();
        glGenVertexArrays(1, &shared_.emptyVertexArray);
        FogBanks::Setup s;
        s.volume = &volume_;
        s.copy = &copy_;
        s.composite = &composite_;
        s.noise = shared_.fogNoise;
        s.emptyVertexArray = shared_.emptyVertexArray;
        banks_.setUp(s);
        ASSERT_TRUE(banks_.ready());
        // The scene's depth: far everywhere but for a wall 0.3 m ahead in the lower left.
        sceneDepth(1, 0, 0, kSide / 2, kSide / 2, windowDepth(projection(), 0.3f));
    }
    void TearDown() override {
        shared_.release();
        vorn::test::EffectTargetsGl::TearDown();
    }
    Mat4 projection() const { return perspective(1.5707964f, 1, 0.1f, 100); }
    // Marches and composites over the target cleared to magenta; gives its pixels.
    std::vector<float> draw(const FogUniforms& u, int lamps = 0) {
        clearColour(1, 0, 1, 1);
        FogFrame f;
        f.uniforms = &u;
        f.eye = eye_;
        f.view = lookAt(eye_, eye_ + Vec3{0, 0, 1}, {0, 1, 0});
        f.projection = projection();
        f.sceneDepth = scene_.depthTexture();
        f.width = f.height = kSide;
        f.scale = 0.5f;
        f.lampCount = lamps;
        f.lampPositions = &lampPositions_;
        f.lampColours = &lampColours_;
        EXPECT_TRUE(banks_.march(f));
        glBindFramebuffer(GL_FRAMEBUFFER, colour_.fbo);
        banks_.composite(f);
        return readColour();
    }
    // The uniforms of a bank whose coverage is whole.
    FogUniforms uniforms(float density, Vec3 drift = {}) {
        FogSettings bank;
        bank.density = density;
        bank.coverage = 1;
        FogLook look;
        FogClock clock;
        bool cleared = false;
        FogUniforms u = clock.advance(bank, look, FogRotor{}, {}, 0, cleared);
        u.drift = drift;
        return u;
    }
    static const float* at(const std::vector<float>& p, int x, int y) { return &p[size_t((y * kSide + x) * 4)]; }

    gl::Program volume_, copy_, composite_;
    SharedGlObjects shared_;
    FogBanks banks_;
    Vec3 eye_{3, 1.5f, 2};
    std::array<std::array<float, 4>, 8> lampPositions_{}, lampColours_{};
};

} // namespace

TEST_F(FogBanksGl, VeilTheOpenViewInTheFogColourAndLeaveTheNearWallClear) {
    const std::vector<float> p = draw(uniforms(0.3f));
    const FogSettings bank;
    // Along the ground towards the horizon (right half, just under the middle): most of the
    // magenta is gone, and what shows is the fog's own colour.
    int veiled = 0;
    for (int x = kSide / 2 + 2; x < kSide; x += 4) {
        const float* c = at(p, x, kSide / 2 - 4);
        EXPECT_LT(c[0], 0.5f) << x;
        EXPECT_GT(c[0], bank.colour.x * 0.5f) << x;
        // The green that magenta lacks comes only from the fog.
        EXPECT_NEAR(c[1], bank.colour.y * (1 - c[0]) / (1 - bank.colour.x), 0.02f) << x;
        ++veiled;
    }
    EXPECT_EQ(veiled, 8);
    // The wall 0.3 m ahead: nearly nothing of the fog in front of it.
    for (int y = 2; y < kSide / 2 - 4; y += 6)
        for (int x = 2; x < kSide / 2 - 4; x += 6) {
            EXPECT_GT(at(p, x, y)[0], 0.9f) << x << "," << y;
            EXPECT_LT(at(p, x, y)[1], 0.01f) << x << "," << y;
        }
}

TEST_F(FogBanksGl, NoDensityChangesNoPixel) {
    const std::vector<float> p = draw(uniforms(0));
    for (int y = 0; y < kSide; y += 3)
        for (int x = 0; x < kSide; x += 3) {
            EXPECT_FLOAT_EQ(at(p, x, y)[0], 1) << x << "," << y;
            EXPECT_FLOAT_EQ(at(p, x, y)[1], 0) << x << "," << y;
        }
}

TEST_F(FogBanksGl, ALampAheadGlowsThroughTheBanks) {
    const std::vector<float> dark = draw(uniforms(0.3f));
    lampPositions_[0] = {eye_.x, 1.0f, eye_.z + 8, 6};
    lampColours_[0] = {3, 2, 1, 0};
    const std::vector<float> lit = draw(uniforms(0.3f), 1);
    // Straight ahead, a little under the middle: the lamp's warm light added, greener than
    // the fog alone.
    const float* d = at(dark, kSide / 2 + 1, kSide / 2 - 3);
    const float* l = at(lit, kSide / 2 + 1, kSide / 2 - 3);
    EXPECT_GT(l[1], d[1] + 0.05f);
    EXPECT_GT(l[0] - d[0], l[2] - d[2]);
    // Off to the side and high, out of the lamp's reach, nothing changes much.
    EXPECT_NEAR(at(lit, kSide - 2, kSide - 2)[1], at(dark, kSide - 2, kSide - 2)[1], 0.01f);
}

TEST_F(FogBanksGl, TheDriftMovesTheBanks) {
    const auto drawPatchy = [&](Vec3 drift) {
        FogSettings bank;
        FogClock clock;
        bool cleared = false;
        FogUniforms u = clock.advance(bank, FogLook{}, FogRotor{}, {}, 0, cleared);
        u.drift = drift;
        return draw(u);
    };
    const std::vector<float> a = drawPatchy({});
    const std::vector<float> b = drawPatchy({4, 0, 1.5f});
    float most = 0;
    for (int y = 0; y < kSide / 2; ++y)
        for (int x = kSide / 2; x < kSide; ++x) most = std::max(most, std::fabs(at(a, x, y)[0] - at(b, x, y)[0]));
    EXPECT_GT(most, 0.05f) << "the banks did not move with the drift";
}
