/*
 * Builds glTF documents in memory and reads them back through the model reader, so that tests can
 * compare what went in with what came out. The small builders add accessors to a document and
 * return JSON primitives, which addMeshNode wraps in a mesh and a root node. The read helpers then
 * write the bytes to a temporary file and hand its path to readGltf. Documents refer to their
 * objects by index, so the order of the add calls is part of the result.
 */
#include "scene/gltf_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace vorn::test {

using nlohmann::json;

Loaded readDocument(const glb::Document& doc, const std::string& folder, const std::string& name) {
    TempDir dir;
    std::string error;
    const auto path = dir.path() / folder / (name + ".glb");
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed write is recorded
    // and the read still runs.
    EXPECT_TRUE(doc.write(path, error)) << error;
    Loaded l;
    // A refusal is only stored in ok, since many tests expect one; an exception from the reader
    // passes on to the caller.
    l.ok = l.model.readGltf(path, l.buffers);
    return l;
}

Loaded readBytes(const std::string& bytes, const std::string& name) {
    TempDir dir;
    const auto path = dir.write(name, bytes);
    Loaded l;
    l.ok = l.model.readGltf(path, l.buffers);
    return l;
}

json trianglePrimitive(glb::Document& doc, const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
    // Braced lists are evaluated left to right, so in a fresh document the positions are accessor
    // 0 and the indices accessor 1. The tests of malformed documents patch them by these numbers.
    return {{"attributes", {{"POSITION", doc.addVec3(positions, true)}}}, {"indices", doc.addIndices(indices)}};
}

int addMeshNode(glb::Document& doc, const std::string& meshName, const std::vector<json>& primitives, int material) {
    json prims = json::array();
    for (json p : primitives) {
        // Works on a copy of the primitive. A negative material leaves the primitive's own choice,
        // while 0 or above replaces it.
        if (material >= 0) p["material"] = material;
        prims.push_back(p);
    }
    const int mesh = doc.add("meshes", {{"name", meshName}, {"primitives", prims}});
    const int node = doc.add("nodes", {{"name", meshName}, {"mesh", mesh}});
    doc.addRoot(node);
    return node;
}

// Several references are plain numbers, so keep the order of the adds: nodes 0 to 3 are root,
// spine, body and prop, and the body names skin 0 before that skin is added.
glb::Document featureDocument() {
    glb::Document doc;
    const int mat = doc.add(
        "materials", {{"name", "skin"},
                      {"extras",
                       {{"d3dMaterial", {{"diffuse", {1, 0.5, 0.25, 1}}, {"power", 4}, {"specularEnable", true}}},
                        {"renderState", "NERS_1LTAlp"},
                        {"textureFactor", "FF808080"},
                        {"textures", {"skin.bmp"}}}}});
    // This is material 1, which the wind primitive names by number.
    doc.add("materials", {{"name", "plain"}});

    // Joints: root (node 0) and a child one unit up (node 1).
    const int root = doc.add(
        "nodes",
        {{"name", "BIP01"}, {"translation", {0, 0, 0}}, {"children", {1}}, {"extras", {{"heightFromClip", true}}}});
    doc.add("nodes", {{"name", "BIP01 SPINE"}, {"translation", {0, 1, 0}}, {"rotation", {0, 0, 0, 1}}});
    doc.addRoot(root);

    // A skinned quad strip with interleaved position and normal (stride 24).
    const std::vector<Vec3> pos = {{-1, 0, 0}, {1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {-1, 2, 0}, {1, 2, 0}};
    std::vector<float> inter;
    // Six floats a vertex make the stride of 24 bytes, with the normal 12 bytes in.
    for (const Vec3& p : pos) inter.insert(inter.end(), {p.x, p.y, p.z, 0, 0, 1});
    const int view = doc.addView(inter.data(), inter.size() * 4, glb::kArrayBuffer, 24);
    const int posAcc = doc.addAccessor(view, 0, glb::kFloat, pos.size(), "VEC3");
    // glTF requires min and max for positions; these are the extremes of pos and must change with
    // it.
    doc.json()["accessors"][size_t(posAcc)]["min"] = {-1, 0, 0};
    doc.json()["accessors"][size_t(posAcc)]["max"] = {1, 2, 0};
    const int nrmAcc = doc.addAccessor(view, 12, glb::kFloat, pos.size(), "VEC3");
    const int joints =
        doc.addJoints({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
    // The even split at vertices 2 and 3 is stored as 128 and 127, because the bytes must sum to
    // 255.
    const int weights =
        doc.addVec4({{1, 0, 0, 0}, {1, 0, 0, 0}, {0.5, 0.5, 0, 0}, {0.5, 0.5, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}});
    const int uv = doc.addVec2({{0, 0}, {1, 0}, {0, 0.5}, {1, 0.5}, {0, 1}, {1, 1}});
    const int cor =
        doc.addVec4({{0, 0, 1, 0.5}, {0, 0, 1, 0.5}, {0, 1, 1, 0.5}, {0, 1, 1, 0.5}, {0, 1, 1, 0.5}, {0, 1, 1, 0.5}});
    // A colour accessor that starts as zeros and gets two values from a sparse section.
    const int colour = doc.addAccessor(-1, 0, glb::kFloat, pos.size(), "VEC4");
    // Vertex 1 becomes opaque red and vertex 4 opaque green; the others stay zero, alpha included.
    const std::vector<uint16_t> sparseIdx = {1, 4};
    const std::vector<float> sparseVal = {1, 0, 0, 1, 0, 1, 0, 1};
    const int iv = doc.addView(sparseIdx.data(), sparseIdx.size() * 2);
    const int vv = doc.addView(sparseVal.data(), sparseVal.size() * 4);
    doc.json()["accessors"][size_t(colour)]["sparse"] = {
        {"count", 2},
        {"indices", {{"bufferView", iv}, {"componentType", glb::kUnsignedShort}}},
        {"values", {{"bufferView", vv}}}};
    // Together the targets cover three cases of the first one's share: 0.1 of 0.2 gives 0.5 at
    // vertex 0, 0.2 of 0.2 gives 1 at vertex 2, and no movement at vertex 4 also gives 1.
    const std::vector<Vec3> d0 = {{0, 0, 0.1f}, {0, 0, 0.1f}, {0, 0, 0.2f}, {0, 0, 0.2f}, {0, 0, 0}, {0, 0, 0}};
    const std::vector<Vec3> d1 = {{0, 0, 0.1f}, {0, 0, 0.1f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    json body = {{"attributes",
                  {{"POSITION", posAcc},
                   {"NORMAL", nrmAcc},
                   {"TEXCOORD_0", uv},
                   {"JOINTS_0", joints},
                   {"WEIGHTS_0", weights},
                   {"COLOR_0", colour},
                   {"_COR", cor}}},
                 {"indices", doc.addIndices({0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5})},
                 {"material", mat},
                 {"targets", {{{"POSITION", doc.addVec3(d0)}}, {{"POSITION", doc.addVec3(d1)}}}},
                 {"extras",
                  {{"rh_corrective",
                    {{"pair", true},
                     {"drivers",
                      {{{"joint", 1}, {"parent", 0}, {"dir", {0, 0, 1}}, {"out", {0, 1, 0}}, {"deg", {10, 80}}}}}}}}}};
    // The reader makes no part of a primitive without indices but still counts it, so the wind
    // primitive becomes part 1 with the name suffix #2.
    json noIndices = {{"attributes", {{"POSITION", posAcc}}}};
    json wind = trianglePrimitive(doc, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    wind["attributes"]["_WIND"] = doc.addVec4({{0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 0, 0}, {1, 1, 1, 1}});
    wind["material"] = 1;
    const int bodyMesh = doc.add(
        "meshes",
        {{"name", "body"}, {"primitives", {body, noIndices, wind}}, {"extras", {{"legacy", {{"opaque", false}}}}}});
    const int bodyNode =
        doc.add("nodes", {{"name", "body"}, {"mesh", bodyMesh}, {"skin", 0}, {"extras", {{"note", "läuft"}}}});
    doc.addRoot(bodyNode);
    Mat4 ib0, ib1;
    // Element 13 is the Y translation; -1 undoes the spine's rest height of 1.
    ib1.m[13] = -1;
    doc.add("skins", {{"joints", {0, 1}}, {"inverseBindMatrices", doc.addMat4({ib0, ib1})}});

    // A rigid prop with a fixed matrix and a hold offset.
    const int prop = addMeshNode(doc, "prop", {trianglePrimitive(doc, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2})});
    // Column-major, so the translation is (2, 0, 3), which the reader mirrors to (2, 0, -3).
    doc.json()["nodes"][size_t(prop)]["matrix"] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 3, 1};
    doc.json()["nodes"][size_t(prop)]["extras"] = {{"holdOffset", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1}}};

    // Animations: rotation and translation of the spine; one with only morph weights.
    const int times = doc.addScalars({0, 0.5f, 1});
    // Turns of 0, 45 and 90 degrees about Z, as the quaternion holds the sine and cosine of half
    // the angle.
    const int rot = doc.addVec4({{0, 0, 0, 1}, {0, 0, 0.3826834f, 0.9238795f}, {0, 0, 0.7071068f, 0.7071068f}}, 0);
    const int move = doc.addVec3({{0, 1, 0}, {0, 1.5f, 0.5f}, {0, 2, 1}}, false, 0);
    doc.add("animations", {{"name", "Bend"},
                           {"samplers", {{{"input", times}, {"output", rot}}, {{"input", times}, {"output", move}}}},
                           {"channels",
                            {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}},
                             {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}}}},
                           {"extras", {{"keyFramesPerSecond", 30}}}});
    // Two weights for each of three keys, one per morph target.
    const int w = doc.addFloats({0, 0, 1, 1, 0, 0}, "SCALAR", 0);
    doc.add("animations", {{"name", "morph"},
                           {"samplers", {{{"input", times}, {"output", w}}}},
                           {"channels", {{{"sampler", 0}, {"target", {{"node", bodyNode}, {"path", "weights"}}}}}}});
    return doc;
}

const scene::MeshBuffers* partBuffers(const Loaded& l, int mesh, int part) {
    // The part index counts only the parts the reader kept. The pointer leads into l, so l must
    // outlive it.
    for (const auto& p : l.buffers.parts)
        if (p.mesh == mesh && p.part == part) return &p;
    return nullptr;
}

} // namespace vorn::test
