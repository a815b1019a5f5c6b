// The skin sample: the skinned vertices grouped by the two joints that move them most, of
// each group only the points furthest out in 26 fixed directions.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "app/core/log.h"
#include "scene/model.h"

namespace vorn::scene {
namespace {

// From the centre of a 3 x 3 x 3 cube to its 26 other cells.
std::array<Vec3, 26> sampleDirections() {
    std::array<Vec3, 26> d{};
    int n = 0;
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            const float fa = float(a), fb = float(b);
            d[n++] = normalize(Vec3{fa, fb, -1});
            if (a != 0 || b != 0) d[n++] = normalize(Vec3{fa, fb, 0});
            d[n++] = normalize(Vec3{fa, fb, 1});
        }
    return d;
}

} // namespace

void Model::buildSkinSample(std::vector<SkinPoint>& points, bool trace) {
    static const std::array<Vec3, 26> directions = sampleDirections();
    skinGroups.clear();
    skinSample.clear();
    skinPoints.clear();
    const Skin* skin = skins.empty() ? nullptr : &skins[0];

    std::map<std::pair<int, int>, int> groupOf;
    std::vector<std::vector<size_t>> members;
    for (size_t p = 0; p < points.size(); ++p) {
        SkinPoint& pt = points[p];
        int main = 0;
        for (int i = 1; i < 4; ++i)
            if (pt.weights[i] > pt.weights[main]) main = i;
        int second = -1;
        for (int i = 0; i < 4; ++i) {
            if (i == main || !(pt.weights[i] >= 0.2f)) continue;
            if (second < 0 || pt.weights[i] > pt.weights[second]) second = i;
        }
        const std::pair<int, int> key{pt.joints[main], second >= 0 ? int(pt.joints[second]) : -1};
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            it = groupOf.emplace(key, int(skinGroups.size())).first;
            SkinGroup g;
            g.joint = key.first;
            g.secondJoint = key.second;
            g.node = skin && size_t(key.first) < skin->joints.size() ? skin->joints[size_t(key.first)] : -1;
            skinGroups.push_back(g);
            members.emplace_back();
        }
        pt.group = it->second;
        members[size_t(it->second)].push_back(p);
    }

    for (size_t g = 0; g < skinGroups.size(); ++g) {
        SkinGroup& group = skinGroups[g];
        std::array<float, 26> best;
        best.fill(-1e30f);
        std::array<long, 26> chosen;
        chosen.fill(-1);
        const bool hasBind = skin && size_t(group.joint) < skin->inverseBinds.size();
        for (size_t m : members[g]) {
            const Vec3& pos = points[m].position;
            for (size_t d = 0; d < directions.size(); ++d) {
                const float proj = dot(directions[d], pos);
                if (proj > best[d]) {
                    best[d] = proj;
                    chosen[d] = long(m);
                }
            }
            if (hasBind)
                group.radius =
                    std::max(group.radius, length(transformPoint(skin->inverseBinds[size_t(group.joint)], pos)));
        }
        std::vector<long> kept;
        for (long c : chosen)
            if (c >= 0) kept.push_back(c);
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        group.first = int(skinSample.size());
        group.count = int(kept.size());
        for (long c : kept) skinSample.push_back(points[size_t(c)]);
    }
    if (trace) skinPoints = points;
    logInfo("model {}: the skin's sample, {} points of {} in {} groups", name, skinSample.size(), points.size(),
            skinGroups.size());
}

} // namespace vorn::scene
