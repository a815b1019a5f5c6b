#pragma once
// The triangles of a binary glTF file as one indexed mesh (positions in metres after each
// node's transform, primitives appended), for the simplifier's tests and benchmark.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::test {

struct GlbMesh {
    std::vector<float> positions; // x, y, z per vertex
    std::vector<uint32_t> indices;
    size_t vertexCount() const { return positions.size() / 3; }
};

// False with a reason when the file cannot be read.
bool readGlbMesh(const std::filesystem::path& file, GlbMesh& out, std::string* why = nullptr);

} // namespace vorn::test
