#pragma once
// The geometry library: detail meshes, levels of detail, parts and grass per model. The
// records below are what the modern pipeline's placement, level-of-detail choice and grass
// draw read. The index and its model files are not part of this build yet: the library
// holds no entries, so every mesh draws as the model has it and no mesh grows grass.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"

namespace vorn::gl {
class Texture;
}
namespace vorn::scene {
struct GpuMesh;
}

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

class GeometryLibrary {
public:
    explicit GeometryLibrary(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folder_; }
    // The number of detail meshes it knows (none in this build).
    int entries() const { return 0; }
    // What is drawn in place of a 2001 mesh part, or none (always none without entries).
    const DetailSet* detailFor(const scene::GpuMesh* mesh) const;
    // The grass field a mesh part grows, or none (always none without grass entries).
    const GrassField* grassFor(const scene::GpuMesh* mesh) const;

private:
    std::filesystem::path folder_;
};

} // namespace vorn::remastered
