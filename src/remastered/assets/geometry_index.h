#pragma once
// The geometry index: what the modern pipeline shows in place of a 2001 mesh part (detail
// meshes, levels of detail, copies, hidden parts, objects placed with it, part effects) and
// which mesh parts grow grass. Two JSON files in the geometry folder: "index.json", and
// "index_versions.json" whose entries replace whole entries of the first (a null removes one).
// Matrices are written in the model files' frame and mirrored in z on reading.
//
// An entry that cannot be read (a value of the wrong type, a required key missing, a matrix
// that is not 16 numbers, a file path that leaves the geometry folder, a list longer than
// kMaxIndexList, more pieces than kMaxEntryPieces) is left out with a warning naming its file
// and key (and the list); the others are kept.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"

namespace vorn::remastered {

// One part effect: a glow that is steady, blinks or flickers, and factors of the part's look.
struct PartFx {
    int32_t given = 0; // 1 when the index gave an object for it
    float glow = 1;
    float period = 1; // seconds, at least 0.05
    float on = 0.5f;  // share of the period it is on
    float low = 0;    // its level while off
    float bump = 1, rough = 1, metal = 0, spec = 1, ao = 1;
    float emit = 0;   // at least 0
    float fog = 1;    // 0..1
    int32_t mode = 0; // 0 steady, 1 blink, 2 flicker
};

// One mesh of a model file: its primitives' detail textures and part effects, in primitive
// order, and a transform of its own.
struct PartEntry {
    std::string file; // relative to the geometry folder
    std::string mesh;
    std::vector<std::string> textures;
    std::vector<PartFx> partFx;
    bool hasTransform = false;
    Mat4 transform;
};

struct LevelEntry {
    std::vector<PartEntry> parts;
    float switchValue = 0.04f;
};

// An object placed with the mesh part: its own levels, the 2001-style part it stands for,
// its placements (place and extras, each times its transform).
struct ObjectEntry {
    std::string name;
    std::vector<LevelEntry> levels;
    bool hasBase = false;
    PartEntry base;
    bool hasTransform = false;
    Mat4 transform;
    bool hasPlace = false;
    Mat4 place;
    std::vector<Mat4> extras;
    bool hidden = false;
    bool added = false;
};

struct ModelEntry {
    std::string file;
    std::string mesh;
    float switchValue = 0.04f;
    bool hasTransform = false;
    Mat4 transform;
    std::string texture;
    std::vector<std::string> textures;
    std::vector<PartFx> partFx;
    bool hasPlace = false;
    Mat4 place;
    std::vector<Mat4> extras;
    bool hidden = false;
    bool twoSided = false;
    std::vector<PartEntry> parts;
    std::vector<LevelEntry> levels;
    bool original = true;
    std::vector<ObjectEntry> objects;
};

// A field of grass blades over a surface file of textured triangles.
struct GrassEntry {
    std::string surface; // relative to the geometry folder
    std::string mask;    // a grey image, or empty
    int32_t triangles = 0;
    int32_t seed = 1;
    int32_t max = 250000;
    float density = 450; // blade attempts per square metre
    float height = 0.12f;
    float scale = 1;
    float width = 0.012f;
    float tone = 1;
    float lush = 0;
    bool hasTransform = false;
    Mat4 transform;
};

// The most entries of any one list of the index ("objects", "parts", "lods", "extras",
// "textures", "partFx"): every entry is drawn, or asked of the loader, for each copy of its
// mesh part. The sample stages use at most five.
inline constexpr size_t kMaxIndexList = 256;
// The most pieces one entry may place: its copies (its place and extras) times the parts of
// its widest level and, for each object, the object's placements times the parts of the
// object's widest level and its base. The sample stages' entries place at most five.
inline constexpr size_t kMaxEntryPieces = 4096;

// The most blades one field may hold ("max" above it is lowered to it, with a warning).
inline constexpr int32_t kMaxGrassBlades = 2000000;

// What the index holds, by mesh-part name (exact, case-sensitive).
struct GeometryIndex {
    std::unordered_map<std::string, ModelEntry> entries;
    std::unordered_map<std::string, GrassEntry> grass;
};

// Reads root / "index.json" and the versions file (from trialFolder when it is not empty,
// else from root), logging what the reading found; never throws.
GeometryIndex readGeometryIndex(const std::filesystem::path& root, const std::filesystem::path& trialFolder);

// The readers of single values, for the index and its tests. Each throws a JSON error (or a
// std::runtime_error with the reason) for a value it cannot take.
// A 16-number array (booleans count as 0 and 1) into a matrix mirrored in z.
Mat4 readIndexMatrix(const nlohmann::json& value);
// The "partFx" array: one record per element (the defaults, given 0, for a non-object).
std::vector<PartFx> readPartFx(const nlohmann::json& array);
// A matrix key whose value is not an array of 16 is ignored (the record keeps no matrix for
// it), as is an "extras" element that is none; what was ignored is appended to ignored.
ModelEntry readModelEntry(const nlohmann::json& value, std::vector<std::string>* ignored = nullptr);
GrassEntry readGrassEntry(const nlohmann::json& value, std::vector<std::string>* ignored = nullptr);

// Whether a relative path written in the index stays inside the folder it is relative to
// (not absolute, no root, no ".." that climbs above the folder).
bool staysInside(std::string_view relative);

// A texture name's class prefix ("foliage:", "glass:", "glass1:", "emissive:", "decal:",
// "veil:", "cutout:", "cloth:"; case-sensitive) taken off; the name itself without one.
std::string stripClassPrefix(std::string_view name);

} // namespace vorn::remastered
