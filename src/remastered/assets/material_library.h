#pragma once
// The modern pipeline's store of physically based material sets for the classic textures,
// the options of its map decodes and the process-wide switches of its DDS cache. The
// material sets themselves (index, decodes, the BC7 cache) are not part of this build yet:
// the library answers that no texture has a set, so every texture draws with its own map.
#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "app/core/math.h"

namespace vorn::gl {
class Texture;
}

namespace vorn::remastered {

// What the pipeline's initialisation fixes before any material loads.
struct MaterialOptions {
    bool useBc7 = true;             // maps kept BC7-compressed in the cache folder
    int maxMapSize = 2048;          // the largest side of a material map, texels
    bool quarterOriginals = true;   // a replaced 2001 texture goes back to a quarter a side
    bool releaseUnused = true;      // sets the new stage does not use are let go
    std::filesystem::path cacheDir; // the DDS cache files
    std::set<std::string> quarteredKeys;
};

// The material index's key of a texture path: lexically normal, relative to root when it
// lies under it, lower case, with forward slashes.
std::string materialKey(const std::filesystem::path& texture, const std::filesystem::path& root);

// Process-wide switches the cache files are read with (set by the initialisation from the
// marker files "PORTABLE" and "PACKAGED" before any decode runs).
class DdsCache {
public:
    static void setPortable(bool on);
    static void setPackaged(bool on);
    static bool portable();
    static bool packaged();
};

// A texture's physically based maps and the values of its "material.json" (what the draw
// code reads); none are made in this build.
struct MaterialSet {
    const gl::Texture* albedo = nullptr;
    const gl::Texture* normalHeight = nullptr;
    const gl::Texture* orms = nullptr;
    const gl::Texture* classes = nullptr;
    bool hasClasses = false;
    float parallaxDepth = 0, uvScale = 1, dirt = 1, puddles = 0;
    float planar[2] = {0, 0};
    bool roadLayer = false;
    float relief = 1, water = 0, gem = 0;
    float waterLook[4] = {1, 1, 1, 1}; // size, slope, reflect, muck
    bool hair = false;
    Vec3 hairCentre;
    float eyeCatchLight = 1, eyeOcclusionOpen = 1;
};

class MaterialLibrary {
public:
    explicit MaterialLibrary(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }
    void setOptions(const MaterialOptions& options) { options_ = options; }
    const MaterialOptions& options() const { return options_; }

    // The texture's material set, or none: always none in this build.
    const MaterialSet* materialFor(const gl::Texture* texture) const;
    // Whether the texture's set is still being decoded (no decode runs in this build).
    bool decodePending(const gl::Texture* texture) const;
    // Reads again at full size the 2001 textures the cache shrank; how many (none here).
    int restoreOriginals();

private:
    std::filesystem::path folder_;
    MaterialOptions options_;
};

} // namespace vorn::remastered
