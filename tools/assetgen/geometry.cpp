/*
 * Builds meshes as parallel vertex streams plus a triangle list, then turns them into glTF JSON.
 * Shapes are appended quad by quad in the game's frame, and nothing is mirrored until primitive()
 * copies the streams into the document, so a mesh can keep growing or be written again.
 */
#include "assetgen/geometry.h"

#include <nlohmann/json.hpp>

namespace vorn::assetgen {

// Pass colour and binding for every shape of a mesh or for none: primitive() writes those streams
// once they hold anything, and glTF wants equal counts in all attributes.
void MeshData::quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const UvRect& uv,
                    const Binding* binding, const std::array<float, 4>* colour) {
    // Indices count from the vertices already there: the second quad has base 4 and adds 4, 5, 6
    // and 4, 6, 7.
    const uint32_t base = uint32_t(positions.size());
    const Vec3 n = normalize(cross(b - a, c - a));
    const Vec3 corners[4] = {a, b, c, d};
    // Corner a gets (u0, v1) and c the opposite (u1, v0), so the side from a to b carries the
    // image's v1 edge.
    const std::array<float, 2> uvs4[4] = {{uv.u0, uv.v1}, {uv.u1, uv.v1}, {uv.u1, uv.v0}, {uv.u0, uv.v0}};
    for (int i = 0; i < 4; ++i) {
        positions.push_back(corners[i]);
        normals.push_back(n);
        uvs.push_back(uvs4[i]);
        if (colour) colours.push_back(*colour);
        if (binding) {
            joints.push_back(binding->joints);
            weights.push_back(binding->weights);
        }
    }
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Faces share no corners, which keeps each normal flat: a box adds 24 vertices and 36 indices.
void MeshData::box(const Vec3& lo, const Vec3& hi, const UvRect& uv, const Binding* binding,
                   const std::array<float, 4>* colour) {
    const float lx = lo.x, ly = lo.y, lz = lo.z, hx = hi.x, hy = hi.y, hz = hi.z;
    quad({hx, ly, lz}, {hx, hy, lz}, {hx, hy, hz}, {hx, ly, hz}, uv, binding, colour); // +x
    quad({lx, ly, lz}, {lx, ly, hz}, {lx, hy, hz}, {lx, hy, lz}, uv, binding, colour); // -x
    quad({lx, hy, lz}, {lx, hy, hz}, {hx, hy, hz}, {hx, hy, lz}, uv, binding, colour); // +y
    quad({lx, ly, lz}, {hx, ly, lz}, {hx, ly, hz}, {lx, ly, hz}, uv, binding, colour); // -y
    quad({lx, ly, hz}, {hx, ly, hz}, {hx, hy, hz}, {lx, hy, hz}, uv, binding, colour); // +z
    quad({lx, ly, lz}, {lx, hy, lz}, {hx, hy, lz}, {hx, ly, lz}, uv, binding, colour); // -z
}

namespace {
std::vector<Vec3> mirrored(const std::vector<Vec3>& v) {
    std::vector<Vec3> out;
    out.reserve(v.size());
    for (const Vec3& p : v) out.push_back(glb::fileFromGame(p));
    return out;
}
} // namespace

nlohmann::json primitive(glb::Document& doc, const MeshData& mesh, int material,
                         const std::vector<MorphTarget>& targets) {
    nlohmann::json attributes = {{"POSITION", doc.addVec3(mirrored(mesh.positions), true)},
                                 {"NORMAL", doc.addVec3(mirrored(mesh.normals))},
                                 {"TEXCOORD_0", doc.addVec2(mesh.uvs)}};
    if (!mesh.colours.empty()) attributes["COLOR_0"] = doc.addVec4(mesh.colours);
    if (!mesh.joints.empty()) {
        attributes["JOINTS_0"] = doc.addJoints(mesh.joints);
        attributes["WEIGHTS_0"] = doc.addVec4(mesh.weights);
    }
    // The z is negated by hand because these are four-part values; the fourth part passes
    // unchanged.
    if (!mesh.cor.empty()) {
        std::vector<std::array<float, 4>> cor;
        for (const auto& c : mesh.cor) cor.push_back({c[0], c[1], -c[2], c[3]});
        attributes["_COR"] = doc.addVec4(cor);
    }
    std::vector<uint32_t> indices = mesh.indices;
    // Mirroring turns triangles inside out, so 0, 1, 2 becomes 0, 2, 1. The swap works on a copy.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) std::swap(indices[t + 1], indices[t + 2]);
    nlohmann::json p = {{"attributes", attributes}, {"indices", doc.addIndices(indices)}, {"mode", 4}};
    // A negative material leaves the key out.
    if (material >= 0) p["material"] = material;
    if (!targets.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const MorphTarget& t : targets) {
            nlohmann::json a = {{"POSITION", doc.addVec3(mirrored(t.positions), true)}};
            if (!t.normals.empty()) a["NORMAL"] = doc.addVec3(mirrored(t.normals));
            list.push_back(a);
        }
        p["targets"] = list;
    }
    return p;
}

nlohmann::json node(const std::string& name, const Vec3& translation, const Quat& rotation) {
    nlohmann::json n = {{"name", name}};
    // glTF takes a missing translation or rotation as identity, so leaving them out changes
    // nothing.
    if (!(translation == Vec3{})) {
        const Vec3 t = glb::fileFromGame(translation);
        n["translation"] = {t.x, t.y, t.z};
    }
    if (!(rotation == Quat{})) n["rotation"] = glb::fileQuat(rotation);
    return n;
}

} // namespace vorn::assetgen
