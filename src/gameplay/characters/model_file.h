#pragma once
// Loads a model for the stage and its fighters.
#include <filesystem>
#include <memory>

namespace vorn::scene {
class Model;
}
namespace vorn::gl {
class TextureCache;
}

namespace vorn::gameplay {

// The model of a .glb or .gltf file, its vertex arrays made and its textures looked up in
// the cache; without a texture cache (no GL context) only read. Null (the reader has
// logged why) when it cannot be read.
std::shared_ptr<scene::Model> loadModelFile(const std::filesystem::path& path, gl::TextureCache* textures);

} // namespace vorn::gameplay
