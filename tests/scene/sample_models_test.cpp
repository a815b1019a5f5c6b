// The models of the generated sample tree, read back through the reader: what the game's
// states rely on finding in them.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/animation.h"
#include "scene/gltf_extras.h"
#include "scene/model.h"

using namespace vorn;
using scene::Model;

namespace {

const std::filesystem::path kData = std::filesystem::path(VORN_BINARY_DIR) / "bin" / "data";

struct Read {
    Model model;
    scene::ModelBuffers buffers;
};

Read read(const std::filesystem::path& rel) {
    Read r;
    EXPECT_TRUE(r.model.readGltf(kData / rel, r.buffers)) << rel;
    return r;
}

} // namespace

TEST(SampleModels, TheHeroStandsOnTheBipedSkeletonWithItsClips) {
    Read r = read("TheVorn/assets/models/characters/max.glb");
    const Model& m = r.model;
    ASSERT_EQ(m.skins.size(), 1u);
    EXPECT_EQ(m.skins[0].joints.size(), 23u);
    for (const char* bone : {"BIP01 PELVIS", "BIP01 L FOOT", "BIP01 R HAND", "BIP01 HEAD", "BIP01 JAW", "BIP01 L TOE0"})
        EXPECT_GE(m.findNode(bone), 0) << bone;
    EXPECT_EQ(scene::rootBoneIndex(m), m.findNode("BIP01"));
    for (const char* clip : {"guard", "walk", "combo1", "runkick"}) {
        const int a = m.findAnimation(clip);
        ASSERT_GE(a, 0) << clip;
        EXPECT_GT(m.animations[size_t(a)].duration, 0.5f) << clip;
        EXPECT_EQ(m.animations[size_t(a)].keyFramesPerSecond, 30.0f) << clip;
    }
    EXPECT_EQ(m.animations[0].name, "guard"); // the first clip

    // Parts: the body, its eyes and its corrective elbow, and a legacy-transparent visor.
    const Model::Mesh& body = m.meshes.at(0);
    ASSERT_EQ(body.parts.size(), 3u);
    EXPECT_EQ(body.parts[0].name, "characters/max:body");
    EXPECT_EQ(body.parts[2].name, "characters/max:body#2");
    EXPECT_TRUE(body.parts[0].skinned);
    EXPECT_EQ(body.parts[2].corrective.driverCount, 2);
    EXPECT_FALSE(r.buffers.parts[0].cor.empty());
    EXPECT_FALSE(r.buffers.parts[2].morph.empty());
    EXPECT_TRUE(m.meshes.at(1).legacyTransparent);
    EXPECT_EQ(r.buffers.textureNames, (std::vector<std::string>{"max.bmp", "max_eyes.tga", ""}));
    EXPECT_TRUE(m.materials[1]->ownTexture);
    EXPECT_TRUE(m.materials[1]->alphaTest);
    EXPECT_TRUE(m.materials[2]->specularEnable);
    EXPECT_TRUE(m.nodes[size_t(m.findNode("BIP01 R HAND"))].hasHoldOffset);

    // The root bone asks for the skin sample; blended elbows make two-joint groups.
    EXPECT_FALSE(m.skinSample.empty());
    bool twoJoints = false;
    for (const auto& g : m.skinGroups) twoJoints = twoJoints || g.secondJoint >= 0;
    EXPECT_TRUE(twoJoints);
    EXPECT_GE(m.jointBoxes.size(), 20u);

    // At rest every skin matrix is the identity, feet on the floor, about 1.8 high, toes to -z.
    scene::Pose rest = m.restPose();
    m.computeMatrices(rest, Mat4());
    for (const Mat4& s : rest.skin)
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(s.m[i], Mat4().m[i], 1e-5f);
    EXPECT_NEAR(m.boundsMin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(m.boundsMax.y, 1.8f, 1e-5f);
    const Vec3 toe = transformPoint(rest.world[size_t(m.findNode("BIP01 L TOE0"))], {});
    EXPECT_LT(toe.z, -0.1f);
    EXPECT_GT(toe.x, 0.0f); // the left side is +x when facing -z

    // Walking swings the legs: the left foot moves during the clip.
    scene::Pose p = m.restPose();
    const auto& walk = m.animations[size_t(m.findAnimation("walk"))];
    const int foot = m.findNode("BIP01 L FOOT");
    scene::sampleAnimation(m, walk, 0.25f, p);
    m.computeMatrices(p, Mat4());
    const Vec3 a = transformPoint(p.world[size_t(foot)], {});
    scene::sampleAnimation(m, walk, 0.75f, p);
    m.computeMatrices(p, Mat4());
    const Vec3 b = transformPoint(p.world[size_t(foot)], {});
    EXPECT_GT(std::abs(a.z - b.z), 0.3f);
}

TEST(SampleModels, TheFirstStageHasItsFloorWallsAndCrate) {
    Read r = read("TheVorn/assets/models/stages/stage1.glb");
    const Model& m = r.model;
    for (const char* n : {"floor", "walls", "pillars", "crate01", "car01", "wreck01"}) EXPECT_GE(m.findNode(n), 0) << n;
    const Model::Node& crate = m.nodes[size_t(m.findNode("crate01"))];
    EXPECT_EQ(crate.translation, (Vec3{2, 0, 4}));
    EXPECT_NEAR(m.boundsMin.x, -6.4f, 1e-5f);
    EXPECT_NEAR(m.boundsMin.z, -16.0f, 1e-5f);
    EXPECT_NEAR(m.boundsMax.z, 26.4f, 1e-5f);
    EXPECT_EQ(m.meshes[0].parts[0].name, "stages/stage1:floor");
    EXPECT_TRUE(m.meshes[size_t(m.nodes[size_t(m.findNode("pillars"))].mesh)].parts[0].hasColor);
    EXPECT_EQ(r.buffers.textureNames, (std::vector<std::string>{"floor.bmp", "wall.bmp", "crate.bmp", "", "metal.bmp",
                                                                "lightray.bmp", "", "", "", "metal.bmp", ""}));
    // The crossing's stripes: boxes flattened onto the road by their node, kept with their mesh.
    const int crossing = m.findNode("crossing01");
    ASSERT_GE(crossing, 0);
    EXPECT_EQ(m.nodes[size_t(crossing)].scale, (Vec3{1, 0, 1}));
    EXPECT_GE(m.nodes[size_t(crossing)].mesh, 0);
    // The floor's top faces up: seen from above its triangles turn the same way as the
    // reader's counter-clockwise convention (cross product along +y).
    const auto& v = r.buffers.parts[0].vertices;
    const auto& idx = r.buffers.parts[0].indices;
    bool up = false;
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const Vec3 n = cross(v[idx[t + 1]].position - v[idx[t]].position, v[idx[t + 2]].position - v[idx[t]].position);
        if (v[idx[t]].normal.y > 0.9f) {
            up = true;
            EXPECT_GT(n.y, 0.0f);
        }
    }
    EXPECT_TRUE(up);
}

TEST(SampleModels, ThePowerUpsExistInBothTreesNodeForNode) {
    Read classic = read("TheVorn/assets/models/x/powerups.glb");
    Read upgraded = read("TheVornRemastered/assets/models/x/powerups.glb");
    ASSERT_EQ(classic.model.nodes.size(), 16u);
    ASSERT_EQ(upgraded.model.nodes.size(), classic.model.nodes.size());
    for (const auto& n : upgraded.model.nodes) EXPECT_GE(classic.model.findNode(n.name), 0) << n.name;
    EXPECT_GE(classic.model.findNode("life-t"), 0);
    EXPECT_GE(classic.model.findNode("points5-t"), 0);
}

// The first stage's ".x" scene moves what the stage file animates, at the stage model's
// places, and holds the textured puddle.
TEST(SampleModels, TheFirstStagesXSceneMovesItsAnimatedMeshes) {
    Read x = read("TheVorn/assets/models/x/stage1.glb");
    Read stage = read("TheVorn/assets/models/stages/stage1.glb");
    ASSERT_FALSE(x.model.animations.empty());
    const Model::Animation& motion = x.model.animations.front();
    for (const char* name : {"fan01", "door01", "crate01"}) {
        SCOPED_TRACE(name);
        const int node = x.model.findNode(name);
        ASSERT_GE(node, 0);
        const int own = stage.model.findNode(name);
        ASSERT_GE(own, 0);
        EXPECT_EQ(x.model.nodes[size_t(node)].translation, stage.model.nodes[size_t(own)].translation);
        EXPECT_TRUE(std::any_of(motion.channels.begin(), motion.channels.end(),
                                [&](const Model::Channel& c) { return c.node == node; }));
    }
    const int puddle = x.model.findNode("puddle01");
    ASSERT_GE(puddle, 0);
    const auto& parts = x.model.meshes[size_t(x.model.nodes[size_t(puddle)].mesh)].parts;
    ASSERT_FALSE(parts.empty());
    EXPECT_TRUE(parts[0].textured);
    // The gate rises 2.6 over its two seconds.
    scene::Pose p = x.model.restPose();
    scene::sampleAnimation(x.model, motion, 2, p);
    EXPECT_NEAR(p.translations[size_t(x.model.findNode("door01"))].y, 2.6f, 1e-5f);
    for (const char* name : {"hidden01", "glass01", "ray01", "lamp"}) EXPECT_GE(stage.model.findNode(name), 0) << name;
}
