#pragma once
// Meshes authored in the game's frame (left-handed, y up, characters facing -z) and their
// conversion into glTF primitives in the file's frame: positions and directions mirrored
// across Z, every triangle's winding reversed so that it stays counter-clockwise seen from
// outside in the file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"
#include "glb/glb_writer.h"

namespace vorn::assetgen {

struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// The joints and weights that every vertex of a shape gets.
struct Binding {
    std::array<uint8_t, 4> joints{0, 0, 0, 0};
    std::array<float, 4> weights{1, 0, 0, 0};
};

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<float, 4>> colours;  // empty: no COLOR_0
    std::vector<std::array<uint8_t, 4>> joints; // empty: not skinned
    std::vector<std::array<float, 4>> weights;
    std::vector<std::array<float, 4>> cor; // "_COR" per vertex (xyz in the game frame), or empty
    std::vector<uint32_t> indices;         // triangles, counter-clockwise seen from outside

    // A flat quad a, b, c, d (counter-clockwise seen from outside).
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const UvRect& uv,
              const Binding* binding = nullptr, const std::array<float, 4>* colour = nullptr);
    // An axis-aligned box with flat faces.
    void box(const Vec3& lo, const Vec3& hi, const UvRect& uv, const Binding* binding = nullptr,
             const std::array<float, 4>* colour = nullptr);
    size_t vertexCount() const { return positions.size(); }
};

// Morph target deltas in the game frame.
struct MorphTarget {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals; // may be empty
};

// Writes the mesh's streams into the document and answers the glTF primitive.
nlohmann::json primitive(glb::Document& doc, const MeshData& mesh, int material,
                         const std::vector<MorphTarget>& targets = {});

// A node object with a game-frame translation and rotation (identity ones are left out).
nlohmann::json node(const std::string& name, const Vec3& translation, const Quat& rotation = {});

} // namespace vorn::assetgen
