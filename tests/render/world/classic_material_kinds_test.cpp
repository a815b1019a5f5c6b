/*
 * Checks how setKind turns a kind string into the blend, depth, colour and alpha state of a
 * ClassicMaterial. One test walks a table of kinds with the state expected of each; the other two
 * cover the second argument, which turns opaque kinds into cut-outs, and the flags that setKind
 * leaves as it finds them.
 */
#include <gtest/gtest.h>

#include "render/world/classic_material.h"

using namespace vorn;
using gl::BlendMode;

TEST(ClassicMaterialKind, DecodesEveryKindOfTheTable) {
    struct Row {
        const char* kind;
        bool depthWrite;
        BlendMode blend;
        int colorOp, alphaSource;
        bool alphaTest, sphereMap, fog;
    };
    // A name that matches no kind, like the lower-case and the empty one, ends in the same state
    // as NERS_1LT.
    const Row rows[] = {
        {"NERS_1L", true, BlendMode::Opaque, 2, 1, false, false, true},
        {"NERS_1LAlf", false, BlendMode::Alpha, 2, 2, false, false, true},
        {"NERS_1LTSpt", false, BlendMode::Add, 0, 1, false, false, true},
        {"NERS_1LTAld", false, BlendMode::Alpha, 0, 1, false, false, true},
        {"NERS_1LTAtx", false, BlendMode::Alpha, 0, 0, false, false, true},
        {"NERS_1LTAlp", true, BlendMode::Alpha, 0, 0, true, false, true},
        {"NERS_1LTAlf", false, BlendMode::Alpha, 0, 2, false, false, true},
        {"NERS_1LTGen1", true, BlendMode::Opaque, 0, 1, false, true, true},
        {"NERS_1LTGen1Alf", false, BlendMode::Alpha, 0, 2, false, true, true},
        {"NERS_1LTAtxAlp", false, BlendMode::Alpha, 0, 3, false, false, true},
        {"NERS_LightRay", false, BlendMode::Add, 1, 1, false, false, false},
        {"NERS_1LTAlp2", true, BlendMode::AlphaTest, 0, 0, false, false, true},
        {"NERS_1LT", true, BlendMode::Opaque, 0, 1, false, false, true},
        {"ners_1ltalp", true, BlendMode::Opaque, 0, 1, false, false, true}, // names compare exactly
        {"", true, BlendMode::Opaque, 0, 1, false, false, true},
    };
    for (const Row& r : rows) {
        ClassicMaterial m;
        // The fields that setKind must write for every kind start at values no row expects for
        // them: depthWrite inverted, a blend and two enum numbers absent from the table. A field
        // left unwritten then fails. alphaTest, sphereMap and fog start at their defaults, since
        // not every kind writes them.
        m.depthWrite = !r.depthWrite;
        m.blend = BlendMode::AddAlpha;
        m.colorOp = ColorOp(9);
        m.alphaSource = AlphaSource(9);
        m.setKind(r.kind, false);
        EXPECT_EQ(m.kind, r.kind);
        EXPECT_EQ(m.depthWrite, r.depthWrite) << r.kind;
        EXPECT_EQ(m.blend, r.blend) << r.kind;
        EXPECT_EQ(int(m.colorOp), r.colorOp) << r.kind;
        EXPECT_EQ(int(m.alphaSource), r.alphaSource) << r.kind;
        EXPECT_EQ(m.alphaTest, r.alphaTest) << r.kind;
        EXPECT_EQ(m.sphereMap, r.sphereMap) << r.kind;
        EXPECT_EQ(m.fog, r.fog) << r.kind;
    }
}

TEST(ClassicMaterialKind, TransparentNamesCutOutOnlyOpaqueKinds) {
    ClassicMaterial opaque;
    opaque.setKind("NERS_1LT", true);
    EXPECT_EQ(opaque.blend, BlendMode::AlphaTest);
    EXPECT_EQ(opaque.alphaSource, AlphaSource::Texture);
    // This kind is opaque in the table too, so its sphere map does not exempt it from the cut-out.
    ClassicMaterial sphere;
    sphere.setKind("NERS_1LTGen1", true);
    EXPECT_EQ(sphere.blend, BlendMode::AlphaTest);
    ClassicMaterial blended;
    blended.setKind("NERS_1LTAld", true);
    EXPECT_EQ(blended.blend, BlendMode::Alpha);
    EXPECT_EQ(blended.alphaSource, AlphaSource::Diffuse);
}

TEST(ClassicMaterialKind, LeavesAlphaTestAndSphereMapToTheRowsThatSetThem) {
    ClassicMaterial m;
    m.alphaTest = true;
    m.sphereMap = true;
    // A material reused for another kind keeps these flags from its earlier use, so a caller who
    // wants them off has to reset them.
    m.setKind("NERS_1LT", false);
    EXPECT_TRUE(m.alphaTest);
    EXPECT_TRUE(m.sphereMap);
    ClassicMaterial lit;
    lit.fog = false;
    lit.setKind("NERS_1LT", false);
    EXPECT_FALSE(lit.fog);
}
