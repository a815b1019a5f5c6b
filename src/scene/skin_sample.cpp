// The skin sample: the skinned vertices grouped by the two joints that move them most, of
// each group only the points furthest out in 26 fixed directions.
#include "scene/skin_sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "app/core/log.h"
#include "scene/model.h"

namespace vorn::scene {
namespace {

constexpr int kDirections = 26;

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
    float radius2 = 0; // the largest squared distance from the joint so far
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
    // Made twice, for processors with AVX2 and for any other, the one to use chosen when
    // the program loads: the same operations in the same order give the same results, in
    // fewer instructions with AVX2's three-operand forms and broadcasts.
    [[gnu::target_clones("avx2", "default")]] bool takeStretch(const ModelVertex* v, size_t n, size_t index,
                                                               JointBox* box) {
        const size_t blocks = (n + 3) / 4;
        const float edge = directions_.edge, corner = directions_.corner;
        Float4 finite = {0, 0, 0, 0};
        // The stretch's largest and smallest projection on each base direction, lane by
        // lane; the opposite direction's largest is minus the smallest.
        Float4 hi[kBase], lo[kBase];
        // The radius: each point's squared length in the bind space of the group's joint,
        // transformed as transformPoint() does, lane by lane; the box of the same points
        // there, as grow() makes it lane by lane.
        const float* e = lastBinds_ ? lastBinds_->m : nullptr;
        // With a last row of (0, 0, 0, 1), w is exactly 1 for finite coordinates (and the
        // stretch is dropped for any other), so no point is divided by it.
        const bool affine = e && e[3] == 0 && e[7] == 0 && e[11] == 0 && e[15] == 1;
        Float4 r2 = {0, 0, 0, 0};
        const Float4 start = {kBoundsStart, kBoundsStart, kBoundsStart, kBoundsStart};
        Float4 boxLoX = start, boxLoY = start, boxLoZ = start, boxHiX = -start, boxHiY = -start, boxHiZ = -start;
        for (size_t b = 0; b < blocks; ++b) {
            // Four points side by side; a short last block repeats the stretch's last point.
            const size_t k = 4 * b;
            const Vec3 p0 = v[k].position, p1 = v[std::min(k + 1, n - 1)].position,
                       p2 = v[std::min(k + 2, n - 1)].position, p3 = v[std::min(k + 3, n - 1)].position;
            const Float4 x = {p0.x, p1.x, p2.x, p3.x}, y = {p0.y, p1.y, p2.y, p3.y}, z = {p0.z, p1.z, p2.z, p3.z};
            finite += (x - x) + (y - y) + (z - z); // NaN once any coordinate is infinite or NaN
            // As project() makes them, lane by lane.
            const Float4 ex = edge * x, ey = edge * y, ez = edge * z;
            const Float4 cx = corner * x, cy = corner * y, cz = corner * z;
            const Float4 plus = cx + cy, minus = cx - cy;
            if (e) {
                Float4 lx = e[0] * x + e[4] * y + e[8] * z + e[12];
                Float4 ly = e[1] * x + e[5] * y + e[9] * z + e[13];
                Float4 lz = e[2] * x + e[6] * y + e[10] * z + e[14];
                if (!affine) {
                    const Float4 w = e[3] * x + e[7] * y + e[11] * z + e[15];
                    const Float4 one = {1, 1, 1, 1}, zero = {0, 0, 0, 0};
                    const Int4 divide = (w != one) & (w != zero);
                    if (__builtin_ia32_movmskps(Float4(divide))) {
                        lx = divide ? lx / w : lx;
                        ly = divide ? ly / w : ly;
                        lz = divide ? lz / w : lz;
                    }
                }
                r2 = __builtin_ia32_maxps(lx * lx + ly * ly + lz * lz, r2); // as std::max(r2, d)
                if (box) {                                                  // l < lo ? l : lo, l > hi ? l : hi
                    boxLoX = __builtin_ia32_minps(lx, boxLoX);
                    boxLoY = __builtin_ia32_minps(ly, boxLoY);
                    boxLoZ = __builtin_ia32_minps(lz, boxLoZ);
                    boxHiX = __builtin_ia32_maxps(lx, boxHiX);
                    boxHiY = __builtin_ia32_maxps(ly, boxHiY);
                    boxHiZ = __builtin_ia32_maxps(lz, boxHiZ);
                }
            }
            const Float4 proj[kBase] = {x,       y,       z,         ex + ey,   ex - ey,    ex + ez,   ex - ez,
                                        ey + ez, ey - ez, plus + cz, plus - cz, minus + cz, minus - cz};
            Float4* out = &stretch_[b * kBase];
            if (b == 0) {
#pragma GCC unroll 13
                for (int j = 0; j < kBase; ++j) out[j] = hi[j] = lo[j] = proj[j];
                continue;
            }
#pragma GCC unroll 13
            for (int j = 0; j < kBase; ++j) {
                out[j] = proj[j];
                hi[j] = __builtin_ia32_maxps(proj[j], hi[j]); // p > hi ? p : hi
                lo[j] = __builtin_ia32_minps(proj[j], lo[j]); // p < lo ? p : lo
            }
        }
        for (int l = 0; l < 4; ++l)
            if (finite[l] != 0) return false;
        Outermost& o = outermost_[size_t(lastGroup_)];
        // The largest length is the root of the largest squared length.
        if (e) o.radius2 = std::max(o.radius2, std::max(std::max(r2[0], r2[1]), std::max(r2[2], r2[3])));
        if (box) {
            box->joint = lastKey_.first; // grown from now on
            // The lanes into the box as grow() takes points: a value that is not a number
            // leaves it alone.
            Vec3 low = box->boxMin, high = box->boxMax;
            for (int l = 0; l < 4; ++l) {
                low = {std::min(low.x, boxLoX[l]), std::min(low.y, boxLoY[l]), std::min(low.z, boxLoZ[l])};
                high = {std::max(high.x, boxHiX[l]), std::max(high.y, boxHiY[l]), std::max(high.z, boxHiZ[l])};
            }
            box->boxMin = low;
            box->boxMax = high;
        }
        for (int j = 0; j < kBase; ++j) {
            // Strictly further out than the group so far: its first point at the stretch's
            // furthest value. Mostly no lane is, and the lanes say so at once.
            const float best = o.best.one[j], least = -o.best.one[16 + j];
            if (__builtin_ia32_movmskps(Float4(hi[j] > Float4{best, best, best, best}))) {
                const Float4& h = hi[j];
                const float top = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
                o.best.one[j] = top;
                o.chosen.one[j] = int(index + firstAt(j, top, blocks));
            }
            if (__builtin_ia32_movmskps(Float4(lo[j] < Float4{least, least, least, least}))) {
                const Float4& m = lo[j];
                const float bottom = std::min(std::min(m[0], m[1]), std::min(m[2], m[3]));
                o.best.one[16 + j] = -bottom;
                o.chosen.one[16 + j] = int(index + firstAt(j, bottom, blocks));
            }
        }
        return true;
    }

    // The first point of the stretch whose projection on base direction j is value (one is).
    size_t firstAt(int j, float value, size_t blocks) const {
        const Float4 want = {value, value, value, value};
        for (size_t b = 0; b < blocks; ++b)
            if (const int hit = __builtin_ia32_movmskps(Float4(stretch_[b * kBase + size_t(j)] == want)))
                return 4 * b + size_t(__builtin_ctz(unsigned(hit)));
        return 0; // not reached: the value is one of the projections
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
            enter(keyOf(pointOf(v)));
        }
        return bytes;
    }

    // Makes the key's group current (a new group when it is met for the first time).
    void enter(const std::pair<int, int>& key) {
        if (key == lastKey_) return;
        auto it = groupOf_.find(key);
        if (it == groupOf_.end()) {
            it = groupOf_.emplace(key, int(model_.skinGroups.size())).first;
            SkinGroup g;
            g.joint = key.first;
            g.secondJoint = key.second;
            g.node = skin_ && size_t(key.first) < skin_->joints.size() ? skin_->joints[size_t(key.first)] : -1;
            model_.skinGroups.push_back(g);
            outermost_.emplace_back();
        }
        lastKey_ = key;
        lastGroup_ = it->second;
        lastBinds_ = size_t(key.first) < binds_ ? &skin_->inverseBinds[size_t(key.first)] : nullptr;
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
    static constexpr int kBase = 13; // directions whose first step is +1
    // A stretch's projections on the base directions, four points per entry, block by block.
    std::array<Float4, (SkinSampler::kRun + 3) / 4 * kBase> stretch_;
    Model& model_;
    const Model::Skin* skin_;
    std::map<std::pair<int, int>, int> groupOf_;
    bool haveLast_ = false;
    uint32_t lastJoints_ = 0; // the four joint numbers' bytes
    std::array<float, 4> lastWeights_{};
    std::pair<int, int> lastKey_{-2, -2}; // neighbouring points mostly share their group
    int lastGroup_ = -1;
    const Mat4* lastBinds_ = nullptr; // the current group's joint's inverse bind, when it has one
    size_t binds_ = 0;                // the first skin's inverse bind matrices
    bool haveLastBytes_ = false;
    uint64_t lastBytes_ = 0; // the last vertex's joint and weight bytes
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
