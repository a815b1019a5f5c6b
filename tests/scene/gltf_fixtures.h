#pragma once
// Small glTF documents for the reader's tests, written in the file's own frame so that the
// tests see the reader's conversions.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "glb/glb_writer.h"
#include "scene/model.h"

namespace vorn::test {

struct Loaded {
    bool ok = false;
    scene::Model model;
    scene::ModelBuffers buffers;
};

// Writes the document as folder/name.glb in a fresh temporary folder and reads it.
Loaded readDocument(const glb::Document& doc, const std::string& folder = "models", const std::string& name = "test");
Loaded readBytes(const std::string& bytes, const std::string& name = "test.glb");

// A primitive over plain positions (file frame) and indices; more attributes via extra.
nlohmann::json trianglePrimitive(glb::Document& doc, const std::vector<Vec3>& positions,
                                 const std::vector<uint32_t>& indices);

// A mesh of the given primitives on a new root node; answers the node.
int addMeshNode(glb::Document& doc, const std::string& meshName, const std::vector<nlohmann::json>& primitives,
                int material = -1);

// A document that uses every feature the reader knows: materials with extras, two meshes
// with several primitives, interleaved and sparse accessors, a skin with inverse binds,
// a corrective, custom streams and animations. Used as the seed of the fuzz test.
glb::Document featureDocument();

// The vertex buffers of the part named by mesh and part index.
const scene::MeshBuffers* partBuffers(const Loaded& l, int mesh, int part);

} // namespace vorn::test
