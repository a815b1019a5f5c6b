// Placement of a frame's instances: what is drawn in place of each mesh part (the part, its
// copies, its detail objects or nothing), the object numbers, the solid and caster lists and
// the materials derived by mesh name. No GL: the meshes are records only.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/core/switches.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;

namespace {

// A record with no GL buffers behind it. The default box has its lowest y at 0, which is the sway
// foot the first test expects. Lookups and results identify a mesh by its address, so the returned
// object has to stay in a local variable for the whole test.
scene::GpuMesh meshNamed(const std::string& name, Vec3 lo = {-1, 0, -1}, Vec3 hi = {1, 2, 1}) {
    scene::GpuMesh m;
    m.name = name;
    m.boundsMin = lo;
    m.boundsMax = hi;
    m.hasNormal = true;
    m.indexCount = 36;
    return m;
}

Vec3 originOf(const Mat4& m) { return transformPoint(m, {0, 0, 0}); }

// Quarter turns given as a rounded float leave tiny remainders where exact zeros would stand, so
// positions are compared within 1e-4.
void expectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A pipeline with a world to place and detail lookups the test fills in. The order of the members
// matters: the temporary directory is made before the pipeline that is given its path, and is
// destroyed after it.
struct Placement {
    test::TempDir root;
    ModernPipeline pipeline{ModernSettings{}, root.path()};
    render::RenderWorld world;
    // Both maps are keyed by mesh address. A std::map keeps its entries in place when others are
    // added, so the pointers handed out by the lookups stay valid while a test adds more sets.
    std::map<const scene::GpuMesh*, DetailSet> sets;
    std::map<const scene::GpuMesh*, GrassField> grass;
    MeshMaterial material;

    Placement() {
        PlacementSources& s = pipeline.placementSources();
        s.detailInUse = true;
        // The lookups capture this fixture by address, so it must not be copied or moved once
        // built. A null answer means that the mesh has no set, and it is then placed as it is.
        s.detailFor = [this](const scene::GpuMesh* m) -> const DetailSet* {
            auto it = sets.find(m);
            return it == sets.end() ? nullptr : &it->second;
        };
        s.grassFor = [this](const scene::GpuMesh* m) -> const GrassField* {
            auto it = grass.find(m);
            return it == grass.end() ? nullptr : &it->second;
        };
        world.camera.eye = {0, 0, -10};
        world.camera.projection = perspective(1.0f, 0.75f, 0.1f, 100.0f);
    }
    // The reference points into the world's vector and the next add may move it, so set any extra
    // fields before adding another instance. The instance keeps only pointers to the mesh and to
    // the shared material.
    render::MeshInstance& add(const scene::GpuMesh& mesh, const Mat4& at = Mat4{}) {
        render::MeshInstance i;
        i.part = &mesh;
        i.material = &material;
        i.world = at;
        world.instances.push_back(i);
        return world.instances.back();
    }
    // Returns the pipeline's own lists, not a copy. A reference from an earlier call therefore
    // shows the result of the latest placement.
    const PlacedInstances& place() {
        pipeline.placeInstances(world);
        return pipeline.placedInstances();
    }
};

} // namespace

TEST(Placement, APartWithoutADetailSetIsPlacedAsItIsWithItsOwnNumber) {
    Placement f;
    const scene::GpuMesh a = meshNamed("props/a"), b = meshNamed("props/b");
    f.add(a, translation({1, 2, 3}));
    f.add(b);
    render::MeshInstance none; // no mesh part: placed unchanged
    f.world.instances.push_back(none);
    const PlacedInstances& p = f.place();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p.instances[0].world, translation({1, 2, 3}));
    EXPECT_EQ(p.source[0], &a);
    // Object numbers start at 1 and follow the order of placement; the instance without a part
    // takes one as well.
    EXPECT_EQ(p.objectNumber[0], 1.0f);
    EXPECT_EQ(p.objectNumber[1], 2.0f);
    EXPECT_EQ(p.objectNumber[2], 3.0f);
    EXPECT_EQ(p.level[0], 1);
    EXPECT_EQ(p.swayFoot[0], 0.0f); // the box's min y
    EXPECT_EQ(p.swayFoot[2], 0.0f);
    EXPECT_EQ(f.pipeline.detailInstances().size(), 3u);
    EXPECT_EQ(f.pipeline.frameCounter(), 1u);
    // p is not fetched again: it refers to the same lists, so a size still at 3 shows they were
    // cleared rather than appended to.
    f.place();
    EXPECT_EQ(f.pipeline.frameCounter(), 2u);
    EXPECT_EQ(p.size(), 3u) << "every placement starts the lists afresh";
}

TEST(Placement, APlaceAndTwoExtrasDrawThreeOriginals) {
    Placement f;
    const scene::GpuMesh a = meshNamed("props/lamp");
    DetailSet& d = f.sets[&a];
    d.hasPlace = true;
    d.place = translation({0, 5, 0});
    // The place moves the original alone. With the instance at x 10 the original lands at (10, 5,
    // 0), while the extras land at (11, 0, 0) and (12, 0, 0) without the place's 5 units of
    // height.
    d.extras = {translation({1, 0, 0}), translation({2, 0, 0})};
    f.add(a, translation({10, 0, 0}));
    const PlacedInstances& p = f.place();
    ASSERT_EQ(p.size(), 3u);
    expectNear(originOf(p.instances[0].world), {10, 5, 0});
    expectNear(originOf(p.instances[1].world), {11, 0, 0});
    expectNear(originOf(p.instances[2].world), {12, 0, 0});
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.objectNumber[i], float(i + 1)) << "each copy is its own object";
        EXPECT_EQ(p.level[i], 1);
    }
    EXPECT_EQ(f.pipeline.detailInstances().size(), 3u);
    EXPECT_EQ(f.pipeline.casterInstances().size(), 3u);
}

TEST(Placement, ThePlaceFollowsTheObjectThePartBelongsTo) {
    Placement f;
    const scene::GpuMesh a = meshNamed("props/door");
    DetailSet& d = f.sets[&a];
    d.hasPlace = true;
    d.place = Mat4::rotationY(1.5707963f);
    const Mat4 object = Mat4::rotationY(1.5707963f);
    // The part sits 5 units along the object's own z.
    render::MeshInstance& i = f.add(a, multiply(translation({0, 0, 5}), object));
    // Worked through: the part's origin is (0, 0, 5) in the object's frame, the place's quarter
    // turn takes it to (5, 0, 0), and the object's own quarter turn takes that to (0, 0, -5). Only
    // the address of the matrix is stored, so the matrix has to outlive the placements.
    i.objectMatrix = &object;
    // In the object's frame: the place turns the part about the object, not about the part.
    expectNear(originOf(f.place().instances[0].world), {0, 0, -5});
    {
        // With this switch the place is applied in the part's own frame, before its world matrix.
        // A turn about the part's origin leaves that origin where it was, at (5, 0, 0).
        SwitchOverride worldOnly(Switch::PlaceMotionWorld, "1");
        expectNear(originOf(f.place().instances[0].world), {5, 0, 0});
    }
    // Without an object matrix there is no object frame to turn in, so the result is the same as
    // under the switch.
    i.objectMatrix = nullptr;
    expectNear(originOf(f.place().instances[0].world), {5, 0, 0});
}

TEST(Placement, ASetThatKeepsNothingDrawsNothingAndTakesNoNumber) {
    Placement f;
    const scene::GpuMesh gone = meshNamed("props/gone"), kept = meshNamed("props/kept"),
                         plain = meshNamed("props/plain");
    // No original, no extras and no objects: nothing is left to draw. The number is not used up
    // either, so the next part gets 1.
    f.sets[&gone].original = false;
    f.sets[&kept].original = true; // an empty set that keeps its original: the part itself
    f.add(gone);
    f.add(kept);
    f.add(plain);
    const PlacedInstances& p = f.place();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p.instances[0].part, &kept);
    EXPECT_EQ(p.objectNumber[0], 1.0f);
    EXPECT_EQ(p.objectNumber[1], 2.0f);
}

TEST(Placement, HiddenSetsAndNamesAreSkipped) {
    Placement f;
    const scene::GpuMesh a = meshNamed("props/crate_01"), b = meshNamed("props/barrel"), c = meshNamed("props/x");
    f.sets[&c].hidden = true;
    f.add(a);
    f.add(b);
    f.add(c);
    // Names are matched by substring: "rate" is found in props/crate_01 but not in props/barrel.
    // The third mesh goes by its set's flag, which leaves the barrel alone.
    SwitchOverride hide(Switch::ModernHide, "rate");
    const PlacedInstances& p = f.place();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p.instances[0].part, &b);
    // A menu backdrop's own hidden names count only in a menu world.
    const std::vector<std::string> names = {"barr"};
    // The world holds a pointer to the list, so the list has to live through the placements that
    // follow.
    f.world.hiddenNames = &names;
    EXPECT_EQ(f.place().size(), 1u);
    f.world.menuWorld = true;
    EXPECT_EQ(f.place().size(), 0u);
}

TEST(Placement, ANegativeDitherIsDrawnButNeitherSolidNorACaster) {
    Placement f;
    const scene::GpuMesh a = meshNamed("props/a"), b = meshNamed("props/b");
    f.add(a).dither = -0.5f;
    f.add(b).dither = 0.25f;
    const PlacedInstances& p = f.place();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p.dither[0], -0.5f);
    ASSERT_EQ(f.pipeline.detailInstances().size(), 1u);
    EXPECT_EQ(f.pipeline.detailInstances()[0].part, &b);
    ASSERT_EQ(f.pipeline.casterInstances().size(), 1u);
    // The instance was added with a dither of 0.25, so the caster list holds an altered copy and
    // not the instance as given.
    EXPECT_EQ(f.pipeline.casterInstances()[0].dither, 0.0f) << "a caster casts whole";
}

TEST(Placement, DetailObjectsArePlacedAtEachPlacementWithTheirOwnNumbers) {
    Placement f;
    const scene::GpuMesh a = meshNamed("props/shelf"), leaf = meshNamed("detail/leaf"),
                         bottle = meshNamed("detail/bottle");
    DetailSet& d = f.sets[&a];
    d.original = true;
    DetailObject o;
    o.name = "bottle";
    o.radius = 0.2f;
    o.levels.push_back({{DetailPart{&bottle}}, 0.0f});
    o.placements = {translation({0, 1, 0}), translation({0, 2, 0})};
    d.objects.push_back(o);
    // Copied before the leaf is added below, so the hidden object and the jar carry the bottle's
    // level and placements but no base part.
    DetailObject hidden = o;
    hidden.name = "hidden";
    hidden.hidden = true;
    d.objects.push_back(hidden);
    DetailObject named = o;
    named.name = "jar";
    d.objects.push_back(named);
    f.add(a);
    f.grass[&a] = GrassField{};
    d.levels.clear();
    // The base part is not among the three instances drawn, yet it counts as ground for the grass
    // at the end of this test.
    d.objects[0].base.push_back(DetailPart{&leaf});

    // An object's full name is the mesh name, a slash and its own name. The shelf stays because
    // its shorter name does not contain this longer text.
    SwitchOverride hide(Switch::ModernHide, "props/shelf/jar");
    const PlacedInstances& p = f.place();
    // The shelf itself (it keeps its original), then the bottle twice; the jar is hidden by
    // its full name, the hidden object by its flag.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p.instances[0].part, &a);
    EXPECT_EQ(p.object[0], nullptr);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(p.instances[i].part, &bottle);
        // This is the address of the object inside the set, not of a copy, so changing the set's
        // object list would leave the placed lists pointing at stale memory.
        EXPECT_EQ(p.object[i], &f.sets[&a].objects[0]);
        EXPECT_EQ(p.source[i], &a);
        EXPECT_EQ(p.level[i], 0);
        EXPECT_EQ(p.objectNumber[i], float(i + 1));
        // NaN marks a foot that has to be worked out from a world point, as swayFootHeight does.
        // NaN compares unequal even to itself, so it has to be tested with isnan.
        EXPECT_TRUE(std::isnan(p.swayFoot[i])) << "a detail part's foot is a world point";
    }
    expectNear(originOf(p.instances[1].world), {0, 1, 0});
    expectNear(originOf(p.instances[2].world), {0, 2, 0});
    // The grass grows under the mesh and the set's object meshes.
    auto& grounds = f.pipeline.grassGrounds();
    EXPECT_TRUE(grounds.count(&a));
    EXPECT_TRUE(grounds.count(&bottle));
    EXPECT_TRUE(grounds.count(&leaf));
}

TEST(Placement, TheCutOutTrialBlendsOrSharpensTheNamedParts) {
    // The number after the colon goes to a different place in each mode: after "blend" it becomes
    // the instance's opacity, and alone it becomes the coverage value looked up by material.
    struct Case {
        const char* trial;
        gl::BlendMode blend;
        bool depthWrite;
        float opacity;
        float coverage;
        render::DrawPass pass;
        const char* line;
    } cases[] = {
        {"fence:blend0.5", gl::BlendMode::Alpha, false, 0.5f, 0.0f, render::DrawPass::Transparent,
         "modern: cut-out trial props/fence_a: blended by its alpha"},
        {"fence:2", gl::BlendMode::AlphaTest, true, 1.0f, 2.0f, render::DrawPass::Opaque,
         "modern: cut-out trial props/fence_a: its alpha 2.000000 mips sharper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trial);
        // A new fixture for each case gives a new pipeline, so no material or log line is carried
        // over from the case before.
        Placement f;
        f.material.alphaTest = true;
        const scene::GpuMesh fence = meshNamed("props/fence_a"), wall = meshNamed("props/wall");
        f.add(fence);
        f.add(wall);
        SwitchOverride trial(Switch::CutoutTrial, c.trial);
        LogCapture log;
        const PlacedInstances& p = f.place();
        f.place(); // made once
        ASSERT_EQ(p.size(), 2u);
        const MeshMaterial& m = *p.instances[0].material;
        // Both parts share one material, so the trial has to work on a derived one. Changing the
        // original would alter the wall too.
        EXPECT_NE(&m, &f.material);
        EXPECT_EQ(m.blend, c.blend);
        EXPECT_EQ(m.depthWrite, c.depthWrite);
        EXPECT_FALSE(m.alphaTest);
        EXPECT_EQ(m.alphaSource, AlphaSource::Texture);
        EXPECT_FLOAT_EQ(m.alphaRef, 0.5f);
        EXPECT_TRUE(m.twoSided);
        EXPECT_FLOAT_EQ(p.instances[0].opacity, c.opacity);
        EXPECT_EQ(p.instances[0].pass, c.pass);
        EXPECT_FLOAT_EQ(f.pipeline.coverageLodOf(&m), c.coverage);
        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(p.instances[1].material, &f.material) << "a part the trial does not name";
        ASSERT_EQ(f.pipeline.detailInstances().size(), 1u) << "a trial part is neither solid nor a caster";
        EXPECT_EQ(f.pipeline.detailInstances()[0].part, &wall);
    }
}

TEST(PlacementMaterials, AFineNetIsMadeOnceAndAnewForAnotherMaterialAtTheSameAddress) {
    PlacementMaterials made;
    MeshMaterial leaves;
    leaves.name = "net";
    leaves.alphaTest = true;
    leaves.twoSided = true;
    FineNetEntry entry;
    entry.gain = 2;
    entry.depthRef = 0.3f;
    LogCapture log;
    const MeshMaterial* net = made.fineNet(leaves, leaves, entry, "props/net");
    // Asking again with the same material returns the same pointer, and the log line checked below
    // appears once for both calls.
    EXPECT_EQ(made.fineNet(leaves, leaves, entry, "props/net"), net);
    EXPECT_EQ(net->blend, gl::BlendMode::Alpha);
    EXPECT_FALSE(net->alphaTest);
    EXPECT_FLOAT_EQ(net->alphaRef, 0.3f);
    // Unlike the blended cut-out trial, which turns depth writing off, a fine net keeps it on and
    // takes its alpha threshold from the entry's depthRef.
    EXPECT_TRUE(net->depthWrite);
    ASSERT_TRUE(made.isFineNet(net));
    EXPECT_EQ(made.fineNets().at(net), 1) << "made from a leaf material";
    EXPECT_EQ(log.count("modern: fine net props/net: alpha x 2, drawn past 0.3 (as the leaves, both sides)"), 1);
    // The same address now holds another material (its model was freed and another loaded).
    leaves.name = "wire";
    // The address alone cannot tell the two materials apart, so the contents have to be noticed as
    // well. If they were not, the call below would return the net made from the old material.
    leaves.alphaTest = false;
    const MeshMaterial* again = made.fineNet(leaves, leaves, entry, "props/net");
    EXPECT_EQ(again->name, "wire");
    EXPECT_EQ(made.fineNets().at(again), 0);
    // The old entry is replaced, not kept beside the new one, so a pointer from before the change
    // should not be used after it.
    EXPECT_EQ(made.fineNets().size(), 1u);
}

TEST(Placement, SwayFootHeightOfADetailPartComesFromItsWorldFoot) {
    PlacedInstances p;
    PlacementCursor cursor;
    render::MeshInstance i;
    i.world = translation({0, 3, 0});
    // Called without a pipeline, so the index of each entry is simply the order of the calls. The
    // NaN makes the height come from the foot point: its y of 5 less the instance's y of 3 gives
    // 2. The second entry's 0.25 is returned unchanged, whatever the instance's position.
    placeInstance(p, cursor, i, 0, 0, std::nanf(""), {4, 5, 6});
    placeInstance(p, cursor, i, 0, 1, 0.25f, {});
    EXPECT_FLOAT_EQ(swayFootHeight(p, 0), 2.0f);
    EXPECT_FLOAT_EQ(swayFootHeight(p, 1), 0.25f);
}

TEST(Placement, ALightRayMeshBecomesLightConesInsteadOfBeingDrawn) {
    Placement f;
    f.pipeline.shadingFrame().stageId = "stage1";
    // The table is keyed by stage and then by mesh name without the part suffix, so the entry for
    // ray01 also matches the mesh ray01#2. The mesh ray02 has no entry and is drawn as usual.
    f.pipeline.effectTables().rays["stage1"]["stages/stage1:ray01"] = {LightRay{}};
    const scene::GpuMesh ray = meshNamed("stages/stage1:ray01#2"), other = meshNamed("stages/stage1:ray02");
    f.add(ray);
    f.add(other);
    const PlacedInstances& p = f.place();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p.instances[0].part, &other);
    ASSERT_EQ(f.pipeline.lightRayMeshes().size(), 1u);
    // The entry points into the world's own instance list, so it holds only until that list
    // changes.
    EXPECT_EQ(f.pipeline.lightRayMeshes()[0].instance, &f.world.instances[0]);
    EXPECT_EQ(f.pipeline.lightRayMeshes()[0].rays->size(), 1u);
    f.place();
    EXPECT_EQ(f.pipeline.lightRayMeshes().size(), 1u) << "listed once a frame";
    // Another stage has no such rays.
    f.pipeline.shadingFrame().stageId = "stage2";
    // With no table for this stage both meshes are drawn, and the entry from the previous
    // placement is gone.
    EXPECT_EQ(f.place().size(), 2u);
    EXPECT_TRUE(f.pipeline.lightRayMeshes().empty());
}

TEST(Placement, WithoutLightConesALightRayMeshIsDrawn) {
    test::TempDir root;
    ModernSettings settings;
    // The fixture builds its pipeline with default settings, so this test builds its own. The ray
    // table is still filled in, which shows that the setting alone keeps the mesh among the drawn
    // instances.
    settings.lightCones = 0;
    ModernPipeline pipeline(settings, root.path());
    pipeline.shadingFrame().stageId = "stage1";
    pipeline.effectTables().rays["stage1"]["stages/stage1:ray01"] = {LightRay{}};
    const scene::GpuMesh ray = meshNamed("stages/stage1:ray01");
    render::RenderWorld world;
    render::MeshInstance i;
    i.part = &ray;
    world.instances.push_back(i);
    pipeline.placeInstances(world);
    EXPECT_EQ(pipeline.placedInstances().size(), 1u);
    EXPECT_TRUE(pipeline.lightRayMeshes().empty());
}
