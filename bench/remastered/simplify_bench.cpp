// Our mesh simplifier against meshoptimizer's on the third-party test meshes, to 50 % and
// 10 % of their triangles: the processor time (best of three) and the resulting error by one
// measure for both, the distance from the source surface (its vertices and triangle
// centres) to the simplified surface, as a share of the mesh's bounding-box diagonal.
//   bench_simplify [folder of .glb meshes]
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <meshoptimizer.h>

#include "app/core/switches.h"
#include "remastered/assets/simplify/glb_mesh.h"
#include "remastered/assets/simplify/simplify.h"

using namespace vorn;
using namespace vorn::remastered;
namespace fs = std::filesystem;

namespace {

using V3 = std::array<double, 3>;

// Takes a vertex number, not an offset: vertex 2 is read from floats 6, 7 and 8. Widened to double
// for the distance sums.
V3 at(const test::GlbMesh& m, uint32_t i) {
    return {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
}
V3 operator-(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 operator+(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 operator*(V3 a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Squared distance from p to the triangle abc (the closest-point regions of a triangle).
double pointTriangle2(V3 p, V3 a, V3 b, V3 c) {
    // The dot products tell which corner, edge or face region p lies in, and the nearest point is
    // taken there. With a = (0,0,0), b = (1,0,0), c = (0,1,0) and p = (0.25, 0.25, 2), no corner
    // or edge test holds, va = 0.5 and vb = vc = 0.25, so q = (0.25, 0.25, 0) and the result is 4.
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    // Behind a along both edges: the corner a itself is nearest. The tests for b and c below work
    // the same way.
    if (d1 <= 0 && d2 <= 0) return dot(ap, ap);
    const V3 bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return dot(bp, bp);
    const double vc = d1 * d4 - d3 * d2;
    // vc is the unscaled weight of corner c; at or below 0, p lies beyond edge ab. For p = (0.5,
    // -1, 0) in the triangle above, d1 = 0.5, d3 = -0.5 and vc = -1, so q is halfway along ab and
    // the result is 1.
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const V3 q = a + ab * (d1 / (d1 - d3));
        return dot(p - q, p - q);
    }
    const V3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return dot(cp, cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const V3 q = a + ac * (d2 / (d2 - d6));
        return dot(p - q, p - q);
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const V3 q = b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return dot(p - q, p - q);
    }
    // Only the inside of the face is left here; dividing by the sum turns the three weights into
    // shares that add up to 1.
    const double denom = 1.0 / (va + vb + vc);
    const V3 q = a + ab * (vb * denom) + ac * (vc * denom);
    return dot(p - q, p - q);
}

// Triangles bucketed in a uniform grid for nearest-surface queries.
class SurfaceGrid {
public:
    SurfaceGrid(const test::GlbMesh& m, const std::vector<uint32_t>& tris, V3 lo, V3 hi) : m_(m), tris_(tris), lo_(lo) {
        const double diag = std::sqrt(dot(hi - lo, hi - lo));
        // Sized for about as many cells along the diagonal as the cube root of the triangle count:
        // 1,000 triangles give a tenth of the diagonal. The lower bound keeps the divisions by
        // cell_ valid when the box has no extent.
        cell_ = std::max(diag / std::cbrt(std::max<double>(1, double(tris.size()) / 3)), 1e-9);
        for (int k = 0; k < 3; ++k) n_[k] = std::max(1, int((hi[k] - lo[k]) / cell_) + 1);
        cells_.resize(size_t(n_[0]) * n_[1] * n_[2]);
        // t is the position of a triangle's first index, not the triangle's number; the cells
        // store it in that form and distance() reads it so.
        for (uint32_t t = 0; t + 2 < tris.size(); t += 3) {
            int a[3], b[3];
            for (int k = 0; k < 3; ++k) {
                double mn = 1e300, mx = -1e300;
                for (int c = 0; c < 3; ++c) {
                    const double v = at(m, tris[t + uint32_t(c)])[size_t(k)];
                    mn = std::min(mn, v), mx = std::max(mx, v);
                }
                a[k] = clampCell(k, mn), b[k] = clampCell(k, mx);
            }
            // Entered in every cell its bounding box touches, even where the triangle itself
            // misses the cell. A query may therefore test it more than once, which does not change
            // a minimum.
            for (int z = a[2]; z <= b[2]; ++z)
                for (int y = a[1]; y <= b[1]; ++y)
                    for (int x = a[0]; x <= b[0]; ++x) cells_[index(x, y, z)].push_back(t);
        }
    }
    // Searches outwards from the cell of p in cubic shells and stops once nothing further out can
    // be nearer.
    double distance(V3 p) const {
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = clampCell(k, p[size_t(k)]);
        double best = 1e300;
        // Two cells differ by less than the longest side of the grid on any axis, so this many
        // rings reach them all.
        const int maxRing = std::max({n_[0], n_[1], n_[2]});
        // After ring r, a triangle not yet seen is at least r cells from a point in the grid. With
        // cells of 1 and a best of 1.4, ring 1 is not enough and ring 2 ends the search; stopping
        // at the first hit could miss a nearer triangle in the next ring.
        for (int r = 0; r <= maxRing; ++r) {
            for (int z = c[2] - r; z <= c[2] + r; ++z)
                for (int y = c[1] - r; y <= c[1] + r; ++y)
                    for (int x = c[0] - r; x <= c[0] + r; ++x) {
                        // Keeps the outer shell only: for r = 1, 26 of the 27 cells, since the
                        // middle one was searched at r = 0.
                        if (std::max({std::abs(x - c[0]), std::abs(y - c[1]), std::abs(z - c[2])}) != r) continue;
                        if (x < 0 || y < 0 || z < 0 || x >= n_[0] || y >= n_[1] || z >= n_[2]) continue;
                        for (uint32_t t : cells_[index(x, y, z)])
                            best = std::min(
                                best, pointTriangle2(p, at(m_, tris_[t]), at(m_, tris_[t + 1]), at(m_, tris_[t + 2])));
                    }
            // Every triangle within r cells has been seen.
            if (best < 1e300 && std::sqrt(best) <= double(r) * cell_) break;
        }
        return std::sqrt(best);
    }

private:
    // The clamp puts a value on the upper bound, or outside the box, into the nearest border cell,
    // so index() stays in range.
    int clampCell(int k, double v) const { return std::clamp(int((v - lo_[size_t(k)]) / cell_), 0, n_[k] - 1); }
    size_t index(int x, int y, int z) const { return (size_t(z) * n_[1] + size_t(y)) * n_[0] + size_t(x); }
    // References, not copies: the mesh and the index list must outlive the grid.
    const test::GlbMesh& m_;
    const std::vector<uint32_t>& tris_;
    V3 lo_;
    double cell_;
    int n_[3];
    std::vector<std::vector<uint32_t>> cells_;
};

struct Error {
    double max = 0, rms = 0; // shares of the diagonal
};

Error surfaceError(const test::GlbMesh& m, const std::vector<uint32_t>& simplified, V3 lo, V3 hi) {
    const double diag = std::sqrt(dot(hi - lo, hi - lo));
    // With no triangles left there is nothing to measure against, so the error counts as the whole
    // diagonal.
    if (simplified.empty()) return {1.0, 1.0};
    SurfaceGrid grid(m, simplified, lo, hi);
    double max = 0, sum2 = 0;
    size_t n = 0;
    auto sample = [&](V3 p) {
        const double d = grid.distance(p);
        max = std::max(max, d), sum2 += d * d, ++n;
    };
    // Vertices that no triangle uses are not on the surface and would add errors that no
    // simplifier caused.
    std::vector<bool> used(m.vertexCount(), false);
    for (uint32_t i : m.indices) used[i] = true;
    for (uint32_t v = 0; v < m.vertexCount(); ++v)
        if (used[v]) sample(at(m, v));
    // The centres catch deviation inside a face, where the corners alone may still lie on the
    // simplified surface.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
        sample((at(m, m.indices[t]) + at(m, m.indices[t + 1]) + at(m, m.indices[t + 2])) * (1.0 / 3.0));
    return {max / diag, std::sqrt(sum2 / double(n)) / diag};
}

// Processor time of the calling thread, in milliseconds: other work on a shared machine
// does not count against either side.
double threadMs() {
    // Covers this thread only; work handed to other threads would not be counted.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Runs f three times, so f must start afresh on each call; the last call's output is what the
// caller keeps.
double bestOfThree(const std::function<void()>& f) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const double t0 = threadMs();
        f();
        best = std::min(best, threadMs() - t0);
    }
    return best;
}

fs::path defaultFolder() {
    if (vorn::switches::nonEmpty(vorn::Switch::SharedData))
        return fs::path(vorn::switches::text(vorn::Switch::SharedData)) / "meshes";
    return fs::path(VORN_SHARED_DATA_DIR) / "meshes";
}

// Summed over the meshes. Errors are later divided by runs, while the time stays a total, in which
// large meshes weigh most.
struct Totals {
    double ms = 0, maxError = 0, rmsError = 0;
    int runs = 0;
};

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : defaultFolder();
    std::vector<fs::path> files;
    // With the error code a missing folder gives an empty listing instead of an exception, and
    // ends in the message below.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".glb") files.push_back(e.path());
    // Directory order is unspecified; sorting keeps the tables of two runs comparable.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "bench_simplify: no .glb meshes in %s\n", folder.c_str());
        return 1;
    }
    std::printf("%-20s %8s %6s %-14s %10s %9s %12s %12s\n", "mesh", "tris", "target", "simplifier", "result", "ms",
                "max error %", "rms error %");
    // Index 0 holds the runs to 50 %, index 1 those to 10 %.
    Totals ours[2], meshopt[2];
    for (const fs::path& file : files) {
        test::GlbMesh m;
        std::string why;
        if (!test::readGlbMesh(file, m, &why)) {
            std::fprintf(stderr, "bench_simplify: %s: %s\n", file.c_str(), why.c_str());
            // An unreadable mesh is left out of both sides' totals and the run goes on.
            continue;
        }
        V3 lo = {1e300, 1e300, 1e300}, hi = {-1e300, -1e300, -1e300};
        for (uint32_t v = 0; v < m.vertexCount(); ++v)
            for (int k = 0; k < 3; ++k) {
                lo[size_t(k)] = std::min(lo[size_t(k)], double(m.positions[3 * v + size_t(k)]));
                hi[size_t(k)] = std::max(hi[size_t(k)], double(m.positions[3 * v + size_t(k)]));
            }
        const double diag = std::sqrt(dot(hi - lo, hi - lo));
        const size_t tris = m.indices.size() / 3;
        for (int r = 0; r < 2; ++r) {
            const float ratio = r == 0 ? 0.5f : 0.1f;
            // No error bound of note: both go for the triangle target.
            std::vector<uint32_t> a;
            const double msA = bestOfThree(
                [&] { a = simplifyMesh(m.positions, 3, m.vertexCount(), m.indices, {}, ratio, float(diag), nullptr); });
            std::vector<uint32_t> b(m.indices.size());
            // Rounded down to whole triangles before the step to indices: 1,001 triangles at 10 %
            // give 100 triangles, so 300 indices.
            const size_t targetIndices = size_t(double(tris) * ratio) * 3;
            const double msB = bestOfThree([&] {
                float resultError = 0;
                // The previous run cut b down to its result, and meshopt_simplify needs room for
                // the full index count, so the size is restored each time.
                b.resize(m.indices.size());
                // The return value is the number of indices kept. 12 is the bytes from one
                // position to the next, three floats.
                b.resize(meshopt_simplify(b.data(), m.indices.data(), m.indices.size(), m.positions.data(),
                                          m.vertexCount(), 12, targetIndices, 1.0f, 0, &resultError));
            });
            // Measured outside the timed calls. Both results index the source's own vertices, so
            // one mesh and one box serve both.
            const Error ea = surfaceError(m, a, lo, hi), eb = surfaceError(m, b, lo, hi);
            const std::string name = file.stem().string();
            const char* pct = r == 0 ? "50%" : "10%";
            std::printf("%-20s %8zu %6s %-14s %10zu %9.1f %12.4f %12.4f\n", name.c_str(), tris, pct, "ours",
                        a.size() / 3, msA, 100 * ea.max, 100 * ea.rms);
            std::printf("%-20s %8zu %6s %-14s %10zu %9.1f %12.4f %12.4f\n", name.c_str(), tris, pct, "meshoptimizer",
                        b.size() / 3, msB, 100 * eb.max, 100 * eb.rms);
            ours[r].ms += msA, ours[r].maxError += ea.max, ours[r].rmsError += ea.rms, ++ours[r].runs;
            meshopt[r].ms += msB, meshopt[r].maxError += eb.max, meshopt[r].rmsError += eb.rms, ++meshopt[r].runs;
        }
    }
    for (int r = 0; r < 2; ++r) {
        const Totals& a = ours[r];
        const Totals& b = meshopt[r];
        // The ratios are ours over meshoptimizer's: below 1 means less time or a smaller error for
        // ours. Both sides have the same number of runs, so the ratio of the sums is also that of
        // the means.
        std::printf("\nto %s: ours %.1f ms, meshoptimizer %.1f ms (%.2fx the time); mean max error %.4f%% against "
                    "%.4f%% (%.2fx), mean rms error %.4f%% against %.4f%% (%.2fx)\n",
                    r == 0 ? "50%" : "10%", a.ms, b.ms, a.ms / b.ms, 100 * a.maxError / a.runs,
                    100 * b.maxError / b.runs, a.maxError / b.maxError, 100 * a.rmsError / a.runs,
                    100 * b.rmsError / b.runs, a.rmsError / b.rmsError);
    }
    return 0;
}
