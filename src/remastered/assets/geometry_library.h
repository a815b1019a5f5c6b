#pragma once
// The geometry library: what the modern pipeline draws in place of each 2001 mesh part, read
// from the geometry index (geometry_index.h) once when the pipeline is made. Per mesh part it
// answers the detail set (the detail meshes with their textures, classes and part effects,
// the levels of detail, the copies and the objects placed with it) and the grass field, each
// made on first request and kept while the library lives; and whether everything a mesh
// part's detail needs has been loaded by the background loader, so that its callers never
// wait on a file (prepareTextures). Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "remastered/assets/geometry_index.h"

namespace vorn {
class AssetLocator;
}
namespace vorn::gl {
class Texture;
class TextureCache;
} // namespace vorn::gl
namespace vorn::scene {
class Model;
struct GpuMesh;
} // namespace vorn::scene

namespace vorn::remastered {

// One drawable primitive of a detail set, with its class flags (from its texture name's
// prefix) and its part effects.
struct DetailPart {
    const scene::GpuMesh* mesh = nullptr;
    gl::Texture* texture = nullptr; // its own texture, or none (owned by the library)
    bool foliage = false, glass = false, veil = false, cutout = false, cloth = false, glass1 = false, emissive = false;
    // Part effects: glow, mode (0 steady, 1 blink, 2 flicker), period, on, low, fog, emit, and
    // the factors of its physically based look.
    float glow = 1;
    int32_t mode = 0;
    float period = 1, on = 0.5f, low = 0, fog = 1, emit = 0;
    float bump = 1, rough = 1, metal = 0, spec = 1, ao = 1;
    bool decal = false;
    bool hasTransform = false;
    Mat4 transform;
    bool added = false;

    // Any factor off its default (metal 0, the others 1).
    bool hasPbrFactors() const { return bump != 1 || rough != 1 || spec != 1 || ao != 1 || metal != 0; }
    // Whether its texture has alpha; false without one.
    bool textureHasAlpha() const;
};

struct DetailLevel {
    std::vector<DetailPart> parts;
    float switchValue = 0; // the on-screen size below which a coarser level is drawn
};

struct DetailObject {
    std::string name;
    std::vector<DetailLevel> levels;
    std::vector<DetailPart> base;
    std::vector<Mat4> placements;
    bool hidden = false;
    Vec3 centre; // of its bounding sphere, in the mesh part's own space
    float radius = 0;
};

struct DetailSet {
    const scene::GpuMesh* mesh = nullptr;
    std::vector<DetailPart> parts;
    std::vector<DetailLevel> levels;
    bool twoSided = false;
    float switchValue = 0.04f;
    bool hasTransform = false;
    Mat4 transform;
    gl::Texture* texture = nullptr;
    bool hasPlace = false;
    Mat4 place;
    std::vector<Mat4> extras;
    bool hidden = false;
    bool original = true;
    std::vector<DetailObject> objects;
};

// A square cell of a grass field: its box, its first blade and how many of its blades a
// density step 0..16 keeps (counts[16] is all of them).
struct GrassCell {
    Vec3 min, max;
    int32_t first = 0;
    int32_t count = 0;
    int32_t counts[17] = {};
};

// The blades of one mesh part: one instanced buffer of 32-byte blades (root, rotation; uv,
// height, random), sorted by cell and within a cell by their random value.
struct GrassField {
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    int32_t bladeCount = 0;
    std::vector<GrassCell> cells;
    float width = 0.012f;
    float tone = 1;
    float lush = 0;
    bool hasTransform = false;
    Mat4 transform;
};

// Copies the part effects of a record the index gave (given set) into the part; nothing
// otherwise.
void applyPartFx(DetailPart& part, const PartFx& fx);

class GeometryLibrary {
public:
    // Reads the index of the folder, with the versions file of VORN_GEOMETRY_TRIAL's folder
    // when that is set. Never throws: a library without an index has no entries.
    explicit GeometryLibrary(std::filesystem::path folder);
    GeometryLibrary(std::filesystem::path folder, const std::filesystem::path& trialFolder);
    // Deletes the grass fields' GL objects; the detail sets, model files and textures go with
    // the members. With the GL context current.
    ~GeometryLibrary();
    GeometryLibrary(const GeometryLibrary&) = delete;
    GeometryLibrary& operator=(const GeometryLibrary&) = delete;

    const std::filesystem::path& folder() const { return root_; }
    // The number of model entries and of grass entries of the index.
    size_t entries() const { return index_.entries.size(); }
    size_t grassEntries() const { return index_.grass.size(); }
    const GeometryIndex& index() const { return index_; }

    // What is drawn in place of a 2001 mesh part, or none: made on the first request for the
    // mesh's address (a mesh at a reused address with another name or skinning gets its own);
    // the pointer stays valid while the library lives. Loads model files synchronously: ask
    // prepareTextures first.
    DetailSet* detailFor(const scene::GpuMesh* mesh);
    // The grass field the mesh part grows, or none; made once per mesh like the detail sets
    // (with the GL context current).
    GrassField* grassFor(const scene::GpuMesh* mesh);
    // True when nothing that the mesh part's detail needs is still being loaded; starts the
    // loads of its model files and textures on the background loader.
    bool prepareTextures(const scene::GpuMesh* mesh);

    // A detail texture by its name (class prefix and all), loaded once and named for the
    // material library; none for an empty key or a file that cannot be read.
    gl::Texture* loadTexture(const std::string& name);
    // Where a texture key's file lies: "material:" + folder is that material set's albedo.
    std::filesystem::path texturePath(const std::string& key) const;
    // The materials index's texture key of each material folder (its first), read once.
    const std::unordered_map<std::string, std::string>& materialKeysByFolder();
    // A model file of the index (as written there), read at most once; none when it cannot be
    // loaded.
    scene::Model* modelFile(const std::string& file);
    // The lines told about meshes at reused addresses.
    uint64_t remadeLines() const { return remadeLines_; }

private:
    template <class T>
    struct Cached {
        std::string name;
        bool skinned = false;
        std::unique_ptr<T> value;
    };
    std::vector<DetailPart> resolveParts(const std::vector<PartEntry>& parts);
    DetailPart makePart(const scene::GpuMesh* mesh, const std::string& textureName);
    std::unique_ptr<DetailSet> makeSet(const scene::GpuMesh& mesh, const ModelEntry& entry);
    void addObjects(const scene::GpuMesh& mesh, const ModelEntry& entry, DetailSet& set);
    std::unique_ptr<GrassField> makeGrass(const std::string& key, const GrassEntry& entry);
    void logRemade(const scene::GpuMesh* mesh, const std::string& cachedName);
    void askModel(const std::string& file, bool& ready);
    void askTexture(const std::string& name, bool& ready);
    void askPart(const PartEntry& part, bool& ready);

    std::filesystem::path root_;
    GeometryIndex index_;
    std::unordered_map<const scene::GpuMesh*, Cached<GrassField>> grassFields_;
    std::unordered_map<const scene::GpuMesh*, Cached<DetailSet>> details_;
    std::vector<std::unique_ptr<GrassField>> retiredGrass_;
    std::vector<std::unique_ptr<DetailSet>> retiredDetails_;
    uint64_t remadeLines_ = 0;
    std::unordered_map<std::string, std::unique_ptr<scene::Model>> modelFiles_;
    std::unordered_map<std::string, std::unique_ptr<gl::Texture>> textures_;
    bool materialKeysRead_ = false;
    std::unordered_map<std::string, std::string> materialKeys_;
    std::unique_ptr<AssetLocator> locator_;
    std::unique_ptr<gl::TextureCache> textureCache_;
};

} // namespace vorn::remastered
