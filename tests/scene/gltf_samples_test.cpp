// The reader against real third-party glTF files (the Khronos sample models in the shared
// data folder). Every expected value is one the file states for itself: accessor counts,
// POSITION min and max (here after the Z mirror: z runs from -max to -min), joint counts,
// the largest key time of the animation inputs.
#include <filesystem>

#include <gtest/gtest.h>

#include "scene/animation.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using scene::Model;

namespace {

struct Sample {
    const char* name;
    size_t nodes, meshes, materials;
    size_t vertices, indices; // of the first mesh's first part
    Vec3 min, max;            // of the first mesh, mirrored
    size_t joints;            // of the first skin, 0 for none
    size_t animations;
    float duration;  // of the first animation
    size_t channels; // of the first animation, morph weights dropped
};

const Sample kSamples[] = {
    {"SimpleSparseAccessor", 1, 1, 0, 14, 36, {0, 0, 0}, {6, 4, 0}, 0, 0, 0, 0},
    {"SimpleSkin", 3, 1, 0, 10, 24, {-0.5f, 0, 0}, {0.5f, 2, 0}, 2, 1, 5.5f, 1},
    {"RiggedSimple",
     5,
     1,
     1,
     160,
     564,
     {-1, -0.9999995827674866f, -4.575077056884766f},
     {1, 1, 4.575077056884766f},
     2,
     1,
     2.083333015441895f,
     3},
    {"RiggedFigure",
     22,
     1,
     1,
     370,
     768,
     {-0.5894609689712524f, -0.19497710466384888f, -1.4499199390411377f},
     {0.5894609689712524f, 0.13091780245304108f, 0},
     19,
     1,
     1.25f,
     57},
    {"BoxAnimated",
     4,
     2,
     2,
     96,
     186,
     {-0.33504000306129456f, -0.5f, -0.33504000306129456f},
     {0.33504000306129456f, 0.5f, 0.33504000306129456f},
     0,
     1,
     3.708329916000366f,
     2},
    {"SimpleMorph", 1, 1, 0, 3, 3, {0, 0, 0}, {1, 0.5f, 0}, 0, 1, 0, 0},
    {"BoxVertexColors", 1, 1, 0, 24, 36, {0, 0, -1}, {1, 1, 0}, 0, 0, 0, 0},
    {"TextureCoordinateTest",
     5,
     5,
     5,
     4,
     6,
     {0.19999980926513672f, 0.20000004768371582f, 5.205485820169997e-08f},
     {1.2000000476837158f, 1.2000001668930054f, 1.5933926533762133e-07f},
     0,
     0,
     0,
     0},
};

class GltfSamples : public ::testing::TestWithParam<std::tuple<Sample, const char*>> {
protected:
    void SetUp() override {
        dir_ = test::sharedDataDir() / "gltf-samples";
        if (!std::filesystem::is_directory(dir_)) GTEST_SKIP() << "the shared glTF sample folder is absent: " << dir_;
    }
    std::filesystem::path dir_;
};

void expectNear(const Vec3& v, const Vec3& want, const char* what) {
    EXPECT_NEAR(v.x, want.x, 1e-6f) << what;
    EXPECT_NEAR(v.y, want.y, 1e-6f) << what;
    EXPECT_NEAR(v.z, want.z, 1e-6f) << what;
}

} // namespace

TEST_P(GltfSamples, LoadsWithTheValuesTheFileStates) {
    const auto& [s, ext] = GetParam();
    const auto path = dir_ / (std::string(s.name) + ext);
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    Model m;
    scene::ModelBuffers b;
    ASSERT_TRUE(m.readGltf(path, b)) << path;
    EXPECT_EQ(m.name, s.name);
    EXPECT_EQ(m.nodes.size(), s.nodes);
    ASSERT_EQ(m.meshes.size(), s.meshes);
    EXPECT_EQ(m.materials.size(), s.materials);
    EXPECT_EQ(b.textureNames.size(), s.materials);
    ASSERT_FALSE(m.meshes[0].parts.empty());
    const scene::GpuMesh& part = m.meshes[0].parts[0];
    EXPECT_EQ(part.name, "gltf-samples/" + std::string(s.name) + ":" + m.meshes[0].name);
    EXPECT_EQ(part.indexCount, s.indices);
    ASSERT_FALSE(b.parts.empty());
    EXPECT_EQ(b.parts[0].vertices.size(), s.vertices);
    expectNear(m.meshes[0].boundsMin, s.min, "min");
    expectNear(m.meshes[0].boundsMax, s.max, "max");
    EXPECT_EQ(m.skins.empty() ? 0 : m.skins[0].joints.size(), s.joints);
    ASSERT_EQ(m.animations.size(), s.animations);
    if (s.animations) {
        EXPECT_FLOAT_EQ(m.animations[0].duration, s.duration);
        EXPECT_EQ(m.animations[0].channels.size(), s.channels);
    }
    // Whatever the file, every index names a vertex and skinned weights sum to 255.
    for (const auto& p : b.parts) {
        for (uint32_t i : p.indices) {
            ASSERT_LT(i, p.vertices.size());
        }
        if (part.skinned) {
            for (const auto& v : p.vertices) {
                ASSERT_EQ(v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3], 255);
            }
        }
    }
    // The model's rest pose computes without leaving its node and joint tables.
    scene::Pose pose = m.restPose();
    m.computeMatrices(pose, Mat4());
    EXPECT_EQ(pose.world.size(), m.nodes.size());
    EXPECT_EQ(pose.skin.size(), s.joints);
}

INSTANTIATE_TEST_SUITE_P(Files, GltfSamples,
                         ::testing::Combine(::testing::ValuesIn(kSamples), ::testing::Values(".glb", ".gltf")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::string(std::get<1>(info.param)) == ".glb" ? "Glb" : "Gltf");
                         });

class GltfSampleDetails : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::sharedDataDir() / "gltf-samples";
        if (!std::filesystem::is_directory(dir_)) GTEST_SKIP() << "the shared glTF sample folder is absent: " << dir_;
    }
    bool read(const char* file) { return model.readGltf(dir_ / file, buffers); }
    std::filesystem::path dir_;
    Model model;
    scene::ModelBuffers buffers;
};

TEST_F(GltfSampleDetails, SparseAccessorSubstitutesItsThreeValues) {
    ASSERT_TRUE(read("SimpleSparseAccessor.glb"));
    const auto& v = buffers.parts.at(0).vertices;
    // Vertices 8, 10 and 12 are lifted by the sparse section to y 2, 3 and 4.
    EXPECT_EQ(v[8].position, (Vec3{1, 2, -0.0f}));
    EXPECT_EQ(v[10].position.y, 3.0f);
    EXPECT_EQ(v[12].position.y, 4.0f);
    EXPECT_EQ(v[9].position.y, 1.0f);
}

TEST_F(GltfSampleDetails, InterleavedSkinWeightsAndInverseBinds) {
    ASSERT_TRUE(read("SimpleSkin.glb"));
    const auto& v = buffers.parts.at(0).vertices;
    // The file's weights (1, 0), (0.75, 0.25), (0.5, 0.5), (0.25, 0.75), (0, 1) in pairs of rows.
    EXPECT_EQ(v[0].weights[0], 255);
    EXPECT_EQ(v[2].weights[0], 191);
    EXPECT_EQ(v[2].weights[1], 64);
    EXPECT_EQ(v[4].weights[0], 128);
    EXPECT_EQ(v[4].weights[1], 127);
    EXPECT_EQ(v[8].weights[1], 255);
    EXPECT_EQ(v[8].mainJoint, 1u);
    ASSERT_EQ(model.skins.at(0).inverseBinds.size(), 2u);
    EXPECT_EQ(model.skins[0].inverseBinds[1].m[13], -1.0f);
    // The rotation channel of joint 1 moves the upper vertices once the matrices follow it.
    const Model::Animation& a = model.animations.at(0);
    scene::Pose pose = model.restPose();
    scene::sampleAnimation(model, a, 0, pose);
    model.computeMatrices(pose, Mat4());
    const Vec3 atRest = transformPoint(pose.skin[1], v[8].position);
    scene::sampleAnimation(model, a, 2.0f, pose);
    model.computeMatrices(pose, Mat4());
    const Vec3 moved = transformPoint(pose.skin[1], v[8].position);
    EXPECT_GT(length(moved - atRest), 0.1f);
    EXPECT_EQ(model.jointBoxes.size(), 2u);
}

TEST_F(GltfSampleDetails, ThreeComponentColoursAreOpaque) {
    ASSERT_TRUE(read("BoxVertexColors.glb"));
    const auto& v = buffers.parts.at(0).vertices;
    // The file's first colours: (0, 0, 0), (1, 0, 0), (1, 1, 0).
    EXPECT_EQ((std::array<int, 4>{v[1].colour[0], v[1].colour[1], v[1].colour[2], v[1].colour[3]}),
              (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(v[2].colour[1], 255);
    EXPECT_TRUE(model.meshes[0].parts[0].hasColor);
    // Indices 0 2 1 as stored become 0 1 2.
    EXPECT_EQ(buffers.parts[0].indices[0], 0u);
    EXPECT_EQ(buffers.parts[0].indices[1], 1u);
    EXPECT_EQ(buffers.parts[0].indices[2], 2u);
}

TEST_F(GltfSampleDetails, ByteIndicesTextureCoordinatesAndAnIgnoredEmbeddedImage) {
    ASSERT_TRUE(read("TextureCoordinateTest.glb"));
    const auto& p = buffers.parts.at(0);
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 2, 1, 3, 0, 1}));
    EXPECT_NEAR(p.vertices[0].uv[0], 1.0f, 1e-6f);
    EXPECT_NEAR(p.vertices[0].uv[1], 0.4f, 1e-6f);
    EXPECT_TRUE(model.meshes[0].parts[0].textured);
    EXPECT_EQ(model.meshes[0].name, "TopRightMesh");
    EXPECT_EQ(model.nodes[4].name, "TopRightObj");
    EXPECT_EQ(model.nodes[4].mesh, 0);
    // No texture name in the extras: the embedded picture is not the model's business.
    EXPECT_EQ(buffers.textureNames, std::vector<std::string>(5));
}

TEST_F(GltfSampleDetails, NodesWithMatricesAndMorphTargetsWithoutACorrective) {
    ASSERT_TRUE(read("RiggedSimple.glb"));
    // "Z_UP" turns Z up into Y up with a matrix; mirrored, its -1 at index 9 ... stays a rotation.
    const Model::Node& zUp = model.nodes[0];
    ASSERT_TRUE(zUp.hasMatrix);
    EXPECT_EQ(zUp.matrix.m[6], 1.0f);  // -1 in the file, at a mirrored index
    EXPECT_EQ(zUp.matrix.m[9], -1.0f); // 1 in the file, at a mirrored index
    EXPECT_EQ(model.nodes[4].name, "Bone.001");
    EXPECT_FALSE(model.nodes[4].hasMatrix);
    EXPECT_NEAR(model.nodes[4].translation.z, -4.187077045440674f, 1e-6f);

    Model morph;
    scene::ModelBuffers mb;
    ASSERT_TRUE(morph.readGltf(dir_ / "SimpleMorph.glb", mb));
    EXPECT_TRUE(mb.parts.at(0).morph.empty());
    EXPECT_EQ(morph.meshes[0].parts[0].corrective.driverCount, 0);
}

TEST_F(GltfSampleDetails, ARiggedFigurePosesThroughItsClip) {
    ASSERT_TRUE(read("RiggedFigure.glb"));
    const Model::Animation& a = model.animations.at(0);
    scene::Pose pose = model.restPose();
    // The skinned vertices follow the clip: some move between two times.
    const auto& verts = buffers.parts.at(0).vertices;
    auto skinned = [&](float t) {
        scene::sampleAnimation(model, a, t, pose);
        model.computeMatrices(pose, Mat4());
        std::vector<Vec3> out;
        for (const auto& v : verts) out.push_back(transformPoint(pose.skin.at(v.mainJoint), v.position));
        return out;
    };
    const std::vector<Vec3> p0 = skinned(0.0f), p1 = skinned(0.6f);
    float moved = 0;
    for (size_t i = 0; i < p0.size(); ++i) moved = std::max(moved, length(p1[i] - p0[i]));
    EXPECT_GT(moved, 0.05f);
    EXPECT_FALSE(model.jointBoxes.empty());
    for (const auto& box : model.jointBoxes) {
        EXPECT_LT(box.joint, 19);
        EXPECT_LE(box.boxMin.x, box.boxMax.x);
    }
}
