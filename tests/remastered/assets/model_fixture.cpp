/*
 * Builds small meshes in memory and writes them, or a plain-coloured picture, to disk for tests to
 * load. The primitive builders fill positions and triangle indices only; the model writer derives
 * the other vertex attributes and gives each mesh its own root node. Skinned meshes share one
 * skin, whose single joint is node 0, so that node has to be added first.
 */
#include "remastered/assets/model_fixture.h"

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "glb/glb_writer.h"
#include "support/picture.h"

namespace vorn::test {

FixturePrimitive boxPrimitive(const Vec3& lo, const Vec3& hi, bool skinned) {
    FixturePrimitive p;
    p.skinned = skinned;
    // Bits 0, 1 and 2 of the corner number pick hi over lo in x, y and z: corner 5 is (hi.x, lo.y,
    // hi.z).
    for (int c = 0; c < 8; ++c) p.positions.push_back({c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z});
    // Wound counter-clockwise seen from outside, as long as lo is below hi on each axis.
    p.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return p;
}

FixturePrimitive gridPrimitive(int n, float size, bool skinned) {
    FixturePrimitive p;
    p.skinned = skinned;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = size * float(i) / float(n), z = size * float(j) / float(n);
            p.positions.push_back({x, 0.05f * std::sin(6 * x) * std::cos(5 * z), z});
        }
    const uint32_t row = uint32_t(n + 1);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // With n = 2 a row has 3 vertices, so quad (1, 1) starts at a = 4 and gives 4, 7, 5
            // and 5, 7, 8, facing +y.
            const uint32_t a = uint32_t(j) * row + uint32_t(i);
            p.indices.insert(p.indices.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
        }
    return p;
}

void writeFixtureModel(const std::filesystem::path& path, const std::vector<FixtureMesh>& meshes) {
    glb::Document doc;
    bool anySkinned = false;
    std::vector<int> skinnedNodes;
    // Node 0 is the joint of the skinned meshes.
    doc.add("nodes", {{"name", "joint"}});
    doc.addRoot(0);
    for (const FixtureMesh& m : meshes) {
        nlohmann::json prims = nlohmann::json::array();
        bool skinned = false;
        for (const FixturePrimitive& p : m.primitives) {
            // Every normal points up, even on the sides of a box.
            std::vector<Vec3> normals(p.positions.size(), Vec3{0, 1, 0});
            std::vector<std::array<float, 2>> uvs;
            for (const Vec3& v : p.positions) uvs.push_back({v.x, v.z});
            nlohmann::json attributes = {{"POSITION", doc.addVec3(p.positions, true)},
                                         {"NORMAL", doc.addVec3(normals)},
                                         {"TEXCOORD_0", doc.addVec2(uvs)}};
            if (p.skinned) {
                // Value-initialised to zeros: each vertex names entry 0 of the skin's joint list,
                // and the weights below give it full influence.
                attributes["JOINTS_0"] = doc.addJoints(std::vector<std::array<uint8_t, 4>>(p.positions.size()));
                attributes["WEIGHTS_0"] =
                    doc.addVec4(std::vector<std::array<float, 4>>(p.positions.size(), {1, 0, 0, 0}));
                // One skinned primitive is enough for the whole node to get the skin.
                skinned = true;
            }
            prims.push_back({{"attributes", attributes}, {"indices", doc.addIndices(p.indices)}, {"mode", 4}});
        }
        const int mesh = doc.add("meshes", {{"name", m.name}, {"primitives", prims}});
        const int node = doc.add("nodes", {{"name", m.name}, {"mesh", mesh}});
        doc.addRoot(node);
        if (skinned) {
            skinnedNodes.push_back(node);
            anySkinned = true;
        }
    }
    if (anySkinned) {
        const int skin =
            doc.add("skins", {{"joints", {0}}, {"inverseBindMatrices", doc.addMat4(std::vector<Mat4>(1))}});
        for (int n : skinnedNodes) doc.json()["nodes"][size_t(n)]["skin"] = skin;
    }
    std::string error;
    // A failed ASSERT returns from this function only; the calling test carries on.
    ASSERT_TRUE(doc.write(path, error)) << error;
}

void writeFixturePng(const std::filesystem::path& path, int w, int h, std::array<uint8_t, 4> rgba) {
    Picture p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), rgba.begin(), rgba.end());
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(writePicture(path, p));
}

} // namespace vorn::test
