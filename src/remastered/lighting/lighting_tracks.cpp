#include "remastered/lighting/lighting_tracks.h"

#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::remastered {

std::filesystem::path lightingDir(const std::filesystem::path& assetRoot) {
    if (const char* dir = switches::text(Switch::LightingDir)) return dir;
    return assetRoot / "lighting";
}

LightingTracks::LightingTracks(std::filesystem::path folder) : folder_(std::move(folder)) {
    logInfo("lighting: lighting tracks are not part of this build yet; every stage keeps its base look ({})",
            folder_.string());
}

} // namespace vorn::remastered
