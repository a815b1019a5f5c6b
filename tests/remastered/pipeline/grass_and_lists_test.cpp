// The grass cells' planning and the rules of drawing an instance list: its sub-passes, the
// instances each takes, the variant of a batch and the lights a batch shares; the frame
// driver's small pieces.
#include <gtest/gtest.h>

#include <cmath>

#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/frame_support.h"
#include "remastered/pipeline/grass.h"
#include "remastered/pipeline/scene_lists.h"
#include "remastered/settings/modern_settings.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// A cell of one by one metre and 0.3 high, with its near corner at x, z.
GrassCell cellAt(float x, float z, int blades) {
    GrassCell c;
    c.min = {x, 0, z};
    c.max = {x + 1, 0.3f, z + 1};
    c.first = 100;
    c.count = blades;
    // Entry i holds how many blades remain at i sixteenths of the full density: of 1600 blades,
    // entry 8 gives 800 and entry 16 all of them.
    for (int i = 0; i <= 16; ++i) c.counts[i] = blades * i / 16;
    return c;
}

FrustumPlanes everywhere() {
    // With a zero normal and a distance term of 1 each plane gives 1 for any point, so nothing is
    // culled by the view and the tests see the distance rules alone.
    FrustumPlanes p{};
    for (auto& plane : p) plane = {0, 0, 0, 1};
    return p;
}

} // namespace

TEST(Grass, TheSettingsValues) {
    ModernSettings s;
    s.grassDensity = 0.5f;
    s.grassSegments = 2;
    s.grassFarSegments = 3;
    // Stretches the fade distances: its end comes to 68, twice the 34 m at which the default look
    // of the next test keeps nothing.
    s.lodScale = 2;
    const GrassLook g = GrassLook::of(s);
    EXPECT_EQ(g.fadeStart, 28.0f);
    EXPECT_EQ(g.fadeEnd, 68.0f);
    EXPECT_EQ(g.nearSegments, 2);
    EXPECT_EQ(g.farSegments, 2); // never more than the near ones
    // Fewer blades are made wider to cover the ground: at density 0.5 the width grows by 1 /
    // sqrt(0.5), about 1.41.
    EXPECT_NEAR(g.widthFor(0.01f), 0.01f * std::sqrt(2.0f), 1e-6f);
    // Both values lie outside their ranges: the density is raised to 0.05 and the nine segments
    // are cut to 4.
    s.grassDensity = 0.001f;
    s.grassSegments = 9;
    EXPECT_EQ(GrassLook::of(s).density, 0.05f);
    EXPECT_EQ(GrassLook::of(s).nearSegments, 4);
}

TEST(Grass, CellsThinOutAndStopAtTheFadesEnd) {
    GrassLook look;
    look.density = 0.5f;
    // The camera below stands at z = 0 within the cells' span in x and height, so their distances
    // are simply 2, 24 and 34 m.
    const std::vector<GrassCell> cells = {cellAt(0, 2, 1600), cellAt(0, 24, 1600), cellAt(0, 34, 1600)};
    GrassPlan plan;
    planGrassCells(cells, Mat4{}, {0.5f, 0.1f, 0}, everywhere(), look, false, plan);
    ASSERT_EQ(plan.draws.size(), 2u);
    EXPECT_EQ(plan.draws[0].blades, 800); // near: the density-8 count
    EXPECT_EQ(plan.draws[0].segments, 2); // near segments
    EXPECT_LT(plan.draws[1].blades, 800); // thinner with distance
    EXPECT_EQ(plan.draws[1].segments, 1); // far segments
    EXPECT_EQ(plan.culled, 1);            // at 34 m nothing is kept
    EXPECT_NEAR(grassKeep(34, look), 0.0f, 1e-6f);
    EXPECT_EQ(grassKeep(5, look), 1.0f);
}

TEST(Grass, NearestFirstUnlessUnsortedAndBehindTheViewCulled) {
    GrassLook look;
    // Stored in neither rising nor falling distance, so the order of the plan shows whether it was
    // sorted.
    const std::vector<GrassCell> cells = {cellAt(0, 10, 16), cellAt(0, 2, 16), cellAt(0, 6, 16)};
    GrassPlan plan;
    planGrassCells(cells, Mat4{}, {0.5f, 1, 0}, everywhere(), look, false, plan);
    ASSERT_EQ(plan.draws.size(), 3u);
    EXPECT_LT(plan.draws[0].distanceSq, plan.draws[1].distanceSq);
    EXPECT_LT(plan.draws[1].distanceSq, plan.draws[2].distanceSq);
    planGrassCells(cells, Mat4{}, {0.5f, 1, 0}, everywhere(), look, true, plan);
    // Unsorted, the distance is left at 0, so it must not be read from such a plan.
    EXPECT_EQ(plan.draws[0].distanceSq, 0.0f); // stored order
    // A plane z >= 5 drops the cell wholly behind it.
    FrustumPlanes p = everywhere();
    // The value is z - 5, which is negative all over the cell from z = 2 to 3. The cells at 6 and
    // 10 stay. The size of 2 also shows that a plan used again starts empty.
    p[0] = {0, 0, 1, -5};
    planGrassCells(cells, Mat4{}, {0.5f, 1, 0}, p, look, false, plan);
    EXPECT_EQ(plan.draws.size(), 2u);
    // Through the field's world matrix: moved 40 m away, nothing is drawn.
    planGrassCells(cells, translation({0, 0, 40}), {0.5f, 1, 0}, everywhere(), look, false, plan);
    EXPECT_TRUE(plan.draws.empty());
}

TEST(Grass, AtMostEightPushersNearestTheFocusFirst) {
    std::vector<Vec3> centres;
    // The centres lie at z = 0, 2, up to 18. The fifth one, at z = 8, is exactly at the focus and
    // has to come first, though it is not the nearest to the camera.
    for (int i = 0; i < 10; ++i) centres.push_back({0, 1, float(i * 2)});
    const auto p = grassPushers(centres, {0, 1, 0}, {0, 0, 1});
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0][2], 8.0f); // 8 m in front of the camera
    // The pusher sits 0.8 below the centre it was made from.
    EXPECT_NEAR(p[0][1], 0.2f, 1e-6f);
    EXPECT_EQ(p[0][3], 0.6f);
    EXPECT_TRUE(grassPushers({}, {0, 0, 0}, {0, 0, 1}).empty());
}

// The sub-passes are numbers run from first to last: -1 lays depth, 0 draws everything at once, 1
// takes the foliage and 2 the rest. Foliage splits 0 into 1 and 2, leaves put -1 in front, and a
// list after its prepass starts behind -1 so that the depth is not laid twice.
TEST(InstanceLists, TheSubPassesOfAList) {
    struct Case {
        bool foliage, leaves;
        ListPass type;
        int first, last;
    } cases[] = {
        {true, true, ListPass::All, -1, 2},         // leaves depth, foliage, the rest
        {false, false, ListPass::All, 0, 0},        // one sub-pass
        {false, true, ListPass::All, -1, 0},        // the shared prepass, then everything
        {true, true, ListPass::Prepass, -1, -1},    // the depth prepass alone
        {true, true, ListPass::AfterPrepass, 1, 2}, // not again after it
        {false, true, ListPass::AfterPrepass, 0, 0}, {true, false, ListPass::All, 1, 2},
    };
    for (const Case& c : cases) {
        const SubPassRange r = planSubPasses(c.foliage, c.leaves, c.type);
        EXPECT_EQ(r.first, c.first) << c.foliage << c.leaves << int(c.type);
        EXPECT_EQ(r.last, c.last) << c.foliage << c.leaves << int(c.type);
    }
    EXPECT_STREQ(subPassName(-1), "leaves depth");
    EXPECT_STREQ(subPassName(1), "foliage");
    EXPECT_STREQ(subPassName(2), "opaque");
}

TEST(InstanceLists, WhatEachSubPassTakes) {
    scene::GpuMesh mesh;
    MeshMaterial opaque, leaf, blended, glowing;
    leaf.alphaTest = true;
    leaf.blend = gl::BlendMode::Alpha;
    blended.blend = gl::BlendMode::Alpha;
    blended.depthWrite = false;
    glowing.emissive = {2, 2, 2, 1};
    // Whether a material counts as foliage is looked up here by its address, so the instances must
    // point to these very objects.
    std::unordered_set<const MeshMaterial*> cutouts = {&leaf};
    auto inst = [&](const MeshMaterial& m) {
        render::MeshInstance i;
        i.part = &mesh;
        i.material = &m;
        return i;
    };
    ListFilter f;
    f.cutouts = &cutouts;
    f.subPass = 1;
    EXPECT_TRUE(f.accepts(inst(leaf), nullptr, 0));
    EXPECT_FALSE(f.accepts(inst(opaque), nullptr, 0));
    f.subPass = 2;
    EXPECT_FALSE(f.accepts(inst(leaf), nullptr, 0));
    EXPECT_TRUE(f.accepts(inst(opaque), nullptr, 0));
    f.subPass = -1;
    EXPECT_TRUE(f.accepts(inst(leaf), nullptr, 0));
    EXPECT_FALSE(f.accepts(inst(opaque), nullptr, 0)) << "without the shared prepass";
    f.sharedPrepass = true;
    EXPECT_TRUE(f.accepts(inst(opaque), nullptr, 0));
    f.prepassAo = true;
    EXPECT_FALSE(f.accepts(inst(glowing), nullptr, 0)) << "the ambient occlusion's prepass: casters only";
    // The reset also drops the pointer to the cutouts, which therefore has to be set again.
    f = {};
    f.cutouts = &cutouts;
    f.noFoliage = true;
    EXPECT_FALSE(f.accepts(inst(leaf), nullptr, 0));
    // Kinds: puddles and rings never; arrows and pick-up texts only without their glow looks.
    f = {};
    render::MeshInstance arrow = inst(opaque);
    arrow.kind = render::InstanceKind::GuideArrow;
    EXPECT_FALSE(f.accepts(arrow, nullptr, 0));
    f.arrowsDrawn = true;
    EXPECT_TRUE(f.accepts(arrow, nullptr, 0));
    render::MeshInstance ring = inst(opaque);
    ring.kind = render::InstanceKind::PickupRing;
    EXPECT_FALSE(f.accepts(ring, nullptr, 0));
    // The see-through list, its split by relief, and a probe face.
    f = {};
    render::MeshInstance glass = inst(blended);
    glass.pass = render::DrawPass::Transparent;
    // An ordinary list leaves see-through instances to their own list, so that they are not drawn
    // in both.
    EXPECT_FALSE(f.accepts(glass, nullptr, 0));
    f.seeThrough = true;
    EXPECT_TRUE(f.accepts(glass, nullptr, 0));
    // Split 1 takes the surfaces with relief and split 2 those without. Each see-through surface
    // should fall into one of them.
    f.split = 1;
    EXPECT_FALSE(f.accepts(glass, nullptr, 0)); // no material set: no relief
    f.split = 2;
    EXPECT_TRUE(f.accepts(glass, nullptr, 0));
    f = {};
    f.probe = true;
    // The sign of the fade tells the two levels apart: negative is the one going out. A probe face
    // takes only the incoming one, so an object in a cross-fade is not drawn there twice.
    EXPECT_FALSE(f.accepts(inst(opaque), nullptr, -0.3f)) << "the outgoing level of a cross-fade";
    EXPECT_TRUE(f.accepts(inst(opaque), nullptr, 0.3f));
}

TEST(InstanceLists, TheVariantOfABatch) {
    VariantInputs in;
    // These say which variants may be used at all. The depth variant is not among them, so it may
    // not be chosen below.
    in.solidOk = in.leanOk = in.stageOk = true;
    VariantChoice c = chooseVariant(in);
    EXPECT_TRUE(c.solid && c.lean && c.stage && !c.depth);
    in.alphaTested = true;
    c = chooseVariant(in);
    EXPECT_FALSE(c.solid);
    EXPECT_FALSE(c.stage) << "stage surfaces are solid";
    in.alphaTested = false;
    // Relief needs the full shader, so any depth above 0 rules out the lean one.
    in.reliefDepth = 0.03f;
    c = chooseVariant(in);
    EXPECT_FALSE(c.lean);
    in.reliefDepth = 0;
    in.skinnedOrPickup = true;
    c = chooseVariant(in);
    EXPECT_TRUE(c.solid);
    EXPECT_FALSE(c.stage);
    StageSurfaceTally t;
    // The tally notes why a batch missed the stage variant; here it is the skinned or pick-up
    // flag.
    t.count(in, c);
    EXPECT_EQ(t.skinnedPickup, 1);
    in = {};
    in.depthOk = in.leanOk = true;
    EXPECT_FALSE(chooseVariant(in).lean) << "the depth variant has no relief anyway";
    // The blend modes become codes for the fade, and the two additive ones must not be mixed up:
    // Add is 2 and AddAlpha is 1.
    EXPECT_EQ(fadeBlendOf(gl::BlendMode::Add), 2);
    EXPECT_EQ(fadeBlendOf(gl::BlendMode::AddAlpha), 1);
    EXPECT_EQ(fadeBlendOf(gl::BlendMode::Opaque), 0);
}

TEST(InstanceLists, ABatchKeepsEachLightsBestScoreThenItsBest) {
    // Each entry is a light's index and its score. Light 2 has 1 here and 9 in the other member
    // and keeps the 9, so the order is light 2 with 9, light 0 with 5 and light 3 with 4. Light 1
    // with 3 falls to the limit of three.
    const ScoredLight a[] = {{0, 5}, {1, 3}, {2, 1}};
    const ScoredLight b[] = {{2, 9}, {3, 4}};
    const std::span<const ScoredLight> members[] = {a, b};
    int out[8] = {};
    const int n = mergeBatchLights(members, 3, out);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 3);
}

TEST(BarPieces, SplittingAndColouringABar) {
    Quad2D bar;
    bar.blend = gl::BlendMode::Alpha;
    std::vector<Quad2D> out;
    // The bar runs from x = 100 to 200 and y = 10 to 20, with 0.25 to 0.75 as its vertical texture
    // range. Pieces are appended to out, which the caller owns.
    BarPieces pieces{bar, 10, 20, 0.25f, 0.75f, out, false, 100, 200};
    pieces.split(100, 100.00005f, 0, 0.1f); // narrower than 1e-4: nothing
    EXPECT_TRUE(out.empty());
    pieces.split(100, 145, 0, 0.5f);
    pieces.split(145, 200, 0.5f, 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].pos[1].y, 20.0f);
    EXPECT_EQ(out[1].uv[2].x, 1.0f);
    EXPECT_EQ(out[1].uv[0].y, 0.25f);
    EXPECT_EQ(out[1].blend, gl::BlendMode::Alpha);
    // Colours the pieces from index 1 on. Each corner takes the colour of its place along the
    // whole bar and not along its piece: the second piece starts at (145 - 100) / 100 = 0.45 and
    // ends at 1.
    pieces.colour(1);
    EXPECT_EQ(out[0].colour[0], 0xFFFFFFFFu); // before "first": untouched
    EXPECT_EQ(out[1].colour[0], 0xFFFDD898u); // 0.45 of the bar
    EXPECT_EQ(out[1].colour[3], barColour(1));
    EXPECT_EQ(barColour(0), 0xFFF49F9Au);
    pieces.skipColour = true;
    // A marker that would be overwritten if the colouring were not skipped.
    out[0].colour[0] = 1;
    pieces.colour(0);
    EXPECT_EQ(out[0].colour[0], 1u);
}

// The light log tells the frame's mesh instances each time their number moves into another
// multiple of 64, and only while the switch is set.
TEST(LightLog, TheInstanceCountIsToldAtEachNewMultipleOf64) {
    vorn::test::LogCapture log;
    {
        // The override ends with this block, so the call after it runs without the switch.
        SwitchOverride on(Switch::LightLog, "1");
        logInstanceBand(7, 1000); // whatever was told before, 1000 is in a band of its own here
        logInstanceBand(8, 1000);
        // 1000 and 1023 both give 15 when divided by 64, so the three calls up to here leave one
        // line. 1024 gives 16 and 999 gives 15 again, so a fall across the border is told as well
        // as a rise.
        logInstanceBand(9, 1023);
        EXPECT_EQ(log.count("probe: frame"), 1) << log.all();
        EXPECT_TRUE(log.contains("[debug] probe: frame 7 drawn instances 1000, across a multiple of 64"));
        logInstanceBand(10, 1024);
        logInstanceBand(11, 999);
        EXPECT_TRUE(log.contains("probe: frame 10 drawn instances 1024"));
        EXPECT_TRUE(log.contains("probe: frame 11 drawn instances 999"));
    }
    // 5000 is in band 78, far from the last one told, so only the missing switch can keep it
    // silent.
    logInstanceBand(12, 5000);
    EXPECT_EQ(log.count("probe: frame"), 3) << "told without the switch";
}
