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
void project(const Directions& d, const Vec3& p, Slots& slots) {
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

// Takes the points one by one in input order, each to its group's outermost points (a
// group's points meet there in input order, as the sample asks), then makes the sample.
class Sampler {
public:
    explicit Sampler(Model& model) : model_(model), skin_(model.skins.empty() ? nullptr : &model.skins[0]) {
        model.skinGroups.clear();
        model.skinSample.clear();
        model.skinPoints.clear();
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
    int groupOf(const SkinPoint& pt) const { return groupOf_.at(keyOf(pt)); }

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
            key_ = keyOf(pt);
        }
        const std::pair<int, int>& key = key_;
        if (key != lastKey_) {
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
        }

        Outermost& o = outermost_[size_t(lastGroup_)];
        const Vec3& pos = pt.position;
        Slots proj;
        if (std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z)) {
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
        const int joint = model_.skinGroups[size_t(lastGroup_)].joint;
        if (skin_ && size_t(joint) < skin_->inverseBinds.size()) {
            // The largest length is the root of the largest squared length.
            const Vec3 local = transformPoint(skin_->inverseBinds[size_t(joint)], pos);
            o.radius2 = std::max(o.radius2, dot(local, local));
        }
        return lastGroup_;
    }

    // pointAt(i): input point i with its group set. Logs the sample's line.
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
            for (size_t k = 0; k < n; ++k) model_.skinSample.push_back(pointAt(size_t(kept[k])));
        }
        logInfo("model {}: the skin's sample, {} points of {} in {} groups", model_.name, model_.skinSample.size(),
                count, groups.size());
    }

private:
    static inline const Directions directions_ = sampleDirections();
    Model& model_;
    const Model::Skin* skin_;
    std::map<std::pair<int, int>, int> groupOf_;
    bool haveLast_ = false;
    uint32_t lastJoints_ = 0; // the four joint numbers' bytes
    std::array<float, 4> lastWeights_{};
    std::pair<int, int> key_{-2, -2};
    std::pair<int, int> lastKey_{-2, -2}; // neighbouring points mostly share their group
    int lastGroup_ = -1;
    std::vector<Outermost> outermost_;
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

void Model::buildSkinSample(std::vector<SkinPoint>& points, bool trace) {
    Sampler sampler(*this);
    for (size_t p = 0; p < points.size(); ++p) points[p].group = sampler.add(points[p], p);
    if (trace) skinPoints = points;
    sampler.finish(points.size(), [&points](size_t i) { return points[i]; });
}

void buildSkinSample(Model& model, const std::vector<MeshBuffers>& parts, const std::vector<size_t>& skinned,
                     bool trace) {
    Sampler sampler(model);
    std::vector<size_t> starts; // each part's first point
    size_t count = 0;
    for (size_t part : skinned) {
        starts.push_back(count);
        count += parts[part].vertices.size();
    }
    if (trace) model.skinPoints.reserve(count);
    size_t p = 0;
    for (size_t part : skinned)
        for (const ModelVertex& v : parts[part].vertices) {
            SkinPoint sp = pointOf(v);
            sp.group = sampler.add(sp, p++);
            if (trace) model.skinPoints.push_back(sp);
        }
    sampler.finish(count, [&](size_t i) {
        const size_t k = size_t(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
        SkinPoint sp = pointOf(parts[skinned[k]].vertices[i - starts[k]]);
        sp.group = sampler.groupOf(sp);
        return sp;
    });
}

} // namespace vorn::scene
