#pragma once
// The modern pipeline's store of physically based material sets for the classic textures.
// "materials/index.json" names, per classic texture, the folder of its set (three maps and a
// "material.json"). The first request for a named texture starts a decode of its folder in
// the background and answers that there is no set yet, so the part draws with its plain
// texture; finished decodes become GL texture sets a few at a time (makeReady). Each set
// remembers the stage that asked for it last; at a stage's start the sets the new stage did
// not ask for are let go, and the originals that sets replace are shrunk to a quarter a side
// (and read again at full size before another pipeline takes over).
//
// With the cache on, every map comes from its cache file (BC7, or RGBA8 where BC7 loses too
// much) or is made from its PNG and written there (dds_cache.h); BC7 maps are uploaded as
// BPTC, or decoded into the same texels first where the renderer draws on the CPU. Without
// it, maps are decoded from their PNGs and uploaded uncompressed.
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/core/math.h"
#include "gl/texture.h"
#include "remastered/assets/dds_cache.h"

namespace vorn::remastered {

// What the pipeline's initialisation fixes before any material loads.
struct MaterialOptions {
    bool useBc7 = true;             // maps kept BC7-compressed in the cache folder
    bool decodeBc7 = false;         // BC7 maps uploaded decoded, as RGBA8 (a renderer that draws on the CPU)
    int maxMapSize = 1 << 30;       // the largest side of an uploaded map level, texels
    bool quarterOriginals = true;   // a replaced 2001 texture goes back to a quarter a side
    bool releaseUnused = true;      // sets the new stage does not use are let go
    std::filesystem::path cacheDir; // the DDS cache files
    std::set<std::string> quarteredKeys;
};

// Whether the GL renderer of that name draws on the CPU: Mesa's llvmpipe or softpipe, OpenSWR,
// Microsoft's GDI generic or basic render driver.
bool softwareRasteriser(std::string_view renderer);
// Anisotropic filtering for the material maps and the road layer: the driver offers it and is
// no software rasteriser, whose anisotropic reads of these maps leave dark columns down walls
// seen edge-on. Asked of the current context once.
bool anisotropicFiltering();

// The comparison key of a texture file path: the path made lexically normal, as text, with
// every ASCII letter in lower case. Both sides of a match are built with it (the package's
// list of originals carried at a quarter, and the originals' own paths).
std::string materialKey(const std::filesystem::path& path);

// A texture's physically based maps and the values of its "material.json" (what the draw
// code reads). The set owns its textures; the pointers are null for a map it lacks.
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

    gl::Texture albedoMap, normalHeightMap, ormsMap, classesMap;

    MaterialSet() = default;
    MaterialSet(const MaterialSet&) = delete;
    MaterialSet& operator=(const MaterialSet&) = delete;
};

// The material values of a "material.json", with the defaults of a fresh set.
struct MaterialValues {
    float parallaxDepth = 0, uvScale = 1, dirt = 1, puddles = 0;
    float planar[2] = {0, 0};
    bool roadLayer = false;
    float relief = 1, water = 0, gem = 0;
    float waterLook[4] = {1, 1, 1, 1};
    bool hair = false;
    Vec3 hairCentre;
    float eyeCatchLight = 1, eyeOcclusionOpen = 1;
};
// Reads the text of a "material.json"; throws on a text that is not JSON, not an object,
// lacks "generated" or holds a value of the wrong type.
MaterialValues readMaterialValues(const std::string& text);

class MaterialLibrary {
public:
    // The result of one folder's decode (on a task of its own).
    struct Decoded {
        MaterialMap albedo, normalHeight, orms;
        std::vector<uint8_t> classesPixels;
        int classesWidth = 0, classesHeight = 0;
        int mapsFromCache = 0, mapsMade = 0;
        int mapsUncompressed = 0; // of a complete result: its maps that are not BC7
        double secondsMaking = 0;
        MaterialValues values;
        bool complete = false;
        std::unique_ptr<MaterialSet> set; // already uploaded on the loader's context
        double megabytes = 0;
    };
    // The counters since the stage's loading began.
    struct LoadStats {
        int mapsFromCache = 0, mapsMade = 0, mapsUncompressed = 0;
        double secondsMaking = 0;
    };
    struct Released {
        int count = 0;
        double megabytes = 0;
    };
    struct Shrunk {
        int count = 0;
        double megabytesBefore = 0, megabytesAfter = 0;
    };

    // Reads "index.json" of the folder.
    explicit MaterialLibrary(std::filesystem::path folder);
    ~MaterialLibrary();
    MaterialLibrary(const MaterialLibrary&) = delete;
    MaterialLibrary& operator=(const MaterialLibrary&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    void setOptions(const MaterialOptions& options) { options_ = options; }
    const MaterialOptions& options() const { return options_; }

    // The index: the texture names it knows.
    size_t indexSize() const { return index_.size(); }
    bool inIndex(const std::string& textureName) const { return index_.count(textureName) > 0; }

    // The set that draws this texture, or none yet: the first request for a named texture
    // starts its decode.
    const MaterialSet* materialFor(const gl::Texture* texture);
    // Whether the texture's set is still being decoded.
    bool decodePending(const gl::Texture* texture) const;
    size_t pendingCount() const { return pending_.size(); }
    // Turns at most maxCount finished decodes into sets; how many it turned.
    int makeReady(int maxCount);
    // Waits for every decode, then turns them all; how many.
    int finishPending();
    // A new stage's loading begins: the sets it asks for from now on are its own, and the
    // counters start over.
    void beginStage();
    LoadStats loadStats() const;
    // Lets go of the sets the current stage did not ask for.
    Released releaseUnused();
    // The originals the sets replace, re-uploaded at a quarter of their side.
    Shrunk shrinkOriginals();
    // Reads again at full size the originals shrunk; how many.
    int restoreOriginals();

    // The decode of one folder and its upload (the second half runs on the main thread when
    // the loader has no context of its own).
    static Decoded decodeAndMake(std::filesystem::path folder, std::string folderName, MaterialOptions options);
    static Decoded readMaterial(const std::filesystem::path& folder, const std::string& folderName,
                                const MaterialOptions& options);
    // One map of a folder through the cache, counted into the result (kind 0 colour, 1 linear).
    static bool loadMap(const std::filesystem::path& folder, const std::string& folderName,
                        const MaterialOptions& options, const char* file, int kind, MaterialMap& map, Decoded& result);
    // Whether the classification map is read: for its debug view, or a review tour (which
    // may show that view); asked once per process.
    static bool classesWanted();
    static double uploadMaterialSet(Decoded& decoded, MaterialSet& set);
    static double uploadMaterialTexture(gl::Texture& texture, const MaterialMap& map);

private:
    struct Made {
        std::unique_ptr<MaterialSet> set;
        std::vector<const gl::Texture*> requesters;
        int32_t lastUse = 0;
        double megabytes = 0;
    };
    struct Pending {
        std::future<Decoded> result;
        std::vector<const gl::Texture*> requesters;
        int32_t lastUse = 0;
    };
    void readIndex();
    void addRequester(std::vector<const gl::Texture*>& list, const gl::Texture* texture, bool shrink);

    std::filesystem::path folder_;
    MaterialOptions options_;
    std::unordered_map<std::string, std::string> index_;
    std::unordered_map<std::string, Made> made_;
    std::unordered_map<std::string, Pending> pending_;
    int32_t stageGeneration_ = 1;
    std::vector<const gl::Texture*> toShrink_, shrunken_;
    std::unordered_set<const gl::Texture*> shrunkenSet_;
    LoadStats counters_, atStageStart_;
};

} // namespace vorn::remastered
