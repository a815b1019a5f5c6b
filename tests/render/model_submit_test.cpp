// A posed model into the render world: one instance per mesh part, node by node.
#include <gtest/gtest.h>

#include "render/world/render_world.h"
#include "scene/model.h"

using namespace vorn;
using scene::Model;

namespace {

// Nodes: 0 a joint without mesh, 1 a skinned mesh (two parts, the second rigid and without
// material), 2 a rigid mesh drawn in the transparent pass, 3 the skinned mesh again on a
// node without a skin.
Model handMade() {
    Model m;
    m.nodes.resize(4);
    m.nodes[0].name = "joint";
    m.nodes[1].mesh = 0;
    m.nodes[1].skin = 0;
    m.nodes[2].mesh = 1;
    m.nodes[3].mesh = 0;
    m.roots = {0, 1, 2, 3};
    m.meshes.resize(2);
    m.meshes[0].parts.resize(2);
    m.meshes[0].parts[0].skinned = true;
    m.meshes[0].parts[0].material = 1;
    m.meshes[0].parts[1].material = -1;
    m.meshes[1].parts.resize(1);
    m.meshes[1].parts[0].material = 0;
    m.meshes[1].legacyTransparent = true;
    m.materials.push_back(std::make_unique<MeshMaterial>());
    m.materials.push_back(std::make_unique<MeshMaterial>());
    m.skins.resize(1);
    m.skins[0].joints = {0, 1};
    m.skins[0].inverseBinds.resize(2);
    for (int i = 0; i < 4; ++i) m.nodes[size_t(i)].translation = {float(i), 0, 0};
    return m;
}

} // namespace

TEST(ModelSubmit, OneInstancePerPartInNodeOrder) {
    const Model m = handMade();
    scene::Pose pose = m.restPose();
    m.computeMatrices(pose, translation({0, 5, 0}));
    render::RenderWorld world;
    world.instances.resize(1); // what was there stays
    m.submit(world, pose, 0.4f);
    ASSERT_EQ(world.instances.size(), 6u);

    struct Expected {
        const scene::GpuMesh* part;
        const MeshMaterial* material;
        int node;
        bool bones;
        uint8_t pass;
    };
    const Expected expected[] = {
        {&m.meshes[0].parts[0], m.materials[1].get(), 1, true, 0},
        {&m.meshes[0].parts[1], nullptr, 1, false, 0},
        {&m.meshes[1].parts[0], m.materials[0].get(), 2, false, 1},
        {&m.meshes[0].parts[0], m.materials[1].get(), 3, false, 0}, // skinned part, node without a skin
        {&m.meshes[0].parts[1], nullptr, 3, false, 0},
    };
    for (size_t i = 0; i < 5; ++i) {
        const render::MeshInstance& mi = world.instances[i + 1];
        const Expected& e = expected[i];
        EXPECT_EQ(mi.part, e.part) << i;
        EXPECT_EQ(mi.material, e.material) << i;
        for (int k = 0; k < 16; ++k) EXPECT_EQ(mi.world.m[k], pose.world[size_t(e.node)].m[k]) << i;
        EXPECT_EQ(mi.world.m[12], float(e.node)) << i;
        EXPECT_EQ(mi.world.m[13], 5.0f) << i;
        if (e.bones) {
            EXPECT_EQ(mi.bones, pose.skin.data()) << "the pose's own palette, not a copy";
            EXPECT_EQ(mi.boneCount, 2);
        } else {
            EXPECT_EQ(mi.bones, nullptr) << i;
            EXPECT_EQ(mi.boneCount, 0) << i;
        }
        EXPECT_EQ(mi.opacity, 0.4f) << i;
        EXPECT_EQ(int(mi.pass), e.pass) << i;
        EXPECT_EQ(mi.kind, render::InstanceKind::Plain) << i;
        EXPECT_EQ(mi.fade, 1.0f) << i;
        EXPECT_EQ(mi.objectMatrix, nullptr) << i;
    }
}

TEST(ModelSubmit, AnEmptyModelOrAnEmptyPoseAddsNothing) {
    render::RenderWorld world;
    Model empty;
    empty.submit(world, empty.restPose(), 1);
    EXPECT_TRUE(world.instances.empty());
    const Model m = handMade();
    m.submit(world, scene::Pose{}, 1); // a pose of another model: nothing read out of range
    EXPECT_TRUE(world.instances.empty());
}
