#include "gameplay/characters/model_file.h"

#include "scene/model.h"

namespace vorn::gameplay {

ModelFile readModelFile(const std::filesystem::path& path) {
    auto model = std::make_shared<scene::Model>();
    auto buffers = std::make_shared<scene::ModelBuffers>();
    if (!model->readGltf(path, *buffers)) return {};
    return {std::move(model), std::move(buffers)};
}

} // namespace vorn::gameplay
