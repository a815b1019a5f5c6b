#pragma once
// Reduction of an indexed triangle mesh by quadric-error edge collapse onto existing
// vertices. The result indexes the caller's own vertex array, so only the element buffer
// changes. Vertices of different groups are never merged, which keeps skinning regions and
// seams apart. A pure function: no GL, files, logging or shared state.
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn::remastered {

struct SimplifyStats {
    uint64_t sourceTriangles = 0; // index count / 3, degenerate triangles included
    uint64_t resultTriangles = 0;
    float largestError = 0; // metres: the square root of the largest accepted collapse error
};

// A symmetric 4 x 4 matrix by its upper triangle, in row order.
struct Quadric {
    double xx = 0, xy = 0, xz = 0, xw = 0, yy = 0, yz = 0, yw = 0, zz = 0, zw = 0, ww = 0;

    // The squared distance quadric of the plane ax + by + cz + d = 0.
    static Quadric plane(double a, double b, double c, double d);
    // The quadratic form of (x, y, z, 1).
    double evaluate(const double p[3]) const {
        const double x = p[0], y = p[1], z = p[2];
        return xx * x * x + 2 * xy * x * y + 2 * xz * x * z + 2 * xw * x + yy * y * y + 2 * yz * y * z + 2 * yw * y +
               zz * z * z + 2 * zw * z + ww;
    }
    Quadric& operator+=(const Quadric& o) {
        xx += o.xx, xy += o.xy, xz += o.xz, xw += o.xw, yy += o.yy;
        yz += o.yz, yw += o.yw, zz += o.zz, zw += o.zw, ww += o.ww;
        return *this;
    }
    friend Quadric operator+(Quadric a, const Quadric& b) { return a += b; }
};

// Simplifies to targetRatio of the source triangles, accepting collapses whose error
// (metres) is at most maxError. positions holds floatsPerVertex floats per vertex (x, y, z
// first); groups holds one id per vertex or is empty (group 0 for all). Every index must
// be below vertexCount. A mesh that cannot be read that way (an index out of range, an
// index count that is not a multiple of 3, too few positions or groups, a ratio or error
// that is not a number) gives an empty result and, through why, the reason.
std::vector<uint32_t> simplifyMesh(std::span<const float> positions, int floatsPerVertex, size_t vertexCount,
                                   std::span<const uint32_t> indices, std::span<const int32_t> groups,
                                   float targetRatio, float maxError, SimplifyStats* stats, std::string* why = nullptr);

// The working state of one simplification.
class Simplifier {
public:
    struct Candidate {
        double error = 0; // never below 0
        uint32_t removed = 0, kept = 0;
        uint32_t removedStamp = 0, keptStamp = 0;
    };

    // Welds the vertices, builds the triangles, their adjacency and the quadrics.
    Simplifier(std::span<const float> positions, int floatsPerVertex, size_t vertexCount,
               std::span<const uint32_t> indices, std::span<const int32_t> groups);

    // The collapse of the edge (a, b) of unique vertices, or none when it may not happen.
    std::optional<Candidate> pairQuadric(uint32_t a, uint32_t b) const;
    // Collapses until live triangles <= target or no candidate within limit (squared error).
    void run(uint64_t target, double limit);
    std::vector<uint32_t> result() const;

    size_t uniqueVertices() const { return source_.size(); }
    uint64_t liveTriangles() const { return live_; }
    double largestError() const { return largest_; }
    // The unique vertex of a source vertex.
    uint32_t uniqueOf(uint32_t source) const { return remap_[source]; }

private:
    // A unique vertex: what a candidate reads (its quadric, position, group and flag) in two
    // cache lines of its own, the position in the second, which the fold-over test reads
    // alone. Its stamp is apart, in a small array that the staleness test of every queued
    // candidate reads: raised each time the vertex survives a collapse, and once more when it
    // is removed, so that a candidate is stale exactly when a stamp it holds has moved on.
    struct alignas(64) Vertex {
        Quadric q;
        double p[3] = {};
        int32_t group = 0;
        bool locked = false; // a position that is not finite never moves nor receives
    };
    static_assert(sizeof(Vertex) == 128);
    struct Triangle {
        uint32_t v[3] = {};
        bool removed = false;
    };

    void pushCandidate(const Candidate& c);
    Candidate popCandidate();
    bool stale(const Candidate& c) const;
    void dropStale();
    void heapify();
    void siftDown(size_t i, Candidate moving);
    void weld(std::span<const float> positions, int floatsPerVertex, size_t vertexCount,
              std::span<const int32_t> groups);
    void buildQuadrics();
    bool foldsOver(uint32_t removed, uint32_t kept) const;
    void collapse(const Candidate& c);

    std::vector<uint32_t> source_; // the source vertex of each unique one
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> stamps_;
    std::vector<uint32_t> remap_; // source vertex -> unique vertex
    std::vector<Triangle> triangles_;
    // The triangles of each unique vertex: one list per vertex inside one pool, so that the
    // lists grow without an allocation each. A list that outgrows its room moves to the end
    // of the pool with twice the room.
    struct ListRoom {
        uint32_t start = 0, size = 0, capacity = 0;
    };
    std::vector<ListRoom> around_;
    std::vector<uint32_t> aroundPool_;
    std::span<uint32_t> trianglesAround(uint32_t v) { return {aroundPool_.data() + around_[v].start, around_[v].size}; }
    std::span<const uint32_t> trianglesAround(uint32_t v) const {
        return {aroundPool_.data() + around_[v].start, around_[v].size};
    }
    void addTriangleAround(uint32_t v, uint32_t t);
    std::vector<uint32_t> moved_;    // scratch of collapse
    std::vector<uint64_t> edgeKeys_; // the distinct edges, (smaller << 32) | larger, ascending
    // The queue: a 4-ary min-heap of the candidates. Its storage is aligned to a cache line
    // and its root is the fourth entry, so that the four children of an entry (24 bytes
    // each) always lie in two lines.
    template <class T>
    struct LineAligned {
        using value_type = T;
        LineAligned() = default;
        template <class U>
        LineAligned(const LineAligned<U>&) {}
        T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
        void deallocate(T* p, size_t n) { ::operator delete(p, n * sizeof(T), std::align_val_t(64)); }
        template <class U>
        bool operator==(const LineAligned<U>&) const {
            return true;
        }
    };
    static constexpr size_t kQueueStart = 3;
    std::vector<Candidate, LineAligned<Candidate>> heap_;
    size_t queued() const { return heap_.size() - kQueueStart; }
    Candidate& at(size_t i) { return heap_[kQueueStart + i]; }
    size_t staleTaken_ = 0;            // stale candidates taken since the last sweep
    std::vector<uint32_t> neighbours_; // scratch of collapse
    std::vector<uint32_t> seen_;       // per vertex: the collapse that last listed it as a neighbour
    uint32_t collapses_ = 0;
    double limit_ = 0; // candidates above it are never queued
    uint64_t live_ = 0;
    double largest_ = 0;
};

} // namespace vorn::remastered
