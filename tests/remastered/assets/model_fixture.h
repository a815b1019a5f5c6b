#pragma once
// Small glTF model files for the geometry tests: meshes of boxes or grids, rigid or bound to
// one joint, written with the sample generator's .glb writer.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/math.h"

namespace vorn::test {

struct FixturePrimitive {
    std::vector<Vec3> positions;
    std::vector<uint32_t> indices;
    bool skinned = false;
};

// An axis-aligned box (12 triangles).
FixturePrimitive boxPrimitive(const Vec3& lo, const Vec3& hi, bool skinned = false);
// A wavy sheet of n x n quads over size x size metres (2 n^2 triangles), its vertices shared.
FixturePrimitive gridPrimitive(int n, float size, bool skinned = false);

struct FixtureMesh {
    std::string name;
    std::vector<FixturePrimitive> primitives;
};

// Writes the meshes, one node each (with a one-joint skin for the skinned ones).
void writeFixtureModel(const std::filesystem::path& path, const std::vector<FixtureMesh>& meshes);

// A w x h PNG of one colour.
void writeFixturePng(const std::filesystem::path& path, int w, int h, std::array<uint8_t, 4> rgba);

} // namespace vorn::test
