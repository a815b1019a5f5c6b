// One frame of the classic effects together: the sky dome, a fogged ground, a fighter's
// blob shadow, rain with its splashes, sparks, blood and a sprite, drawn by the classic
// pipeline and compared with a reference picture (tests/render/classic/reference). Set
// VORN_UPDATE_REFERENCE to write a new reference; the frame is also written under
// test-shots in the build folder to look at.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "classic_frame.h"
#include "render/effects/box_shadow.h"
#include "render/effects/effect_geometry.h"
#include "render/effects/gfx_track.h"
#include "render/effects/particle_emitter.h"
#include "render/effects/rain.h"
#include "render/effects/sky_dome.h"
#include "support/picture.h"

using namespace vorn;
using namespace vorn::render;

namespace {

constexpr int kW = 480, kH = 360;

uint32_t rgba(float r, float g, float b, float a) {
    auto c = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return c(r) << 24 | c(g) << 16 | c(b) << 8 | c(a);
}

// Procedural textures: no asset files needed.
void skyTexture(gl::Texture& t) {
    std::vector<uint32_t> texels;
    for (int y = 0; y < 64; ++y) {
        const float k = float(y) / 63; // apex to rim
        texels.push_back(rgba(0.08f + 0.45f * k, 0.12f + 0.5f * k, 0.35f + 0.45f * k, 1));
    }
    vorn::test::makeTexture(t, 1, 64, texels);
}

void checkerTexture(gl::Texture& t) {
    vorn::test::makeTexture(t, 2, 2,
                            {rgba(0.35f, 0.33f, 0.3f, 1), rgba(0.22f, 0.21f, 0.2f, 1), rgba(0.22f, 0.21f, 0.2f, 1),
                             rgba(0.35f, 0.33f, 0.3f, 1)});
}

// Thin vertical streaks, mostly transparent.
void rainTexture(gl::Texture& t) {
    std::vector<uint32_t> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool streak = (x == 3 && y < 20) || (x == 11 && y > 8 && y < 28) || (x == 7 && y > 24);
            texels.push_back(streak ? rgba(0.8f, 0.85f, 1, 0.55f) : rgba(0.8f, 0.85f, 1, 0));
        }
    vorn::test::makeTexture(t, 16, 32, texels);
}

// Small rings on the ground.
void splashTexture(gl::Texture& t) {
    std::vector<uint32_t> texels;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f);
            const bool ring = std::fabs(d - 6) < 1.2f;
            texels.push_back(rgba(0.9f, 0.9f, 1, ring ? 0.6f : 0));
        }
    vorn::test::makeTexture(t, 32, 32, texels);
}

// A round glow for particles and the sprite.
void glowTexture(gl::Texture& t) {
    std::vector<uint32_t> texels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const float d = std::hypot(float(x) - 7.5f, float(y) - 7.5f) / 7.5f;
            const float v = std::clamp(1 - d, 0.0f, 1.0f);
            texels.push_back(rgba(v, v, v, v));
        }
    vorn::test::makeTexture(t, 16, 16, texels);
}

class ClassicScene : public vorn::test::ClassicFrame {
protected:
    ClassicScene() {
        width_ = kW;
        height_ = kH;
    }
};

} // namespace

TEST_F(ClassicScene, RainSkyDomeParticlesAndABlobShadow) {
    gl::Texture sky, ground, rainTex, splashTex, glow;
    skyTexture(sky);
    checkerTexture(ground);
    rainTexture(rainTex);
    splashTexture(splashTex);
    glowTexture(glow);

    RenderWorld world;
    const Vec3 eye{0, 2.2f, -7};
    world.camera.eye = eye;
    world.camera.view = lookAt(eye, {0, 1.2f, 0}, {0, 1, 0});
    world.camera.projection = perspective(1.0f, float(kH) / float(kW), 0.1f, 300);
    world.clearColor = {0.1f, 0.1f, 0.12f, 1};
    world.fogEnabled = true;
    world.fogColor = {0.42f, 0.45f, 0.52f};
    world.fogStart = 8;
    world.fogEnd = 90;

    // The sky dome over everything, centred under the camera.
    auto dome = SkyDome::create();
    DomeParams dp;
    dp.numSubdiv = 8;
    dp.vertSweep = 90;
    dp.radius = 60;
    dp.heightScale = 0.4f;
    dp.textureScaleU = 4;
    dp.textureScaleV = 1;
    dome->build(&sky, Mat4{}, dp);
    dome->draw(world);

    // A fogged checker ground.
    ClassicMaterial groundMaterial("test.ground");
    groundMaterial.fog = true;
    groundMaterial.colorOp = ColorOp::Modulate;
    groundMaterial.texture = &ground;
    std::array<DynamicVertex, 4> groundVertices{};
    const Vec3 corners[4] = {{-80, 0, 80}, {-80, 0, -80}, {80, 0, -80}, {80, 0, 80}};
    const float uv[4][2] = {{0, 0}, {0, 80}, {80, 80}, {80, 0}};
    for (int i = 0; i < 4; ++i) {
        groundVertices[size_t(i)].position = corners[i];
        groundVertices[size_t(i)].u = uv[i][0];
        groundVertices[size_t(i)].v = uv[i][1];
    }
    addEffectMesh(world, groundMaterial, groundVertices.data(), 4, vorn::test::kQuadIndices, 6, Mat4{},
                  DrawPass::Opaque, EffectKind::None);

    // A fighter's blob shadow: torso, two legs and an arm, turned a little.
    auto shadow = BoxShadow::create();
    const Mat4 body = composeTRS({0, 0, 0}, quatFromAxisAngle({0, 1, 0}, 0.4f), {1, 1, 1});
    shadow->begin();
    shadow->addBox(body, {-0.25f, 0.9f, -0.15f}, {0.25f, 1.6f, 0.15f}, 0.02f, BoxShadow::kFighterColour);
    shadow->addBox(multiply(translation({-0.15f, 0, 0}), body), {-0.08f, 0, -0.1f}, {0.08f, 0.9f, 0.1f}, 0.02f,
                   BoxShadow::kFighterColour);
    shadow->addBox(multiply(translation({0.15f, 0, 0.2f}), body), {-0.08f, 0, -0.1f}, {0.08f, 0.9f, 0.1f}, 0.02f,
                   BoxShadow::kFighterColour);
    shadow->addBox(body, {0.25f, 1.1f, -0.6f}, {0.4f, 1.25f, 0.0f}, 0.02f, BoxShadow::kFighterColour);
    shadow->finish();
    shadow->draw(world);

    // Rain round the camera, a little way into its fall.
    auto rain = Rain::create();
    rain->build(0, 9, 2.5f, 2.5f, 3, 12, &rainTex, &splashTex);
    rain->update(0.37f, eye);
    rain->draw(world);

    // Sparks from a hit, blood from another, both a few steps into their flight.
    seedParticles(1);
    gl::Texture* glows[2] = {&glow, &glow};
    auto sparks = ParticleEmitter::create();
    sparks->configure(ParticleEmitter::kSpark, 0.04f, {0.9f, 1.3f, 0}, {0.5f, 4, -1}, 0.35f, 0);
    sparks->setTextures(glows, 2);
    sparks->burst(120);
    auto blood = ParticleEmitter::create();
    blood->configure(ParticleEmitter::kBlood, 0.05f, {-0.8f, 1.5f, 0}, {-1, 2.5f, -0.5f}, 0.3f, 0);
    blood->setTextures(glows, 2);
    blood->burst(60);
    for (int i = 0; i < 6; ++i) {
        sparks->update(0.04f);
        blood->update(0.04f);
    }
    sparks->draw(world);
    blood->draw(world);

    // A sprite flash on a track.
    auto flash = GfxTrack::create();
    Quad3D frame;
    frame.texture = &glow;
    const Vec3 fc[4] = {{-0.5f, 0.5f, 0}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}};
    const float fu[4] = {0, 0, 1, 1}, fv[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
        frame.corners[size_t(i)].position = fc[i];
        frame.corners[size_t(i)].u = fu[i];
        frame.corners[size_t(i)].v = fv[i];
        frame.corners[size_t(i)].colour = 0xFFFFC060u;
    }
    flash->addFrame(0, frame);
    ASSERT_TRUE(flash->place(0.05f, {0.9f, 1.3f, 0}));
    flash->draw(world);

    draw(world);
    const vorn::test::Picture shot = vorn::test::readFramebuffer(kW, kH);

    const std::filesystem::path shots = std::filesystem::path(VORN_BINARY_DIR) / "test-shots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(vorn::test::savePng(shots / "classic_effects.png", kW, kH));

    const std::filesystem::path reference =
        std::filesystem::path(VORN_SOURCE_DIR) / "tests" / "render" / "classic" / "reference" / "classic_effects.png";
    if (switches::set(Switch::UpdateReference)) {
        ASSERT_TRUE(vorn::test::savePng(reference, kW, kH));
        GTEST_SKIP() << "wrote " << reference;
    }
    vorn::test::Picture want;
    ASSERT_TRUE(vorn::test::readPicture(reference, want))
        << "no reference picture " << reference << " (VORN_UPDATE_REFERENCE writes it)";
    // Per channel within 12, and no more than 1% of the pixels beyond that: the rasteriser's
    // rounding may differ a little between drivers, a missing or misplaced effect does not.
    std::string why;
    EXPECT_TRUE(vorn::test::picturesMatch(shot, want, 12, 0.01, &why))
        << why << "; see " << (shots / "classic_effects.png");
}
