// Grass fields: the blades scattered from one seed in proportion to area, the mask that thins
// them, the cells with their bounds and density counts, the surface and mask readers with
// their sizes checked, and the instanced buffer grassFor makes.
#include "remastered/assets/grass_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "remastered/assets/geometry_library.h"
#include "remastered/assets/model_fixture.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

// A right triangle of legs a (along x) and b (along z): area a b / 2; uv over 0..1.
SurfaceTriangle triangle(float a, float b) {
    SurfaceTriangle t{};
    const float p[3][3] = {{0, 0, 0}, {a, 0, 0}, {0, 0, b}};
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    std::memcpy(t.p, p, sizeof p);
    std::memcpy(t.uv, uv, sizeof uv);
    return t;
}

// Two triangles making a w x d rectangle; a square of side w by default.
std::vector<SurfaceTriangle> square(float w, float d = 0) {
    if (d == 0) d = w;
    SurfaceTriangle a{}, b{};
    const float pa[3][3] = {{0, 0, 0}, {w, 0, 0}, {w, 0, d}};
    const float pb[3][3] = {{0, 0, 0}, {w, 0, d}, {0, 0, d}};
    const float ua[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    const float ub[3][2] = {{0, 0}, {1, 1}, {0, 1}};
    std::memcpy(a.p, pa, sizeof pa);
    std::memcpy(b.p, pb, sizeof pb);
    std::memcpy(a.uv, ua, sizeof ua);
    std::memcpy(b.uv, ub, sizeof ub);
    return {a, b};
}

GrassEntry entry(int seed = 7) {
    GrassEntry e;
    e.seed = seed;
    return e;
}

void writeSurface(const std::filesystem::path& path, const std::vector<SurfaceTriangle>& t, size_t extraBytes = 0) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(t.data()), std::streamsize(t.size() * sizeof(SurfaceTriangle)));
    const std::string pad(extraBytes, 'x');
    f.write(pad.data(), std::streamsize(pad.size()));
}

} // namespace

TEST(GrassScatter, AttemptsFollowTheAreaAndTheirCap) {
    const struct {
        std::vector<SurfaceTriangle> surface;
        float scale;
        int max;
        int64_t attempts;
    } cases[] = {
        {{triangle(1, 2)}, 1, 250000, 450},  // area 1
        {square(1), 1, 250000, 450},         // area 1 in two triangles
        {square(2, 1), 1, 250000, 900},      // area 2
        {{triangle(1, 2)}, 1, 100, 100},     // capped by "max"
        {{triangle(1, 2)}, 2, 250000, 1800}, // scale 2: four times the area
        {{}, 1, 250000, 0},                  // no triangles
        {{triangle(0, 2)}, 1, 250000, 0},    // no area
    };
    for (const auto& c : cases) {
        GrassEntry e = entry();
        e.scale = c.scale;
        e.max = c.max;
        const GrassScatter s = scatterGrass(e, c.surface, nullptr);
        EXPECT_EQ(s.attempts, c.attempts);
        EXPECT_EQ(int64_t(s.blades.size()), c.attempts); // no mask: every attempt grows a blade
    }
}

TEST(GrassScatter, OneSeedGivesTheSameBladesAtTwoAreas) {
    // The generator's sequence: the first attempt of a seed lands the same way on any area.
    const GrassScatter one = scatterGrass(entry(11), square(1), nullptr);
    const GrassScatter again = scatterGrass(entry(11), square(1), nullptr);
    const GrassScatter two = scatterGrass(entry(11), square(2), nullptr);
    const GrassScatter other = scatterGrass(entry(12), square(1), nullptr);
    ASSERT_EQ(one.blades.size(), 450u);
    ASSERT_EQ(two.blades.size(), 1800u);
    EXPECT_EQ(std::memcmp(one.blades.data(), again.blades.data(), one.blades.size() * sizeof(GrassBlade)), 0);
    EXPECT_NE(std::memcmp(one.blades.data(), other.blades.data(), one.blades.size() * sizeof(GrassBlade)), 0);
    // The first attempt by hand: MT19937 from the seed, each value (x >> 8) / 2^24, the
    // triangle by the cumulative areas (0.5, 1), the point by its weights.
    std::mt19937 mt(11);
    auto next = [&] { return float(mt() >> 8) * (1.0f / 16777216.0f); };
    const std::vector<SurfaceTriangle> sq = square(1);
    const SurfaceTriangle& t = sq[double(next()) <= 0.5 ? 0 : 1];
    const float s = std::sqrt(next()), b = next();
    const float w0 = 1 - s, w1 = (1 - b) * s, w2 = b * s;
    const float rotation = next() * 6.2831855f;
    const float h = next(), rnd = next();
    int found = 0;
    for (const GrassBlade& g : one.blades) {
        if (g.random != rnd || g.rotation != rotation) continue;
        ++found;
        EXPECT_FLOAT_EQ(g.height, (0.6f + 0.8f * h) * 0.12f);
        EXPECT_FLOAT_EQ(g.u, w1 * t.uv[1][0] + w0 * t.uv[0][0] + w2 * t.uv[2][0]);
        EXPECT_FLOAT_EQ(g.v, w1 * t.uv[1][1] + w0 * t.uv[0][1] + w2 * t.uv[2][1]);
        EXPECT_FLOAT_EQ(g.root[0], w1 * t.p[1][0] + w0 * t.p[0][0] + w2 * t.p[2][0]);
        EXPECT_FLOAT_EQ(g.root[2], -(w1 * t.p[1][2] + w0 * t.p[0][2] + w2 * t.p[2][2]));
    }
    EXPECT_EQ(found, 1);
    for (const GrassBlade& g : two.blades) {
        EXPECT_GE(g.root[0], 0.0f);
        EXPECT_LE(g.root[0], 2.0f);
        EXPECT_LE(g.root[2], 0.0f); // z mirrored
        EXPECT_GE(g.root[2], -2.0f);
        EXPECT_GE(g.random, 0.0f);
        EXPECT_LT(g.random, 1.0f);
    }
}

TEST(GrassScatter, ScaleDividesTheHeights) {
    GrassEntry e = entry();
    const std::vector<SurfaceTriangle> one = {triangle(1, 2)};
    const GrassScatter at1 = scatterGrass(e, one, nullptr);
    e.scale = 2;
    e.max = 450; // the same attempts, so the same draws
    const GrassScatter at2 = scatterGrass(e, one, nullptr);
    ASSERT_EQ(at1.blades.size(), at2.blades.size());
    // The cells differ (6 / scale), so compare blades by their random value.
    for (const GrassBlade& a : at1.blades)
        for (const GrassBlade& b : at2.blades)
            if (a.random == b.random && a.rotation == b.rotation) {
                EXPECT_FLOAT_EQ(b.height, a.height / 2);
            }
    EXPECT_NEAR(at1.area, 1.0, 1e-6);
    EXPECT_NEAR(at2.area, 4.0, 1e-6);
}

TEST(GrassScatter, TheMaskThinsByItsPixels) {
    GrassMask black{2, 2, {0, 0, 0, 0}};
    const GrassScatter none = scatterGrass(entry(), square(1), &black);
    EXPECT_EQ(none.attempts, 450);
    EXPECT_TRUE(none.blades.empty());
    EXPECT_TRUE(none.cells.empty());
    // Only the left column (u below 0.5) grows; every draw is still taken, so the blades that
    // grow are those the unmasked field has there.
    GrassMask left{2, 1, {255, 127}};
    const GrassScatter half = scatterGrass(entry(), square(1), &left);
    const GrassScatter all = scatterGrass(entry(), square(1), nullptr);
    size_t leftOfAll = 0;
    for (const GrassBlade& b : all.blades) leftOfAll += b.u < 0.5f;
    EXPECT_EQ(half.blades.size(), leftOfAll);
    for (const GrassBlade& b : half.blades) EXPECT_LT(b.u, 0.5f);
    EXPECT_GT(half.blades.size(), 150u);
    EXPECT_LT(half.blades.size(), 300u);
}

TEST(GrassScatter, CellsHoldTheirBladesWithBoundsAndCounts) {
    GrassEntry e = entry(3);
    e.density = 50;
    // A 14 m square: cells of 6 m by x and the stored z.
    const GrassScatter s = scatterGrass(e, square(14), nullptr);
    ASSERT_FALSE(s.cells.empty());
    const float top = e.height * 1.4f, margin = top * 1.6f + 0.05f;
    int32_t next = 0;
    for (const GrassCell& c : s.cells) {
        EXPECT_EQ(c.first, next);
        next += c.count;
        EXPECT_EQ(c.counts[0], 0);
        EXPECT_EQ(c.counts[16], c.count);
        for (int k = 1; k <= 16; ++k) EXPECT_LE(c.counts[k - 1], c.counts[k]);
        const GrassBlade& firstBlade = s.blades[size_t(c.first)];
        const int cx = int(std::floor(firstBlade.root[0] / 6)), cz = int(std::floor(firstBlade.root[2] / 6));
        float lastRandom = -1;
        for (int i = c.first; i < c.first + c.count; ++i) {
            const GrassBlade& b = s.blades[size_t(i)];
            EXPECT_EQ(int(std::floor(b.root[0] / 6)), cx);
            EXPECT_EQ(int(std::floor(b.root[2] / 6)), cz);
            EXPECT_GE(b.random, lastRandom); // in ascending random order
            lastRandom = b.random;
            EXPECT_GE(b.root[0], c.min.x + margin - 1e-4f);
            EXPECT_LE(b.root[0], c.max.x - margin + 1e-4f);
            EXPECT_GE(b.root[1], c.min.y);
            EXPECT_LE(b.root[1] + top, c.max.y + 1e-4f);
        }
        // counts[8]: the blades whose random value is below a half.
        int below = 0;
        for (int i = c.first; i < c.first + c.count; ++i) below += s.blades[size_t(i)].random < 0.5f;
        EXPECT_EQ(c.counts[8], below);
    }
    EXPECT_EQ(size_t(next), s.blades.size());
    // x from 0 to 14 and the stored z from -14 to 0 fall in 3 x 3 cells.
    EXPECT_EQ(s.cells.size(), 9u);
}

TEST(GrassFiles, SurfaceAndMaskSizesAreCheckedFirst) {
    TempDir dir;
    std::vector<SurfaceTriangle> out;
    std::string why;
    writeSurface(dir / "two.bin", square(1), 7);
    EXPECT_TRUE(readGrassSurface(dir / "two.bin", 2, out, why)) << why; // a longer file is read in part
    EXPECT_EQ(out.size(), 2u);
    EXPECT_TRUE(readGrassSurface(dir / "two.bin", 1, out, why));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_FALSE(readGrassSurface(dir / "two.bin", 3, out, why)); // shorter than asked
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(readGrassSurface(dir / "two.bin", 1000000000, out, why)); // told by its size, nothing read
    EXPECT_NE(why.find("bytes"), std::string::npos);
    EXPECT_FALSE(readGrassSurface(dir / "two.bin", -1, out, why));
    EXPECT_FALSE(readGrassSurface(dir / "none.bin", 1, out, why));
    EXPECT_FALSE(readGrassSurface(dir.path(), 0, out, why)); // a folder

    GrassMask mask;
    writeFixturePng(dir / "mask.png", 3, 2, {200, 200, 200, 255});
    ASSERT_TRUE(readGrassMask(dir / "mask.png", mask, why)) << why;
    EXPECT_EQ(mask.width, 3);
    EXPECT_EQ(mask.height, 2);
    EXPECT_EQ(mask.grey.size(), 6u);
    EXPECT_GT(mask.grey[0], 150);
    // A header that claims too large an image is refused before it is decoded.
    std::string png;
    {
        std::ifstream f(dir / "mask.png", std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(f), {});
    }
    ASSERT_GT(png.size(), 24u);
    const unsigned char huge[4] = {0x00, 0x01, 0x00, 0x00}; // 65536
    std::memcpy(&png[16], huge, 4);
    dir.write("huge.png", png);
    EXPECT_FALSE(readGrassMask(dir / "huge.png", mask, why));
    EXPECT_TRUE(mask.grey.empty());
    dir.write("text.png", "not an image");
    EXPECT_FALSE(readGrassMask(dir / "text.png", mask, why));
}

class GrassFieldGl : public GlTest {};

TEST_F(GrassFieldGl, OneInstancedBufferPerMeshAndBadFilesTold) {
    TempDir root;
    const auto g = root.path() / "geometry";
    writeSurface(g / "kerb.bin", square(1));
    writeSurface(g / "short.bin", square(1));
    writeFixturePng(g / "mask.png", 2, 1, {255, 255, 255, 255});
    writeFixturePng(g / "wide.png", 9000, 1, {255, 255, 255, 255});
    nlohmann::json grass = {
        {"kerb", {{"surface", "kerb.bin"}, {"mask", "mask.png"}, {"triangles", 2}, {"tone", 0.8}, {"lush", 0.3}}},
        {"short", {{"surface", "short.bin"}, {"triangles", 3}}},
        {"huge", {{"surface", "short.bin"}, {"triangles", 1000000000}}},
        {"missing", {{"surface", "none.bin"}, {"triangles", 1}}},
        {"wideMask", {{"surface", "kerb.bin"}, {"mask", "wide.png"}, {"triangles", 2}}},
        {"brokenMask", {{"surface", "kerb.bin"}, {"mask", "kerb.bin"}, {"triangles", 2}}}};
    root.write("geometry/index.json", nlohmann::json{{"meshes", {{"x", {{"hidden", true}}}}}, {"grass", grass}}.dump());
    GeometryLibrary lib(g, {});
    scene::GpuMesh kerb, other;
    kerb.name = "kerb";
    other.name = "other";
    LogCapture log;
    GrassField* f = lib.grassFor(&kerb);
    ASSERT_NE(f, nullptr) << log.all();
    EXPECT_EQ(f->bladeCount, 450);
    EXPECT_NE(f->vertexArray, 0u);
    EXPECT_NE(f->vertexBuffer, 0u);
    EXPECT_FLOAT_EQ(f->tone, 0.8f);
    EXPECT_FLOAT_EQ(f->lush, 0.3f);
    EXPECT_EQ(lib.grassFor(&kerb), f);
    EXPECT_EQ(lib.grassFor(&other), nullptr);
    // The buffer: 32 bytes a blade, attributes 9 and 10 instanced.
    glBindVertexArray(f->vertexArray);
    GLint divisor = 0, stride = 0, enabled = 0;
    glGetVertexAttribiv(10, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    glGetVertexAttribiv(10, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(9, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glBindVertexArray(0);
    EXPECT_EQ(divisor, 1);
    EXPECT_EQ(stride, 32);
    EXPECT_EQ(enabled, 1);
    glBindBuffer(GL_ARRAY_BUFFER, f->vertexBuffer);
    GLint64 bytes = 0;
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(bytes, 450 * 32);
    // Bad files: a warning that names the file and the mesh, and once only. A bad surface
    // gives no field; a mask that cannot be read (not an image, or over 8192 a side) thins
    // nothing, and the field grows whole.
    const struct {
        const char* key;
        int blades; // -1: no field
    } bad[] = {{"short", -1}, {"huge", -1}, {"missing", -1}, {"wideMask", 450}, {"brokenMask", 450}};
    for (const auto& b : bad) {
        scene::GpuMesh m;
        m.name = b.key;
        GrassField* field = lib.grassFor(&m);
        EXPECT_EQ(lib.grassFor(&m), field) << b.key;
        if (b.blades < 0) {
            EXPECT_EQ(field, nullptr) << b.key;
        } else {
            ASSERT_NE(field, nullptr) << b.key;
            EXPECT_EQ(field->bladeCount, b.blades) << b.key;
            EXPECT_FALSE(field->cells.empty()) << b.key;
        }
        int told = 0;
        for (const std::string& line : log.lines())
            told += line.find(std::string("for ") + b.key + ":") != std::string::npos;
        EXPECT_EQ(told, 1) << b.key << "\n" << log.all();
    }
    EXPECT_TRUE(log.contains("geometry: cannot read grass ")) << log.all();
    EXPECT_TRUE(log.contains("short.bin (for short:"));
    EXPECT_TRUE(log.contains("geometry: cannot read the grass mask ")) << log.all();
    EXPECT_TRUE(log.contains("wide.png (for wideMask: 9000 x 1 pixels: a side above 8192), the field grows unthinned"))
        << log.all();
    EXPECT_TRUE(log.contains("kerb.bin (for brokenMask: ")) << log.all();
}
