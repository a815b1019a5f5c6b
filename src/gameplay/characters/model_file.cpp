/*
 * Chooses between a full load with the texture cache and a bare glTF read, whose local buffers are
 * dropped on return.
 */
#include "gameplay/characters/model_file.h"

#include "scene/model.h"

namespace vorn::gameplay {

std::shared_ptr<scene::Model> loadModelFile(const std::filesystem::path& path, gl::TextureCache* textures) {
    auto model = std::make_shared<scene::Model>();
    if (textures) return model->load(path, *textures) ? model : nullptr;
    scene::ModelBuffers buffers;
    return model->readGltf(path, buffers) ? model : nullptr;
}

} // namespace vorn::gameplay
