// Culling into view lists, the geometry it shares with the other passes, and the grouping
// of instances into instanced batches.
#include <gtest/gtest.h>

#include <cmath>

#include "app/core/switches.h"
#include "remastered/pipeline/instance_batches.h"
#include "remastered/pipeline/scene_culling.h"
#include "remastered/pipeline/view_geometry.h"
#include "render/world/render_world.h"
#include "scene/model.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// A cube of edge 1 around the origin, so its bounding radius is sqrt(3) / 2 = 0.866 before
// scaling. It has no GL buffers: these tests only need bounds, keys and flags.
scene::GpuMesh unitMesh(const char* name = "m") {
    scene::GpuMesh m;
    m.name = name;
    m.boundsMin = {-0.5f, -0.5f, -0.5f};
    m.boundsMax = {0.5f, 0.5f, 0.5f};
    m.indexCount = 36;
    return m;
}

// Stands at the origin and looks along +z with the near plane at 0.1 and the far plane at 100, so
// a point's z is also its depth in the view.
render::Camera camera() {
    render::Camera c;
    c.eye = {0, 0, 0};
    c.view = lookAt(c.eye, {0, 0, 1}, {0, 1, 0});
    c.projection = perspective(1.0f, 0.75f, 0.1f, 100.0f);
    return c;
}

} // namespace

TEST(ViewGeometry, FrustumPlanesFaceInwardsAndAreNormalised) {
    const render::Camera c = camera();
    const FrustumPlanes p = frustumPlanes(multiply(c.view, c.projection));
    // Unit normals make a plane's value at a point a true distance, which is what lets it be
    // compared directly with a sphere's radius.
    for (const auto& plane : p) EXPECT_NEAR(std::hypot(plane[0], plane[1], plane[2]), 1.0f, 1e-5f);
    EXPECT_TRUE(sphereInFrustum(p, {0, 0, 10}, 0));
    EXPECT_FALSE(sphereInFrustum(p, {0, 0, -5}, 1));
    EXPECT_FALSE(sphereInFrustum(p, {0, 0, 200}, 1)); // beyond the far plane
    // The fog set is a copy, so the original far plane at 100 stays as it was. A sphere of radius
    // 0.5 at 31 begins at 30.5, just past the new end at 30.
    FrustumPlanes fog = p;
    setFarPlane(fog, c.eye, {0, 0, 1}, 30);
    EXPECT_TRUE(sphereInFrustum(fog, {0, 0, 29}, 0));
    EXPECT_FALSE(sphereInFrustum(fog, {0, 0, 31}, 0.5f));
}

TEST(ViewGeometry, SpheresOfRigidSkinnedAndEmptyInstances) {
    scene::GpuMesh mesh = unitMesh();
    render::MeshInstance rigid;
    rigid.part = &mesh;
    rigid.world = multiply(scaling({2, 1, 1}), translation({3, 0, 0}));
    const BoundingSphere s = boundingSphere(rigid);
    EXPECT_NEAR(s.centre.x, 3, 1e-6f);
    // The largest axis scale counts for the whole sphere: 0.866 * 2 = 1.732, although y and z are
    // not scaled.
    EXPECT_NEAR(s.radius, std::sqrt(3.0f) * 0.5f * 2, 1e-5f);
    // Both instances point at this one mesh, so the flag would change the rigid one too; its
    // sphere had to be taken before this line.
    mesh.skinned = true;
    std::vector<Mat4> bones = {translation({1, 0, 0}), translation({5, 0, 0}), translation({2, 0, 0})};
    render::MeshInstance skinned = rigid;
    skinned.bones = bones.data();
    skinned.boneCount = 3;
    const BoundingSphere k = boundingSphere(skinned);
    // A mean would give 2.67, pulled out by the single far bone at 5. The instance's own world
    // matrix, with its shift of 3 and scale of 2, has no part in the result.
    EXPECT_NEAR(k.centre.x, 2, 1e-6f); // the median of 1, 5, 2
    EXPECT_NEAR(k.radius, std::sqrt(3.0f) * 0.5f * 1.5f + 0.5f, 1e-5f);
    {
        // The switch takes the first bone as the centre instead of the median, so x becomes 1.
        SwitchOverride root(Switch::SkinCentreRoot, "1");
        EXPECT_NEAR(instanceCentre(skinned).x, 1, 1e-6f);
    }
    // An instance without a mesh has no bounds; a negative radius tells the caller so.
    EXPECT_LT(boundingSphere(render::MeshInstance{}).radius, 0);
}

TEST(ViewGeometry, MedianOfOddAndEvenLists) {
    std::vector<float> odd = {3, 1, 2}, even = {4, 1, 3, 2}, one = {7};
    EXPECT_EQ(medianOf(odd), 2);
    // An even list gives the upper of its two middle values, not their mean: 1, 2, 3, 4 yields 3.
    EXPECT_EQ(medianOf(even), 3);
    EXPECT_EQ(medianOf(one), 7);
}

TEST(SceneCulling, SwitchesFollowTheSettingAndTheNamedLists) {
    const CullSwitches off = CullSwitches::decide(false, "");
    EXPECT_FALSE(off.main || off.normals || off.shadows || off.probe || off.grass || off.fog);
    // The text names the passes to leave out, joined by plus signs; the passes it does not name
    // follow the setting.
    const CullSwitches some = CullSwitches::decide(true, "shadows+grass");
    EXPECT_TRUE(some.main && some.normals && some.probe && some.fog);
    EXPECT_FALSE(some.shadows || some.grass);
}

TEST(SceneCulling, TheMarginKeepsASphereJustOutsideTheView) {
    const render::Camera c = camera();
    const FrustumPlanes p = frustumPlanes(multiply(c.view, c.projection));
    // A point 0.4 m behind the near plane (radius 0) is drawn, 0.6 m is not.
    scene::GpuMesh point;
    // Bounds of no size give a radius of 0, so the margin alone decides whether these two points
    // stay, at z = -0.3 and z = -0.5.
    point.boundsMin = point.boundsMax = {0, 0, 0};
    std::vector<render::MeshInstance> placed(2);
    for (auto& i : placed) i.part = &point;
    placed[0].world = translation({0, 0, 0.1f - 0.4f});
    placed[1].world = translation({0, 0, 0.1f - 0.6f});
    // Confirms that entry 4 is the near plane, since the distances above are measured from it: its
    // value must be 0 at z = 0.1.
    ASSERT_NEAR(p[4][0] * 0 + p[4][1] * 0 + p[4][2] * 0.1f + p[4][3], 0, 1e-4f); // the near plane at 0.1
    SceneCulling culling;
    InstanceCentres centres;
    culling.run(c, false, 0, true, placed, {}, centres);
    EXPECT_EQ(culling.visible[0], 1);
    EXPECT_EQ(culling.visible[1], 0);
    EXPECT_EQ(culling.counters.summary(), "main 0 of 0"); // 1 of 2 over 300 frames rounds to 0
    // With culling off the flags are still written, as 1, so a reader of the list needs no special
    // case.
    culling.run(c, false, 0, false, placed, {}, centres);
    EXPECT_EQ(culling.visible[1], 1) << "culling off";
}

TEST(SceneCulling, TheSummaryAveragesOverTheStatisticsPeriod) {
    CullCounters c;
    EXPECT_EQ(c.summary(), "none");
    // The second number is the instances looked at and the third those culled. Over 300 frames
    // that makes (3000 - 600) / 300 = 8 kept of 3000 / 300 = 10; slots that were never added are
    // left out of the text.
    c.add(CullSlot::Main, 3000, 600);
    c.add(CullSlot::Grass, 300, 0);
    EXPECT_EQ(c.summary(), "main 8 of 10, grass 1 of 1") << "the instances kept, not those culled";
}

TEST(SceneCulling, TheFogSetEndsAtTheFogsEnd) {
    const render::Camera c = camera();
    SceneCulling culling;
    InstanceCentres centres;
    // The lists are empty because only the planes matter here. The fog's end at 20 moves the far
    // plane of the fog set alone; the main set still reaches to 100.
    culling.run(c, true, 20, true, {}, {}, centres);
    EXPECT_TRUE(sphereInFrustum(culling.fogPlanes, {0, 0, 19}, 0));
    EXPECT_FALSE(sphereInFrustum(culling.fogPlanes, {0, 0, 21}, 0.5f));
    EXPECT_TRUE(sphereInFrustum(culling.mainPlanes, {0, 0, 21}, 0.5f));
}

namespace {

// Owns the instances that the batches point to. Finish adding before calling pointers(): growing
// the list can move its elements, which also ends the reference that add() returned.
struct BatchFixture {
    scene::GpuMesh a = unitMesh("a"), b = unitMesh("b");
    MeshMaterial m;
    std::vector<render::MeshInstance> list;
    std::vector<const render::MeshInstance*> pointers() const {
        std::vector<const render::MeshInstance*> p;
        for (const auto& i : list) p.push_back(&i);
        return p;
    }
    render::MeshInstance& add(const scene::GpuMesh& mesh, float opacity = 1) {
        render::MeshInstance i;
        i.part = &mesh;
        i.material = &m;
        i.opacity = opacity;
        list.push_back(i);
        return list.back();
    }
};

} // namespace

TEST(InstanceBatches, OpacityIsPartOfTheKey) {
    BatchFixture f;
    f.add(f.a, 1);
    f.add(f.a, 0.5f);
    f.add(f.a, 1);
    InstanceBatcher batcher;
    std::vector<InstanceBatch> batches;
    batcher.group(f.pointers(), false, nullptr, {}, batches);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].visibleCount, 2);
    EXPECT_EQ(batches[1].visibleCount, 1);
    // Matrices are packed batch after batch, so the half-opaque instance, second in the list,
    // comes third, behind the two that share opacity 1.
    EXPECT_EQ(batches[1].firstVisible, 2);
}

TEST(InstanceBatches, SeeThroughListsKeepTheirOrder) {
    BatchFixture f;
    f.add(f.a);
    f.add(f.b);
    f.add(f.a);
    InstanceBatcher batcher;
    std::vector<InstanceBatch> batches;
    // Blending depends on the order of drawing, so the two instances of mesh a may not be joined
    // across the b between them. The same list grouped as opaque gives two batches.
    batcher.group(f.pointers(), true, nullptr, {}, batches);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[2].first, &f.list[2]);
    batcher.group(f.pointers(), false, nullptr, {}, batches);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].memberCount, 2);
    // Neighbours of one key but different kinds do not share in a see-through list.
    BatchFixture g;
    g.add(g.a);
    g.add(g.a).kind = render::InstanceKind::Shell;
    batcher.group(g.pointers(), true, nullptr, {}, batches);
    EXPECT_EQ(batches.size(), 2u);
}

TEST(InstanceBatches, CulledMembersStayButAnAllCulledBatchIsNotDrawn) {
    BatchFixture f;
    f.add(f.a);
    f.add(f.b);
    f.add(f.a);
    // One flag for each instance in list order: the first a is seen, while b and the second a are
    // culled.
    const uint8_t visible[] = {1, 0, 0};
    InstanceBatcher batcher;
    std::vector<InstanceBatch> batches;
    batcher.group(f.pointers(), false, visible, {}, batches);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].memberCount, 2);
    EXPECT_EQ(batches[0].visibleCount, 1);
    // The member list still holds the dropped batch's instance, whereas the matrices hold seen
    // members only. Code that walks one of the two must not use the other's offsets.
    EXPECT_EQ(batcher.members().size(), 3u);
    EXPECT_EQ(batcher.matrices().size(), 16u); // only the seen member's matrix
    const uint8_t none[] = {0, 0, 0};
    // The same batcher and output are used again, so a call must replace the earlier results
    // rather than add to them.
    batcher.group(f.pointers(), false, none, {}, batches);
    EXPECT_TRUE(batches.empty());
    EXPECT_TRUE(batcher.matrices().empty());
}

TEST(InstanceBatches, WhatMayNotShareDrawsAlone) {
    BatchFixture f;
    for (int i = 0; i < 4; ++i) f.add(f.a).world = translation({float(i), 0, 0});
    f.list[2].kind = render::InstanceKind::PickupItem;
    BatchRules rules;
    // The rule singles out the third instance. The other three still form one batch around it,
    // because an opaque list needs no neighbours to share.
    rules.mayShare = [](const render::MeshInstance& i) { return i.kind != render::InstanceKind::PickupItem; };
    InstanceBatcher batcher;
    std::vector<InstanceBatch> batches;
    batcher.group(f.pointers(), false, nullptr, rules, batches);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].visibleCount, 3);
    // Without instancing every instance is its own batch, still in list order.
    rules.instancing = false;
    batcher.group(f.pointers(), false, nullptr, rules, batches);
    ASSERT_EQ(batches.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(batches[i].first, &f.list[i]);
    // A skinned instance never shares.
    scene::GpuMesh skinnedMesh = unitMesh("s");
    skinnedMesh.skinned = true;
    Mat4 bone;
    BatchFixture g;
    for (int i = 0; i < 2; ++i) {
        render::MeshInstance& s = g.add(skinnedMesh);
        // Both instances even use the same bone, which shows that being skinned is enough to keep
        // them apart.
        s.bones = &bone;
        s.boneCount = 1;
    }
    batcher.group(g.pointers(), false, nullptr, {}, batches);
    EXPECT_EQ(batches.size(), 2u);
}

TEST(InstanceBatches, TheObjectNumberGoesIntoM03) {
    BatchFixture f;
    f.add(f.a).world = translation({4, 5, 6});
    f.add(f.a);
    BatchRules rules;
    // The callback tells instances apart by address, so the batcher has to pass it the caller's
    // own object and not a copy.
    rules.objectNumber = [&](const render::MeshInstance& i) { return &i == &f.list[0] ? 7.0f : 0.0f; };
    InstanceBatcher batcher;
    std::vector<InstanceBatch> batches;
    batcher.group(f.pointers(), false, nullptr, rules, batches);
    ASSERT_EQ(batcher.matrices().size(), 32u);
    // Each matrix takes 16 floats with the translation at 12 to 14. Element 3 is free to carry the
    // number, since an affine matrix holds 0 there; the second instance's is at 16 + 3 = 19.
    EXPECT_EQ(batcher.matrices()[3], 7.0f);
    EXPECT_EQ(batcher.matrices()[12], 4.0f);
    EXPECT_EQ(batcher.matrices()[19], 0.0f);
}

TEST(InstanceBatches, ManyInstancesOfFewKeysGroupThroughTheTable) {
    scene::GpuMesh meshes[20];
    MeshMaterial materials[2];
    // The list gets its full size at once, so the pointers taken from it below stay valid.
    std::vector<render::MeshInstance> list(2000);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].part = &meshes[i % 20];
        list[i].material = &materials[i % 2];
    }
    std::vector<const render::MeshInstance*> p;
    for (const auto& i : list) p.push_back(&i);
    InstanceBatcher batcher;
    std::vector<InstanceBatch> batches;
    batcher.group(p, false, nullptr, {}, batches);
    ASSERT_EQ(batches.size(), 20u); // mesh i always has material i % 2
    int total = 0;
    for (const auto& b : batches) total += b.visibleCount;
    EXPECT_EQ(total, 2000);
    EXPECT_EQ(batches[1].first, &list[1]); // numbered in the order of their first member
}
