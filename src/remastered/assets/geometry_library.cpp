#include "remastered/assets/geometry_library.h"

#include "app/core/log.h"
#include "gl/texture.h"

namespace vorn::remastered {

bool DetailPart::textureHasAlpha() const { return texture && texture->hasAlpha; }

GeometryLibrary::GeometryLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {
    logInfo("geometry: detail meshes are not part of this build yet ({})", folder_.string());
}

const DetailSet* GeometryLibrary::detailFor(const scene::GpuMesh*) const { return nullptr; }

const GrassField* GeometryLibrary::grassFor(const scene::GpuMesh*) const { return nullptr; }

} // namespace vorn::remastered
