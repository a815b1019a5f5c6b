/*
 * Flattens a binary glTF model into one vertex list and one index list. readGlbMesh loads the
 * model and walks the node tree from its roots through addNode, which carries the accumulated
 * world matrix down by recursion. At each mesh node the positions are transformed and appended,
 * and the indices are shifted to match. Matrices are column-major double[16], so translation sits
 * in elements 12 to 14.
 */
#include "glb_mesh.h"

#include <cstring>

#include <tiny_gltf.h>

namespace vorn::test {
namespace {

// Computes out = a * b. The product is built in r first, so out may be the same array as a or b;
// localMatrix relies on this.
void multiply(const double* a, const double* b, double* out) {
    double r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[4 * k + row] * b[4 * c + k];
            r[4 * c + row] = s;
        }
    std::memcpy(out, r, sizeof r);
}

// A full 16-element matrix wins outright. Otherwise the result is T * R * S, so a point is scaled,
// then rotated, then moved, and an absent part stays identity.
void localMatrix(const tinygltf::Node& node, double* m) {
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof identity);
    if (node.matrix.size() == 16) {
        for (int i = 0; i < 16; ++i) m[i] = node.matrix[size_t(i)];
        return;
    }
    double t[16], r[16], s[16];
    std::memcpy(t, identity, sizeof t);
    std::memcpy(r, identity, sizeof r);
    std::memcpy(s, identity, sizeof s);
    if (node.translation.size() == 3)
        for (int i = 0; i < 3; ++i) t[12 + i] = node.translation[size_t(i)];
    if (node.scale.size() == 3)
        for (int i = 0; i < 3; ++i) s[5 * i] = node.scale[size_t(i)];
    if (node.rotation.size() == 4) {
        const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        // Quaternion to matrix, one column per line. A quarter turn about z has z = w = 0.7071,
        // giving r[0] = 0 and r[1] = 1, so the x axis lands on y.
        r[0] = 1 - 2 * (y * y + z * z), r[1] = 2 * (x * y + z * w), r[2] = 2 * (x * z - y * w);
        r[4] = 2 * (x * y - z * w), r[5] = 1 - 2 * (x * x + z * z), r[6] = 2 * (y * z + x * w);
        r[8] = 2 * (x * z + y * w), r[9] = 2 * (y * z - x * w), r[10] = 1 - 2 * (x * x + y * y);
    }
    multiply(t, r, m);
    multiply(m, s, m);
}

const unsigned char* accessorData(const tinygltf::Model& model, const tinygltf::Accessor& a, size_t& stride) {
    const tinygltf::BufferView& view = model.bufferViews[size_t(a.bufferView)];
    const int elementSize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType)) *
                            tinygltf::GetNumComponentsInType(uint32_t(a.type));
    // A byteStride of 0 means tightly packed: float triples then step by 4 * 3 = 12 bytes. The
    // returned pointer points into the model's buffer and lives no longer than it.
    stride = view.byteStride ? view.byteStride : size_t(elementSize);
    return model.buffers[size_t(view.buffer)].data.data() + view.byteOffset + a.byteOffset;
}

void addNode(const tinygltf::Model& model, int index, const double* parent, GlbMesh& out) {
    const tinygltf::Node& node = model.nodes[size_t(index)];
    double local[16], world[16];
    localMatrix(node, local);
    multiply(parent, local, world);
    if (node.mesh >= 0)
        for (const tinygltf::Primitive& prim : model.meshes[size_t(node.mesh)].primitives) {
            if (prim.indices < 0 || !prim.attributes.count("POSITION")) continue;
            const tinygltf::Accessor& pa = model.accessors[size_t(prim.attributes.at("POSITION"))];
            // Taken before this primitive's vertices are appended. With 100 vertices already
            // stored, its local index 3 becomes 103.
            const uint32_t base = uint32_t(out.vertexCount());
            size_t stride = 0;
            const unsigned char* p = accessorData(model, pa, stride);
            for (size_t v = 0; v < pa.count; ++v) {
                float f[3];
                std::memcpy(f, p + v * stride, sizeof f);
                for (int r = 0; r < 3; ++r)
                    out.positions.push_back(
                        float(world[r] * f[0] + world[4 + r] * f[1] + world[8 + r] * f[2] + world[12 + r]));
            }
            const tinygltf::Accessor& ia = model.accessors[size_t(prim.indices)];
            // Overwrites stride, so the position loop must be finished by now.
            const unsigned char* q = accessorData(model, ia, stride);
            for (size_t i = 0; i < ia.count; ++i) {
                uint32_t value = 0;
                if (ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) std::memcpy(&value, q + i * stride, 4);
                else if (ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                    uint16_t s;
                    std::memcpy(&s, q + i * stride, 2);
                    value = s;
                } else value = q[i * stride];
                out.indices.push_back(base + value);
            }
        }
    // Children get this node's world matrix even when the node has no mesh.
    for (int child : node.children) addNode(model, child, world, out);
}

} // namespace

bool readGlbMesh(const std::filesystem::path& file, GlbMesh& out, std::string* why) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    if (!loader.LoadBinaryFromFile(&model, &err, &warn, file.string())) {
        if (why) *why = err;
        return false;
    }
    // Cleared only after a successful load, so a failure leaves the caller's mesh as it was.
    out = {};
    static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A negative defaultScene means the file names none, and the first scene is used.
    const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (model.scenes.empty()) {
        for (size_t n = 0; n < model.nodes.size(); ++n) addNode(model, int(n), identity, out);
    } else {
        for (int n : model.scenes[size_t(scene)].nodes) addNode(model, n, identity, out);
    }
    return true;
}

} // namespace vorn::test
