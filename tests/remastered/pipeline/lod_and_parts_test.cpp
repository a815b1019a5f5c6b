// Levels of detail (the choice with its hysteresis, cross-fades and triangle rules, waiting
// materials) and the materials of detail parts by their class.
#include <gtest/gtest.h>

#include "gl/texture.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/level_of_detail.h"
#include "remastered/pipeline/part_materials.h"
#include "remastered/pipeline/placement.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

// Checks how an object's form is chosen by its size and how that form becomes instances to draw.
// Rules on triangle counts give a first level and multipliers, the switch values then pick a
// level, and a state per object carries the cross-fade from frame to frame. The chooser joins
// these steps and fills the lists for drawing, baking and shadow casting, with materials made per
// part. Its states last between calls, so the frame numbers and their order decide whether a
// change of level fades or jumps.
TEST(LevelOfDetail, TheFirstLevelWhoseSwitchLiesBelowTheSize) {
    const float switches[] = {0.5f, 0.2f, 0.05f};
    LodMultipliers m;
    m.m.fill(1);
    EXPECT_EQ(pickLevel(switches, m, 0.6f, -1), 0);
    EXPECT_EQ(pickLevel(switches, m, 0.3f, -1), 1);
    // A result equal to the number of switches means beyond every level. The -1 means no level was
    // held before, so no hysteresis applies.
    EXPECT_EQ(pickLevel(switches, m, 0.01f, -1), 3); // the 2001 mesh
    m.start = 1;
    EXPECT_EQ(pickLevel(switches, m, 0.6f, -1), 1); // the finest level left out
}

TEST(LevelOfDetail, CrossingASwitchByLessThanTenPercentKeepsTheLevel) {
    const float switches[] = {1.0f, 0.1f};
    LodMultipliers m;
    m.m.fill(1);
    // At level 0, a size 5 % below its switch keeps it; 15 % below leaves it.
    EXPECT_EQ(pickLevel(switches, m, 0.95f, 0), 0);
    // The band is ten percent of the switch at 1.0: leaving level 0 takes a size below 0.9,
    // returning to it one above 1.1.
    EXPECT_EQ(pickLevel(switches, m, 0.85f, 0), 1);
    // At level 1, a size 5 % above level 0's switch does not go back; 15 % above does.
    EXPECT_EQ(pickLevel(switches, m, 1.05f, 1), 1);
    EXPECT_EQ(pickLevel(switches, m, 1.15f, 1), 0);
}

TEST(LevelOfDetail, ReturningHalfwayContinuesFromTheSameMix) {
    LodState s;
    s.current = s.previous = 0;
    s.progress = 1;
    advanceLod(s, 1, 0.1f); // a new cross-fade from 0 to 1
    EXPECT_EQ(s.current, 1);
    EXPECT_EQ(s.previous, 0);
    EXPECT_FLOAT_EQ(s.progress, 0.4f);
    advanceLod(s, 0, 0); // back to the level it was fading from
    EXPECT_EQ(s.current, 0);
    EXPECT_EQ(s.previous, 1);
    // The two levels swap and the progress becomes 1 - 0.4, so each keeps its share of the picture
    // and nothing jumps; the time step of 0 shows the swap alone.
    EXPECT_FLOAT_EQ(s.progress, 0.6f);
    advanceLod(s, 0, 1.0f);
    EXPECT_EQ(s.progress, 1.0f); // a cross-fade takes 0.25 s
}

TEST(LevelOfDetail, TheTriangleRules) {
    LodView view;
    view.defaultMultiplier = 1;
    view.lodScale = 0.5f;
    view.saveTris = 4000;
    view.maxTris = 5000;
    // In the first case level 0 adds 9000 - 4000 = 5000, over the saveTris of 4000, so it is left
    // out and its multiplier falls to lodScale. In the second it has 7000, over maxTris, but adds
    // just 3000: a large count alone does not lower the multiplier.
    struct Case {
        std::vector<int64_t> levels;
        int64_t base;
        int start;
        float m0, m1;
    } cases[] = {
        {{9000, 4000}, 1000, 1, 0.5f, 1.0f}, // adds 5000 over level 1: skipped, and switches earlier
        {{7000, 4000}, 1000, 0, 1.0f, 1.0f}, // adds 3000: kept, switches at the default
        {{9000, 0}, 0, 0, 0.5f, 1.0f},       // level 1 has no triangles: kept
        {{4500, 3000}, 500, 0, 1.0f, 1.0f},  // below lodMaxTris
    };
    for (const Case& c : cases) {
        const LodMultipliers m = lodMultipliers(c.levels, c.base, view);
        EXPECT_EQ(m.start, c.start) << c.levels[0];
        EXPECT_EQ(m.m[0], c.m0) << c.levels[0];
        EXPECT_EQ(m.m[1], c.m1) << c.levels[0];
    }
    view.noRules = true; // the menu's scenes
    EXPECT_EQ(lodMultipliers(cases[0].levels, 1000, view).start, 0);
    view.noRules = false;
    // Limits of 0 switch the rules off rather than forbidding all triangles, so the multiplier is
    // the default.
    view.saveTris = view.maxTris = 0;
    view.defaultMultiplier = 0.8f;
    EXPECT_EQ(lodMultipliers(cases[0].levels, 1000, view).m[0], 0.8f);
}

namespace {

scene::GpuMesh meshOf(const char* name, uint32_t triangles) {
    scene::GpuMesh m;
    m.name = name;
    m.indexCount = triangles * 3;
    m.boundsMin = {-1, -1, -1};
    m.boundsMax = {1, 1, 1};
    return m;
}

// One object with two detail levels. The levels and the source point at the meshes and the
// material inside the fixture itself, so it has to stay where it was built: a copy would still
// point into the old one.
struct LodFixture {
    scene::GpuMesh original = meshOf("stage/a:tree", 100), fine = meshOf("detail/tree0", 800),
                   coarse = meshOf("detail/tree1", 200);
    MeshMaterial material;
    std::vector<DetailLevel> levels;
    PlacedInstances placed;
    PlacementCursor cursor;
    PartMaterials parts;
    std::vector<render::MeshInstance> detail, casters;
    LodChooser chooser;
    render::MeshInstance source;
    bool waiting = false;

    LodFixture() {
        levels.resize(2);
        levels[0].switchValue = 0.5f;
        levels[0].parts.resize(1);
        levels[0].parts[0].mesh = &fine;
        levels[1].switchValue = 0.1f;
        levels[1].parts.resize(1);
        levels[1].parts[0].mesh = &coarse;
        source.part = &original;
        source.material = &material;
    }
    // Chooses from a camera at a distance (radius 1, size factor 1: size = 1 / distance).
    void choose(uint32_t frame, float distance, float dt = 0) {
        // The outputs are emptied for each frame, but the chooser is kept, so its states and
        // counts build up across calls.
        placed.clear();
        detail.clear();
        casters.clear();
        LodRequest r;
        r.levels = &levels;
        r.radius = 1;
        r.key = 42;
        LodView v;
        v.eye = {0, 0, -distance}; // the camera moves, the object stays
        v.frame = frame;
        v.timeStep = dt;
        LodChooser::Outputs out{placed, cursor, parts, detail, casters, [this](const gl::Texture*) { return waiting; }};
        chooser.choose(source, r, v, out);
    }
};

} // namespace

TEST(LevelOfDetail, AnObjectSeenAgainSwitchesWithoutACrossFade) {
    LodFixture f;
    f.choose(1, 1.5f); // size 0.67: level 0
    ASSERT_EQ(f.placed.size(), 1u);
    EXPECT_EQ(f.placed.instances[0].part, &f.fine);
    EXPECT_EQ(f.placed.dither[0], 0.0f);
    f.choose(2, 4.0f); // size 0.25: level 1, cross-fading
    ASSERT_EQ(f.placed.size(), 2u);
    EXPECT_EQ(f.placed.instances[0].part, &f.coarse);
    // With a time step of 0 the fade has made no progress, yet the value is 1/64, because 0 is
    // what an object that is not fading carries. The outgoing level follows with the negative of
    // it.
    EXPECT_EQ(f.placed.dither[0], 1.0f / 64);
    EXPECT_EQ(f.placed.dither[1], -1.0f / 64);
    f.choose(10, 1.5f); // not chosen on the frame before: straight to level 0
    ASSERT_EQ(f.placed.size(), 1u);
    EXPECT_EQ(f.placed.instances[0].part, &f.fine);
    // The finest level goes to the bakes, the coarsest form to the casters.
    ASSERT_EQ(f.detail.size(), 1u);
    EXPECT_EQ(f.detail[0].part, &f.fine);
    ASSERT_EQ(f.casters.size(), 1u);
    EXPECT_EQ(f.casters[0].part, &f.coarse);
    f.choose(11, 50.0f); // beyond every level: the 2001 mesh; the casters get it too
    EXPECT_EQ(f.casters.back().part, &f.original);
    // The counts add up over the four calls: level 0 on frames 1 and 10, level 1 on frame 2. The
    // level fading out on frame 2 is not counted again.
    EXPECT_EQ(f.chooser.counts.levels[0], 2);
    EXPECT_EQ(f.chooser.counts.levels[1], 1);
    EXPECT_EQ(f.chooser.counts.original, 1) << "beyond every level counts as the original, not as a level";
}

TEST(LevelOfDetail, AFadedObjectIsEmittedOnceWithItsOpacity) {
    LodFixture f;
    MeshMaterial faded = f.material;
    faded.copiedFrom = &f.material;
    faded.textureFactor = 0x4DFFFFFFu; // alpha 77: 0.302
    f.source.material = &faded;
    f.choose(1, 1.5f);
    f.choose(2, 4.0f);
    // The change of level on frame 2 would normally emit two instances; here the dither value
    // carries the opacity, so there is one instance and no cross-fade.
    ASSERT_EQ(f.placed.size(), 1u);
    EXPECT_NEAR(f.placed.dither[0], 77.0f / 255, 1e-6f);
    EXPECT_EQ(f.placed.instances[0].material, &f.material); // the material it was copied from
}

TEST(LevelOfDetail, AnObjectWhoseMaterialIsOnItsWayStaysInIts2001Form) {
    LodFixture f;
    gl::Texture texture;
    f.material.texture = &texture;
    f.waiting = true;
    vorn::test::LogCapture log;
    {
        SwitchOverride w(Switch::WaitLog, "1");
        f.choose(1, 1.5f);
    }
    ASSERT_EQ(f.placed.size(), 1u);
    EXPECT_EQ(f.placed.instances[0].part, &f.original);
    EXPECT_EQ(f.placed.level[0], 1);
    EXPECT_EQ(f.chooser.counts.waits, 1);
    ASSERT_EQ(f.detail.size(), 1u); // the bakes already see the remastered geometry
    EXPECT_EQ(f.detail[0].part, &f.fine);
    EXPECT_TRUE(log.contains("wait frame 1: stage/a:tree drawn as the original"));
    {
        SwitchOverride off(Switch::BakeWaitingOff, "1");
        f.choose(2, 1.5f);
    }
    EXPECT_TRUE(f.detail.empty());
}

TEST(LevelOfDetail, OldStatesAreDroppedEvery256Frames) {
    LodFixture f;
    f.choose(1, 1.5f);
    EXPECT_EQ(f.chooser.states(), 1u);
    f.chooser.dropOld(200); // not a multiple of 256
    EXPECT_EQ(f.chooser.states(), 1u);
    // The state was last used on frame 1, and 1 + 120 = 121 lies below 256, so it goes.
    f.chooser.dropOld(256);
    EXPECT_EQ(f.chooser.states(), 0u);
    f.choose(136, 1.5f);
    f.chooser.dropOld(256); // 136 + 120 is not below 256
    EXPECT_EQ(f.chooser.states(), 1u);
}

namespace {

struct PartFixture {
    gl::Texture own, ownAlpha;
    MeshMaterial source;
    PartMaterials parts;
    scene::GpuMesh mesh = meshOf("detail/p", 10);
    PartFixture() {
        own.name = "prop.png";
        ownAlpha.name = "leaf.png";
        ownAlpha.hasAlpha = true;
        source.name = "src";
        source.prelit = true;
        source.lighting = false;
    }
    DetailPart part() {
        DetailPart p;
        p.mesh = &mesh;
        return p;
    }
};

} // namespace

TEST(PartMaterials, APlainPartKeepsItsMaterial) {
    PartFixture f;
    // Nothing has to change, so the source itself comes back and not a copy.
    EXPECT_EQ(f.parts.materialFor(f.source, f.part(), false), &f.source);
    DetailPart forced = f.part();
    // The part is as plain as before; the third argument alone asks for both sides and so makes a
    // copy.
    const MeshMaterial* twoSided = f.parts.materialFor(f.source, forced, true);
    EXPECT_NE(twoSided, &f.source);
    EXPECT_TRUE(twoSided->twoSided);
    EXPECT_TRUE(twoSided->lighting); // lit when either lighting flag of the source is
    EXPECT_EQ(f.parts.materialFor(f.source, forced, true), twoSided) << "made once";
}

TEST(PartMaterials, TheClassesTable) {
    // The foliage column is compared with alphaTest, so it is true for cloth too, while a cutout
    // has the AlphaTest blend mode but not the flag.
    struct Case {
        const char* name;
        void (*set)(DetailPart&);
        gl::BlendMode blend;
        bool foliage, twoSided, depthWrite;
        AlphaSource alpha;
    } cases[] = {
        {"decal", [](DetailPart& p) { p.decal = true; }, gl::BlendMode::Alpha, false, false, false,
         AlphaSource::Texture},
        {"glass", [](DetailPart& p) { p.glass = true; }, gl::BlendMode::Alpha, false, true, false,
         AlphaSource::TextureTimesFactor},
        {"cabin glass", [](DetailPart& p) { p.glass = p.glass1 = true; }, gl::BlendMode::Alpha, false, false, false,
         AlphaSource::TextureTimesFactor},
        {"veil", [](DetailPart& p) { p.veil = true; }, gl::BlendMode::Alpha, false, true, false, AlphaSource::Texture},
        {"cutout", [](DetailPart& p) { p.cutout = true; }, gl::BlendMode::AlphaTest, false, true, true,
         AlphaSource::Texture},
        {"cloth", [](DetailPart& p) { p.cloth = true; }, gl::BlendMode::Alpha, true, true, true, AlphaSource::Texture},
        {"foliage", [](DetailPart& p) { p.foliage = true; }, gl::BlendMode::Alpha, true, true, true,
         AlphaSource::Texture},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so no material made for an earlier class can come back from
        // the cache.
        PartFixture f;
        DetailPart p = f.part();
        p.texture = &f.ownAlpha;
        c.set(p);
        const MeshMaterial* m = f.parts.materialFor(f.source, p, false);
        EXPECT_EQ(m->blend, c.blend) << c.name;
        EXPECT_EQ(m->alphaTest, c.foliage) << c.name;
        EXPECT_EQ(m->twoSided, c.twoSided) << c.name;
        EXPECT_EQ(m->depthWrite, c.depthWrite) << c.name;
        EXPECT_EQ(m->alphaSource, c.alpha) << c.name;
        EXPECT_EQ(m->texture, &f.ownAlpha) << c.name;
    }
}

TEST(PartMaterials, TheSetsAndTables) {
    PartFixture f;
    DetailPart leaf = f.part();
    leaf.foliage = true;
    leaf.texture = &f.ownAlpha;
    const MeshMaterial* leafMaterial = f.parts.materialFor(f.source, leaf, false);
    EXPECT_TRUE(f.parts.cutoutSet.count(leafMaterial));
    EXPECT_FLOAT_EQ(f.parts.coverageLodOf(leafMaterial), 2.0f); // two-sided foliage
    DetailPart cloth = leaf;
    cloth.foliage = false;
    cloth.cloth = true;
    const MeshMaterial* clothMaterial = f.parts.materialFor(f.source, cloth, false);
    EXPECT_TRUE(f.parts.clothSet.count(clothMaterial));
    // Cloth and foliage get the same blend, flags and alpha source; the sets are what tells them
    // apart.
    EXPECT_FALSE(f.parts.cutoutSet.count(clothMaterial));
    DetailPart cabin = f.part();
    cabin.glass = cabin.glass1 = true;
    const MeshMaterial* cabinMaterial = f.parts.materialFor(f.source, cabin, false);
    EXPECT_TRUE(f.parts.canopySet.count(cabinMaterial));
    // The top byte of the factor is the alpha: 77 / 255 is about 0.3.
    EXPECT_EQ(cabinMaterial->textureFactor >> 24, 77u); // without its own alpha: 77
    DetailPart glow = f.part();
    glow.emissive = true;
    glow.glow = 3;
    glow.mode = 1;
    glow.period = 0.5f;
    glow.fog = 0.4f;
    glow.rough = 0.5f;
    const MeshMaterial* glowMaterial = f.parts.materialFor(f.source, glow, false);
    EXPECT_EQ(glowMaterial->emissive[0], 3.0f);
    // This check has to come first, because operator[] on the next line would insert an empty
    // entry for a missing key.
    ASSERT_TRUE(f.parts.glow.count(glowMaterial));
    EXPECT_EQ(f.parts.glow[glowMaterial].period, 0.5f);
    EXPECT_FLOAT_EQ(f.parts.fog[glowMaterial], 0.4f);
    EXPECT_FLOAT_EQ(f.parts.factors[glowMaterial].rough, 0.5f);
    // A leaf material whose part's own texture has no alpha is drawn opaque.
    MeshMaterial leaves = f.source;
    leaves.alphaTest = true;
    leaves.blend = gl::BlendMode::Alpha;
    leaves.twoSided = true;
    DetailPart bark = f.part();
    bark.texture = &f.own;
    const MeshMaterial* barkMaterial = f.parts.materialFor(leaves, bark, false);
    // The leaf settings would cut and blend by an alpha the texture lacks, so the blend, the alpha
    // test and the second side are all dropped.
    EXPECT_EQ(barkMaterial->blend, gl::BlendMode::Opaque);
    EXPECT_FALSE(barkMaterial->alphaTest);
    EXPECT_FALSE(barkMaterial->twoSided);
    EXPECT_TRUE(f.parts.leafOpaqueSet.count(barkMaterial));
    // A one-sided leaf material outside the override table: no coverage sharpening.
    MeshMaterial oneSided = leaves;
    oneSided.twoSided = false;
    EXPECT_EQ(f.parts.coverageLodOf(&oneSided), 0.0f);
    // The table is keyed by the material's address and wins over the 0 of a one-sided material.
    f.parts.coverageOverride[&oneSided] = 1.5f;
    EXPECT_EQ(f.parts.coverageLodOf(&oneSided), 1.5f);
}

TEST(PartMaterials, APartsInstanceTakesItsPlaceAndItsPass) {
    PartFixture f;
    render::MeshInstance base;
    base.material = &f.source;
    base.world = translation({1, 0, 0});
    DetailPart glass = f.part();
    glass.glass = true;
    glass.hasTransform = true;
    glass.transform = translation({0, 2, 0});
    const Mat4 t = translation({0, 0, 3});
    const render::MeshInstance i = f.parts.instanceFor(glass, base, &t, false);
    EXPECT_EQ(i.part, &f.mesh);
    // One translation per axis: x from the base, y from the part's own transform, z from the extra
    // matrix. A matrix left out would show as a 0; the order of multiplication does not show.
    EXPECT_EQ(i.world.m[12], 1.0f);
    EXPECT_EQ(i.world.m[13], 2.0f);
    EXPECT_EQ(i.world.m[14], 3.0f);
    EXPECT_EQ(i.pass, render::DrawPass::Transparent);
}

TEST(Placement, ALevelBeyondTheLastWithoutOwnPartsEmitsTheSourceOnce) {
    MeshMaterial original;
    original.blend = gl::BlendMode::Alpha;
    MeshMaterial faded = original;
    faded.copiedFrom = &original;
    scene::GpuMesh mesh = meshOf("stage/a:lamp", 4);
    render::MeshInstance source;
    source.part = &mesh;
    source.material = &faded;
    PlacedInstances placed;
    PlacementCursor cursor{&mesh, nullptr, 5};
    PartMaterials parts;
    const std::vector<std::vector<DetailPart>> none;
    // There are no levels at all, so level 0 is already beyond the last and the source mesh itself
    // is emitted. The cursor already stands on this mesh with number 5, which the instance takes
    // over.
    LevelEmitter emit{placed, cursor, parts, &none, nullptr, source, nullptr, false, 0.25f, {}, nullptr};
    emit.emit(0, 0.5f, false);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.instances[0].material, &original);
    EXPECT_EQ(placed.instances[0].pass, render::DrawPass::Transparent);
    EXPECT_EQ(placed.level[0], 1);
    EXPECT_EQ(placed.swayFoot[0], 0.25f);
    EXPECT_EQ(placed.objectNumber[0], 5.0f);
    EXPECT_EQ(placed.dither[0], 0.5f);
}

TEST(Placement, APiecesMatrix) {
    render::MeshInstance source;
    source.world = translation({1, 0, 0});
    const Mat4 object = translation({0, 5, 0});
    source.objectMatrix = &object;
    const Mat4 local = translation({0, 0, 2});
    const Mat4 a = composePieceMatrix(source, local, false, Mat4{});
    EXPECT_EQ(a.m[12], 1.0f);
    EXPECT_EQ(a.m[14], 2.0f);
    const Mat4 b = composePieceMatrix(source, local, true, translation({3, 0, 0}));
    // With the flag set the passed matrix takes the place of the source's world: x is 3, not 3 +
    // 1, while the object's 5 and the local 2 still count.
    EXPECT_EQ(b.m[12], 3.0f);
    EXPECT_EQ(b.m[13], 5.0f);
    EXPECT_EQ(b.m[14], 2.0f);
}

TEST(Placement, WhatCastsAShadow) {
    MeshMaterial m;
    EXPECT_TRUE(castsShadow(m));
    m.blend = gl::BlendMode::Add;
    EXPECT_FALSE(castsShadow(m));
    m.blend = gl::BlendMode::Alpha;
    EXPECT_FALSE(castsShadow(m));
    m.alphaTest = true; // the leaves
    EXPECT_TRUE(castsShadow(m));
    // The alpha test stays on, so the emissive colour alone decides here: a channel above 1 stops
    // the shadow, exactly 1 does not.
    m.emissive = {1.2f, 0, 0, 1};
    EXPECT_FALSE(castsShadow(m));
    m.emissive = {1, 1, 1, 1};
    EXPECT_TRUE(castsShadow(m));
}
