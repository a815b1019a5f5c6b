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

inline uint64_t edgeKey(uint32_t a, uint32_t b) { return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a; }

// Sorts (key, payload) records by key: least significant digits first, skipping the
// digits above the largest key.
void radixSort(std::vector<std::pair<uint64_t, uint32_t>>& records) {
    uint64_t largest = 0;
    for (const auto& r : records) largest |= r.first;
    std::vector<std::pair<uint64_t, uint32_t>> scratch(records.size());
    constexpr int kDigit = 11;
    for (int shift = 0; shift < 64 && (largest >> shift) != 0; shift += kDigit) {
        size_t count[(1 << kDigit) + 1] = {};
        for (const auto& r : records) ++count[((r.first >> shift) & ((1 << kDigit) - 1)) + 1];
        for (int i = 0; i < (1 << kDigit); ++i) count[i + 1] += count[i];
        for (const auto& r : records) scratch[count[(r.first >> shift) & ((1 << kDigit) - 1)]++] = r;
        records.swap(scratch);
    }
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

Quadric& Quadric::operator+=(const Quadric& o) {
    xx += o.xx, xy += o.xy, xz += o.xz, xw += o.xw, yy += o.yy;
    yz += o.yz, yw += o.yw, zz += o.zz, zw += o.zw, ww += o.ww;
    return *this;
}

void Simplifier::weld(std::span<const float> positions, int floatsPerVertex, size_t vertexCount,
                      std::span<const int32_t> groups) {
    // Open addressing with at least two buckets per source vertex.
    size_t buckets = 2;
    while (buckets < 2 * vertexCount) buckets <<= 1;
    std::vector<uint32_t> table(buckets, UINT32_MAX);
    vertices_.reserve(vertexCount);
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
                table[slot] = uint32_t(vertices_.size());
                remap_[i] = uint32_t(vertices_.size());
                Vertex v;
                v.source = uint32_t(i);
                v.group = group;
                for (int c = 0; c < 3; ++c) v.p[c] = double(f[c]);
                v.locked = !(std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]));
                vertices_.push_back(v);
                state_.emplace_back();
                break;
            }
            const Vertex& u = vertices_[at];
            const float* g = positions.data() + size_t(u.source) * size_t(floatsPerVertex);
            if (u.group == group && std::memcmp(f, g, 3 * sizeof(float)) == 0) {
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

    around_.resize(vertices_.size());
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
    std::vector<uint64_t>& edgeKeys = edgeKeys_;
    // Border edges: an undirected edge that only one triangle corner names.
    const size_t corners = triangles_.size() * 3;
    std::vector<std::pair<uint64_t, uint32_t>> records(corners);
    for (size_t t = 0; t < triangles_.size(); ++t)
        for (int k = 0; k < 3; ++k)
            records[3 * t + size_t(k)] = {edgeKey(triangles_[t].v[k], triangles_[t].v[(k + 1) % 3]),
                                          uint32_t(3 * t + size_t(k))};
    radixSort(records);
    std::vector<uint8_t> border(corners, 0);
    edgeKeys.resize(corners);
    for (size_t i = 0; i < corners; ++i) {
        edgeKeys[i] = records[i].first;
        const bool before = i > 0 && records[i - 1].first == records[i].first;
        const bool after = i + 1 < corners && records[i + 1].first == records[i].first;
        if (!before && !after) border[records[i].second] = 1;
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
    const Vertex& va = vertices_[a];
    const Vertex& vb = vertices_[b];
    if (va.group != vb.group || va.locked || vb.locked) return std::nullopt;
    const Quadric q = va.q + vb.q;
    const double eb = q.evaluate(vb.p), ea = q.evaluate(va.p);
    Candidate c;
    if (eb <= ea) {
        c.removed = a, c.kept = b, c.error = std::max(eb, 0.0);
    } else {
        c.removed = b, c.kept = a, c.error = std::max(ea, 0.0);
    }
    c.removedStamp = state_[c.removed].stamp;
    c.keptStamp = state_[c.kept].stamp;
    return c;
}

// A 4-ary heap: half the depth of a binary one, and a node's four children (16 bytes each)
// share one cache line.
void Simplifier::pushCandidate(const Candidate& c) {
    // A candidate above the limit would only end the loop once everything below it has
    // been taken, which an empty queue does as well.
    if (c.error > limit_) return;
    uint32_t slot;
    if (freeSlots_.empty()) {
        slot = uint32_t(slots_.size());
        slots_.push_back(c);
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[slot] = c;
    }
    const QueueEntry entry{c.error, slot};
    size_t i = heap_.size();
    heap_.push_back(entry);
    while (i > 0) {
        const size_t parent = (i - 1) / 4;
        if (!(heap_[parent].error > entry.error)) break;
        heap_[i] = heap_[parent];
        i = parent;
    }
    heap_[i] = entry;
}

bool Simplifier::stale(const Candidate& c) const {
    const VertexState& r = state_[c.removed];
    const VertexState& k = state_[c.kept];
    return r.removed || k.removed || r.stamp != c.removedStamp || k.stamp != c.keptStamp;
}

// Most queued candidates go stale before they come up (each collapse outdates those of
// both its vertices). Once the stale ones taken since the last sweep reach an eighth of
// the queue, sweeping all stale ones out at once is cheaper than taking them one by one,
// and keeps the queue small and in cache.
void Simplifier::dropStale() {
    size_t kept = 0;
    for (const QueueEntry& e : heap_) {
        if (stale(slots_[e.slot])) freeSlots_.push_back(e.slot);
        else heap_[kept++] = e;
    }
    heap_.resize(kept);
    heapify();
}

// Moves an entry down from position i to where its children are no smaller.
void Simplifier::siftDown(size_t i, QueueEntry moving) {
    const size_t n = heap_.size();
    for (;;) {
        const size_t first = 4 * i + 1;
        if (first >= n) break;
        size_t best = first;
        const size_t end = std::min(first + 4, n);
        for (size_t k = first + 1; k < end; ++k)
            if (heap_[k].error < heap_[best].error) best = k;
        if (!(heap_[best].error < moving.error)) break;
        heap_[i] = heap_[best];
        i = best;
    }
    heap_[i] = moving;
}

// Restores the heap order bottom-up.
void Simplifier::heapify() {
    for (size_t start = heap_.size() / 4 + 1; start-- > 0;)
        if (start < heap_.size()) siftDown(start, heap_[start]);
    staleTaken_ = 0;
}

Simplifier::Candidate Simplifier::popCandidate() {
    const uint32_t topSlot = heap_.front().slot;
    const QueueEntry last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) siftDown(0, last);
    freeSlots_.push_back(topSlot);
    return slots_[topSlot];
}

bool Simplifier::foldsOver(uint32_t removed, uint32_t kept) const {
    const double* target = vertices_[kept].p;
    for (uint32_t t : trianglesAround(removed)) {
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
        const double lm = length(m);
        if (lm <= 1e-12 || dot(n, m) < 0.25 * length(n) * lm) return true;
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
    state_[r].removed = true;
    vertices_[k].q += vertices_[r].q;
    ++state_[k].stamp;
    largest_ = std::max(largest_, c.error);

    const std::span<uint32_t> all = trianglesAround(k);
    around_[k].size = uint32_t(
        std::remove_if(all.begin(), all.end(), [&](uint32_t t) { return triangles_[t].removed; }) - all.begin());
    const std::span<const uint32_t> list = trianglesAround(k);
    std::vector<uint32_t>& neighbours = neighbours_;
    neighbours.clear();
    for (uint32_t t : list)
        for (uint32_t v : triangles_[t].v)
            if (v != k) neighbours.push_back(v);
    std::sort(neighbours.begin(), neighbours.end());
    neighbours.erase(std::unique(neighbours.begin(), neighbours.end()), neighbours.end());
    for (uint32_t n : neighbours)
        if (auto next = pairQuadric(k, n)) pushCandidate(*next);
}

void Simplifier::run(uint64_t target, double limit) {
    // Nothing to queue when nothing may collapse.
    if (live_ <= target) return;
    // The first candidates, one per distinct edge in key order.
    limit_ = limit;
    heap_.clear();
    slots_.clear();
    freeSlots_.clear();
    heap_.reserve(edgeKeys_.size());
    slots_.reserve(edgeKeys_.size());
    for (size_t i = 0; i < edgeKeys_.size(); ++i) {
        if (i > 0 && edgeKeys_[i] == edgeKeys_[i - 1]) continue;
        const auto c = pairQuadric(uint32_t(edgeKeys_[i] >> 32), uint32_t(edgeKeys_[i] & 0xFFFFFFFFu));
        if (!c || c->error > limit_) continue;
        heap_.push_back({c->error, uint32_t(slots_.size())});
        slots_.push_back(*c);
    }
    heapify();
    while (live_ > target) {
        if (heap_.empty()) break;
        const Candidate c = popCandidate();
        if (c.error > limit) break;
        if (stale(c)) {
            if (++staleTaken_ > heap_.size() / 8 && heap_.size() > 1024) dropStale();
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
            for (uint32_t v : t.v) out.push_back(vertices_[v].source);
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
