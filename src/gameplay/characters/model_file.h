#pragma once
// A model read from its file for the stage and its fighters, with the vertex and index
// streams that the drawing side turns into GPU buffers.
#include <filesystem>
#include <memory>

namespace vorn::scene {
class Model;
struct ModelBuffers;
} // namespace vorn::scene

namespace vorn::gameplay {

struct ModelFile {
    std::shared_ptr<scene::Model> model;          // null when the file could not be read
    std::shared_ptr<scene::ModelBuffers> buffers; // its parts' streams, for the upload
};

// Reads a .glb or .gltf model; an empty record (the reader has logged why) when it cannot.
ModelFile readModelFile(const std::filesystem::path& path);

} // namespace vorn::gameplay
