#include "remastered/assets/simplify/simplify.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace vorn::remastered {
namespace {

inline void sub(const double a[3], const double b[3], double out[3]) {
    out[0] = a[0] - b[0], out[1] = a[1] - b[1], out[2] = a[2] - b[2];
}
inline void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double length(const double a[3]) { return std::sqrt(dot(a, a)); }

// The unnormalised normal of a triangle.
inline void normalOf(const double* p0, const double* p1, const double* p2, double n[3]) {
    double e1[3], e2[3];
    sub(p1, p0, e1);
    sub(p2, p0, e2);
    cross(e1, e2, n);
}

} // namespace

Quadric Quadric::plane(double a, double b, double c, double d) {
    Quadric q;
    q.xx = a * a, q.xy = a * b, q.xz = a * c, q.xw = a * d;
    q.yy = b * b, q.yz = b * c, q.yw = b * d;
    q.zz = c * c, q.zw = c * d;
    q.ww = d * d;
    return q;
}

void Simplifier::weld(std::span<const float> positions, int floatsPerVertex, size_t vertexCount,
                      std::span<const int32_t> groups) {
    // Open addressing with at least two buckets per source vertex.
    size_t buckets = 2;
    while (buckets < 2 * vertexCount) buckets <<= 1;
    std::vector<uint32_t> table(buckets, UINT32_MAX);
    source_.reserve(vertexCount);
    vertices_.reserve(vertexCount);
    stamps_.reserve(vertexCount);
    remap_.resize(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i) {
        const float* f = positions.data() + i * size_t(floatsPerVertex);
        const uint32_t x = std::bit_cast<uint32_t>(f[0]), y = std::bit_cast<uint32_t>(f[1]),
                       z = std::bit_cast<uint32_t>(f[2]);
        const int32_t group = groups.empty() ? 0 : groups[i];
        const uint64_t hash = (uint64_t(x) * 73856093u) ^ (uint64_t(y) * 19349663u) ^ (uint64_t(z) * 83492791u) ^
                              (uint64_t(uint32_t(group)) * 2654435761u);
        size_t slot = size_t(hash) & (buckets - 1);
        for (;;) {
            const uint32_t at = table[slot];
            if (at == UINT32_MAX) {
                const uint32_t id = uint32_t(source_.size());
                table[slot] = id;
                remap_[i] = id;
                source_.push_back(uint32_t(i));
                Vertex v;
                for (int c = 0; c < 3; ++c) v.p[c] = double(f[c]);
                v.group = group;
                v.locked = !(std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]));
                vertices_.push_back(v);
                stamps_.push_back(0);
                break;
            }
            const float* g = positions.data() + size_t(source_[at]) * size_t(floatsPerVertex);
            if (vertices_[at].group == group && std::memcmp(f, g, 3 * sizeof(float)) == 0) {
                remap_[i] = at;
                break;
            }
            slot = (slot + 1) & (buckets - 1);
        }
    }
}

Simplifier::Simplifier(std::span<const float> positions, int floatsPerVertex, size_t vertexCount,
                       std::span<const uint32_t> indices, std::span<const int32_t> groups) {
    weld(positions, floatsPerVertex, vertexCount, groups);

    // Triangles whose three corners are distinct unique vertices, in source order.
    const size_t sourceTriangles = indices.size() / 3;
    triangles_.reserve(sourceTriangles);
    for (size_t t = 0; t < sourceTriangles; ++t) {
        Triangle tri;
        for (int k = 0; k < 3; ++k) tri.v[k] = remap_[indices[3 * t + size_t(k)]];
        if (tri.v[0] != tri.v[1] && tri.v[1] != tri.v[2] && tri.v[0] != tri.v[2]) triangles_.push_back(tri);
    }
    live_ = triangles_.size();

    around_.resize(source_.size());
    for (const Triangle& tri : triangles_)
        for (uint32_t v : tri.v) ++around_[v].capacity;
    uint32_t start = 0;
    for (ListRoom& room : around_) {
        room.start = start;
        start += room.capacity;
    }
    aroundPool_.resize(start);
    for (size_t t = 0; t < triangles_.size(); ++t)
        for (uint32_t v : triangles_[t].v) aroundPool_[around_[v].start + around_[v].size++] = uint32_t(t);

    buildQuadrics();
}

void Simplifier::buildQuadrics() {
    // The distinct edges, in ascending key order, and the border corners: an undirected edge
    // that only one triangle corner names. Each edge is found from its smaller vertex, among
    // the corners of the triangles around it: by vertex in ascending order, then by the
    // other vertex.
    const size_t corners = triangles_.size() * 3;
    std::vector<uint8_t> border(corners, 0);
    edgeKeys_.clear();
    edgeKeys_.reserve(corners / 2 + 16);
    struct Corner {
        uint32_t other;
        uint32_t corner; // 3 t + k: the edge from corner k to corner k + 1 of triangle t
    };
    std::vector<Corner> around;
    for (uint32_t a = 0; a < uint32_t(around_.size()); ++a) {
        around.clear();
        for (uint32_t t : trianglesAround(a)) {
            const Triangle& tri = triangles_[t];
            const int k = tri.v[0] == a ? 0 : tri.v[1] == a ? 1 : 2;
            const uint32_t next = tri.v[(k + 1) % 3], prev = tri.v[(k + 2) % 3];
            if (next > a) around.push_back({next, 3 * t + uint32_t(k)});
            if (prev > a) around.push_back({prev, 3 * t + uint32_t((k + 2) % 3)});
        }
        // A handful of corners: insertion sort by the other vertex.
        for (size_t i = 1; i < around.size(); ++i)
            for (size_t j = i; j > 0 && around[j - 1].other > around[j].other; --j) std::swap(around[j - 1], around[j]);
        for (size_t i = 0; i < around.size();) {
            size_t end = i + 1;
            while (end < around.size() && around[end].other == around[i].other) ++end;
            if (end == i + 1) border[around[i].corner] = 1;
            edgeKeys_.push_back((uint64_t(a) << 32) | around[i].other);
            i = end;
        }
    }

    for (size_t t = 0; t < triangles_.size(); ++t) {
        const Triangle& tri = triangles_[t];
        const double* p[3] = {vertices_[tri.v[0]].p, vertices_[tri.v[1]].p, vertices_[tri.v[2]].p};
        double n[3];
        normalOf(p[0], p[1], p[2], n);
        const double len = length(n);
        if (!(len > 0)) continue;
        const double u[3] = {n[0] / len, n[1] / len, n[2] / len};
        const Quadric face = Quadric::plane(u[0], u[1], u[2], -dot(u, p[0]));
        for (uint32_t v : tri.v) vertices_[v].q += face;
        // A border edge also gets the plane through it at right angles to the face, so the
        // outline keeps its place.
        for (int k = 0; k < 3; ++k) {
            if (!border[3 * t + size_t(k)]) continue;
            const double* a = p[k];
            const double* b = p[(k + 1) % 3];
            double edge[3], side[3];
            sub(b, a, edge);
            cross(edge, n, side);
            const double sl = length(side);
            if (!(sl > 0)) continue;
            const double s[3] = {side[0] / sl, side[1] / sl, side[2] / sl};
            const Quadric q = Quadric::plane(s[0], s[1], s[2], -dot(s, a));
            vertices_[tri.v[k]].q += q;
            vertices_[tri.v[(k + 1) % 3]].q += q;
        }
    }
}

std::optional<Simplifier::Candidate> Simplifier::pairQuadric(uint32_t a, uint32_t b) const {
    const Vertex& sa = vertices_[a];
    const Vertex& sb = vertices_[b];
    if (sa.group != sb.group || sa.locked || sb.locked) return std::nullopt;
    const Quadric q = sa.q + sb.q;
    const double eb = q.evaluate(vertices_[b].p), ea = q.evaluate(vertices_[a].p);
    Candidate c;
    if (eb <= ea) {
        c.removed = a, c.kept = b, c.error = std::max(eb, 0.0);
        c.removedStamp = stamps_[a], c.keptStamp = stamps_[b];
    } else {
        c.removed = b, c.kept = a, c.error = std::max(ea, 0.0);
        c.removedStamp = stamps_[b], c.keptStamp = stamps_[a];
    }
    return c;
}

// A 4-ary heap of the candidates themselves: half the depth of a binary one, and a node's
// four children (24 bytes each) take two cache lines.
void Simplifier::pushCandidate(const Candidate& c) {
    // A candidate above the limit would only end the loop once everything below it has
    // been taken, which an empty queue does as well.
    if (c.error > limit_) return;
    size_t i = queued();
    heap_.push_back(c);
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (!(at(parent).error > c.error)) break;
        at(i) = at(parent);
        i = parent;
    }
    at(i) = c;
}

bool Simplifier::stale(const Candidate& c) const {
    return stamps_[c.removed] != c.removedStamp || stamps_[c.kept] != c.keptStamp;
}

// Most queued candidates go stale before they come up (each collapse outdates those of
// both its vertices). Once the stale ones taken since the last sweep reach an eighth of
// the queue, sweeping all stale ones out at once is cheaper than taking them one by one,
// and keeps the queue small and in cache.
void Simplifier::dropStale() {
    size_t kept = 0;
    const size_t n = queued();
    for (size_t i = 0; i < n; ++i)
        if (!stale(at(i))) at(kept++) = at(i);
    heap_.resize(kQueueStart + kept);
    heapify();
}

// Moves an entry down from position i to where its children are no smaller.
void Simplifier::siftDown(size_t i, Candidate moving) {
    const size_t n = queued();
    Candidate* h = heap_.data() + kQueueStart;
    for (;;) {
        const size_t first = 4 * i + 1;
        if (first >= n) break;
        size_t best = first;
        if (first + 4 <= n) {
            // The earliest of the smallest of four, without branches.
            const Candidate* c = h + first;
            const size_t low = c[1].error < c[0].error ? 1 : 0;
            const size_t high = c[3].error < c[2].error ? 3 : 2;
            best += c[high].error < c[low].error ? high : low;
        } else {
            for (size_t k = first + 1; k < n; ++k)
                if (h[k].error < h[best].error) best = k;
        }
        if (!(h[best].error < moving.error)) break;
        // The next level's four, asked of memory before they are compared.
        const char* next = reinterpret_cast<const char*>(h + 4 * best + 1);
        __builtin_prefetch(next);
        __builtin_prefetch(next + 64);
        h[i] = h[best];
        i = best;
    }
    h[i] = moving;
}

// Restores the heap order bottom-up.
void Simplifier::heapify() {
    const size_t n = queued();
    for (size_t start = n / 4 + 1; start-- > 0;)
        if (start < n) siftDown(start, at(start));
    staleTaken_ = 0;
}

Simplifier::Candidate Simplifier::popCandidate() {
    const Candidate top = at(0);
    const Candidate last = heap_.back();
    heap_.pop_back();
    if (queued() > 0) siftDown(0, last);
    return top;
}

bool Simplifier::foldsOver(uint32_t removed, uint32_t kept) const {
    const double* target = vertices_[kept].p;
    // The triangles around, then their corners' positions, asked of memory ahead of the test.
    const std::span<const uint32_t> around = trianglesAround(removed);
    for (uint32_t t : around) __builtin_prefetch(&triangles_[t]);
    for (uint32_t t : around)
        for (uint32_t v : triangles_[t].v) __builtin_prefetch(vertices_[v].p);
    for (uint32_t t : around) {
        const Triangle& tri = triangles_[t];
        if (tri.removed || tri.v[0] == kept || tri.v[1] == kept || tri.v[2] == kept) continue;
        const double* before[3];
        const double* after[3];
        for (int k = 0; k < 3; ++k) {
            before[k] = vertices_[tri.v[k]].p;
            after[k] = tri.v[k] == removed ? target : before[k];
        }
        double n[3], m[3];
        normalOf(before[0], before[1], before[2], n);
        normalOf(after[0], after[1], after[2], m);
        // |m| <= 1e-12, or n.m < 0.25 |n| |m|, compared in squares: no root taken.
        const double mm = dot(m, m), nm = dot(n, m);
        if (!(mm > 1e-24) || nm < 0 || nm * nm < 0.0625 * dot(n, n) * mm) return true;
    }
    return false;
}

void Simplifier::addTriangleAround(uint32_t v, uint32_t t) {
    ListRoom& room = around_[v];
    if (room.size == room.capacity) {
        const uint32_t start = uint32_t(aroundPool_.size());
        const uint32_t capacity = std::max<uint32_t>(8, 2 * room.capacity);
        aroundPool_.resize(size_t(start) + capacity);
        std::copy_n(aroundPool_.begin() + room.start, room.size, aroundPool_.begin() + start);
        room.start = start;
        room.capacity = capacity;
    }
    aroundPool_[room.start + room.size++] = t;
}

void Simplifier::collapse(const Candidate& c) {
    const uint32_t r = c.removed, k = c.kept;
    // The removed vertex's list, copied: growing the kept vertex's may move the pool.
    const std::span<const uint32_t> removedList = trianglesAround(r);
    moved_.assign(removedList.begin(), removedList.end());
    for (uint32_t t : moved_) __builtin_prefetch(&triangles_[t]);
    for (uint32_t t : moved_) {
        Triangle& tri = triangles_[t];
        if (tri.removed) continue;
        if (tri.v[0] == k || tri.v[1] == k || tri.v[2] == k) {
            tri.removed = true;
            --live_;
        } else {
            for (uint32_t& v : tri.v)
                if (v == r) v = k;
            addTriangleAround(k, t);
        }
    }
    around_[r].size = 0;
    // The removed vertex's stamp moves on too: every candidate that names it is stale.
    ++stamps_[r];
    vertices_[k].q += vertices_[r].q;
    ++stamps_[k];
    largest_ = std::max(largest_, c.error);

    const std::span<uint32_t> all = trianglesAround(k);
    around_[k].size = uint32_t(
        std::remove_if(all.begin(), all.end(), [&](uint32_t t) { return triangles_[t].removed; }) - all.begin());
    const std::span<const uint32_t> list = trianglesAround(k);
    // Each neighbour once (marked with this collapse's number), then in ascending order.
    std::vector<uint32_t>& neighbours = neighbours_;
    neighbours.clear();
    ++collapses_;
    for (uint32_t t : list)
        for (uint32_t v : triangles_[t].v)
            if (v != k && seen_[v] != collapses_) {
                seen_[v] = collapses_;
                neighbours.push_back(v);
            }
    for (size_t i = 1; i < neighbours.size(); ++i) {
        const uint32_t v = neighbours[i];
        size_t j = i;
        for (; j > 0 && neighbours[j - 1] > v; --j) neighbours[j] = neighbours[j - 1];
        neighbours[j] = v;
    }
    // The neighbours' vertices are asked of memory all at once: their misses overlap.
    for (uint32_t n : neighbours) {
        const char* at = reinterpret_cast<const char*>(&vertices_[n]);
        __builtin_prefetch(at);
        __builtin_prefetch(at + 64);
        __builtin_prefetch(&stamps_[n]);
    }
    for (uint32_t n : neighbours)
        if (auto next = pairQuadric(k, n)) pushCandidate(*next);
}

void Simplifier::run(uint64_t target, double limit) {
    // Nothing to queue when nothing may collapse.
    if (live_ <= target) return;
    // The first candidates, one per distinct edge in key order.
    limit_ = limit;
    heap_.assign(kQueueStart, Candidate{});
    seen_.assign(vertices_.size(), 0);
    collapses_ = 0;
    heap_.reserve(kQueueStart + edgeKeys_.size());
    for (size_t i = 0; i < edgeKeys_.size(); ++i) {
        const auto c = pairQuadric(uint32_t(edgeKeys_[i] >> 32), uint32_t(edgeKeys_[i] & 0xFFFFFFFFu));
        if (!c || c->error > limit_) continue;
        heap_.push_back(*c);
    }
    heapify();
    while (live_ > target) {
        if (queued() == 0) break;
        const Candidate c = popCandidate();
        if (c.error > limit) break;
        if (stale(c)) {
            if (++staleTaken_ > queued() / 8 && queued() > 1024) dropStale();
            continue;
        }
        if (foldsOver(c.removed, c.kept)) continue;
        collapse(c);
    }
}

std::vector<uint32_t> Simplifier::result() const {
    std::vector<uint32_t> out;
    out.reserve(size_t(live_) * 3);
    for (const Triangle& t : triangles_)
        if (!t.removed)
            for (uint32_t v : t.v) out.push_back(source_[v]);
    return out;
}

std::vector<uint32_t> simplifyMesh(std::span<const float> positions, int floatsPerVertex, size_t vertexCount,
                                   std::span<const uint32_t> indices, std::span<const int32_t> groups,
                                   float targetRatio, float maxError, SimplifyStats* stats, std::string* why) {
    const uint64_t sourceTriangles = indices.size() / 3;
    if (stats) *stats = {sourceTriangles, 0, 0.0f};
    const auto refuse = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return std::vector<uint32_t>{};
    };
    if (floatsPerVertex < 3) return refuse("fewer than 3 floats per vertex");
    if (positions.size() / size_t(floatsPerVertex) < vertexCount)
        return refuse("positions for " + std::to_string(positions.size() / size_t(floatsPerVertex)) + " of " +
                      std::to_string(vertexCount) + " vertices");
    if (vertexCount >= UINT32_MAX) return refuse("too many vertices");
    if (indices.size() % 3 != 0)
        return refuse("the index count " + std::to_string(indices.size()) + " is not a multiple of 3");
    if (!groups.empty() && groups.size() != vertexCount)
        return refuse("groups for " + std::to_string(groups.size()) + " of " + std::to_string(vertexCount) +
                      " vertices");
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertexCount)
            return refuse("index " + std::to_string(indices[i]) + " at " + std::to_string(i) +
                          " is not below the vertex count " + std::to_string(vertexCount));
    if (!std::isfinite(targetRatio) || !std::isfinite(maxError))
        return refuse("the ratio or the error is not a number");
    if (indices.empty()) return {};

    Simplifier s(positions, floatsPerVertex, vertexCount, indices, groups);
    const double wanted = double(sourceTriangles) * double(targetRatio);
    const uint64_t target = wanted >= double(sourceTriangles) ? sourceTriangles : wanted > 0 ? uint64_t(wanted) : 0;
    const double limit = double(maxError) * double(maxError);
    s.run(target, limit);
    std::vector<uint32_t> out = s.result();
    if (stats) {
        stats->resultTriangles = out.size() / 3;
        stats->largestError = float(std::sqrt(s.largestError()));
    }
    return out;
}

} // namespace vorn::remastered
