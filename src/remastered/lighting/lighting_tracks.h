#pragma once
// The per-stage lighting tracks. Not part of this build yet: no stage has a track, so every
// stage is lit by its base look.
#include <filesystem>

namespace vorn::remastered {

// VORN_LIGHTING_DIR as it stands when set, else assetRoot / "lighting".
std::filesystem::path lightingDir(const std::filesystem::path& assetRoot);

class LightingTracks {
public:
    explicit LightingTracks(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

} // namespace vorn::remastered
