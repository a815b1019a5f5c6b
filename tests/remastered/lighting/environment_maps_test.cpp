/*
 * Checks the colour functions that fill the environment cubes against hand-computed values, one
 * direction at a time. It then checks the step from a face, a texel and an edge length to a
 * direction, and makes both cubes in a real GL context to read their sizes back. The last test
 * covers how the look and its extras are filled from the modern settings.
 */
#include "remastered/lighting/environment_maps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "remastered/lighting/look.h"
#include "remastered/settings/modern_settings.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::remastered;

TEST(EnvironmentMaps, SkyColours) {
    const Vec3 up = skyEnvironmentColour({0, 1, 0});
    EXPECT_GE(up.x, 1.3f);
    EXPECT_LT(up.x, 1.3f + 0.1f);
    const Vec3 down = skyEnvironmentColour({0, -1, 0});
    EXPECT_NEAR(down.x, 0.03f, 1e-6f);
    EXPECT_NEAR(down.y, 0.03f, 1e-6f);
    EXPECT_NEAR(down.z, 0.03f, 1e-6f);
    // The horizon is the horizon colour plus the glows.
    const Vec3 h = skyEnvironmentColour({1, 0, 0});
    // Clamping the cosine at 0 keeps a glow behind the viewer out of the power. Along +X the
    // second glow's cosine is negative, so k is 0, and g is about 0.508 to the 40th, almost
    // nothing.
    const float g = std::pow(std::max(0.0f, dot(Vec3{1, 0, 0}, normalize(Vec3{0.5f, 0.6f, -0.6f}))), 40.0f);
    const float k = std::pow(std::max(0.0f, dot(Vec3{1, 0, 0}, normalize(Vec3{-0.7f, 0.4f, 0.6f}))), 30.0f);
    EXPECT_NEAR(h.x, 0.55f + 3.0f * g + 1.6f * k, 1e-6f);
}

TEST(EnvironmentMaps, BandsAroundTheHorizon) {
    const Vec3 onBand = bandedEnvironmentColour({1, 0, 0});
    const float a = 0.09f;
    EXPECT_NEAR(onBand.z, a + 0.7f, 1e-5f);
    // 0.349 is half of 0.6981, so this direction lies midway between two bands and only the base a
    // is left.
    const Vec3 between = bandedEnvironmentColour({std::cos(0.349f), 0, std::sin(0.349f)});
    EXPECT_NEAR(between.z, a, 1e-4f);
    const float next = 2 * 0.6981f;
    EXPECT_NEAR(bandedEnvironmentColour({std::cos(next), 0, std::sin(next)}).z, a + 0.7f, 1e-4f);
    // No band above y 0.75 or below -0.25.
    const Vec3 high = bandedEnvironmentColour(normalize(Vec3{1, 2, 0}));
    // Here y is 2 / sqrt(5), about 0.894, which is above the bands, so only the vertical gradient
    // counts.
    EXPECT_NEAR(high.z, 0.09f + 0.18f * std::pow(normalize(Vec3{1, 2, 0}).y, 0.7f), 1e-5f);
    EXPECT_FLOAT_EQ(onBand.x, 0.78f * onBand.z);
}

TEST(EnvironmentMaps, TexelDirections) {
    // Directions go through texel centres: texel 0 of 64 lies at -1 + 1/64, not at -1. The result
    // is not normalised.
    EXPECT_EQ(normalize(cubeTexelDirection(2, 0, 0, 64)), normalize(Vec3{-1 + 1.0f / 64, 1, -1 + 1.0f / 64}));
    EXPECT_EQ(cubeTexelDirection(0, 0, 0, 2), (Vec3{1, 0.5f, 0.5f}));
    EXPECT_EQ(cubeTexelDirection(5, 1, 1, 2), (Vec3{-0.5f, -0.5f, -1}));
}

TEST(EnvironmentMaps, BothCubesAreMade) {
    vorn::test::GlWindow gl;
    ASSERT_TRUE(gl.ok());
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    EnvironmentMaps maps;
    ASSERT_TRUE(maps.create());
    GLint size = 0;
    glBindTexture(GL_TEXTURE_CUBE_MAP, maps.banded);
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 0, GL_TEXTURE_WIDTH, &size);
    EXPECT_EQ(size, 128);
    glBindTexture(GL_TEXTURE_CUBE_MAP, maps.sky);
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, 6, GL_TEXTURE_WIDTH, &size);
    // A 64 texel edge halves to 1 at level 6.
    EXPECT_EQ(size, 1); // the whole mip chain
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    maps.release();
    EXPECT_EQ(maps.sky, 0u);
}

TEST(Look, FromTheSettings) {
    ModernSettings s;
    s.exposure = 1.3f;
    s.vignette = 0.5f;
    s.dofBlur = 12;
    s.aoStrength = 2;
    s.nearFade = 3;
    const Look l = Look::fromSettings(s);
    EXPECT_FLOAT_EQ(l.exposure, 1.3f);
    EXPECT_FLOAT_EQ(l.vignette, 0.5f);
    EXPECT_FLOAT_EQ(l.dofBlur, 12);
    EXPECT_FLOAT_EQ(l.bloom, 0.35f); // not a setting
    const LookExtras e = LookExtras::fromSettings(s);
    EXPECT_FLOAT_EQ(e.ssao, 2);
    EXPECT_FLOAT_EQ(e.nearFade, 3);
    EXPECT_FLOAT_EQ(e.ssaoRadius, 1.4f);
}
