/*
 * Compares the five ready-made effect materials with a table of their expected state, then checks
 * the unlit white state they have in common.
 */
#include "render/world/classic_material.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(ClassicMaterial, TheFiveEffectPresets) {
    const struct {
        // The kind does not settle the other columns: rain carries NERS_1LTAtx, which setKind
        // gives no alpha test on a new material, yet the preset has alphaTest on. Likewise only
        // the skydome is fogged, whatever its kind.
        ClassicMaterial m;
        const char* name;
        const char* kind;
        bool depthWrite;
        gl::BlendMode blend;
        uint8_t colorOp, alphaSource;
        bool alphaTest, fog;
    } presets[] = {
        {ClassicMaterial::boxShadow(), "fx.box_shadow", "NERS_1L", true, gl::BlendMode::Opaque, 2, 1, false, false},
        {ClassicMaterial::particlesAdditive(), "fx.particles_additive", "", false, gl::BlendMode::Add, 0, 1, false,
         false},
        {ClassicMaterial::rain(), "fx.rain", "NERS_1LTAtx", false, gl::BlendMode::Alpha, 0, 0, true, false},
        {ClassicMaterial::skydome(), "fx.skydome", "", false, gl::BlendMode::Opaque, 0, 1, false, true},
        {ClassicMaterial::spriteAdditive(), "fx.sprite_additive", "NERS_1LTSpt", false, gl::BlendMode::Add, 0, 1, false,
         false},
    };
    for (const auto& p : presets) {
        // The checks below print no row name of their own, so the trace tells which preset failed.
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.m.name, p.name);
        EXPECT_EQ(p.m.kind, p.kind);
        EXPECT_EQ(p.m.depthWrite, p.depthWrite);
        EXPECT_EQ(p.m.blend, p.blend);
        // The enums are compared as numbers, because the table stores them as plain bytes.
        EXPECT_EQ(int(p.m.colorOp), p.colorOp);
        EXPECT_EQ(int(p.m.alphaSource), p.alphaSource);
        EXPECT_EQ(p.m.alphaTest, p.alphaTest);
        EXPECT_EQ(p.m.fog, p.fog);
        // What every preset shares: unlit, white, no texture, an opaque white factor.
        EXPECT_FALSE(p.m.lighting);
        EXPECT_FALSE(p.m.specularEnable);
        EXPECT_EQ(p.m.diffuse, (ClassicMaterial::Colour{1, 1, 1, 1}));
        EXPECT_EQ(p.m.ambient, (ClassicMaterial::Colour{1, 1, 1, 1}));
        EXPECT_EQ(p.m.emissive, (ClassicMaterial::Colour{0, 0, 0, 0}));
        EXPECT_EQ(p.m.specular, (ClassicMaterial::Colour{0, 0, 0, 0}));
        EXPECT_EQ(p.m.texture, nullptr);
        EXPECT_EQ(p.m.textureFactor, 0xFFFFFFFFu);
        // The threshold is 8 steps of an 8-bit alpha, about 0.031.
        EXPECT_FLOAT_EQ(p.m.alphaRef, 8.0f / 255.0f);
    }
}
