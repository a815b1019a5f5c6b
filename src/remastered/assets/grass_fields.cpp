// The grass fields: the surface and mask readers, the scattering and the cells, and the
// geometry library's grassFor that uploads them as one instanced buffer.
#include "remastered/assets/grass_fields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>

#include <fmt/core.h>
#include <stb_image.h>

#include "app/core/log.h"
#include "remastered/assets/geometry_library.h"
#include "scene/model.h"

namespace vorn::remastered {

// The file's floats are read as they lie: little-endian, as on every machine the game runs on.
static_assert(std::endian::native == std::endian::little);

// Grows the grass of a mesh part from a surface file and an optional mask. grassFor is the way in:
// it caches by mesh address and calls makeGrass, which reads both files, has scatterGrass place
// and sort the blades, and uploads them as one instanced buffer. The cells refer to blades by
// position, so the uploaded order must be the sorted one. An unreadable surface gives no field,
// and that null is cached as well. scatterGrass makes no GL calls and draws its random numbers
// from the entry's seed alone.
bool readGrassSurface(const std::filesystem::path& path, int32_t count, std::vector<SurfaceTriangle>& out,
                      std::string& why) {
    out.clear();
    if (count < 0) {
        why = "a negative triangle count";
        return false;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        why = std::filesystem::exists(status) ? "not a file" : "no such file";
        return false;
    }
    // The size is checked before anything is allocated, so a wrong count cannot cause a huge
    // resize. On failure file_size returns the largest value, which would pass the size test, so
    // ec has to be tested too. A longer file is accepted and its tail ignored.
    const uintmax_t size = std::filesystem::file_size(path, ec);
    const uintmax_t needed = uintmax_t(count) * sizeof(SurfaceTriangle);
    if (ec || size < needed) {
        why = ec ? ec.message() : fmt::format("{} bytes, {} triangles need {}", size, count, needed);
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    out.resize(size_t(count));
    // A count of zero skips the read and succeeds with an empty list.
    if (count > 0 && !f.read(reinterpret_cast<char*>(out.data()), std::streamsize(needed))) {
        out.clear();
        why = "a read error";
        return false;
    }
    return true;
}

bool readGrassMask(const std::filesystem::path& path, GrassMask& out, std::string& why) {
    // Clearing first leaves grey empty on every failure, which is how makeGrass knows that there
    // is no mask.
    out = {};
    int w = 0, h = 0, n = 0;
    const std::string file = path.string();
    // Only the image's header is read here, so an oversized picture is refused before its pixels
    // are decoded.
    if (!stbi_info(file.c_str(), &w, &h, &n)) {
        why = stbi_failure_reason() ? stbi_failure_reason() : "cannot be decoded";
        return false;
    }
    if (w < 1 || h < 1 || w > kMaxMaskSide || h > kMaxMaskSide) {
        why = fmt::format("{} x {} pixels: a side above {}", w, h, kMaxMaskSide);
        return false;
    }
    // The last argument asks for one channel, so the buffer holds width times height bytes
    // whatever the file's own channel count, which goes to n.
    unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &n, 1);
    if (!pixels) {
        why = stbi_failure_reason() ? stbi_failure_reason() : "cannot be decoded";
        return false;
    }
    out.width = w;
    out.height = h;
    out.grey.assign(pixels, pixels + size_t(w) * size_t(h));
    stbi_image_free(pixels);
    return true;
}

namespace {

// Half the length of the cross product of two edges, in double to keep small differences between
// large coordinates. Edges (2, 0, 0) and (0, 0, 3) give (0, -6, 0) and an area of 3.
double triangleArea(const SurfaceTriangle& t) {
    const double e1[3] = {double(t.p[1][0]) - t.p[0][0], double(t.p[1][1]) - t.p[0][1], double(t.p[1][2]) - t.p[0][2]};
    const double e2[3] = {double(t.p[2][0]) - t.p[0][0], double(t.p[2][1]) - t.p[0][1], double(t.p[2][2]) - t.p[0][2]};
    const double c[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) * 0.5;
}

// The cell coordinate of a value, kept within the key's 21 bits either side of 0 (a root far
// outside any stage, or not a number, shares the outermost cell).
int32_t cellOf(float value, float cellSize) {
    // Rounding down rather than towards zero keeps the cells on both sides of 0 apart: with cells
    // of 6, -3 falls in cell -1 and 3 in cell 0.
    const double c = std::floor(double(value) / double(cellSize));
    // Written as a negation so that a value that is not a number is caught here too; converting it
    // to an integer would be undefined.
    if (!(c > -1048575.0)) return -1048575;
    if (c > 1048575.0) return 1048575;
    return int32_t(c);
}

// The offset of 1048576 turns the range -1048575..1048575 into 1..2097151, so both halves are
// positive and keys sort by x, then by z.
uint64_t cellKey(const GrassBlade& b, float cellSize) {
    const uint64_t x = uint64_t(uint32_t(cellOf(b.root[0], cellSize) + (1 << 20)));
    const uint64_t z = uint64_t(uint32_t(cellOf(b.root[2], cellSize) + (1 << 20)));
    return (x << 32) | z;
}

} // namespace

GrassScatter scatterGrass(const GrassEntry& e, std::span<const SurfaceTriangle> tris, const GrassMask* mask) {
    GrassScatter out;
    // Cumulative areas: a triangle whose area is not a number adds nothing.
    std::vector<double> cum(tris.size());
    double total = 0;
    // Areas grow with the square of the scale, while density counts blades per square metre.
    const double scale2 = double(e.scale) * double(e.scale);
    for (size_t j = 0; j < tris.size(); ++j) {
        const double a = triangleArea(tris[j]) * scale2;
        if (std::isfinite(a)) total += a;
        cum[j] = total;
    }
    out.area = total;
    // At density 450, 10 square metres give 4500 attempts; a max of 250000 takes over from about
    // 556 square metres. A product that is not a number fails the test below and gives no
    // attempts.
    const double wanted = std::min(double(e.density) * total, double(e.max));
    const int64_t attempts = wanted > 0 ? int64_t(wanted) : 0;
    out.attempts = attempts;
    if (attempts <= 0 || !(total > 0) || tris.empty()) return out;

    std::mt19937 random(uint32_t(e.seed));
    // The top 24 bits fit a float exactly, so the result runs from 0 up to but never reaching 1.
    // The last entry of counts relies on that.
    auto next = [&] { return float(random() >> 8) * (1.0f / 16777216.0f); };
    const bool masked = mask && mask->width > 0 && mask->height > 0 && !mask->grey.empty();
    out.blades.reserve(size_t(attempts));
    for (int64_t k = 0; k < attempts; ++k) {
        const double target = double(next()) * total;
        // Picks a triangle in proportion to its area: areas 1 and 3 accumulate to 1 and 4, so a
        // target of 2.5 falls in the second, which is hit three times in four.
        size_t j = size_t(std::lower_bound(cum.begin(), cum.end(), target) - cum.begin());
        j = std::min(j, tris.size() - 1);
        const SurfaceTriangle& t = tris[j];
        // The square root spreads points evenly over the triangle; without it they would crowd
        // around corner 0. The weights add up to 1: s = 0.5 and b = 0.5 give 0.5, 0.25 and 0.25.
        const float s = std::sqrt(next());
        const float b = next();
        const float w0 = 1 - s, w1 = (1 - b) * s, w2 = b * s;
        const float u = w1 * t.uv[1][0] + w0 * t.uv[0][0] + w2 * t.uv[2][0];
        const float v = w1 * t.uv[1][1] + w0 * t.uv[0][1] + w2 * t.uv[2][1];
        // Every attempt makes its six draws before the mask is consulted, so editing a mask
        // removes or restores blades without moving the others.
        const float rotation = next() * 6.2831855f;
        const float h = next();
        const float rnd = next();
        if (masked) {
            // Coordinates repeat, so u = -0.25 on a mask 256 wide reads column 192. The clamp is
            // needed because a tiny negative u can round to a fraction of exactly 1.
            const int column = std::clamp(int((u - std::floor(u)) * float(mask->width)), 0, mask->width - 1);
            const int row = std::clamp(int((v - std::floor(v)) * float(mask->height)), 0, mask->height - 1);
            if (mask->grey[size_t(row) * size_t(mask->width) + size_t(column)] < 128) continue;
        }
        GrassBlade blade;
        for (int c = 0; c < 3; ++c) blade.root[c] = w1 * t.p[1][c] + w0 * t.p[0][c] + w2 * t.p[2][c];
        // Mirrored in z like the index's matrices; cells and boxes below use this mirrored value.
        blade.root[2] = -blade.root[2];
        blade.rotation = rotation;
        blade.u = u;
        blade.v = v;
        // Heights run from 0.6 to 1.4 times the entry's: 0.12 gives 0.072 to 0.168 m. Dividing by
        // the scale brings them into the surface's units. The factor 1.4 must agree with top
        // below.
        blade.height = (0.6f + 0.8f * h) * e.height / e.scale;
        blade.random = rnd;
        out.blades.push_back(blade);
    }

    // Cells: squares of 6 m (at the entry's scale) by x and the stored z.
    const float s = std::max(e.scale, 0.001f);
    // Dividing by the scale makes a cell 6 m wide once scaled: at scale 0.01 it spans 600 units.
    const float cellSize = 6 / s;
    const float top = e.height * 1.4f / s;
    // With height 0.12 and scale 1, top is 0.168 and the margin 0.3188.
    const float margin = top * 1.6f + 0.05f;
    // By cell, then by random value (whose bits order as the value does: it is never
    // negative), then by the blade's place in the list, which keeps equal ones in order.
    std::vector<std::pair<uint64_t, uint64_t>> order(out.blades.size());
    for (size_t i = 0; i < out.blades.size(); ++i)
        order[i] = {cellKey(out.blades[i], cellSize),
                    (uint64_t(std::bit_cast<uint32_t>(out.blades[i].random)) << 32) | uint64_t(i)};
    std::sort(order.begin(), order.end());
    std::vector<GrassBlade> sorted(out.blades.size());
    // The low 32 bits of the second key are the blade's old position; the cast drops the random
    // bits above them.
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = out.blades[uint32_t(order[i].second)];
    out.blades.swap(sorted);
    // Each run of equal keys becomes one cell, so no cell is empty and its box is always filled
    // in.
    for (size_t first = 0; first < order.size();) {
        size_t end = first;
        while (end < order.size() && order[end].first == order[first].first) ++end;
        GrassCell c;
        c.min = {1e30f, 1e30f, 1e30f};
        c.max = {-1e30f, -1e30f, -1e30f};
        c.first = int32_t(first);
        c.count = int32_t(end - first);
        // Random values 0.05, 0.3 and 0.9 give counts[1] = 1, counts[5] = 2 and counts[15] = 3, so
        // drawing the first counts[k] blades of a cell thins it evenly. counts[0] stays 0.
        for (size_t i = first; i < end; ++i) {
            const GrassBlade& b = out.blades[i];
            c.min = {std::min(c.min.x, b.root[0]), std::min(c.min.y, b.root[1]), std::min(c.min.z, b.root[2])};
            c.max = {std::max(c.max.x, b.root[0]), std::max(c.max.y, b.root[1]), std::max(c.max.z, b.root[2])};
            // The blades are in ascending random order, so counts[k] is where random reaches k / 16.
            for (int k = 1; k <= 16; ++k)
                if (b.random < float(k) / 16.0f) ++c.counts[k];
        }
        // The box held only roots until now. The sides widen by the margin, while y grows upwards
        // only, by the tallest blade.
        c.min.x -= margin;
        c.min.z -= margin;
        c.max.x += margin;
        c.max.z += margin;
        c.max.y += top;
        out.cells.push_back(c);
        first = end;
    }
    return out;
}

std::unique_ptr<GrassField> GeometryLibrary::makeGrass(const std::string& key, const GrassEntry& e) {
    const std::filesystem::path surfacePath = root_ / e.surface;
    std::vector<SurfaceTriangle> triangles;
    std::string why;
    if (!readGrassSurface(surfacePath, e.triangles, triangles, why)) {
        logWarn("geometry: cannot read grass {} (for {}: {})", surfacePath.string(), key, why);
        return nullptr;
    }
    GrassMask mask;
    if (!e.mask.empty()) {
        const std::filesystem::path maskPath = root_ / e.mask;
        // A mask that cannot be read thins nothing: the field grows whole, and the warning
        // says why its blades are not where the mask wanted them.
        if (!readGrassMask(maskPath, mask, why))
            logWarn("geometry: cannot read the grass mask {} (for {}: {}), the field grows unthinned",
                    maskPath.string(), key, why);
    }
    const GrassScatter scatter = scatterGrass(e, triangles, mask.grey.empty() ? nullptr : &mask);
    auto field = std::make_unique<GrassField>();
    field->bladeCount = int32_t(scatter.blades.size());
    field->cells = scatter.cells;
    glGenVertexArrays(1, &field->vertexArray);
    glGenBuffers(1, &field->vertexBuffer);
    glBindVertexArray(field->vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, field->vertexBuffer);
    // The data is copied into the buffer, so scatter may go out of scope afterwards. Without
    // blades the field still exists, with an empty buffer.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(scatter.blades.size() * sizeof(GrassBlade)),
                 scatter.blades.empty() ? nullptr : scatter.blades.data(), GL_STATIC_DRAW);
    // Attribute 9 takes root and rotation from offset 0, attribute 10 takes uv, height and random
    // from offset 16. The stride of 32 must match GrassBlade, and divisor 1 advances once per
    // instance.
    for (GLuint k = 0; k < 2; ++k) {
        glEnableVertexAttribArray(9 + k);
        glVertexAttribPointer(9 + k, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(uintptr_t(16 * k)));
        glVertexAttribDivisor(9 + k, 1);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    field->width = e.width;
    field->tone = e.tone;
    field->lush = e.lush;
    field->hasTransform = e.hasTransform;
    field->transform = e.transform;
    return field;
}

GrassField* GeometryLibrary::grassFor(const scene::GpuMesh* mesh) {
    if (!mesh || index_.grass.empty()) return nullptr;
    if (auto it = grassFields_.find(mesh); it != grassFields_.end()) {
        if (it->second.name == mesh->name && it->second.skinned == mesh->skinned) return it->second.value.get();
        logRemade(mesh, it->second.name);
        // Retired rather than deleted, so pointers handed out earlier stay valid and the
        // destructor can still free the buffers.
        if (it->second.value) retiredGrass_.push_back(std::move(it->second.value));
        grassFields_.erase(it);
    }
    std::unique_ptr<GrassField> field;
    if (auto e = index_.grass.find(mesh->name); e != index_.grass.end()) field = makeGrass(e->first, e->second);
    // Slots go by address, so two meshes of the same name each get a field of their own.
    Cached<GrassField>& slot = grassFields_[mesh];
    slot.name = mesh->name;
    slot.skinned = mesh->skinned;
    slot.value = std::move(field);
    return slot.value.get();
}

} // namespace vorn::remastered
