#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/animation.h"
#include "scene/gltf_fixtures.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using nlohmann::json;
using scene::Model;
using scene::Pose;
using vorn::test::LogCapture;
using vorn::test::partBuffers;
using vorn::test::readDocument;
using vorn::test::TempDir;

namespace {

void expectVec(const Vec3& v, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

} // namespace

TEST(GltfReader, MirrorsPointsMatricesAndRotationsAcrossZ) {
    glb::Document doc;
    json prim = test::trianglePrimitive(doc, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 1, 2});
    prim["attributes"]["NORMAL"] = doc.addVec3({{0, 0, 1}, {0.6f, 0, 0.8f}, {0, 1, 0}});
    const int node = test::addMeshNode(doc, "tri", {prim});
    auto& n = doc.json()["nodes"][size_t(node)];
    n["translation"] = {1, 2, 3};
    n["rotation"] = {0.1, 0.2, 0.3, 0.927};
    n["scale"] = {2, 3, 4};
    // An affine matrix whose every other element differs (its last row is 0, 0, 0, 1).
    auto element = [](int i) { return i == 15 ? 1.0f : i % 4 == 3 ? 0.0f : float(i + 1); };
    json m = json::array();
    for (int i = 0; i < 16; ++i) m.push_back(element(i));
    doc.add("nodes", {{"name", "fixed"}, {"matrix", m}});
    doc.addRoot(1);

    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok);
    const auto* part = partBuffers(l, 0, 0);
    ASSERT_NE(part, nullptr);
    expectVec(part->vertices[0].position, 1, 2, -3);
    expectVec(part->vertices[2].position, 7, 8, -9);
    expectVec(part->vertices[1].normal, 0.6f, 0, -0.8f);

    const Model::Node& tri = l.model.nodes[0];
    expectVec(tri.translation, 1, 2, -3);
    EXPECT_EQ(tri.rotation, (Quat{0.927f, -0.1f, -0.2f, 0.3f}));
    expectVec(tri.scale, 2, 3, 4);
    EXPECT_FALSE(tri.hasMatrix);

    const Model::Node& fixed = l.model.nodes[1];
    ASSERT_TRUE(fixed.hasMatrix);
    for (int i = 0; i < 16; ++i) {
        const bool flips = i == 2 || i == 6 || i == 8 || i == 9 || i == 11 || i == 14;
        EXPECT_EQ(fixed.matrix.m[i], flips ? -element(i) : element(i)) << "element " << i;
    }
    // The mesh's bounds are those of the mirrored points.
    expectVec(l.model.meshes[0].boundsMin, 1, 2, -9);
    expectVec(l.model.meshes[0].boundsMax, 7, 8, -3);
}

// Nodes whose transforms no model can have: a translation past a float's range (in either
// form), a quaternion of no length, a scale or a matrix of absurd numbers. Each is warned
// with the node's number and name and made sound (clamped, the identity, or the node left
// out: its mesh not drawn, what hangs below it folded to a point), so that the model's
// bounds and every world matrix stay finite; the sound nodes beside them are read as they are.
TEST(GltfReader, AbsurdNodeTransformsAreWarnedAndMadeSound) {
    glb::Document doc;
    const std::vector<Vec3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto meshNode = [&](const std::string& name) {
        return test::addMeshNode(doc, name, {test::trianglePrimitive(doc, tri, {0, 1, 2})});
    };
    auto matrix = [](int at, double value) {
        json m = json::array();
        for (int i = 0; i < 16; ++i) m.push_back(i == at ? value : (i % 5 == 0 ? 1.0 : 0.0));
        return m;
    };
    auto& nodes = doc.json()["nodes"];
    const int far = meshNode("far");
    nodes[size_t(far)]["translation"] = {1e308, -2, 3};
    const int stretched = meshNode("stretched");
    nodes[size_t(stretched)]["scale"] = {1, 2e5, 1};
    const int spun = meshNode("spun");
    nodes[size_t(spun)]["rotation"] = {0, 0, 0, 0};
    nodes[size_t(spun)]["translation"] = {1, 2, 3};
    const int long_ = meshNode("long");
    nodes[size_t(long_)]["rotation"] = {0, 0, 0, 8};
    const int huge = meshNode("huge");
    nodes[size_t(huge)]["matrix"] = matrix(0, 1e300);
    const int away = meshNode("away");
    nodes[size_t(away)]["matrix"] = matrix(12, 1e300);
    const int fine = meshNode("fine");
    nodes[size_t(fine)]["translation"] = {4, 5, 6};
    // A child below the node left out.
    const int child = meshNode("child");
    nodes[size_t(child)]["translation"] = {1e10, 0, 0};
    nodes[size_t(huge)]["children"] = {child};
    auto& scene = doc.json()["scenes"][0]["nodes"];
    for (size_t i = 0; i < scene.size(); ++i)
        if (scene[i] == child) scene.erase(i);

    LogCapture log;
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok) << log.all();
    const auto& n = l.model.nodes;
    expectVec(n[size_t(far)].translation, 1e5f, -2, -3);
    EXPECT_EQ(n[size_t(far)].mesh, far);
    EXPECT_EQ(n[size_t(stretched)].mesh, -1) << "a node of absurd scale is left out";
    expectVec(n[size_t(stretched)].scale, 0, 0, 0);
    EXPECT_EQ(n[size_t(spun)].rotation, (Quat{1, 0, 0, 0}));
    expectVec(n[size_t(spun)].translation, 1, 2, -3);
    EXPECT_EQ(n[size_t(long_)].rotation, (Quat{1, 0, 0, 0})) << "made unit";
    EXPECT_FALSE(n[size_t(huge)].hasMatrix);
    EXPECT_EQ(n[size_t(huge)].mesh, -1);
    // A matrix's translation is clamped as a translation is.
    ASSERT_TRUE(n[size_t(away)].hasMatrix);
    EXPECT_EQ(n[size_t(away)].mesh, away);
    EXPECT_EQ(n[size_t(away)].matrix.m[12], 1e5f);
    expectVec(n[size_t(fine)].translation, 4, 5, -6);
    EXPECT_EQ(n[size_t(fine)].rotation, (Quat{1, 0, 0, 0}));
    expectVec(n[size_t(child)].translation, 1e5f, 0, 0);
    for (const Vec3& v : {l.model.boundsMin, l.model.boundsMax})
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "the bounds";
    EXPECT_LE(l.model.boundsMax.x, 1e5f + 1);
    const std::string at = "model test: node ";
    for (const std::string& line :
         {at + std::to_string(far) + " \"far\": its translation (1e+308, -2, 3) is beyond 100000: clamped",
          at + std::to_string(stretched) + " \"stretched\": its scale (1, 200000, 1) is beyond 100000: left out",
          at + std::to_string(spun) + " \"spun\": its rotation (0, 0, 0, 0) has no direction: the identity",
          at + std::to_string(long_) + " \"long\": its rotation (0, 0, 0, 8) is of length 8: made unit",
          at + std::to_string(huge) + " \"huge\": its matrix's column 0 (1e+300, 0, 0) is beyond 100000: left out",
          at + std::to_string(away) +
              " \"away\": its matrix's translation (1e+300, 0, 0) is beyond 100000: clamped",
          at + std::to_string(child) + " \"child\": its translation (10000000000, 0, 0) is beyond 100000: clamped"})
        EXPECT_TRUE(log.contains("[WARN ] " + line)) << line << "\n" << log.all();
    EXPECT_FALSE(log.contains("\"fine\"")) << "a sound node is not warned";
}

// One rule for a node's matrix and for its translation, rotation and scale: an affine map is
// kept as the file has it, however far it flattens or shrinks an axis (a decal, a shadow
// plane, a node that its animation grows from nothing), with its mesh, and gives the same
// local matrix in either form; a matrix that is no affine map (a last row other than
// 0 0 0 1: all zeros, a diagonal of 1e-30, a projection) is refused with a warning naming
// the node, and the node is left out. Every world matrix and the bounds stay finite.
TEST(GltfReader, ADegenerateTransformIsKeptInEitherFormAndOneThatIsNoAffineMapIsRefused) {
    struct Case {
        const char* name;
        std::vector<double> scale;  // the TRS form, when not empty
        std::vector<double> matrix; // the matrix form (column-major, file frame), when not empty
        const char* warning;        // after the node's number and name; "" when kept silently
    };
    auto diagonal = [](double x, double y, double z, double w) {
        return std::vector<double>{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 1, 2, 3, w};
    };
    std::vector<double> projection = diagonal(1, 1, 1, 1);
    projection[11] = 1;
    const std::vector<double> zeros(16, 0.0);
    const std::vector<Case> cases = {
        {"flat", {1, 0, 1}, {}, ""},
        {"flatMatrix", {}, diagonal(1, 0, 1, 1), ""},
        {"nothing", {0, 0, 0}, {}, ""},
        {"nothingMatrix", {}, diagonal(0, 0, 0, 1), ""},
        {"tiny", {1e-30, 1e-30, 1e-30}, {}, ""},
        {"tinyMatrix", {}, diagonal(1e-30, 1e-30, 1e-30, 1), ""},
        {"mirrored", {-1, 1, 0}, {}, ""},
        {"zeros", {}, zeros, "its matrix's last row (0, 0, 0, 0) is not 0, 0, 0, 1: left out"},
        {"faint", {}, diagonal(1e-30, 1e-30, 1e-30, 1e-30),
         "its matrix's last row (0, 0, 0, 1e-30) is not 0, 0, 0, 1: left out"},
        {"noW", {}, diagonal(1, 1, 1, 0), "its matrix's last row (0, 0, 0, 0) is not 0, 0, 0, 1: left out"},
        {"projection", {}, projection, "its matrix's last row (0, 0, 1, 1) is not 0, 0, 0, 1: left out"},
    };
    glb::Document doc;
    const std::vector<Vec3> quad = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    for (const Case& c : cases) {
        const int node = test::addMeshNode(doc, c.name, {test::trianglePrimitive(doc, quad, {0, 1, 2, 0, 2, 3})});
        json& n = doc.json()["nodes"][size_t(node)];
        n["translation"] = {1, 2, 3};
        if (!c.scale.empty()) n["scale"] = c.scale;
        if (!c.matrix.empty()) {
            n.erase("translation");
            n["matrix"] = c.matrix;
        }
    }
    LogCapture log;
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok) << log.all();
    Pose rest = l.model.restPose();
    l.model.computeMatrices(rest, Mat4());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Model::Node& nd = l.model.nodes[i];
        const std::string said = "[WARN ] model test: node " + std::to_string(i) + " \"" + c.name + "\": ";
        for (float e : rest.world[i].m) EXPECT_TRUE(std::isfinite(e));
        if (*c.warning) {
            EXPECT_TRUE(log.contains(said + c.warning)) << log.all();
            EXPECT_EQ(nd.mesh, -1) << "refused";
            EXPECT_FALSE(nd.hasMatrix);
            continue;
        }
        EXPECT_FALSE(log.contains(said)) << log.all();
        EXPECT_EQ(nd.mesh, int(i)) << "kept with its mesh";
        // The local matrix of either form: the file's numbers, mirrored across Z.
        const Mat4 local = l.model.localMatrix(rest, int(i));
        std::vector<double> expected = c.matrix;
        if (expected.empty()) expected = diagonal(c.scale[0], c.scale[1], c.scale[2], 1);
        for (int e = 0; e < 16; ++e) {
            const bool flips = e == 2 || e == 6 || e == 8 || e == 9 || e == 11 || e == 14;
            EXPECT_EQ(local.m[e], float(flips ? -expected[size_t(e)] : expected[size_t(e)])) << "element " << e;
        }
        if (c.matrix.empty()) expectVec(nd.scale, float(c.scale[0]), float(c.scale[1]), float(c.scale[2]));
    }
    for (const Vec3& v : {l.model.boundsMin, l.model.boundsMax})
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "the bounds";
    // The flattened quad stands in the bounds: x from 0 to 2 at height 2.
    EXPECT_LE(l.model.boundsMin.x, 0.0f);
    EXPECT_GE(l.model.boundsMax.x, 2.0f);
}

// A node that its animation grows from nothing: kept at its rest scale of zero, with its
// mesh, and at full size once the clip has run.
TEST(GltfReader, ANodeGrownFromNothingByItsAnimationKeepsItsMesh) {
    glb::Document doc;
    const std::vector<Vec3> tri = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const int node = test::addMeshNode(doc, "bloom", {test::trianglePrimitive(doc, tri, {0, 1, 2})});
    doc.json()["nodes"][size_t(node)]["scale"] = {0, 0, 0};
    const int times = doc.addScalars({0, 1});
    const int scales = doc.addVec3({{0, 0, 0}, {2, 2, 2}}, false, glb::kNoTarget);
    doc.add("animations", {{"name", "grow"},
                           {"samplers", {{{"input", times}, {"output", scales}}}},
                           {"channels", {{{"sampler", 0}, {"target", {{"node", node}, {"path", "scale"}}}}}}});
    LogCapture log;
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok) << log.all();
    EXPECT_FALSE(log.contains("\"bloom\"")) << log.all();
    ASSERT_EQ(l.model.nodes[size_t(node)].mesh, 0);
    Pose p = l.model.restPose();
    scene::sampleAnimation(l.model, l.model.animations.at(0), 1.0f, p);
    l.model.computeMatrices(p, Mat4());
    expectVec(transformPoint(p.world[size_t(node)], {1, 1, 0}), 2, 2, 0);
}

TEST(GltfReader, ReversesEveryCompleteTriangleAndKeepsATrailingIndex) {
    glb::Document doc;
    std::vector<Vec3> pos(7);
    test::addMeshNode(doc, "strip", {test::trianglePrimitive(doc, pos, {0, 1, 2, 3, 4, 5, 6})});
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.buffers.parts.at(0).indices, (std::vector<uint32_t>{0, 2, 1, 3, 5, 4, 6}));
    EXPECT_EQ(l.model.meshes[0].parts[0].indexCount, 7u);
    EXPECT_TRUE(l.model.meshes[0].parts[0].indices32);
}

// Long lists of packed shorts and ints, over more than one block of triangles and ending in
// a part of one: a single index beyond the vertices fails the model wherever it lies; without
// one every triangle comes out reversed.
TEST(GltfReader, AnIndexBeyondTheVerticesAnywhereInALongListFailsIt) {
    struct Case {
        const char* what;
        size_t vertices; // above 65536: the indices are stored as ints
        long beyond;     // the index set to the vertex count; -1 for none
    };
    constexpr long kBlock = 3 * 170; // the indices the reader takes into its list at a time
    constexpr size_t kCount = 3 * 1024 + 3 * 7 + 2;
    const Case cases[] = {
        {"shorts, none beyond", 10, -1},
        {"shorts, the first", 10, 0},
        {"shorts, the last of the first eight", 10, 7},
        {"shorts, the ninth", 10, 8},
        {"shorts, the first block's last", 10, kBlock - 1},
        {"shorts, the second block's first", 10, kBlock},
        {"shorts, in the second block", 10, kBlock + 11},
        {"shorts, in a later block", 10, 3 * 1024 + 11},
        {"shorts, the trailing one", 10, long(kCount) - 1},
        {"ints, none beyond", 70000, -1},
        {"ints, the fifth", 70000, 4},
        {"ints, in the second block", 70000, kBlock + 5},
        {"ints, in a later block", 70000, 3 * 1024 + 5},
        {"ints, the trailing one", 70000, long(kCount) - 1},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> idx(kCount);
        for (size_t i = 0; i < kCount; ++i) idx[i] = uint32_t((i * 7919) % c.vertices);
        idx[kCount / 2] = uint32_t(c.vertices - 1); // the largest that lies within
        if (c.beyond >= 0) idx[size_t(c.beyond)] = uint32_t(c.vertices);
        glb::Document doc;
        test::addMeshNode(doc, "strip", {test::trianglePrimitive(doc, std::vector<Vec3>(c.vertices), idx)});
        LogCapture log;
        test::Loaded l = readDocument(doc);
        ASSERT_EQ(l.ok, c.beyond < 0) << c.what;
        if (!l.ok) continue;
        std::vector<uint32_t> reversed = idx;
        for (size_t t = 0; t + 2 < kCount; t += 3) std::swap(reversed[t + 1], reversed[t + 2]);
        EXPECT_EQ(l.buffers.parts.at(0).indices, reversed) << c.what;
    }
}

TEST(GltfReader, NamesPartsByFolderModelMeshAndPrimitiveIndex) {
    glb::Document doc;
    const std::vector<Vec3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    json noIndices = {{"attributes", {{"POSITION", doc.addVec3(pos)}}}};
    test::addMeshNode(
        doc, "body",
        {test::trianglePrimitive(doc, pos, {0, 1, 2}), noIndices, test::trianglePrimitive(doc, pos, {0, 2, 1})});
    test::addMeshNode(doc, "empty", {noIndices});
    test::Loaded l = readDocument(doc, "characters", "max");
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.model.name, "max");
    ASSERT_EQ(l.model.meshes.size(), 2u);
    const auto& parts = l.model.meshes[0].parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "characters/max:body");
    EXPECT_EQ(parts[1].name, "characters/max:body#2");
    EXPECT_EQ(l.buffers.parts[1].mesh, 0);
    EXPECT_EQ(l.buffers.parts[1].part, 1);
    // A mesh without a drawable primitive is listed and keeps its empty bounds out of the model's.
    EXPECT_TRUE(l.model.meshes[1].parts.empty());
    EXPECT_EQ(l.model.meshes[1].boundsMin.x, 1e30f);
    EXPECT_EQ(l.model.meshes[1].boundsMax.x, -1e30f);
    expectVec(l.model.boundsMin, 0, 0, 0);
    expectVec(l.model.boundsMax, 1, 1, 0);
}

TEST(GltfReader, QuantisesSkinWeightsToBytesSummingTo255) {
    struct Case {
        std::array<int, 4> joints;
        std::array<float, 4> weights;
        std::array<uint8_t, 4> bytes;
        std::array<uint8_t, 4> jointBytes;
        int main;
    };
    const Case cases[] = {
        {{3, 7, 0, 0}, {0.5f, 0.5f, 0, 0}, {128, 127, 0, 0}, {3, 7, 0, 0}, 3},
        {{1, 2, 3, 4}, {0, 0, 0, 0}, {255, 0, 0, 0}, {1, 2, 3, 4}, 1},
        {{1, 2, 3, 4}, {0.25f, 0.25f, 0.25f, 0.25f}, {64, 64, 64, 63}, {1, 2, 3, 4}, 1},
        {{5, 6, 0, 0}, {2, 6, 0, 0}, {64, 191, 0, 0}, {5, 6, 0, 0}, 6},               // not normalised in the file
        {{5, 6, 7, 0}, {-1, 0.5f, 0.5f, 0}, {0, 128, 127, 0}, {5, 6, 7, 0}, 6},       // negative counts as 0
        {{300, 2, 0, 0}, {0.75f, 0.25f, 0, 0}, {191, 64, 0, 0}, {255, 2, 0, 0}, 300}, // joint above 255 stored as 255
    };
    for (const Case& c : cases) {
        scene::QuantizedWeights q = scene::quantizeSkinWeights(c.joints, c.weights);
        EXPECT_EQ(q.weights, c.bytes) << c.weights[0] << " " << c.weights[1];
        EXPECT_EQ(q.joints, c.jointBytes);
        EXPECT_EQ(q.mainJoint, c.main);
        EXPECT_EQ(q.weights[0] + q.weights[1] + q.weights[2] + q.weights[3], 255);
    }
}

TEST(GltfReader, ReadsSkinnedVerticesJointBoxesAndTheCorrective) {
    test::Loaded l = readDocument(test::featureDocument(), "characters", "feature");
    ASSERT_TRUE(l.ok);
    const auto* body = partBuffers(l, 0, 0);
    ASSERT_NE(body, nullptr);
    const scene::GpuMesh& part = l.model.meshes[0].parts[0];
    EXPECT_TRUE(part.skinned && part.hasNormal && part.textured && part.hasColor);
    EXPECT_EQ(part.material, 0);
    // Vertices 2 and 3 are shared half and half between the joints.
    EXPECT_EQ(body->vertices[2].weights[0], 128);
    EXPECT_EQ(body->vertices[2].weights[1], 127);
    EXPECT_EQ(body->vertices[2].joints[1], 1);
    EXPECT_EQ(body->vertices[4].mainJoint, 1u);
    // Joint 0 moves four vertices, joint 1 two: joint 0 is the part's main joint.
    EXPECT_EQ(part.mainJoint, 0);
    // Interleaved normals read with the view's stride, mirrored.
    expectVec(body->vertices[5].normal, 0, 0, -1);
    // Sparse colours over an all-zero accessor.
    EXPECT_EQ(body->vertices[0].colour[3], 0);
    EXPECT_EQ((std::array<uint8_t, 4>{body->vertices[1].colour[0], body->vertices[1].colour[1],
                                      body->vertices[1].colour[2], body->vertices[1].colour[3]}),
              (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(body->vertices[4].colour[1], 255);

    // Joint boxes in each joint's bind space: joint 1's inverse bind moves down by one.
    ASSERT_EQ(l.model.jointBoxes.size(), 2u);
    EXPECT_EQ(l.model.jointBoxes[0].joint, 0);
    EXPECT_EQ(l.model.jointBoxes[0].node, 0);
    expectVec(l.model.jointBoxes[0].boxMin, -1, 0, 0);
    expectVec(l.model.jointBoxes[0].boxMax, 1, 1, 0);
    EXPECT_EQ(l.model.jointBoxes[1].joint, 1);
    expectVec(l.model.jointBoxes[1].boxMin, -1, 1, 0);
    expectVec(l.model.jointBoxes[1].boxMax, 1, 1, 0);

    // The corrective: combined deltas, the first target's share, mirrored driver directions.
    ASSERT_EQ(body->morph.size(), 6u);
    EXPECT_NEAR(body->morph[0][2], -0.2f, 1e-6f);
    EXPECT_NEAR(body->morph[0][3], 0.5f, 1e-6f);
    EXPECT_NEAR(body->morph[2][2], -0.2f, 1e-6f);
    EXPECT_NEAR(body->morph[2][3], 1.0f, 1e-6f);
    EXPECT_EQ(body->morph[4][3], 1.0f); // no delta at all: the share is 1
    EXPECT_EQ(part.corrective.driverCount, 1);
    EXPECT_TRUE(part.corrective.pair);
    EXPECT_EQ(part.corrective.drivers[0].joint, 1);
    EXPECT_EQ(part.corrective.drivers[0].parent, 0);
    expectVec(part.corrective.drivers[0].dir, 0, 0, -1);
    expectVec(part.corrective.drivers[0].out, 0, 1, 0);
    EXPECT_EQ(part.corrective.drivers[0].deg, (std::array<float, 2>{10, 80}));

    // The centre-of-rotation stream, mirrored; the wind part of the same mesh is named #2.
    ASSERT_EQ(body->cor.size(), 6u);
    EXPECT_EQ(body->cor[2], (std::array<float, 4>{0, 1, -1, 0.5f}));
    EXPECT_FALSE(part.windData);
    const scene::GpuMesh& windPart = l.model.meshes[0].parts[1];
    EXPECT_EQ(windPart.name, "characters/feature:body#2");
    EXPECT_TRUE(windPart.windData);
    EXPECT_EQ(partBuffers(l, 0, 1)->cor[0], (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_TRUE(l.model.meshes[0].legacyTransparent);
}

// A driver's joint and parent are whole numbers: a decimal is cut toward zero and a number
// beyond the 32-bit range is held at its end (so it names no joint), where a plain
// conversion would be undefined.
TEST(GltfReader, CorrectiveDriverNumbersAreHeldToTheIntegerRange) {
    struct Case {
        json joint, parent;
        int32_t wantJoint, wantParent;
    };
    const Case cases[] = {
        {1, 0, 1, 0},
        {2.7, -0.5, 2, 0},
        {1e12, -1e12, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()},
        {4294967296.0, 3e9, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        glb::Document doc = test::featureDocument();
        json& driver = doc.json()["meshes"][0]["primitives"][0]["extras"]["rh_corrective"]["drivers"][0];
        driver["joint"] = c.joint;
        driver["parent"] = c.parent;
        test::Loaded l = readDocument(doc, "characters", "feature");
        ASSERT_TRUE(l.ok) << c.joint.dump();
        const scene::GpuMesh& part = l.model.meshes[0].parts[0];
        ASSERT_EQ(part.corrective.driverCount, 1) << c.joint.dump();
        EXPECT_EQ(part.corrective.drivers[0].joint, c.wantJoint) << c.joint.dump();
        EXPECT_EQ(part.corrective.drivers[0].parent, c.wantParent) << c.parent.dump();
    }
}

TEST(GltfReader, KeepsNodeExtrasAsCompactTextAndReadsHoldOffsets) {
    test::Loaded l = readDocument(test::featureDocument());
    ASSERT_TRUE(l.ok);
    const int body = l.model.findNode("body");
    ASSERT_GE(body, 0);
    EXPECT_EQ(l.model.nodes[size_t(body)].extras, "{\"note\":\"läuft\"}");
    EXPECT_FALSE(l.model.nodes[size_t(body)].hasHoldOffset);
    const Model::Node& prop = l.model.nodes[size_t(l.model.findNode("prop"))];
    ASSERT_TRUE(prop.hasHoldOffset);
    EXPECT_EQ(prop.holdOffset.m[14], -1.0f);
    EXPECT_EQ(prop.matrix.m[14], -3.0f);

    glb::Document doc;
    doc.add("nodes", {{"name", "a"}, {"extras", json::object()}});
    doc.add("nodes", {{"name", "b"}, {"extras", {{"holdOffset", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}}}});
    test::Loaded m = readDocument(doc);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.model.nodes[0].extras, "");
    EXPECT_FALSE(m.model.nodes[1].hasHoldOffset);
    EXPECT_EQ(m.model.roots, (std::vector<int>{0, 1}));
}

TEST(GltfReader, ReadsAnimationsAndDropsMorphWeightChannels) {
    test::Loaded l = readDocument(test::featureDocument());
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.model.animations.size(), 2u);
    const Model::Animation& bend = l.model.animations[0];
    EXPECT_EQ(bend.name, "Bend");
    EXPECT_EQ(bend.keyFramesPerSecond, 30.0f);
    EXPECT_EQ(bend.duration, 1.0f);
    ASSERT_EQ(bend.channels.size(), 2u);
    EXPECT_EQ(bend.channels[0].kind, 1);
    EXPECT_TRUE(bend.channels[0].values.empty());
    // File rotation (0, 0, 0.383, 0.924) becomes the game's (w, -x, -y, z).
    EXPECT_EQ(bend.channels[0].rotations[1], (Quat{0.9238795f, 0, 0, 0.3826834f}));
    EXPECT_EQ(bend.channels[1].kind, 0);
    expectVec(bend.channels[1].values[2], 0, 2, -1);
    EXPECT_TRUE(bend.channels[1].rotations.empty());
    const Model::Animation& morph = l.model.animations[1];
    EXPECT_TRUE(morph.channels.empty());
    EXPECT_EQ(morph.duration, 0.0f);
    EXPECT_EQ(morph.keyFramesPerSecond, 0.0f);
}

// Clips whose extras texts repeat, change, go missing and come back: each clip's rate is
// the one its own text gives.
TEST(GltfReader, EachClipTakesTheRateItsOwnExtrasGive) {
    glb::Document doc = test::featureDocument();
    const json bend = doc.json()["animations"][0];
    const json rates[] = {{{"keyFramesPerSecond", 30}},   {{"keyFramesPerSecond", 12.5}}, nullptr,
                          {{"keyFramesPerSecond", 12.5}}, {{"keyFramesPerSecond", 30}},   {{"another", 1}}};
    doc.json()["animations"] = json::array();
    for (const json& rate : rates) {
        json clip = bend;
        if (rate.is_null()) clip.erase("extras");
        else clip["extras"] = rate;
        doc.json()["animations"].push_back(clip);
    }
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok);
    std::vector<float> got;
    for (const Model::Animation& a : l.model.animations) got.push_back(a.keyFramesPerSecond);
    EXPECT_EQ(got, (std::vector<float>{30, 12.5f, 0, 12.5f, 30, 0}));
}

TEST(GltfReader, MaterialExtrasTable) {
    glb::Document doc;
    doc.add("materials", {{"name", "full"},
                          {"extras",
                           {{"d3dMaterial",
                             {{"diffuse", {0.5, 0.25, 1}},
                              {"specular", {0.1, 0.2, 0.3, 0.4, 9}},
                              {"emissive", "none"},
                              {"power", 12},
                              {"specularEnable", true}}},
                            {"lighting", false},
                            {"fog", false},
                            {"prelit", true},
                            {"ownTexture", true},
                            {"textureFactor", "FF808080"},
                            {"renderState", "NERS_1LTAtx"},
                            {"textures", {"Max.bmp", "other.bmp"}}}}});
    doc.add(
        "materials",
        {{"extras",
          {{"textureFactor", 4286611584u}, {"renderState", ""}, {"transparentByName", true}, {"textures", {1, "x"}}}}});
    doc.add(
        "materials",
        {{"extras",
          {{"textureFactor", -1}, {"renderState", "NERS_1LTAlp"}, {"transparentByName", true}, {"d3dMaterial", 5}}}});
    doc.add("materials", {{"extras", {{"textureFactor", "0x10"}, {"renderState", 7}}}});
    doc.add("materials", json::object());
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.model.materials.size(), 5u);
    const MeshMaterial& full = *l.model.materials[0];
    EXPECT_EQ(full.name, "full");
    EXPECT_EQ(full.diffuse, (ClassicMaterial::Colour{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(full.ambient, full.diffuse); // the diffuse just read
    EXPECT_EQ(full.specular, (ClassicMaterial::Colour{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(full.emissive, (ClassicMaterial::Colour{0, 0, 0, 0}));
    EXPECT_EQ(full.power, 12.0f);
    EXPECT_TRUE(full.specularEnable);
    EXPECT_FALSE(full.lighting);
    EXPECT_FALSE(full.fog);
    EXPECT_TRUE(full.prelit);
    EXPECT_TRUE(full.ownTexture);
    EXPECT_EQ(full.textureFactor, 0xFF808080u);
    EXPECT_EQ(full.kind, "NERS_1LTAtx");
    EXPECT_EQ(full.blend, gl::BlendMode::Alpha);
    EXPECT_FALSE(full.depthWrite);
    EXPECT_EQ(full.alphaSource, AlphaSource::Texture);
    EXPECT_EQ(full.texture, nullptr);

    const MeshMaterial& byName = *l.model.materials[1];
    EXPECT_EQ(byName.textureFactor, 0xFF808080u);
    EXPECT_EQ(byName.kind, "NERS_1LT");
    EXPECT_EQ(byName.blend, gl::BlendMode::AlphaTest);
    EXPECT_EQ(byName.alphaSource, AlphaSource::Texture);
    EXPECT_TRUE(byName.lighting && byName.fog);

    const MeshMaterial& alp = *l.model.materials[2];
    EXPECT_EQ(alp.textureFactor, 0xFFFFFFFFu);  // a negative number gives the default
    EXPECT_EQ(alp.blend, gl::BlendMode::Alpha); // the name only turns opaque kinds into cut-outs
    EXPECT_TRUE(alp.alphaTest);
    EXPECT_TRUE(alp.depthWrite);
    EXPECT_EQ(alp.diffuse, (ClassicMaterial::Colour{1, 1, 1, 1}));

    EXPECT_EQ(l.model.materials[3]->textureFactor, 0x10u);
    EXPECT_EQ(l.model.materials[3]->kind, "NERS_1LT"); // a kind that is no text
    EXPECT_EQ(l.model.materials[4]->kind, "NERS_1LT");
    EXPECT_EQ(l.model.materials[4]->name, "");
    EXPECT_EQ(l.buffers.textureNames, (std::vector<std::string>{"Max.bmp", "", "", "", ""}));
}

TEST(GltfReader, MistypedExtrasValuesReachTheCallerAsErrors) {
    struct Case {
        json extras;
        const char* what;
    };
    const Case cases[] = {
        {{{"lighting", "yes"}}, "a text for a flag"},
        {{{"d3dMaterial", {{"power", "high"}}}}, "a text for a number"},
        {{{"textureFactor", "zz"}}, "a factor that is no hexadecimal number"},
        {{{"textureFactor", "1FFFFFFFF"}}, "a factor above 32 bits"},
    };
    for (const Case& c : cases) {
        glb::Document doc;
        doc.add("materials", {{"extras", c.extras}});
        TempDir dir;
        std::string error;
        ASSERT_TRUE(doc.write(dir / "m.glb", error));
        Model model;
        scene::ModelBuffers buffers;
        EXPECT_ANY_THROW(model.readGltf(dir / "m.glb", buffers)) << c.what;
        EXPECT_TRUE(model.materials.empty()) << c.what;
        EXPECT_TRUE(buffers.textureNames.empty()) << c.what;
    }
}

TEST(GltfReader, MeshLegacyExtras) {
    struct Case {
        json legacy;
        bool transparent;
    };
    const Case cases[] = {{{{"opaque", false}}, true},
                          {{{"opaque", true}, {"transparentByName", true}}, true},
                          {{{"opaque", true}}, false},
                          {json::object(), false},
                          {3, false},
                          {nullptr, false}};
    for (const Case& c : cases) {
        glb::Document doc;
        test::addMeshNode(doc, "m", {test::trianglePrimitive(doc, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})});
        doc.json()["meshes"][0]["extras"] = {{"legacy", c.legacy}};
        test::Loaded l = readDocument(doc);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.model.meshes[0].legacyTransparent, c.transparent) << c.legacy.dump();
    }
}

TEST(GltfReader, ColourBytesNormalisedIntegersAndThreeComponentColours) {
    glb::Document doc;
    const std::vector<Vec3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    json a = test::trianglePrimitive(doc, pos, {0, 1, 2});
    a["attributes"]["COLOR_0"] = doc.addVec4({{1.2f, -0.1f, 0.5f, 1}, {0, 0, 0, 0}, {1, 1, 1, 0.25f}});
    // Texture coordinates as normalised unsigned shorts.
    const std::vector<uint16_t> uv = {0, 65535, 32768, 0, 65535, 65535};
    const int uvView = doc.addView(uv.data(), uv.size() * 2, glb::kArrayBuffer);
    a["attributes"]["TEXCOORD_0"] = doc.addAccessor(uvView, 0, glb::kUnsignedShort, 3, "VEC2", true);
    json b = test::trianglePrimitive(doc, pos, {0, 1, 2});
    b["attributes"]["COLOR_0"] = doc.addVec3({{0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}});
    // Colours as normalised unsigned bytes.
    json c = test::trianglePrimitive(doc, pos, {0, 1, 2});
    const std::vector<uint8_t> rgba = {255, 0, 128, 64, 1, 2, 3, 4, 0, 0, 0, 255};
    const int cView = doc.addView(rgba.data(), rgba.size(), glb::kArrayBuffer);
    c["attributes"]["COLOR_0"] = doc.addAccessor(cView, 0, glb::kUnsignedByte, 3, "VEC4", true);
    test::addMeshNode(doc, "m", {a, b, c});
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok);
    auto colour = [&](int part, int v) {
        const uint8_t* c4 = partBuffers(l, 0, part)->vertices[size_t(v)].colour;
        return std::array<int, 4>{c4[0], c4[1], c4[2], c4[3]};
    };
    EXPECT_EQ(colour(0, 0), (std::array<int, 4>{255, 0, 128, 255}));
    EXPECT_EQ(colour(0, 2), (std::array<int, 4>{255, 255, 255, 64}));
    EXPECT_EQ(colour(1, 0), (std::array<int, 4>{128, 128, 128, 255}));
    EXPECT_EQ(colour(2, 0), (std::array<int, 4>{255, 0, 128, 64}));
    EXPECT_EQ(colour(2, 1), (std::array<int, 4>{1, 2, 3, 4}));
    const auto& v = partBuffers(l, 0, 0)->vertices;
    EXPECT_EQ(v[0].uv[1], 1.0f);
    EXPECT_NEAR(v[1].uv[0], 32768.0f / 65535.0f, 1e-6f);
    // Parts without colours or texture coordinates keep the defaults.
    EXPECT_FALSE(l.model.meshes[0].parts[1].textured);
    EXPECT_EQ(partBuffers(l, 0, 1)->vertices[0].uv[0], 0.0f);
    EXPECT_EQ(partBuffers(l, 0, 1)->vertices[0].mainJoint, 0u);
}

// Joints stored as unsigned shorts and weights as normalised bytes, each vertex's own: every
// vertex gets its own bytes, also where its neighbour's joints or weights were the same.
TEST(GltfReader, JointsAsShortsAndWeightsAsNormalisedBytes) {
    glb::Document doc;
    const std::vector<Vec3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    json p = test::trianglePrimitive(doc, pos, {0, 1, 2, 2, 1, 3});
    const std::vector<uint16_t> joints = {1, 2, 0, 0, 1, 2, 0, 0, 300, 2, 0, 0, 1, 2, 0, 0};
    const int jv = doc.addView(joints.data(), joints.size() * 2, glb::kArrayBuffer);
    p["attributes"]["JOINTS_0"] = doc.addAccessor(jv, 0, glb::kUnsignedShort, 4, "VEC4");
    const std::vector<uint8_t> weights = {255, 0, 0, 0, 255, 0, 0, 0, 191, 64, 0, 0, 64, 191, 0, 0};
    const int wv = doc.addView(weights.data(), weights.size(), glb::kArrayBuffer);
    p["attributes"]["WEIGHTS_0"] = doc.addAccessor(wv, 0, glb::kUnsignedByte, 4, "VEC4", true);
    test::addMeshNode(doc, "m", {p});
    test::Loaded l = readDocument(doc);
    ASSERT_TRUE(l.ok);
    const auto& v = partBuffers(l, 0, 0)->vertices;
    auto bytes = [](const uint8_t* b) { return std::array<int, 4>{b[0], b[1], b[2], b[3]}; };
    EXPECT_EQ(bytes(v[1].joints), (std::array<int, 4>{1, 2, 0, 0}));
    EXPECT_EQ(bytes(v[1].weights), (std::array<int, 4>{255, 0, 0, 0}));
    EXPECT_EQ(v[1].mainJoint, 1u);
    EXPECT_EQ(bytes(v[2].joints), (std::array<int, 4>{255, 2, 0, 0}));
    EXPECT_EQ(v[2].mainJoint, 300u);
    EXPECT_EQ(bytes(v[2].weights), (std::array<int, 4>{191, 64, 0, 0}));
    EXPECT_EQ(bytes(v[3].joints), (std::array<int, 4>{1, 2, 0, 0}));
    EXPECT_EQ(bytes(v[3].weights), (std::array<int, 4>{64, 191, 0, 0}));
    EXPECT_EQ(v[3].mainJoint, 2u);
}

TEST(GltfReader, BuildsTheSkinSampleOnlyWhenTheRootBoneAsksForIt) {
    for (bool asks : {true, false}) {
        glb::Document base = test::featureDocument();
        base.json()["nodes"][0]["name"] = "bip01"; // the match ignores case
        base.json()["nodes"][0]["extras"] = {{"heightFromClip", asks}};
        LogCapture log;
        test::Loaded l = readDocument(base);
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(l.model.skinGroups.empty(), !asks);
        EXPECT_EQ(log.contains("the skin's sample"), asks);
        EXPECT_TRUE(l.model.skinPoints.empty());
        if (asks) {
            // Joint 0 alone, 0 shared with 1, and 1 alone.
            ASSERT_EQ(l.model.skinGroups.size(), 3u);
            EXPECT_EQ(l.model.skinGroups[1].joint, 0);
            EXPECT_EQ(l.model.skinGroups[1].secondJoint, 1);
        }
    }
    // Without a skin there is nothing to sample.
    glb::Document rigid;
    rigid.add("nodes", {{"name", "BIP01"}, {"extras", {{"heightFromClip", true}}}});
    test::Loaded r = readDocument(rigid);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.model.skinSample.empty());
    EXPECT_TRUE(r.model.jointBoxes.empty());
}

TEST(GltfReader, ModelBoundsUseRestPlacementForRigidMeshesAndBindSpaceForSkinnedOnes) {
    test::Loaded l = readDocument(test::featureDocument());
    ASSERT_TRUE(l.ok);
    // The skinned strip spans x -1..1, y 0..2 untransformed; the prop's triangle is moved by
    // its matrix to (2, 0..1, -3..-4).
    expectVec(l.model.boundsMin, -1, 0, -4);
    expectVec(l.model.boundsMax, 2, 2, 0);
    EXPECT_EQ(l.model.roots.size(), 3u);
    EXPECT_EQ(l.model.skins.at(0).inverseBinds.at(1).m[13], -1.0f);
}

// Zeros of either sign and coordinates that are not numbers all through a part of several
// hundred vertices, with and without normals and texture coordinates: its bounds and its
// mesh's are, bit for bit, what growing them by each mirrored point in turn makes (the first
// of equal values stays, a value that is not a number leaves them alone).
TEST(GltfReader, PartBoundsKeepTheFirstOfEqualZerosAndPassOverNotNumbersToTheBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto bits = [](const Vec3& v) {
        return std::array<uint32_t, 3>{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                       std::bit_cast<uint32_t>(v.z)};
    };
    for (bool streams : {false, true})
        for (float far : {0.25f, -0.25f}) { // the zeros at the low end, then at the high end
            SCOPED_TRACE(std::string(streams ? "with" : "without") + " normals, far " + std::to_string(far));
            std::vector<Vec3> pos;
            uint32_t seed = far > 0 ? 7u : 11u;
            auto pick = [&] {
                seed = seed * 1664525u + 1013904223u;
                switch ((seed >> 24) % 4) {
                case 0: return 0.0f;
                case 1: return -0.0f;
                case 2: return nan;
                default: return far * float((seed >> 8) % 100) / 100.0f;
                }
            };
            for (int i = 0; i < 700; ++i) pos.push_back({pick(), pick(), pick()});
            std::vector<uint32_t> idx(pos.size());
            for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint32_t(i);
            glb::Document doc;
            json prim = test::trianglePrimitive(doc, pos, idx);
            if (streams) {
                prim["attributes"]["NORMAL"] = doc.addVec3(std::vector<Vec3>(pos.size(), Vec3{0, 0, 1}));
                prim["attributes"]["TEXCOORD_0"] =
                    doc.addVec2(std::vector<std::array<float, 2>>(pos.size(), std::array<float, 2>{0.5f, 0.25f}));
            }
            test::addMeshNode(doc, "zeros", {prim});
            test::Loaded l = readDocument(doc);
            ASSERT_TRUE(l.ok);
            const float start = scene::kBoundsStart;
            Vec3 lo{start, start, start}, hi{-start, -start, -start};
            for (const Vec3& p : pos) {
                const Vec3 m{p.x, p.y, -p.z};
                lo = {std::min(lo.x, m.x), std::min(lo.y, m.y), std::min(lo.z, m.z)};
                hi = {std::max(hi.x, m.x), std::max(hi.y, m.y), std::max(hi.z, m.z)};
            }
            const scene::GpuMesh& part = l.model.meshes.at(0).parts.at(0);
            EXPECT_EQ(bits(part.boundsMin), bits(lo));
            EXPECT_EQ(bits(part.boundsMax), bits(hi));
            EXPECT_EQ(bits(l.model.meshes[0].boundsMin), bits(lo));
            EXPECT_EQ(bits(l.model.meshes[0].boundsMax), bits(hi));
            // The zeros' signs really were put to the test.
            EXPECT_EQ((far > 0 ? lo : hi).x, 0.0f);
            EXPECT_EQ((far > 0 ? hi : lo).z, 0.0f);
        }
}

TEST(GltfReader, ReadsTextGltfWithAnExternalBufferInItsFolder) {
    glb::Document doc = test::featureDocument();
    TempDir dir;
    const auto& bin = doc.binary();
    dir.write("m/buffer.bin", std::string(reinterpret_cast<const char*>(bin.data()), bin.size()));
    const auto path = dir.write("m/feature.gltf", doc.text("buffer.bin"));
    Model model;
    scene::ModelBuffers buffers;
    ASSERT_TRUE(model.readGltf(path, buffers));
    EXPECT_EQ(model.meshes[0].parts[0].name, "m/feature:body");
    EXPECT_EQ(buffers.parts[0].vertices.size(), 6u);
}

TEST(GltfReader, RefusesBufferFilesOutsideTheModelsFolderAndNeverExpandsTheirNames) {
    glb::Document doc = test::featureDocument();
    TempDir dir;
    const auto& bin = doc.binary();
    dir.write("outside.bin", std::string(reinterpret_cast<const char*>(bin.data()), bin.size()));
    for (const std::string uri : {"../outside.bin", "%2E%2E/outside.bin", "$(touch expanded).bin"}) {
        const auto path = dir.write("m/feature.gltf", doc.text(uri));
        LogCapture log;
        Model model;
        scene::ModelBuffers buffers;
        EXPECT_FALSE(model.readGltf(path, buffers)) << uri;
        EXPECT_TRUE(log.contains("cannot load model " + path.string())) << uri;
    }
    EXPECT_FALSE(std::filesystem::exists("expanded"));
    EXPECT_FALSE(std::filesystem::exists(dir / "m" / "expanded"));
}

// Each case breaks one thing in an otherwise good document.
TEST(GltfReader, RefusesMalformedDocumentsWithItsLogLine) {
    struct Case {
        const char* what;
        void (*breakIt)(json&);
    };
    const Case cases[] = {
        {"an accessor beyond its view", [](json& d) { d["accessors"][0]["byteOffset"] = 4; }},
        {"a count beyond its view", [](json& d) { d["accessors"][0]["count"] = 1000; }},
        {"a view beyond its buffer", [](json& d) { d["bufferViews"][0]["byteLength"] = 100000; }},
        {"a view naming no buffer", [](json& d) { d["bufferViews"][0]["buffer"] = 3; }},
        {"an index beyond the vertices", [](json& d) { d["accessors"][0]["count"] = 3; }},
        {"a sparse index beyond the count",
         [](json& d) {
             d["accessors"][0]["sparse"] = {{"count", 1},
                                            {"indices", {{"bufferView", 1}, {"componentType", 5125}}},
                                            {"values", {{"bufferView", 0}}}};
         }},
        {"a child that does not exist", [](json& d) { d["nodes"][0]["children"] = {7}; }},
        {"a node with two parents",
         [](json& d) {
             d["nodes"].push_back({{"children", {0}}});
             d["nodes"].push_back({{"children", {0}}});
         }},
        {"a node that is its own child", [](json& d) { d["nodes"][0]["children"] = {0}; }},
        {"a mesh that does not exist", [](json& d) { d["nodes"][0]["mesh"] = 5; }},
        {"a material that does not exist", [](json& d) { d["meshes"][0]["primitives"][0]["material"] = 2; }},
        {"a position that is no 3-vector", [](json& d) { d["accessors"][0]["type"] = "VEC2"; }},
    };
    for (const Case& c : cases) {
        glb::Document doc;
        // Accessor 0: positions, accessor 1: indices (three unsigned shorts with a pad).
        std::vector<Vec3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        test::addMeshNode(doc, "m", {test::trianglePrimitive(doc, pos, {0, 1, 3, 0, 3, 2})});
        c.breakIt(doc.json());
        LogCapture log;
        test::Loaded l = readDocument(doc, "models", "broken");
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_EQ(log.count("cannot load model "), 1) << c.what;
        EXPECT_TRUE(l.model.meshes.empty() && l.model.nodes.empty() && l.buffers.parts.empty()) << c.what;
    }
}

// The meshes' faults and extras errors come before those of the nodes and skins, although
// the reader looks at the skeleton first.
TEST(GltfReader, AMeshFaultComesBeforeANodeOrSkinFault) {
    auto broken = [](bool mistypedMesh) {
        glb::Document doc;
        std::vector<Vec3> pos = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        test::addMeshNode(doc, "m", {test::trianglePrimitive(doc, pos, {0, 1, 2})});
        json& d = doc.json();
        d["nodes"][0]["children"] = {7};  // a child that does not exist
        d["skins"] = {{{"joints", {9}}}}; // a joint that names no node
        if (mistypedMesh) d["meshes"][0]["extras"] = {{"legacy", {{"opaque", "no"}}}};
        else d["meshes"][0]["primitives"][0]["material"] = 2; // a material that does not exist
        return doc;
    };
    {
        LogCapture log;
        test::Loaded l = readDocument(broken(false), "models", "broken");
        EXPECT_FALSE(l.ok);
        EXPECT_TRUE(log.contains("mesh 0 primitive 0: its material does not exist")) << log.all();
        EXPECT_FALSE(log.contains("a child does not exist")) << log.all();
    }
    {
        glb::Document doc = broken(true);
        TempDir dir;
        std::string error;
        ASSERT_TRUE(doc.write(dir / "m.glb", error));
        Model model;
        scene::ModelBuffers buffers;
        EXPECT_ANY_THROW(model.readGltf(dir / "m.glb", buffers));
        EXPECT_TRUE(model.nodes.empty());
    }
    {
        glb::Document doc = broken(false);
        doc.json()["meshes"][0]["primitives"][0].erase("material");
        LogCapture log;
        test::Loaded l = readDocument(doc, "models", "broken");
        EXPECT_FALSE(l.ok);
        EXPECT_TRUE(log.contains("node 0: a child does not exist")) << log.all();
    }
}

TEST(GltfReader, RefusesTruncatedAndInvalidFiles) {
    glb::Document doc = test::featureDocument();
    const std::string good = doc.bytes();
    struct Case {
        const char* what;
        std::string bytes;
    };
    auto le32 = [](const std::string& b, size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    };
    auto withLe32 = [](std::string b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    std::string badVersion = withLe32(good, 4, 1);
    std::string longer = withLe32(good, 8, le32(good, 8) + 4); // states 4 bytes more than the file has
    // The BIN chunk claims the 8 bytes of its own header as well: a reader that trusts it
    // reads past the end of the file.
    const size_t binHeader = 20 + le32(good, 12);
    std::string binTooLong = withLe32(good, binHeader, le32(good, binHeader) + 8);
    const Case cases[] = {
        {"an empty file", ""},
        {"half a header", good.substr(0, 10)},
        {"the header only", good.substr(0, 20)},
        {"half the file", good.substr(0, good.size() / 2)},
        {"all but the last byte", good.substr(0, good.size() - 1)},
        {"version 1", badVersion},
        {"a longer stated length", longer},
        {"a BIN chunk longer than the file", binTooLong},
        {"not glTF at all", "hello, world"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        test::Loaded l = test::readBytes(c.bytes, "broken.glb");
        EXPECT_FALSE(l.ok) << c.what;
        EXPECT_TRUE(log.contains("cannot load model ")) << c.what;
    }
    LogCapture log;
    Model model;
    scene::ModelBuffers buffers;
    EXPECT_FALSE(model.readGltf("/nonexistent/folder/x.glb", buffers));
    EXPECT_TRUE(log.contains("cannot load model /nonexistent/folder/x.glb"));
}

// A refusal says why on its own error line: the reason is never left to a debug line.
TEST(GltfReader, ARefusalSaysWhyOnItsOwnLine) {
    LogCapture log;
    test::Loaded l = test::readBytes(std::string("glTF\x01\0\0\0", 8) + std::string(16, '\0'), "old.glb");
    EXPECT_FALSE(l.ok);
    bool found = false;
    for (const std::string& line : log.lines())
        if (line.rfind("[ERROR] cannot load model ", 0) == 0) {
            found = true;
            EXPECT_NE(line.find("old.glb (binary glTF version 1 is not 2)"), std::string::npos) << line;
        }
    EXPECT_TRUE(found) << log.all();
    EXPECT_FALSE(log.contains("[debug] model ")) << log.all();
}

// A pipe that nobody writes to in place of a model, or of a model's buffer file, is refused at
// once: opening it the usual way waits for a writer for ever (a loader worker, and the stage
// it loads, with it).
TEST(GltfReader, APipeInPlaceOfAModelOrItsBufferIsRefusedAtOnce) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.glb").c_str(), 0644), 0);
    std::filesystem::create_directories(dir / "m");
    ASSERT_EQ(::mkfifo((dir / "m" / "buffer.bin").c_str(), 0644), 0);
    const auto text = dir.write("m/feature.gltf", test::featureDocument().text("buffer.bin"));
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& [path, why] :
         {std::pair{dir / "pipe.glb", "(cannot open it: not a regular file)"}, std::pair{text, "buffer.bin"}}) {
        LogCapture log;
        Model model;
        scene::ModelBuffers buffers;
        EXPECT_FALSE(model.readGltf(path, buffers)) << path;
        EXPECT_TRUE(log.contains("[ERROR] cannot load model " + path.string() + " (")) << log.all();
        EXPECT_TRUE(log.contains(why)) << log.all();
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
}

TEST(GltfReader, LogsItsSummaryLine) {
    LogCapture log;
    test::Loaded l = readDocument(test::featureDocument(), "models", "feature");
    ASSERT_TRUE(l.ok);
    EXPECT_TRUE(log.contains("model feature: 4 nodes, 2 meshes, 1 skins, 2 animations")) << log.all();
}
