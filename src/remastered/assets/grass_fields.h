#pragma once
// Grass fields without GL: the surface file of textured triangles and the grey mask read
// with their sizes checked, the blades scattered over the surface with a seeded generator in
// proportion to area, thinned by the mask, and sorted into square cells with their bounds
// and density counts. The geometry library uploads the result (GeometryLibrary::grassFor).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vorn::remastered {

struct GrassCell;
struct GrassEntry;

// One record of a surface file: three corners (x, y, z) then their uv (60 bytes, little-endian
// floats), in the file's own frame.
struct SurfaceTriangle {
    float p[3][3];
    float uv[3][2];
};
static_assert(sizeof(SurfaceTriangle) == 60);

// The first count records of the file; false, with why, when it cannot be read or is shorter
// than count records (its size is looked at before anything is read).
bool readGrassSurface(const std::filesystem::path& path, int32_t count, std::vector<SurfaceTriangle>& out,
                      std::string& why);

// A grey mask, rows from the top.
struct GrassMask {
    int width = 0, height = 0;
    std::vector<uint8_t> grey;
};
inline constexpr int kMaxMaskSide = 8192;
// Decodes the image to one 8-bit grey channel; false, with why, when it cannot be decoded or
// a side is above kMaxMaskSide (told from its header, before decoding).
bool readGrassMask(const std::filesystem::path& path, GrassMask& out, std::string& why);

// One blade as the vertex buffer holds it: root (z mirrored), rotation; uv, height, random.
struct GrassBlade {
    float root[3];
    float rotation;
    float u, v;
    float height;
    float random;
};
static_assert(sizeof(GrassBlade) == 32);

struct GrassScatter {
    std::vector<GrassBlade> blades; // in cell order, and within a cell by random value
    std::vector<GrassCell> cells;
    int64_t attempts = 0;
    double area = 0; // square metres at the entry's scale
};
// The blades of one entry over the triangles, thinned by the mask when it has pixels.
GrassScatter scatterGrass(const GrassEntry& entry, std::span<const SurfaceTriangle> triangles, const GrassMask* mask);

} // namespace vorn::remastered
