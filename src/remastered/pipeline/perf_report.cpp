/*
 * Sums per-frame draw counters into a period and formats the totals as log lines. Frames are added
 * one at a time, then the line makers divide by the frame count; the level-of-detail line is the
 * exception and prints its figures undivided. Nothing here resets a period or writes to the log:
 * callers do both.
 */
#include "remastered/pipeline/perf_report.h"

#include <algorithm>
#include <vector>

#include <fmt/core.h>

namespace vorn::remastered {

// Call once per frame, since it also advances the divisor. The shadow counters are not touched
// here and have to be summed into the period separately.
void PerfPeriod::addFrame(const std::array<DrawCounters, 5>& frameRows, int64_t blades) {
    for (size_t r = 0; r < rows.size(); ++r) {
        rows[r].draws += frameRows[r].draws;
        rows[r].instances += frameRows[r].instances;
        rows[r].triangles += frameRows[r].triangles;
        rows[r].skinnedTriangles += frameRows[r].skinnedTriangles;
    }
    grassBlades += blades;
    ++frames;
}

std::string perFrameLine(const PerfPeriod& p, const std::string& culled) {
    // Indexed by row number, so the names must keep the order and count of PerfPeriod::rows.
    static const char* const kRows[] = {"main", "normals", "shadows", "probe", "other"};
    // At least 1, so a period without frames prints zeros instead of dividing by zero. With 300
    // frames, 900 draws print as 3.
    const double n = double(std::max(p.frames, 1));
    std::string rows;
    for (size_t r = 0; r < p.rows.size(); ++r) {
        const DrawCounters& c = p.rows[r];
        rows += fmt::format("{}{} {:.0f} draws {:.0f} inst {:.2f}M tris", r ? ", " : "", kRows[r], double(c.draws) / n,
                            double(c.instances) / n, double(c.triangles) / n / 1e6);
        if (c.skinnedTriangles > 0) rows += fmt::format(" ({:.2f}M characters)", double(c.skinnedTriangles) / n / 1e6);
    }
    const ShadowTileCounters& s = p.shadows;
    return fmt::format("modern: per frame (300): {}; grass {:.0f} blades; culled {}; shadow tiles drawn {:.1f}, kept "
                       "{:.1f}, {:.1f} moving casters not skinned, {:.2f}M moving triangles",
                       rows, double(p.grassBlades) / n, culled, s.drawn / n, s.kept / n, s.movingNotSkinned / n,
                       s.movingTriangles / n / 1e6);
}

std::string heaviestMeshesLine(const MeshTallyTable& table, bool shadowMaps, int frames) {
    if (table.empty()) return {};
    // Sorted in a copy, which leaves the table as it was; the name breaks ties, so equal counts
    // print in a stable order.
    std::vector<std::pair<std::string, MeshTally>> entries(table.begin(), table.end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.second.triangles != b.second.triangles) return a.second.triangles > b.second.triangles;
        return a.first < b.first;
    });
    const double n = double(std::max(frames, 1));
    std::string list;
    // Over 300 frames, 600000 triangles and 900 instances print as "2.0k x3.0".
    for (size_t i = 0; i < entries.size() && i < 15; ++i)
        list += fmt::format("{}{} {:.1f}k x{:.1f}", i ? ", " : "", entries[i].first,
                            double(entries[i].second.triangles) / n / 1000.0, double(entries[i].second.instances) / n);
    return fmt::format("modern: {} heaviest meshes (300 frames, triangles and copies a frame): {}",
                       shadowMaps ? "the shadow maps'" : "main pass's", list);
}

std::string overdrawLine(const std::array<double, 2>& sums, int frames) {
    // An empty string tells the caller there is nothing to report.
    if (sums[0] <= 0 && sums[1] <= 0) return {};
    const double n = double(std::max(frames, 1));
    return fmt::format("modern: overdraw (300): opaque {:.2f}, grass {:.2f} fragments shaded per pixel", sums[0] / n,
                       sums[1] / n);
}

std::string lodLine(const LodFigures& f) {
    return fmt::format("modern: {} mesh draws for {} instances ({} in the scene), {} level-of-detail states: {} "
                       "detailed, {} level 1, {} level 2, {} original (far)",
                       f.draws, f.instances, f.sceneInstances, f.states, f.counts.levels[0], f.counts.levels[1],
                       f.counts.levels[2], f.counts.original);
}

} // namespace vorn::remastered
