#include "remastered/assets/geometry_library.h"

#include "app/core/log.h"

namespace vorn::remastered {

GeometryLibrary::GeometryLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {
    logInfo("geometry: detail meshes are not part of this build yet ({})", folder_.string());
}

} // namespace vorn::remastered
