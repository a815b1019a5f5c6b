// A lighting track's look at the stage's route position: the route followed so far, extended
// ahead while the links leave no choice, lays the checkpoints end to end into one distance
// axis; the keys sit on it at their fractions of their checkpoints, the end of every fork
// holds the look reached there, and each group of Look fields eases on its own between the
// two points around the current position.
#include <algorithm>

#include "remastered/lighting/lighting_tracks.h"
#include "render/world/render_world.h"

namespace vorn::remastered {
namespace {

using Point = LightingTrack::Scratch::Point;

// The order of the points: by distance, equal distances in the order they were laid out
// (segments in path order, a segment's keys in track order, then its fork end).
bool laidBefore(const Point& a, const Point& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    if (a.segment != b.segment) return a.segment < b.segment;
    if ((a.key < 0) != (b.key < 0)) return b.key < 0;
    return a.key < b.key;
}

struct Resolved {
    const Look* look;
    LightingTrack::Ease ease;
};

// A point's look and easing: its key's, else those of the nearest keyed point before it,
// else the base look with linear easing.
Resolved resolve(const std::vector<Point>& points, size_t index, const std::vector<LightingTrack::Key>& keys,
                 const Look& base) {
    for (size_t i = index + 1; i-- > 0;)
        if (points[i].key >= 0) {
            const LightingTrack::Key& k = keys[size_t(points[i].key)];
            return {&k.look, k.ease};
        }
    return {&base, LightingTrack::Ease::Linear};
}

void takeGroup(Look& out, const Look& from, const LightingGroupInfo& g) {
    std::copy(from.floats() + g.first, from.floats() + g.end, out.floats() + g.first);
}

void blendGroup(Look& out, const Look& a, const Look& b, float t, const LightingGroupInfo& g) {
    const float* fa = a.floats();
    const float* fb = b.floats();
    float* f = out.floats();
    for (size_t i = g.first; i < g.end; ++i) f[i] = fa[i] + (fb[i] - fa[i]) * t;
}

} // namespace

Look LightingTrack::evaluate(const render::StageData& route, const Look& base) const {
    Scratch scratch;
    return evaluate(route, base, scratch);
}

Look LightingTrack::evaluate(const render::StageData& route, const Look& base, Scratch& s) const {
    const size_t n = route.lengths.size();
    if (keys.empty() || route.route.empty() || n == 0 || route.links.size() != n) return base;
    for (const int32_t c : route.route)
        if (c < 0 || size_t(c) >= n) return base;

    // The path: the route, then the look-ahead while the next checkpoint is certain.
    s.path.assign(route.route.begin(), route.route.end());
    s.inPath.assign(n, 0);
    for (const int32_t c : s.path) s.inPath[size_t(c)] = 1;
    while (s.path.size() < 2 * n) {
        const auto [next, fork] = route.links[size_t(s.path.back())];
        if (next < 0 || size_t(next) >= n || fork >= 0 || s.inPath[size_t(next)]) break;
        s.path.push_back(next);
        s.inPath[size_t(next)] = 1;
    }

    // The segments end to end, and the current position on them.
    s.segmentStart.resize(s.path.size());
    float end = 0;
    for (size_t i = 0; i < s.path.size(); ++i) {
        s.segmentStart[i] = end;
        end += route.lengths[size_t(s.path[i])];
    }
    const size_t current = route.route.size() - 1;
    const float position = s.segmentStart[current] +
                           route.lengths[size_t(s.path[current])] * std::clamp(route.progress, 0.0f, 1.0f);

    // The keys of each checkpoint, in track order.
    s.firstKey.assign(n + 1, 0);
    for (const Key& k : keys)
        if (k.checkpoint >= 0 && size_t(k.checkpoint) < n) ++s.firstKey[size_t(k.checkpoint) + 1];
    for (size_t c = 0; c < n; ++c) s.firstKey[c + 1] += s.firstKey[c];
    s.cursor.assign(s.firstKey.begin(), s.firstKey.end() - 1);
    s.keysByCheckpoint.resize(s.firstKey[n]);
    for (size_t i = 0; i < keys.size(); ++i)
        if (const int32_t c = keys[i].checkpoint; c >= 0 && size_t(c) < n)
            s.keysByCheckpoint[s.cursor[size_t(c)]++] = uint32_t(i);

    Look out = base;
    for (const LightingGroupInfo& group : lightingGroups()) {
        s.points.clear();
        bool keyed = false;
        for (size_t i = 0; i < s.path.size(); ++i) {
            const size_t c = size_t(s.path[i]);
            const float start = s.segmentStart[i], length = route.lengths[c];
            for (uint32_t j = s.firstKey[c]; j < s.firstKey[c + 1]; ++j) {
                const uint32_t index = s.keysByCheckpoint[j];
                const Key& k = keys[index];
                if (!(k.groups & group.bit)) continue;
                s.points.push_back({start + k.at * length, int32_t(index), uint32_t(i)});
                keyed = true;
            }
            if (route.links[c].second >= 0) s.points.push_back({start + length, -1, uint32_t(i)});
        }
        if (!keyed) continue;
        // Laid out in order already unless lengths or fractions run backwards.
        auto byDistance = [](const Point& a, const Point& b) { return a.distance < b.distance; };
        if (!std::is_sorted(s.points.begin(), s.points.end(), byDistance))
            std::sort(s.points.begin(), s.points.end(), laidBefore);

        const float limit = position + 0.0001f;
        const size_t k = size_t(std::upper_bound(s.points.begin(), s.points.end(), limit,
                                                 [](float v, const Point& p) { return v < p.distance; }) -
                                s.points.begin());
        if (k == 0) {
            takeGroup(out, *resolve(s.points, 0, keys, base).look, group);
        } else if (k == s.points.size()) {
            takeGroup(out, *resolve(s.points, k - 1, keys, base).look, group);
        } else {
            const Point& pa = s.points[k - 1];
            const Point& pb = s.points[k];
            const Resolved a = resolve(s.points, k - 1, keys, base);
            const Resolved b = resolve(s.points, k, keys, base);
            const float gap = pb.distance - pa.distance;
            const float t = gap > 1e-6f ? std::clamp((position - pa.distance) / gap, 0.0f, 1.0f) : 1.0f;
            switch (a.ease) {
            case Ease::Hold: takeGroup(out, *a.look, group); break;
            case Ease::Smooth: blendGroup(out, *a.look, *b.look, t * t * (3 - 2 * t), group); break;
            case Ease::Linear: blendGroup(out, *a.look, *b.look, t, group); break;
            }
        }
    }
    return out;
}

} // namespace vorn::remastered
