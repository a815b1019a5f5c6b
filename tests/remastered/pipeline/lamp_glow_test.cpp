// The lamp a glowing surface belongs to, a placed lamp's sprite, a halo's lamp tint, a
// spinning lamp's direction and the mean luminance of a sky texture.
#include <gtest/gtest.h>

#include <cmath>

#include "gl/texture.h"
#include "remastered/pipeline/lamp_glow.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;

// Checks the lookups that tie lamps to what is drawn near them, and the small calculations beside
// them. Lamp glows are found by distance, sprites and halos by a position that must match within a
// small tolerance, and a copied placement leads a halo back to the lamp it was copied from. The
// pipeline tests fill its frame lights, material maps, effect tables and stage id before asking,
// because the answers depend on that state. Only the sky test runs on the GL fixture, since it
// measures a real texture.
TEST(LampGlow, TheNearestLampWithinOneAndAHalfUnits) {
    const std::vector<LampGlow> glows = {
        {{0, 0, 0}, {1, 0, 0}, 1}, {{1.4f, 0, 0}, {0, 1, 0}, 2}, {{-1.4f, 0, 0}, {0, 0, 1}, 3}};
    EXPECT_EQ(nearestLampGlow(glows, {0, 1.4f, 0}), &glows[0]);
    EXPECT_EQ(nearestLampGlow(glows, {0, 1.6f, 0}), nullptr);
    EXPECT_EQ(nearestLampGlow(glows, {1.3f, 0, 0}), &glows[1]);
    EXPECT_EQ(nearestLampGlow(glows, {-0.7f, 0, 0}), &glows[0]) << "a tie keeps the earlier lamp";
    EXPECT_EQ(nearestLampGlow({}, {0, 0, 0}), nullptr);
}

TEST(LampGlow, AnEmissiveShadeTakesItsLampButABlinkingPartKeepsItsOwn) {
    test::TempDir root;
    ModernPipeline pipeline(ModernSettings{}, root.path());
    pipeline.frameLights().glows.push_back({{0, 3, 0}, {1, 0.8f, 0.5f}, 2});
    scene::GpuMesh shade;
    shade.boundsMin = {-0.2f, -0.2f, -0.2f};
    shade.boundsMax = {0.2f, 0.2f, 0.2f};
    MeshMaterial glowing, dark, blinking;
    glowing.emissive = blinking.emissive = {1, 1, 0.8f, 1};
    // An entry in this map, keyed by the material's address, marks the part as having a glow of
    // its own, which keeps it from taking the lamp's.
    pipeline.partMaterials().glow[&blinking] = PartGlow{1, 1, 0.5f, 0};
    render::MeshInstance i;
    i.part = &shade;
    i.world = translation({0, 3 - 1.4f, 0});
    for (const MeshMaterial* m : {&glowing, &dark, &blinking}) {
        i.material = m;
        EXPECT_EQ(pipeline.lampGlowOf(i) != nullptr, m == &glowing);
    }
    i.material = &glowing;
    // The top of the shade is still 1.4 m from the lamp; the answer follows its centre, 1.6 m
    // away.
    i.world = translation({0, 3 - 1.6f, 0});
    EXPECT_EQ(pipeline.lampGlowOf(i), nullptr) << "1.6 m from its lamp";
    i.part = nullptr;
    EXPECT_EQ(pipeline.lampGlowOf(i), nullptr);
}

TEST(LampGlow, APlacedLampsSpriteMovesOntoItsObject) {
    std::vector<LightPlacement> copies(2);
    // Same starting point as the next entry but not marked as a sprite, so the search has to pass
    // over it; otherwise the result would be (9, 9, 9).
    copies[0].sprite = false;
    copies[0].spriteFrom = {1, 2, 3};
    copies[0].spriteTo = {9, 9, 9};
    copies[1].sprite = true;
    copies[1].spriteFrom = {1, 2, 3};
    copies[1].spriteTo = {4, 2, 3};
    render::DynamicMesh sprite;
    sprite.kind = render::EffectKind::LightSprite;
    // 5 mm off still matches. The match uses position, while world is what gets replaced or handed
    // back.
    sprite.position = {1, 2, 3.005f};
    sprite.world = translation({1, 2, 3});
    EXPECT_EQ(transformPoint(stageSpriteOverride(sprite, &copies), {}), (Vec3{4, 2, 3}));
    sprite.kind = render::EffectKind::GfxSprite;
    EXPECT_EQ(transformPoint(stageSpriteOverride(sprite, &copies), {}), (Vec3{4, 2, 3}));
    sprite.position = {1, 2, 3.02f}; // 2 cm away: another sprite
    EXPECT_EQ(stageSpriteOverride(sprite, &copies), sprite.world);
    sprite.position = {1, 2, 3};
    sprite.kind = render::EffectKind::Sparks;
    EXPECT_EQ(stageSpriteOverride(sprite, &copies), sprite.world);
    sprite.kind = render::EffectKind::LightSprite;
    EXPECT_EQ(stageSpriteOverride(sprite, nullptr), sprite.world);
}

TEST(LampGlow, TheCurrentStagesPlacementsMoveItsSpritesAndItsCopiesLeaveThem) {
    test::TempDir root;
    ModernPipeline pipeline(ModernSettings{}, root.path());
    LightPlacement moved;
    moved.sprite = true;
    moved.spriteFrom = {0, 3, 0};
    moved.spriteTo = {0, 3, 10};
    pipeline.effectTables().lightStages["stage2"] = {moved};
    render::DynamicMesh sprite;
    sprite.kind = render::EffectKind::GfxSprite;
    sprite.position = {0, 3, 0};
    sprite.world = translation({0, 3, 0});
    // No entry for stage1, so the sprite's own matrix comes back.
    pipeline.shadingFrame().stageId = "stage1";
    EXPECT_EQ(pipeline.spriteMatrixOf(sprite), sprite.world);
    pipeline.shadingFrame().stageId = "stage2";
    EXPECT_EQ(transformPoint(pipeline.spriteMatrixOf(sprite), {}), (Vec3{0, 3, 10}));
    // A copied lamp keeps its sprite: the copy is drawn as a sprite of its own.
    pipeline.effectTables().lightStages.clear();
    pipeline.effectTables().lightCopies["stage2"] = {moved};
    EXPECT_EQ(pipeline.spriteMatrixOf(sprite), sprite.world);
}

TEST(LampGlow, AHaloTakesItsLampsHueStrengthAndFlicker) {
    StageLamp steady, failing;
    steady.hasSprite = true;
    steady.sprite = {1, 2, 3};
    steady.colour = {2, 1, 0.5f};
    steady.halo = 0.5f;
    failing = steady;
    failing.sprite = {5, 2, 3};
    failing.light = 4;
    failing.hasFlicker = true;
    failing.low = 0.2f;
    failing.chance = 1;
    failing.length = 1;
    failing.step = 0.01f;
    StageLamp spriteless = steady;
    spriteless.hasSprite = false;
    spriteless.sprite = {7, 2, 3};
    const std::vector<StageLamp> lamps = {steady, failing, spriteless};
    LightPlacement copy;
    copy.sprite = true;
    copy.spriteFrom = failing.sprite;
    copy.spriteTo = {5, 2, -3};
    const std::vector<LightPlacement> copies = {copy};
    Vec3 tint;
    // Colour (2, 1, 0.5) over its largest channel 2 is (1, 0.5, 0.25); times the halo strength 0.5
    // it is (0.5, 0.25, 0.125).
    ASSERT_TRUE(lampHaloTint(lamps, &copies, {1, 2, 3.005f}, 0, tint));
    EXPECT_NEAR(tint.x, 0.5f, 1e-6f) << "the hue over its largest channel, at the halo strength";
    EXPECT_NEAR(tint.y, 0.25f, 1e-6f);
    EXPECT_NEAR(tint.z, 0.125f, 1e-6f);
    EXPECT_FALSE(lampHaloTint(lamps, &copies, {1, 2, 3.02f}, 0, tint)) << "2 cm away";
    EXPECT_FALSE(lampHaloTint(lamps, &copies, spriteless.sprite, 0, tint)) << "a lamp without a sprite";
    EXPECT_FALSE(lampHaloTint({}, &copies, steady.sprite, 0, tint)) << "no lamps on the stage";
    // The copy of the failing lamp flickers with it, step by step.
    bool low = false, high = false;
    for (int k = 0; k < 40; ++k) {
        // The times lie in the middle of each 0.01 s step, so rounding cannot push a sample into
        // the neighbouring step.
        const float t = 0.01f * float(k) + 0.005f;
        ASSERT_TRUE(lampHaloTint(lamps, &copies, copy.spriteTo, t, tint));
        Vec3 own;
        ASSERT_TRUE(lampHaloTint(lamps, nullptr, failing.sprite, t, own));
        // Equal to the last bit: the copy is resolved to the failing lamp itself and takes that
        // lamp's flicker at the same time.
        EXPECT_EQ(tint.x, own.x) << t;
        const float level = flickerLevel(failing, t);
        EXPECT_NEAR(tint.x, 0.5f * level, 1e-6f) << t;
        low = low || level < 1;
        high = high || level == 1;
    }
    // Unless both levels turn up in the 40 steps, the comparisons above would prove nothing about
    // the flicker.
    EXPECT_TRUE(low && high);
    EXPECT_FALSE(lampHaloTint(lamps, nullptr, copy.spriteTo, 0, tint)) << "no copies: no lamp there";
}

TEST(LampGlow, ASpinningLampTurnsAboutTheVertical) {
    const Vec3 down{0, -1, 0};
    EXPECT_EQ(spunDirection(down, 2, 0.3f, 5), down) << "no horizontal part: stays";
    // The heading turns from +x to +z, and the height comes from the third argument, -0.5 rad, not
    // from the input's slope: (0, -0.479, 0.878).
    const Vec3 d = spunDirection({1, -1, 0}, 3.14159265f / 2, -0.5f, 1); // a quarter turn
    EXPECT_NEAR(d.x, 0, 1e-5f);
    EXPECT_NEAR(d.y, std::sin(-0.5f), 1e-5f);
    EXPECT_NEAR(d.z, std::cos(-0.5f), 1e-5f);
    // With no speed and no tilt the time of 100 has no effect, and the length 2 is brought to 1.
    const Vec3 still = spunDirection({0, 0, 2}, 0, 0, 100);
    EXPECT_NEAR(still.z, 1, 1e-6f);
}

TEST(LampGlow, TheMeanLuminanceOfTexels) {
    const uint8_t black[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    // The floor of 0.0001 per texel keeps one black texel from pulling a geometric mean to zero.
    EXPECT_NEAR(meanLuminance(black, 2), 0.0001f, 1e-9f);
    const uint8_t white[4] = {255, 255, 255, 255};
    EXPECT_NEAR(meanLuminance(white, 1), 1.0f, 1e-5f);
    // The geometric mean of white and black: sqrt(1 x 0.0001).
    const uint8_t both[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    EXPECT_NEAR(meanLuminance(both, 2), 0.01f, 1e-5f);
    EXPECT_EQ(meanLuminance(nullptr, 0), 0.0f);
}

class SkyLuminance : public test::GlTest {};

TEST_F(SkyLuminance, ASkyTextureIsMeasuredOnceAndCached) {
    test::TempDir root;
    ModernPipeline pipeline(ModernSettings{}, root.path());
    pipeline.shadingFrame().stageId = "stage1";
    std::vector<uint8_t> grey(4 * 4 * 4, 0);
    // Only the colour is set; alpha stays 0 and does not weigh in the result.
    for (size_t i = 0; i < grey.size(); i += 4) grey[i] = grey[i + 1] = grey[i + 2] = 128;
    gl::Texture sky;
    sky.create(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, grey.data(), gl::TextureDesc{});
    LogCapture log;
    const float expected = std::pow(128.0f / 255, 2.2f);
    EXPECT_NEAR(pipeline.skydomeLuminance(&sky), expected, 1e-4f);
    EXPECT_NEAR(pipeline.skydomeLuminance(&sky), expected, 1e-4f);
    // One log line after two calls shows that the second answer came from the cache; (128 /
    // 255)^2.2 is 0.2195.
    EXPECT_EQ(log.count("modern: stage stage1: skydome texture 4x4, mean luminance 0.2195"), 1);
    EXPECT_EQ(pipeline.skydomeLuminance(nullptr), 0.0f);
    // Clearing the cache makes the same texture be measured, and logged, a second time.
    pipeline.clearSkydomeCache();
    pipeline.skydomeLuminance(&sky);
    EXPECT_EQ(log.count("skydome texture"), 2);
}
