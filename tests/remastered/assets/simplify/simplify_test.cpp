#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "glb_mesh.h"
#include "remastered/assets/simplify/simplify.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

struct Mesh {
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    std::vector<int32_t> groups;
    size_t vertices() const { return positions.size() / 3; }
    uint32_t add(float x, float y, float z, int32_t group = 0) {
        positions.insert(positions.end(), {x, y, z});
        groups.push_back(group);
        return uint32_t(vertices() - 1);
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
};

// An n x n grid of quads in the plane z = 0 (unit cells); optionally bent into a roof along x.
Mesh grid(int n, float bend = 0.0f) {
    Mesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) m.add(float(x), float(y), bend * std::abs(float(x) - n / 2.0f));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const uint32_t a = uint32_t(y * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
            m.tri(a, b, d);
            m.tri(a, d, c);
        }
    return m;
}

// A closed sphere from a subdivided octahedron (shared vertices, consistent winding).
Mesh sphere(int subdivisions) {
    Mesh m;
    std::map<std::tuple<float, float, float>, uint32_t> seen;
    auto vertex = [&](double x, double y, double z) {
        const double l = std::sqrt(x * x + y * y + z * z);
        const auto key = std::make_tuple(float(x / l), float(y / l), float(z / l));
        auto it = seen.find(key);
        if (it != seen.end()) return it->second;
        const uint32_t id = m.add(std::get<0>(key), std::get<1>(key), std::get<2>(key));
        seen[key] = id;
        return id;
    };
    const double oct[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const int faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    const int n = 1 << subdivisions;
    for (const auto& f : faces) {
        const double* A = oct[f[0]];
        const double* B = oct[f[1]];
        const double* C = oct[f[2]];
        auto at = [&](int i, int j) { // i along AB, j along AC
            const double u = double(i) / n, v = double(j) / n, w = 1 - u - v;
            return vertex(w * A[0] + u * B[0] + v * C[0], w * A[1] + u * B[1] + v * C[1],
                          w * A[2] + u * B[2] + v * C[2]);
        };
        for (int i = 0; i < n; ++i)
            for (int j = 0; i + j < n; ++j) {
                m.tri(at(i, j), at(i + 1, j), at(i, j + 1));
                if (i + j + 1 < n) m.tri(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
    }
    return m;
}

std::vector<uint32_t> simplify(const Mesh& m, float ratio, float error, SimplifyStats* stats = nullptr,
                               bool withGroups = true) {
    std::span<const int32_t> groups;
    if (withGroups) groups = m.groups;
    return simplifyMesh(m.positions, 3, m.vertices(), m.indices, groups, ratio, error, stats);
}

double area(const Mesh& m, const std::vector<uint32_t>& indices) {
    double total = 0;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const float* a = &m.positions[3 * indices[t]];
        const float* b = &m.positions[3 * indices[t + 1]];
        const float* c = &m.positions[3 * indices[t + 2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        total += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return total;
}

// Undirected edges by the number of triangles that use them.
std::map<std::pair<uint32_t, uint32_t>, int> edgeUse(const std::vector<uint32_t>& indices) {
    std::map<std::pair<uint32_t, uint32_t>, int> use;
    for (size_t t = 0; t < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            uint32_t a = indices[t + size_t(k)], b = indices[t + size_t((k + 1) % 3)];
            if (a > b) std::swap(a, b);
            ++use[{a, b}];
        }
    return use;
}

TEST(Quadric, APlaneQuadricGivesTheSquaredDistance) {
    const Quadric q = Quadric::plane(0, 0, 1, -2); // z = 2
    const double p[3] = {5, -3, 5};
    EXPECT_DOUBLE_EQ(q.evaluate(p), 9.0);
    const Quadric two = q + Quadric::plane(1, 0, 0, 0); // and x = 0
    EXPECT_DOUBLE_EQ(two.evaluate(p), 34.0);
}

TEST(Simplify, RatioOneLeavesAClosedMeshUnchanged) {
    const Mesh m = sphere(3);
    SimplifyStats stats;
    EXPECT_EQ(simplify(m, 1.0f, 1.0f, &stats), m.indices);
    EXPECT_EQ(stats.sourceTriangles, m.indices.size() / 3);
    EXPECT_EQ(stats.resultTriangles, stats.sourceTriangles);
    EXPECT_EQ(stats.largestError, 0.0f);
}

TEST(Simplify, ZeroErrorCollapsesOnlyTheFlatInside) {
    const Mesh m = grid(8);
    SimplifyStats stats;
    const std::vector<uint32_t> out = simplify(m, 0.0f, 0.0f, &stats);
    EXPECT_LT(out.size(), m.indices.size());
    EXPECT_EQ(stats.largestError, 0.0f);
    // Nothing left the plane and the outline holds: the area is the same.
    EXPECT_NEAR(area(m, out), 64.0, 1e-9);
    // A bent grid has a crease: zero error keeps it.
    const Mesh roof = grid(8, 0.5f);
    const std::vector<uint32_t> bent = simplify(roof, 0.0f, 0.0f);
    std::set<uint32_t> used(bent.begin(), bent.end());
    for (int y = 0; y <= 8; ++y) EXPECT_TRUE(used.count(uint32_t(y * 9 + 4)) || y % 8 != 0) << "crease end " << y;
}

TEST(Simplify, TheOutlineOfAnOpenSheetStaysWithinTheBound) {
    const Mesh m = grid(16, 0.05f);
    const std::vector<uint32_t> out = simplify(m, 0.05f, 0.01f);
    EXPECT_LT(out.size(), m.indices.size() / 4);
    // The four corners are still there: a corner cannot slide along either border.
    std::set<uint32_t> used(out.begin(), out.end());
    for (uint32_t corner : {0u, 16u, 16u * 17u, 16u * 17u + 16u}) EXPECT_TRUE(used.count(corner)) << corner;
    // Every border edge of the result still lies on the border of the square.
    for (const auto& [edge, count] : edgeUse(out)) {
        if (count != 1) continue;
        const float* a = &m.positions[3 * edge.first];
        const float* b = &m.positions[3 * edge.second];
        const bool onX = (a[0] == 0 && b[0] == 0) || (a[0] == 16 && b[0] == 16);
        const bool onY = (a[1] == 0 && b[1] == 0) || (a[1] == 16 && b[1] == 16);
        EXPECT_TRUE(onX || onY) << edge.first << "-" << edge.second;
    }
}

TEST(Simplify, GroupsAreNeverMerged) {
    // Two halves of a grid in groups 1 and 2, with the seam column duplicated per group.
    Mesh m;
    const int n = 8;
    std::vector<uint32_t> id(size_t((n + 1) * (n + 1) * 2));
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            if (x <= n / 2) id[size_t(y * (n + 1) + x) * 2] = m.add(float(x), float(y), 0, 1);
            if (x >= n / 2) id[size_t(y * (n + 1) + x) * 2 + 1] = m.add(float(x), float(y), 0, 2);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int side = x < n / 2 ? 0 : 1;
            auto v = [&](int xx, int yy) { return id[size_t(yy * (n + 1) + xx) * 2 + size_t(side)]; };
            m.tri(v(x, y), v(x + 1, y), v(x + 1, y + 1));
            m.tri(v(x, y), v(x + 1, y + 1), v(x, y + 1));
        }
    // Error 0: the flat insides collapse, seam vertices may slide along the seam only.
    const std::vector<uint32_t> out = simplify(m, 0.0f, 0.0f);
    EXPECT_LT(out.size(), m.indices.size());
    std::set<int32_t> groupsLeft;
    for (size_t t = 0; t < out.size(); t += 3) {
        groupsLeft.insert(m.groups[out[t]]);
        EXPECT_EQ(m.groups[out[t]], m.groups[out[t + 1]]);
        EXPECT_EQ(m.groups[out[t]], m.groups[out[t + 2]]);
    }
    EXPECT_EQ(groupsLeft.size(), 2u);
    // Each half keeps its area: nothing of one group was pulled into the other.
    EXPECT_NEAR(area(m, out), double(n * n), 1e-6);

    // A vertex in a group of its own never moves: lock the centre of a bent grid.
    Mesh roof = grid(6, 0.3f);
    const uint32_t centre = 3 * 7 + 3;
    roof.groups[centre] = 99;
    const std::vector<uint32_t> locked = simplify(roof, 0.0f, 100.0f);
    EXPECT_TRUE(std::count(locked.begin(), locked.end(), centre) > 0);
}

TEST(Simplify, DuplicatesOfOneGroupWeldAndTheFirstOccurrenceIsNamed) {
    // A grid whose right half uses its own copies of the seam column (a UV seam) in the
    // same group: they weld, so the mesh is one piece and only first occurrences appear.
    Mesh m = grid(4);
    std::vector<uint32_t> copies;
    for (int y = 0; y <= 4; ++y) {
        const float* p = &m.positions[size_t(y * 5 + 2) * 3];
        copies.push_back(m.add(p[0], p[1], p[2]));
    }
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        const float* a = &m.positions[3 * m.indices[t]];
        const float* b = &m.positions[3 * m.indices[t + 1]];
        const float* c = &m.positions[3 * m.indices[t + 2]];
        if (a[0] + b[0] + c[0] < 6.5f) continue; // triangles right of the seam
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t v = m.indices[t + k];
            if (v % 5 == 2 && v < 25) m.indices[t + k] = copies[v / 5];
        }
    }
    Simplifier s(m.positions, 3, m.vertices(), m.indices, {});
    EXPECT_EQ(s.uniqueVertices(), 25u);
    for (int y = 0; y <= 4; ++y) EXPECT_EQ(s.uniqueOf(copies[size_t(y)]), s.uniqueOf(uint32_t(y * 5 + 2)));
    const std::vector<uint32_t> same = simplify(m, 1.0f, 0.0f, nullptr, false);
    for (uint32_t v : same) EXPECT_LT(v, 25u);
    // Welded, the seam is no border: the zero-error inside collapses across it.
    const std::vector<uint32_t> out = simplify(m, 0.0f, 0.0f, nullptr, false);
    EXPECT_LT(out.size(), grid(4).indices.size());
    EXPECT_NEAR(area(m, out), 16.0, 1e-9);
}

TEST(Simplify, ATieKeepsTheSecondVertex) {
    const Mesh m = grid(4);
    Simplifier s(m.positions, 3, m.vertices(), m.indices, {});
    // Two inner vertices of a flat grid: both errors are 0.
    const auto c = s.pairQuadric(s.uniqueOf(6), s.uniqueOf(7));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->kept, s.uniqueOf(7));
    EXPECT_EQ(c->removed, s.uniqueOf(6));
    EXPECT_EQ(c->error, 0.0);
}

TEST(Simplify, ATargetBelowWhatTheTopologyAllowsStopsAtTheErrorLimit) {
    const Mesh m = sphere(4);
    SimplifyStats stats;
    const float bound = 0.02f;
    const std::vector<uint32_t> out = simplify(m, 0.0f, bound, &stats);
    EXPECT_GT(out.size(), 0u);
    EXPECT_LT(out.size(), m.indices.size());
    EXPECT_GT(stats.largestError, 0.0f);
    EXPECT_LE(stats.largestError, bound);
    // The sphere is still closed: every edge has two triangles.
    for (const auto& [edge, count] : edgeUse(out)) EXPECT_EQ(count, 2);
    // A looser bound goes further.
    EXPECT_LT(simplify(m, 0.0f, 0.2f).size(), out.size());
}

TEST(Simplify, ADegenerateSourceTriangleIsDroppedYetCounted) {
    Mesh m = grid(2);
    const uint32_t twin = m.add(m.positions[0], m.positions[1], m.positions[2]); // welds onto vertex 0
    m.tri(0, twin, 4);
    SimplifyStats stats;
    const std::vector<uint32_t> out = simplify(m, 1.0f, 0.0f, &stats);
    EXPECT_EQ(stats.sourceTriangles, 9u);
    EXPECT_EQ(out.size(), 8u * 3u);
    EXPECT_EQ(stats.resultTriangles, 8u);
}

TEST(Simplify, BadInputIsRefusedWithAReason) {
    const Mesh m = grid(2);
    std::string why;
    std::vector<uint32_t> bad = m.indices;
    bad[4] = 1000;
    EXPECT_TRUE(simplifyMesh(m.positions, 3, m.vertices(), bad, {}, 0.5f, 1.0f, nullptr, &why).empty());
    EXPECT_NE(why.find("index 1000"), std::string::npos) << why;
    bad = m.indices;
    bad.pop_back();
    EXPECT_TRUE(simplifyMesh(m.positions, 3, m.vertices(), bad, {}, 0.5f, 1.0f, nullptr, &why).empty());
    EXPECT_NE(why.find("multiple of 3"), std::string::npos) << why;
    EXPECT_TRUE(simplifyMesh(m.positions, 3, m.vertices() + 1, m.indices, {}, 0.5f, 1.0f, nullptr, &why).empty());
    const std::vector<int32_t> shortGroups(2, 0);
    EXPECT_TRUE(simplifyMesh(m.positions, 3, m.vertices(), m.indices, shortGroups, 0.5f, 1.0f, nullptr, &why).empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(simplifyMesh(m.positions, 3, m.vertices(), m.indices, {}, nan, 1.0f, nullptr, &why).empty());
    // An empty mesh is no error.
    why.clear();
    EXPECT_TRUE(simplifyMesh({}, 3, 0, {}, {}, 0.5f, 1.0f, nullptr, &why).empty());
    EXPECT_TRUE(why.empty());
}

TEST(Simplify, NonFinitePositionsDoNotSpreadIntoTheError) {
    Mesh m = grid(6, 0.2f);
    const uint32_t broken = 3 * 7 + 2;
    m.positions[3 * broken + 2] = std::numeric_limits<float>::quiet_NaN();
    m.positions[3 * 10] = std::numeric_limits<float>::infinity();
    SimplifyStats stats;
    const std::vector<uint32_t> out = simplify(m, 0.0f, 0.5f, &stats);
    EXPECT_LT(out.size(), m.indices.size());
    EXPECT_TRUE(std::isfinite(stats.largestError));
    EXPECT_LE(stats.largestError, 0.5f);
    // A locked vertex is never collapsed onto another: none of its neighbours took its place.
    Simplifier s(m.positions, 3, m.vertices(), m.indices, {});
    for (uint32_t v = 0; v < m.vertices(); ++v) {
        EXPECT_FALSE(s.pairQuadric(s.uniqueOf(broken), s.uniqueOf(v)).has_value());
        EXPECT_FALSE(s.pairQuadric(s.uniqueOf(v), s.uniqueOf(10)).has_value());
    }
}

TEST(Simplify, ZeroAreaTrianglesAndDuplicatesAreHandled) {
    Mesh m = grid(3);
    // A sliver with three distinct but collinear corners, and a triangle repeated.
    const uint32_t a = m.add(10, 0, 0), b = m.add(11, 0, 0), c = m.add(12, 0, 0);
    m.tri(a, b, c);
    m.tri(0, 1, 5);
    SimplifyStats stats;
    const std::vector<uint32_t> out = simplify(m, 0.2f, 1.0f, &stats);
    EXPECT_EQ(stats.sourceTriangles, 20u);
    for (uint32_t v : out) EXPECT_LT(v, m.vertices());
}

TEST(Simplify, TheClosedTestMeshStaysClosed) {
    const auto file = test::sharedDataDir() / "meshes" / "Spot.glb";
    if (test::sharedDataDir().empty() || !std::filesystem::exists(file)) GTEST_SKIP() << "no shared test meshes";
    test::GlbMesh mesh;
    ASSERT_TRUE(test::readGlbMesh(file, mesh));
    for (float ratio : {0.5f, 0.1f}) {
        SimplifyStats stats;
        const std::vector<uint32_t> out =
            simplifyMesh(mesh.positions, 3, mesh.vertexCount(), mesh.indices, {}, ratio, 1.0f, &stats);
        EXPECT_LE(stats.resultTriangles, uint64_t(double(stats.sourceTriangles) * ratio));
        // Welding joins its UV seams, so the result is one closed surface.
        for (const auto& [edge, count] : edgeUse(out)) ASSERT_EQ(count, 2) << "ratio " << ratio;
    }
}

} // namespace
