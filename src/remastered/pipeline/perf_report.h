#pragma once
// The figures VORN_PERF reports: per period of 300 frames the draws of each pass row, the
// grass blades, the culling, the shadow tiles and the moving casters, the heaviest meshes of
// the main pass and of the shadow maps, the overdraw; and every 300th frame the frame's
// level-of-detail choice. The sums live here and the lines are made here, apart from the GL
// work that counts into them.
#include <array>
#include <cstdint>
#include <string>

#include "remastered/pipeline/instance_batches.h"
#include "remastered/pipeline/level_of_detail.h"

namespace vorn::remastered {

inline constexpr int kPerfPeriod = 300; // frames

// What the shadow-tile pass counts into, per frame, for the report.
struct ShadowTileCounters {
    double drawn = 0;            // tiles drawn again
    double kept = 0;             // tiles whose last drawing still held
    double movingNotSkinned = 0; // moving casters drawn that are not skinned
    double movingTriangles = 0;  // triangles of the moving casters drawn
};

// The sums of one period.
struct PerfPeriod {
    std::array<DrawCounters, 5> rows{}; // "main", "normals", "shadows", "probe", "other"
    int64_t grassBlades = 0;
    ShadowTileCounters shadows;
    int frames = 0;

    // Adds one frame's rows and blades.
    void addFrame(const std::array<DrawCounters, 5>& frameRows, int64_t blades);
};

// "modern: per frame (300): main 3 draws 5 inst 0.01M tris, ...; grass 0 blades; culled
// ...; shadow tiles drawn ...": every figure a mean per frame over the period's frames.
std::string perFrameLine(const PerfPeriod& period, const std::string& culled);

// The heaviest meshes of a table, largest first (equal counts by name), the first 15, as
// thousand triangles and copies a frame over the frames; empty for an empty table.
std::string heaviestMeshesLine(const MeshTallyTable& table, bool shadowMaps, int frames);

// The overdraw sums over the period; empty when neither is above 0.
std::string overdrawLine(const std::array<double, 2>& sums, int frames);

// The frame's level-of-detail choice beside its draws.
struct LodFigures {
    int64_t draws = 0, instances = 0;
    size_t sceneInstances = 0;
    size_t states = 0;
    LodCounts counts;
};
std::string lodLine(const LodFigures& figures);

} // namespace vorn::remastered
