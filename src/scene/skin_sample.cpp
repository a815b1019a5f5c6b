// The skin sample: the skinned vertices grouped by the two joints that move them most, of
// each group only the points furthest out in 26 fixed directions.
#include "scene/skin_sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "scene/model.h"

namespace vorn::scene {
namespace {

constexpr int kDirections = 26;
constexpr int kBase = 13; // the directions whose first step is +1

// From the centre of a 3 x 3 x 3 cube to its 26 other cells, as unit vectors and as their
// cells' steps (-1, 0 or 1 along each axis).
struct Directions {
    std::array<Vec3, kDirections> unit{};
    std::array<std::array<int, 3>, kDirections> step{};
    // Where direction d's projection lies among project()'s: the thirteen directions whose
    // first step is +1 in slots 0 to 12, their opposites in the same order from slot 16.
    std::array<int, kDirections> slot{};
    float edge = 0, corner = 0; // the components of the unit vectors with two and three steps
};

// The index among project()'s values of a direction whose first step is +1.
int valueOf(const std::array<int, 3>& s) {
    const int steps = std::abs(s[0]) + std::abs(s[1]) + std::abs(s[2]);
    if (steps == 1) return s[0] ? 0 : s[1] ? 1 : 2;
    if (steps == 2) {
        if (s[2] == 0) return s[1] > 0 ? 3 : 4; // x + y, x - y
        if (s[1] == 0) return s[2] > 0 ? 5 : 6; // x + z, x - z
        return s[2] > 0 ? 7 : 8;                // y + z, y - z
    }
    return 9 + (s[1] > 0 ? 0 : 2) + (s[2] > 0 ? 0 : 1); // x + y + z, x + y - z, x - y + z, x - y - z
}

Directions sampleDirections() {
    Directions d;
    int n = 0;
    auto add = [&](int a, int b, int c) {
        d.step[size_t(n)] = {a, b, c};
        d.unit[size_t(n)] = normalize(Vec3{float(a), float(b), float(c)});
        ++n;
    };
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            add(a, b, -1);
            if (a != 0 || b != 0) add(a, b, 0);
            add(a, b, 1);
        }
    for (int k = 0; k < kDirections; ++k) {
        std::array<int, 3> s = d.step[size_t(k)];
        const int first = s[0] ? s[0] : s[1] ? s[1] : s[2];
        for (int& c : s) c *= first;
        d.slot[size_t(k)] = valueOf(s) + (first < 0 ? 16 : 0);
    }
    d.edge = normalize(Vec3{1, 1, 0}).x;
    d.corner = normalize(Vec3{1, 1, 1}).x;
    return d;
}

// The projections of a point by slot, in groups of four (the compiler's vector type): the
// directions whose first step is +1 in slots 0 to 12, the opposite directions from slot 16.
// The unused slots hold NaN, which is never further out than anything.
typedef float Float4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32))); // used only in code made for AVX2
constexpr int kGroups4 = 8;
constexpr int kSlots = 4 * kGroups4;
struct alignas(16) Slots {
    union {
        Float4 four[kGroups4];
        float one[kSlots];
    };
};

// For finite coordinates the projections equal dot(direction, p) bit for bit: the zero
// components add only a signed zero, a negative component negates its product exactly, and
// the sums run in the order the dot product adds.
[[gnu::always_inline]] inline void project(const Directions& d, const Vec3& p, Slots& slots) {
    // Made in registers, group by group: single floats stored into the slots and read back
    // four at a time would wait on each store.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float ex = d.edge * p.x, ey = d.edge * p.y, ez = d.edge * p.z;
    const float cx = d.corner * p.x, cy = d.corner * p.y, cz = d.corner * p.z;
    const float plus = cx + cy, minus = cx - cy;
    const Float4 groups[kGroups4 / 2] = {{p.x, p.y, p.z, ex + ey},
                                         {ex - ey, ex + ez, ex - ez, ey + ez},
                                         {ey - ez, plus + cz, plus - cz, minus + cz},
                                         {minus - cz, nan, nan, nan}};
#pragma GCC unroll 4
    for (int k = 0; k < kGroups4 / 2; ++k) {
        slots.four[k] = groups[k];
        slots.four[kGroups4 / 2 + k] = -groups[k];
    }
}

// A group's best projection in each direction so far and the point that made it (-1 for
// none), by slot.
struct Outermost {
    Slots best;
    union {
        Int4 four[kGroups4];
        int one[kSlots];
    } chosen;
    float radius2 = 0;   // the largest squared distance from the joint so far
    bool affine = false; // the joint's inverse bind's last row is (0, 0, 0, 1)
    Outermost() {
        for (float& b : best.one) b = -1e30f;
        for (int& c : chosen.one) c = -1;
    }
};

SkinPoint pointOf(const ModelVertex& v) {
    SkinPoint sp;
    sp.position = v.position;
    for (int j = 0; j < 4; ++j) {
        sp.weights[size_t(j)] = float(v.weights[j]) / 255.0f;
        sp.joints[size_t(j)] = v.joints[j];
    }
    return sp;
}

} // namespace

// Takes the points one by one in input order, each to its group's outermost points (a
// group's points meet there in input order, as the sample asks), then makes the sample.
class Sampler {
public:
    explicit Sampler(Model& model) : model_(model), skin_(model.skins.empty() ? nullptr : &model.skins[0]) {
        model.skinGroups.clear();
        model.skinSample.clear();
        model.skinPoints.clear();
        binds_ = skin_ ? skin_->inverseBinds.size() : 0;
        // Mostly about one group per joint.
        const size_t groups = skin_ ? skin_->joints.size() : 0;
        model.skinGroups.reserve(groups);
        outermost_.reserve(groups);
        groupOf_.reserve(groups);
    }

    // The point's group: its joint with the largest weight (the lowest on a tie) and the
    // one with the next largest, when that is at least 0.2.
    static std::pair<int, int> keyOf(const SkinPoint& pt) {
        int main = 0;
        for (int i = 1; i < 4; ++i)
            if (pt.weights[i] > pt.weights[main]) main = i;
        int second = -1;
        for (int i = 0; i < 4; ++i) {
            if (i == main || !(pt.weights[i] >= 0.2f)) continue;
            if (second < 0 || pt.weights[i] > pt.weights[second]) second = i;
        }
        return {pt.joints[main], second >= 0 ? int(pt.joints[second]) : -1};
    }
    Model& model() { return model_; }

    bool trace = false; // every point is also kept in the model's skinPoints
    size_t count = 0;   // the points taken from vertices

    // Answers the point's group. Points are counted in an int: a model of 2^31 skinned
    // vertices would not fit in memory anyway.
    int add(const SkinPoint& pt, size_t index) {
        // Neighbouring points mostly carry the same joints and weights, hence the same key.
        uint32_t joints;
        std::memcpy(&joints, pt.joints.data(), sizeof joints);
        if (!haveLast_ || joints != lastJoints_ || pt.weights != lastWeights_) {
            haveLast_ = true;
            lastJoints_ = joints;
            lastWeights_ = pt.weights;
            enter(keyOf(pt));
        }
        take(pt.position, index);
        return lastGroup_;
    }

    // The same for a vertex's point; local as SkinSampler::add has it. Equal bytes give
    // equal weights, so the vertex's eight joint and weight bytes stand for its key.
    [[gnu::always_inline]] int add(const ModelVertex& v, size_t index) {
        enterGroupOf(v);
        take(v.position, index);
        return lastGroup_;
    }

    // pointAt(i): input point i. Logs the sample's line.
    template <class PointAt>
    void finish(size_t count, const PointAt& pointAt) {
        std::vector<SkinGroup>& groups = model_.skinGroups;
        model_.skinSample.reserve(groups.size() * kDirections);
        for (size_t g = 0; g < groups.size(); ++g) {
            SkinGroup& group = groups[g];
            const Outermost& o = outermost_[g];
            group.radius = std::sqrt(o.radius2);
            std::array<int, kSlots> kept;
            size_t n = 0;
            for (int c : o.chosen.one)
                if (c >= 0) kept[n++] = c;
            std::sort(kept.begin(), kept.begin() + long(n));
            n = size_t(std::unique(kept.begin(), kept.begin() + long(n)) - kept.begin());
            group.first = int(model_.skinSample.size());
            group.count = int(n);
            for (size_t k = 0; k < n; ++k) { // every point kept for a group is one of its own
                SkinPoint sp = pointAt(size_t(kept[k]));
                sp.group = int(g);
                model_.skinSample.push_back(sp);
            }
        }
        logInfo("model {}: the skin's sample, {} points of {} in {} groups", model_.name, model_.skinSample.size(),
                count, groups.size());
    }

    // Vertices first .. first + count - 1 of the input (points index .. index + count - 1).
    // The vertices are taken in stretches of equal joint and weight bytes, hence of one
    // group: a stretch's projections are made four points at a time and kept, and only a
    // direction in which the stretch goes further out than its group so far looks for the
    // first of its points that does.
    // boxes, when not null, are the joint boxes by joint of the first skin: a stretch taken
    // whole whose main joint is its group's joint grows its joint's box by the points it
    // transforms for the radius anyway, and sets its entry of boxed.
    void addRun(const ModelVertex* v, size_t count, size_t index, const uint16_t* ends, std::vector<JointBox>* boxes,
                bool* boxed) {
        size_t i = 0;
        for (size_t s = 0; i < count; ++s) {
            const uint64_t bytes = enterGroupOf(v[i]);
            size_t end = i + 1;
            if (ends) end = ends[s];
            else
                for (; end < count; ++end) {
                    uint64_t next;
                    std::memcpy(&next, v[end].joints, sizeof next);
                    if (next != bytes) break;
                }
            JointBox* box = nullptr;
            if (boxes && lastBinds_ && v[i].mainJoint == uint32_t(lastKey_.first) && v[i].mainJoint < boxes->size())
                box = &(*boxes)[v[i].mainJoint];
            // A stretch shorter than a block, or with a coordinate that is not finite, is
            // taken point by point.
            if (end - i >= 4 && takeStretch(v + i, end - i, index + i, box)) {
                if (boxed) boxed[s] = box != nullptr;
            } else {
                for (size_t k = i; k < end; ++k) take(v[k].position, index + k);
            }
            i = end;
        }
    }

private:
    // The stretch's points to the current group's outermost points, and to box when not
    // null (the joint box of the group's joint); false, with nothing taken, when a
    // coordinate is not finite (the projections are then made one by one).
    // The points go four at a time through four lanes, point k in lane k % 4; with AVX2 (its
    // code chosen once) eight lanes take two such blocks at once, one from the stretch's
    // first half in lanes 0 to 3 and one from its second half in lanes 4 to 7. Lane l + 4
    // then meets its points after all of lane l's, so folding it into lane l after lane l
    // gives lane l of four, ties and zeros' signs included: the same operations in the same
    // order give the same results either way.
    [[gnu::always_inline]] bool takeStretch(const ModelVertex* v, size_t n, size_t index, JointBox* box) {
        return avx2_ ? takeStretch8(v, n, index, box) : takeStretch4(v, n, index, box);
    }

    [[gnu::noinline]] bool takeStretch4(const ModelVertex* v, size_t n, size_t index, JointBox* box) {
        return stretchLanes<Float4>(v, n, index, box);
    }

    [[gnu::target("avx2")]] bool takeStretch8(const ModelVertex* v, size_t n, size_t index, JointBox* box) {
        return stretchLanes<Float8>(v, n, index, box);
    }

    // The stretch's blocks of four (the last one's missing points are its last point again)
    // as V's lanes take them: block t of each step in lanes 0 to 3 and, with eight lanes,
    // block t + steps in lanes 4 to 7 (the last block again where that is past the end,
    // which changes no lane's extremes or its first point at one).
    struct Blocks {
        size_t n, fours, steps;
        // The first point of the block of four in half h (lanes 4h to 4h + 3) of step t.
        size_t first(size_t t, size_t h) const { return 4 * (h == 0 ? t : std::min(t + steps, fours - 1)); }
    };

    // The coordinates of step t's points lane by lane. Each point's first 16 bytes (its
    // position and a float after it) are read at once and turned into lanes.
    template <class V>
    [[gnu::always_inline]] static void lanesOf(const ModelVertex* v, const Blocks& bl, size_t t, V& x, V& y, V& z) {
        const size_t k = bl.first(t, 0), h = sizeof(V) == sizeof(Float4) ? k : bl.first(t, 1);
        // Only a step with the last block can read past the stretch's end.
        const bool clamp = std::max(k, h) + 4 > bl.n;
        auto row = [&](size_t i) {
            Float4 r;
            static_assert(offsetof(ModelVertex, position) == 0 && sizeof(ModelVertex) >= 16);
            std::memcpy(&r, &v[clamp ? std::min(i, bl.n - 1) : i], sizeof r);
            return r;
        };
        V r[4];
#pragma GCC unroll 4
        for (size_t i = 0; i < 4; ++i) {
            // With eight lanes, the two blocks' points side by side.
            if constexpr (sizeof(V) == sizeof(Float4)) r[i] = row(k + i);
            else r[i] = __builtin_shufflevector(row(k + i), row(h + i), 0, 1, 2, 3, 4, 5, 6, 7);
        }
        V c[4];
        transpose(r, c);
        x = c[0];
        y = c[1];
        z = c[2];
    }

    // The columns c of the four rows m, four lanes each (with eight lanes, in each half).
    template <class V>
    [[gnu::always_inline]] static void transpose(const V (&m)[4], V (&c)[4]) {
        if constexpr (sizeof(V) == sizeof(Float4)) {
            const V t0 = __builtin_shufflevector(m[0], m[1], 0, 4, 1, 5),
                    t1 = __builtin_shufflevector(m[2], m[3], 0, 4, 1, 5);
            const V t2 = __builtin_shufflevector(m[0], m[1], 2, 6, 3, 7),
                    t3 = __builtin_shufflevector(m[2], m[3], 2, 6, 3, 7);
            c[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
            c[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
            c[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
            c[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
        } else {
            const V t0 = __builtin_shufflevector(m[0], m[1], 0, 8, 1, 9, 4, 12, 5, 13),
                    t1 = __builtin_shufflevector(m[2], m[3], 0, 8, 1, 9, 4, 12, 5, 13);
            const V t2 = __builtin_shufflevector(m[0], m[1], 2, 10, 3, 11, 6, 14, 7, 15),
                    t3 = __builtin_shufflevector(m[2], m[3], 2, 10, 3, 11, 6, 14, 7, 15);
            c[0] = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
            c[1] = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
            c[2] = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
            c[3] = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }

    // Whether any lane of a comparison's result is set.
    template <class M>
    [[gnu::always_inline]] static bool anyLane(const M& m) {
        uint64_t words[sizeof(M) / 8];
        std::memcpy(words, &m, sizeof words);
        uint64_t any = 0;
        for (uint64_t w : words) any |= w;
        return any != 0;
    }

    // What a stretch's blocks add up lane by lane besides their projections' extremes.
    template <class V>
    struct Lanes {
        V finite{}; // NaN once any coordinate is infinite or NaN
        V r2{};     // the largest squared length in the joint's bind space
        V boxLoX = V{} + kBoundsStart, boxLoY = boxLoX, boxLoZ = boxLoX; // the box there
        V boxHiX = -boxLoX, boxHiY = boxHiX, boxHiZ = boxHiX;
    };

    // Step b of the stretch: its projections on the base directions as project() makes
    // them, lane by lane, and its points to acc (their bind space by e, when not null, and
    // the box there when boxed).
    template <class V>
    [[gnu::always_inline]] static void step(const ModelVertex* v, const Blocks& bl, size_t b, const float* e,
                                            bool affine, bool boxed, Lanes<V>& acc, V (&proj)[kBase]) {
        using M = decltype(V{} > V{});
        const float edge = directions_.edge, corner = directions_.corner;
        V x, y, z;
        lanesOf(v, bl, b, x, y, z);
        acc.finite += (x - x) + (y - y) + (z - z);
        const V ex = edge * x, ey = edge * y, ez = edge * z;
        const V cx = corner * x, cy = corner * y, cz = corner * z;
        const V plus = cx + cy, minus = cx - cy;
        if (e) {
            V lx = e[0] * x + e[4] * y + e[8] * z + e[12];
            V ly = e[1] * x + e[5] * y + e[9] * z + e[13];
            V lz = e[2] * x + e[6] * y + e[10] * z + e[14];
            if (!affine) {
                const V w = e[3] * x + e[7] * y + e[11] * z + e[15];
                const M divide = (w != 1.0f) & (w != 0.0f);
                if (anyLane(divide)) {
                    lx = divide ? lx / w : lx;
                    ly = divide ? ly / w : ly;
                    lz = divide ? lz / w : lz;
                }
            }
            const V d = lx * lx + ly * ly + lz * lz;
            acc.r2 = d > acc.r2 ? d : acc.r2; // as std::max(r2, d)
            if (boxed) {
                acc.boxLoX = lx < acc.boxLoX ? lx : acc.boxLoX;
                acc.boxLoY = ly < acc.boxLoY ? ly : acc.boxLoY;
                acc.boxLoZ = lz < acc.boxLoZ ? lz : acc.boxLoZ;
                acc.boxHiX = lx > acc.boxHiX ? lx : acc.boxHiX;
                acc.boxHiY = ly > acc.boxHiY ? ly : acc.boxHiY;
                acc.boxHiZ = lz > acc.boxHiZ ? lz : acc.boxHiZ;
            }
        }
        const V p[kBase] = {x,       y,       z,         ex + ey,   ex - ey,    ex + ez,   ex - ez,
                            ey + ez, ey - ez, plus + cz, plus - cz, minus + cz, minus - cz};
#pragma GCC unroll 13
        for (int j = 0; j < kBase; ++j) proj[j] = p[j];
    }

    // takeStretch with V's lanes. Made with generic vector operations only (p > hi ? p : hi
    // is the processor's max, as grow() keeps hi on a tie or a NaN), in the code of the
    // function it is inlined into.
    template <class V>
    [[gnu::always_inline]] bool stretchLanes(const ModelVertex* v, size_t n, size_t index, JointBox* box) {
        constexpr size_t lanes = sizeof(V) / sizeof(float);
        const size_t fours = (n + 3) / 4;
        const Blocks bl{n, fours, lanes == 4 ? fours : (fours + 1) / 2};
        // The stretch's largest and smallest projection on each base direction, lane by
        // lane; the opposite direction's largest is minus the smallest.
        V hi[kBase], lo[kBase];
        // The radius: each point's squared length in the bind space of the group's joint,
        // transformed as transformPoint() does, lane by lane; the box of the same points
        // there, as grow() makes it lane by lane.
        const float* e = lastBinds_ ? lastBinds_->m : nullptr;
        const bool affine = lastAffine_;
        Lanes<V> acc;
        V* const stored = reinterpret_cast<V*>(stretch_.data());
        // The first block starts the extremes; the others grow them.
        V proj[kBase];
        step(v, bl, 0, e, affine, box != nullptr, acc, proj);
#pragma GCC unroll 13
        for (int j = 0; j < kBase; ++j) stored[j] = hi[j] = lo[j] = proj[j];
        for (size_t b = 1; b < bl.steps; ++b) {
            step(v, bl, b, e, affine, box != nullptr, acc, proj);
            V* out = stored + b * kBase;
#pragma GCC unroll 13
            for (int j = 0; j < kBase; ++j) {
                out[j] = proj[j];
                hi[j] = proj[j] > hi[j] ? proj[j] : hi[j];
                lo[j] = proj[j] < lo[j] ? proj[j] : lo[j];
            }
        }
        const V &finite = acc.finite, &r2 = acc.r2, &boxLoX = acc.boxLoX, &boxLoY = acc.boxLoY, &boxLoZ = acc.boxLoZ,
                &boxHiX = acc.boxHiX, &boxHiY = acc.boxHiY, &boxHiZ = acc.boxHiZ;
        if (anyLane(finite != 0.0f)) return false;
        if (box) {
            // The lanes into the box as grow() takes points: a value that is not a number
            // leaves it alone.
            const Float4 lx = fourLanes(boxLoX, true), ly = fourLanes(boxLoY, true), lz = fourLanes(boxLoZ, true);
            const Float4 hx = fourLanes(boxHiX, false), hy = fourLanes(boxHiY, false), hz = fourLanes(boxHiZ, false);
            Vec3 low = box->boxMin, high = box->boxMax;
            for (int l = 0; l < 4; ++l) {
                low = {std::min(low.x, lx[l]), std::min(low.y, ly[l]), std::min(low.z, lz[l])};
                high = {std::max(high.x, hx[l]), std::max(high.y, hy[l]), std::max(high.z, hz[l])};
            }
            box->joint = lastKey_.first; // grown from now on
            box->boxMin = low;
            box->boxMax = high;
        }
        Outermost& o = outermost_[size_t(lastGroup_)];
        if (e) {
            // The largest length is the root of the largest squared length.
            const Float4 r = fourLanes(r2, false);
            o.radius2 = std::max(o.radius2, std::max(std::max(r[0], r[1]), std::max(r[2], r[3])));
        }
        // Four directions at a time: each one's furthest value over the lanes, side by side,
        // against the group's so far. Strictly further out: its first point at the
        // stretch's furthest value. Mostly no direction is, and the lanes say so at once.
        const V none = V{} + std::numeric_limits<float>::quiet_NaN(); // never further out
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            V top[4], bottom[4];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                const int j = 4 * k + i;
                top[i] = j < kBase ? hi[j] : none;
                bottom[i] = j < kBase ? lo[j] : none;
            }
            const Float4 tops = acrossLanes(top, false), bottoms = acrossLanes(bottom, true);
            const Float4 negated = -bottoms;
            // The group's best taken where the stretch's is further, four at once.
            Float4& best = o.best.four[k];
            Float4& opposite = o.best.four[kGroups4 / 2 + k];
            const Int4 up = tops > best, down = negated > opposite;
            best = up ? tops : best;
            opposite = down ? negated : opposite;
            for (int further = __builtin_ia32_movmskps(Float4(up)); further; further &= further - 1) {
                const int i = __builtin_ctz(unsigned(further)), j = 4 * k + i;
                o.chosen.one[j] = int(index + firstAt<V>(j, tops[i], bl));
            }
            for (int further = __builtin_ia32_movmskps(Float4(down)); further; further &= further - 1) {
                const int i = __builtin_ctz(unsigned(further)), j = 4 * k + i;
                o.chosen.one[16 + j] = int(index + firstAt<V>(j, bottoms[i], bl));
            }
        }
        return true;
    }

    // The first point of the stretch whose projection on base direction j is value (one is),
    // from the projections stretchLanes<V> stored: the first half's blocks, then the
    // second's. The steps up to the first that matches at all; a match in its lanes 0 to 3
    // answers, else the first of its lanes 4 to 7 does unless a later step's lanes 0 to 3
    // match.
    template <class V>
    [[gnu::always_inline]] size_t firstAt(int j, float value, const Blocks& bl) const {
        const V* const stored = reinterpret_cast<const V*>(stretch_.data()) + j;
        const V want = V{} + value;
        size_t t = 0;
        unsigned hit = 0;
        for (; t < bl.steps; ++t)
            if ((hit = laneMask(V(stored[t * kBase] == want)))) break;
        if (hit & 0xFu) return bl.first(t, 0) + size_t(__builtin_ctz(hit & 0xFu));
        const size_t later = bl.first(t, 1) + size_t(__builtin_ctz(hit >> 4));
        for (++t; t < bl.steps; ++t)
            if (const unsigned low = laneMask(V(stored[t * kBase] == want)) & 0xFu)
                return bl.first(t, 0) + size_t(__builtin_ctz(low));
        return later;
    }

    // One bit per lane, lane 0 the lowest: set where the lane's sign bit is.
    template <class V>
    [[gnu::always_inline]] static unsigned laneMask(const V& m) {
        if constexpr (sizeof(V) == sizeof(Float4)) return unsigned(__builtin_ia32_movmskps(m));
        else return unsigned(__builtin_ia32_movmskps256(m));
    }

    // Lanes 4h to 4h + 3.
    template <class V>
    [[gnu::always_inline]] static Float4 half(const V& m, size_t h) {
        if constexpr (sizeof(V) == sizeof(Float4)) return m;
        else return h == 0 ? __builtin_shufflevector(m, m, 0, 1, 2, 3) : __builtin_shufflevector(m, m, 4, 5, 6, 7);
    }

    // The lanes of four: lane l + 4 into lane l as a later point of the same lane, kept
    // only when it is strictly further out (below with low, else above).
    template <class V>
    [[gnu::always_inline]] static Float4 fourLanes(const V& m, bool low) {
        if constexpr (sizeof(V) == sizeof(Float4)) {
            return m;
        } else {
            const Float4 a = half(m, 0), b = half(m, 1);
            return low ? (b < a ? b : a) : (b > a ? b : a);
        }
    }

    // Lane i: the smallest (low) or largest of m[i]'s lanes; none is NaN, or all are.
    // The same steps act within each half of eight lanes: the halves' results are then
    // folded (no lane is NaN but in all of one m[i], so the order does not matter).
    template <class V>
    [[gnu::always_inline]] static Float4 acrossLanes(const V (&m)[4], bool low) {
        V c[4];
        transpose(m, c);
        const V &c0 = c[0], &c1 = c[1], &c2 = c[2], &c3 = c[3];
        if (low) {
            const V a = c1 < c0 ? c1 : c0, b = c3 < c2 ? c3 : c2;
            return fourLanes(V(b < a ? b : a), true);
        }
        const V a = c1 > c0 ? c1 : c0, b = c3 > c2 ? c3 : c2;
        return fourLanes(V(b > a ? b : a), false);
    }

    // Makes the vertex's group current; answers its joint and weight bytes. Equal bytes give
    // equal weights, so the eight bytes stand for its key.
    [[gnu::always_inline]] uint64_t enterGroupOf(const ModelVertex& v) {
        uint64_t bytes;
        static_assert(offsetof(ModelVertex, weights) == offsetof(ModelVertex, joints) + 4);
        std::memcpy(&bytes, v.joints, sizeof bytes);
        if (!haveLastBytes_ || bytes != lastBytes_) {
            haveLastBytes_ = true;
            lastBytes_ = bytes;
            // Bytes met before, mostly a few stretches back, name their group at once.
            Known& known = known_[size_t((bytes * 0x9E3779B97F4A7C15ull) >> 56)];
            if (known.group >= 0 && known.bytes == bytes) {
                makeCurrent(known.key, known.group);
            } else {
                enter(keyOf(pointOf(v)));
                known = {bytes, lastKey_, lastGroup_};
            }
        }
        return bytes;
    }

    // Makes the key's group current (a new group when it is met for the first time).
    void enter(const std::pair<int, int>& key) {
        if (key == lastKey_) return;
        // The keys met so far in order, each with its group: found by halving, a new one
        // put in its place.
        auto it = std::lower_bound(
            groupOf_.begin(), groupOf_.end(), key,
            [](const std::pair<std::pair<int, int>, int>& e, const std::pair<int, int>& k) { return e.first < k; });
        if (it == groupOf_.end() || it->first != key) {
            it = groupOf_.insert(it, {key, int(model_.skinGroups.size())});
            SkinGroup g;
            g.joint = key.first;
            g.secondJoint = key.second;
            g.node = skin_ && size_t(key.first) < skin_->joints.size() ? skin_->joints[size_t(key.first)] : -1;
            model_.skinGroups.push_back(g);
            outermost_.emplace_back();
            // With a last row of (0, 0, 0, 1), w is exactly 1 for finite coordinates (and a
            // stretch is dropped for any other), so no point is divided by it.
            if (size_t(key.first) < binds_) {
                const float* e = skin_->inverseBinds[size_t(key.first)].m;
                outermost_.back().affine = e[3] == 0 && e[7] == 0 && e[11] == 0 && e[15] == 1;
            }
        }
        makeCurrent(key, it->second);
    }

    // The key's group, group, is current.
    void makeCurrent(const std::pair<int, int>& key, int group) {
        lastKey_ = key;
        lastGroup_ = group;
        lastBinds_ = size_t(key.first) < binds_ ? &skin_->inverseBinds[size_t(key.first)] : nullptr;
        lastAffine_ = outermost_[size_t(group)].affine;
    }

    // The point at pos, input point index, to the current group.
    [[gnu::always_inline]] void take(const Vec3& pos, size_t index) {
        Outermost& o = outermost_[size_t(lastGroup_)];
        Slots proj;
        if (std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z)) [[likely]] {
            project(directions_, pos, proj);
        } else {
            for (float& v : proj.one) v = std::numeric_limits<float>::quiet_NaN();
            for (int d = 0; d < kDirections; ++d)
                proj.one[directions_.slot[size_t(d)]] = dot(directions_.unit[size_t(d)], pos);
        }
        // Strictly further out: the first of equals stays.
        const Int4 here = {int(index), int(index), int(index), int(index)};
#pragma GCC unroll 8
        for (int k = 0; k < kGroups4; ++k) {
            const Int4 further = proj.four[k] > o.best.four[k];
            o.best.four[k] = further ? proj.four[k] : o.best.four[k];
            o.chosen.four[k] = further ? here : o.chosen.four[k];
        }
        if (lastBinds_) {
            // The largest length is the root of the largest squared length.
            const Vec3 l = transformPoint(*lastBinds_, pos);
            o.radius2 = std::max(o.radius2, dot(l, l));
        }
    }

    static inline const Directions directions_ = sampleDirections();
    static inline const bool avx2_ = __builtin_cpu_supports("avx2");
    // A stretch's projections on the base directions, a block of four or eight points per
    // entry, block by block.
    alignas(32) std::array<float, (SkinSampler::kRun + 7) / 8 * 8 * kBase> stretch_;
    Model& model_;
    const Model::Skin* skin_;
    std::vector<std::pair<std::pair<int, int>, int>> groupOf_; // by key
    bool haveLast_ = false;
    uint32_t lastJoints_ = 0; // the four joint numbers' bytes
    std::array<float, 4> lastWeights_{};
    std::pair<int, int> lastKey_{-2, -2}; // neighbouring points mostly share their group
    int lastGroup_ = -1;
    const Mat4* lastBinds_ = nullptr; // the current group's joint's inverse bind, when it has one
    size_t binds_ = 0;                // the first skin's inverse bind matrices
    bool lastAffine_ = false;         // Outermost::affine of the current group
    bool haveLastBytes_ = false;
    uint64_t lastBytes_ = 0; // the last vertex's joint and weight bytes
    // Joint and weight bytes met lately, by a hash of them, with their key and group.
    struct Known {
        uint64_t bytes = 0;
        std::pair<int, int> key;
        int group = -1; // -1: none yet
    };
    std::array<Known, 256> known_{};
    std::vector<Outermost> outermost_;
};

void Model::buildSkinSample(std::vector<SkinPoint>& points, bool trace) {
    Sampler sampler(*this);
    for (size_t p = 0; p < points.size(); ++p) points[p].group = sampler.add(points[p], p);
    if (trace) skinPoints = points;
    sampler.finish(points.size(), [&points](size_t i) { return points[i]; });
}

SkinSampler::SkinSampler(Model& model, bool trace) : sampler_(std::make_unique<Sampler>(model)) {
    sampler_->trace = trace;
}

SkinSampler::~SkinSampler() = default;

size_t SkinSampler::count() const { return sampler_->count; }

void SkinSampler::add(const ModelVertex* vertices, size_t count, const uint16_t* ends, std::vector<JointBox>* boxes,
                      bool* boxed) {
    Sampler& s = *sampler_;
    size_t p = s.count;
    if (boxed && ends)
        for (size_t k = 0; k == 0 || ends[k - 1] < count; ++k) boxed[k] = false;
    if (s.trace) {
        for (size_t i = 0; i < count; ++i) {
            SkinPoint sp = pointOf(vertices[i]);
            sp.group = s.add(vertices[i], p++);
            s.model().skinPoints.push_back(sp);
        }
        s.count = p;
        return;
    }
    if (ends) s.addRun(vertices, count, p, ends, boxes, boxed);
    else
        for (size_t first = 0; first < count; first += kRun)
            s.addRun(vertices + first, std::min(kRun, count - first), p + first, nullptr, nullptr, nullptr);
    s.count = p + count;
}

void SkinSampler::finish(const std::vector<MeshBuffers>& parts, const std::vector<size_t>& skinned) {
    Sampler& s = *sampler_;
    std::vector<size_t> starts; // each part's first point
    size_t count = 0;
    for (size_t part : skinned) {
        starts.push_back(count);
        count += parts[part].vertices.size();
    }
    s.finish(s.count, [&](size_t i) {
        const size_t k = size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
        return pointOf(parts[skinned[k]].vertices[i - starts[k]]);
    });
}

} // namespace vorn::scene
