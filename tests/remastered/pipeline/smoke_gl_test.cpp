// The blasts' dust, the blast warp and the light cones drawn on small fixtures: the dust
// changes the picture behind a blast but not where a wall stands before it, a blast front
// pushes a line aside near its edge and leaves it alone beyond and adds no light over a dark
// sky, the volumes come up smooth from their reduced size, and a cone brightens the air along
// its beam up to the scene in front.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gl/framebuffer.h"
#include "remastered/effects/blast_warp.h"
#include "remastered/effects/light_beams.h"
#include "remastered/effects/volume_composite.h"
#include "remastered/effects/volume_smoke.h"
#include "remastered/pipeline/shared_gl_objects.h"
#include "shaders/modern.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

const Mat4 kProjection = perspective(1.5707964f, 1, 0.1f, 100);

class SmokeGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        vorn::test::GlTest::SetUp();
        glGenVertexArrays(1, &vao_);
    }
    void TearDown() override {
        glDeleteVertexArrays(1, &vao_);
        if (noise_) glDeleteTextures(1, &noise_);
        target_.release();
        vorn::test::GlTest::TearDown();
    }
    // The target filled with a colour, its depth at the far plane but for the columns below
    // wallX, where a wall stands at depth wallDepth (0.2 m before the eye at 0.5).
    void clearTarget(int side, float grey, int wallX, float wallDepth = 0.5f) {
        ASSERT_TRUE(target_.ensure(side, side, GL_RGBA16F, true));
        side_ = side;
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glViewport(0, 0, side, side);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glClearColor(grey, grey, grey, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (wallX > 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, wallX, side);
            glClearDepth(wallDepth);
            glClear(GL_DEPTH_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
            glClearDepth(1);
        }
    }
    std::vector<float> pixels() {
        std::vector<float> out(size_t(side_ * side_ * 4));
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glReadPixels(0, 0, side_, side_, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }
    const float* at(const std::vector<float>& p, int x, int y) const { return &p[size_t((y * side_ + x) * 4)]; }
    GLuint noise() {
        if (noise_) return noise_;
        const std::vector<uint8_t> v = fogNoiseVolume();
        glGenTextures(1, &noise_);
        glBindTexture(GL_TEXTURE_3D, noise_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, 64, 64, 64, 0, GL_RED, GL_UNSIGNED_BYTE, v.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            glTexParameteri(GL_TEXTURE_3D, wrap, GL_REPEAT);
        glBindTexture(GL_TEXTURE_3D, 0);
        return noise_;
    }

    // A blast 8 m ahead, 0.3 s old: the warp of its front with the given strength drawn over
    // the target (side x side, made by clearTarget). Gives the front's radius on the screen in
    // pixels, or -1 when no wave was planned.
    float drawBlastFront(int side, float strength) {
        gl::Program shock;
        if (!shock.build("modern.shock", shaders::kShockVS, shaders::kShockFS)) return -1;
        BlastWarp warp;
        warp.setUp(&shock, vao_);
        std::vector<HitBlast> blasts(1);
        blasts[0].position = {0, 0, 8};
        blasts[0].birth = 0;
        ShockInputs in;
        in.blasts = blasts;
        in.clock = 0.3f;
        in.warpStrength = strength;
        in.view = lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
        in.projection = kProjection;
        in.width = in.height = side;
        ShockPlan plan;
        planShockWaves(in, plan);
        if (plan.waves.size() != 1 || !warp.copyScene(plan, target_.fbo, side, side)) return -1;
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        warp.drawWaves(plan, in.view, in.projection, side, side);
        return plan.waves[0].pixels;
    }

    gl::Framebuffer target_;
    GLuint vao_ = 0, noise_ = 0;
    int side_ = 64;
};

class VolumeSmokeGl : public SmokeGl {
protected:
    void SetUp() override {
        SmokeGl::SetUp();
        ASSERT_TRUE(copy_.build("modern.copy", shaders::kFullscreenVS, shaders::kCopyFS));
        ASSERT_TRUE(march_.build("modern.waveSmoke", shaders::kFullscreenVS, shaders::kWaveSmokeFS));
        ASSERT_TRUE(composite_.build("modern.fogComposite", shaders::kFullscreenVS, shaders::kFogCompositeFS));
        smoke_.setUp({&copy_, &march_, &composite_, noise(), vao_});
        ASSERT_TRUE(smoke_.ready());
    }
    // An explosion's dust 0.6 s after the blast at the origin, seen from 6 m away and 1.5 m
    // up; false when the march drew nothing.
    bool draw(const SmokeBlasts& blasts) {
        VolumeSmokeFrame f;
        f.eye = {0, 1.5f, -6};
        f.view = lookAt(f.eye, {0, 0.5f, 0}, {0, 1, 0});
        f.projection = kProjection;
        f.ambient = {0.3f, 0.3f, 0.3f};
        f.sceneDepth = target_.depthTexture();
        f.width = f.height = side_;
        f.look = &look_;
        f.blasts = &blasts;
        f.trails = &pieces_;
        if (!smoke_.march(f)) return false;
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        smoke_.composite(f);
        return true;
    }
    gl::Program copy_, march_, composite_;
    VolumeSmoke smoke_;
    SmokeLook look_;
    TrailPieces pieces_;
};

} // namespace

TEST_F(VolumeSmokeGl, ABlastsDustChangesThePictureBehindItButNotBeforeAWall) {
    clearTarget(64, 0.5f, 20);
    SmokeBlasts blasts;
    blasts.add({0, 0.3f, 0}, 0.6f, 1.5f, 3, 0, 5, {1, 1, 1});
    ASSERT_TRUE(draw(blasts));
    const std::vector<float> p = pixels();
    // The wall, 0.2 m before the eye, hides all of it: the scene stays as it was.
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 16; x += 3) EXPECT_FLOAT_EQ(at(p, x, y)[0], 0.5f) << x << "," << y;
    // Beyond it the dust lies over the ground: many pixels of the lower half darkened or lit.
    int changed = 0;
    float most = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 24; x < 64; ++x) {
            const float d = std::fabs(at(p, x, y)[1] - 0.5f);
            most = std::max(most, d);
            if (d > 0.02f) ++changed;
        }
    EXPECT_GT(changed, 40) << "most " << most;
    // High above the ring (the top rows look over it into the night) nothing is drawn.
    for (int x = 24; x < 64; x += 4) EXPECT_NEAR(at(p, x, 63)[1], 0.5f, 1e-3) << x;
}

TEST_F(VolumeSmokeGl, NothingToMarchLeavesTheTargetUntouched) {
    clearTarget(64, 0.25f, 0);
    EXPECT_FALSE(draw(SmokeBlasts{}));
    const std::vector<float> p = pixels();
    for (int i = 0; i < 64 * 64; i += 37) EXPECT_FLOAT_EQ(p[size_t(i * 4)], 0.25f);
}

TEST_F(SmokeGl, ABlastFrontPushesALineAsideNearItsEdgeOnly) {
    const int side = 256;
    clearTarget(side, 0, 0);
    // A white line two pixels wide, a column near the wave's front.
    const int lineX = 212;
    glEnable(GL_SCISSOR_TEST);
    glScissor(lineX, 0, 2, side);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // The front lies about 84 pixels from the centre (128).
    ASSERT_NEAR(drawBlastFront(side, 1.5f), float(lineX - 128), 6);
    const std::vector<float> p = pixels();
    auto brightest = [&](int y) {
        int best = 0;
        for (int x = 1; x < side; ++x)
            if (at(p, x, y)[1] > at(p, best, y)[1]) best = x;
        return best;
    };
    // On the centre's row the line is pushed off its place by the front.
    EXPECT_GE(std::abs(brightest(128) - lineX), 3) << "the line stayed at " << brightest(128);
    EXPECT_LT(at(p, lineX, 128)[1], 0.5f);
    // Beyond the wave's quad (above its top) it has not moved.
    EXPECT_EQ(brightest(side - 4), lineX);
    EXPECT_FLOAT_EQ(at(p, lineX, side - 4)[1], 1.0f);
}

// The front bends the picture and brightens it a little where it passes; over a night sky
// (black here) it draws no light of its own, or it would stand as a pale ring round a dark
// dome far larger than the blast.
TEST_F(SmokeGl, ABlastFrontAddsNoLightOverADarkSkyAndLittleOverALitOne) {
    const int side = 128;
    for (const float grey : {0.0f, 0.25f}) {
        clearTarget(side, grey, 0);
        ASSERT_GT(drawBlastFront(side, 0.49f), 0); // the warp's default strength
        const std::vector<float> p = pixels();
        float most = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) most = std::max(most, at(p, x, y)[0]);
        if (grey == 0) EXPECT_EQ(most, 0.0f);
        else EXPECT_LE(most, grey * 1.1f) << "the front brightens the grey to " << most;
    }
}

// The smoke and the fog banks are marched at half or a quarter of the size and brought up by
// the composite: over a flat depth it blends the low texels smoothly, so a stretch of fog
// shows no square blocks; across a depth edge it keeps each side's own texels.
TEST_F(SmokeGl, AVolumeComesUpSmoothOverFlatDepthAndKeepsToItsSideOfAnEdge) {
    gl::Program composite;
    ASSERT_TRUE(composite.build("modern.fogComposite", shaders::kFullscreenVS, shaders::kFogCompositeFS));
    const int low = 8, side = 32;
    gl::Framebuffer volume, depthCopy;
    ASSERT_TRUE(volume.ensure(low, low, GL_RGBA16F, false));
    ASSERT_TRUE(depthCopy.ensure(low, low, GL_R32F, false));
    struct Case {
        const char* what;
        bool edge; // the left half 0.2 m before the eye, the right at the far plane
    };
    for (const Case c : {Case{"flat", false}, Case{"edge", true}}) {
        SCOPED_TRACE(c.what);
        // The low light rises from texel to texel along x (flat), or is 1 on the near half and
        // 0 on the far one (edge); the smoke lets nothing of the scene through.
        std::vector<float> light(size_t(low * low * 4)), depth(size_t(low * low));
        for (int y = 0; y < low; ++y)
            for (int x = 0; x < low; ++x) {
                const float v = c.edge ? (x < low / 2 ? 1.0f : 0.0f) : float(x) / float(low);
                float* t = &light[size_t((y * low + x) * 4)];
                t[0] = t[1] = t[2] = v;
                t[3] = 0;
                depth[size_t(y * low + x)] = c.edge && x < low / 2 ? 0.5f : 1.0f;
            }
        glBindTexture(GL_TEXTURE_2D, volume.colour);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, low, low, GL_RGBA, GL_FLOAT, light.data());
        glBindTexture(GL_TEXTURE_2D, depthCopy.colour);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, low, low, GL_RED, GL_FLOAT, depth.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        clearTarget(side, 0, c.edge ? side / 2 : 0);
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        compositeVolume(composite, volume, depthCopy, target_.depthTexture(), side, side, vao_);
        const std::vector<float> p = pixels();
        const int y = side / 2;
        if (!c.edge) {
            // A low texel spans four pixels: each pixel steps about a quarter of a texel's
            // rise (1/32), none a whole one (1/8) or none at all.
            for (int x = 2; x + 1 < side - 2; ++x) {
                const float step = at(p, x + 1, y)[0] - at(p, x, y)[0];
                EXPECT_GT(step, 0.02f) << x;
                EXPECT_LT(step, 0.045f) << x;
            }
        } else {
            EXPECT_GT(at(p, side / 2 - 1, y)[0], 0.95f);
            EXPECT_LT(at(p, side / 2, y)[0], 0.05f);
        }
    }
}

TEST_F(SmokeGl, AConeBrightensTheAirAlongItsBeamUpToTheSceneBeforeIt) {
    gl::Program coneProgram, lampProgram;
    ASSERT_TRUE(coneProgram.build("modern.lightCone", shaders::kLightConeVS, shaders::kLightConeFS));
    ASSERT_TRUE(lampProgram.build("modern.beamLamp", shaders::kBeamLampVS, shaders::kBeamLampFS));
    LightBeams beams;
    beams.setUp(&coneProgram, &lampProgram, vao_);
    // A street lamp 3 m up, 8 m ahead, shining down; a wall close before the eye over the
    // left half of the picture.
    LightCone c;
    c.apex = {0, 3, 8};
    c.direction = {0, -1, 0};
    c.length = 6;
    c.tangent = 0.35f;
    c.colour = {1, 0.8f, 0.6f};
    const std::vector<LightCone> cones{c};
    const Mat4 view = lookAt({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    BeamFrame f;
    f.view = view;
    f.projection = kProjection;
    f.width = f.height = 64;
    auto drawn = [&](float setting) {
        clearTarget(64, 0, 32);
        f.sceneDepth = target_.depthTexture();
        ConeArrays arrays;
        coneArrays(cones, view, setting, arrays);
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        EXPECT_TRUE(beams.drawCones(arrays, f));
        return pixels();
    };
    const std::vector<float> p = drawn(1);
    // The wall takes the left half: the beam's light stops at it (the cone's axis falls on
    // column 32).
    float right = 0, wall = 0, aside = 0;
    for (int y = 32; y < 52; ++y) {
        right += at(p, 34, y)[0];
        wall += at(p, 29, y)[0];
        aside += at(p, 60, y)[0];
    }
    EXPECT_GT(right, 0.05f);
    EXPECT_EQ(wall, 0.0f);
    EXPECT_LT(aside, right * 0.05f) << "outside the cone the air stays dark";
    // Warmer than its colour: a lamp cone's hue is raised to the power 2.5.
    EXPECT_GT(at(p, 33, 28)[0], 0.0f);
    EXPECT_GT(at(p, 33, 28)[0], at(p, 33, 28)[2] * 2.5f);
    const std::vector<float> off = drawn(0);
    for (int y = 0; y < 64; y += 2) EXPECT_EQ(at(off, 34, y)[0], 0.0f) << y;
}
