#include "gameplay/scripts/node_motion.h"

#include <algorithm>

#include "scene/model.h"

namespace vorn::gameplay {
namespace {

// The segment of a sorted time list of two keys or more that holds x (strictly inside the
// list's range): the index of its end key, and the fraction of the way through it (0 for a
// span that is not above 0).
size_t segmentOf(const std::vector<float>& times, float x, float& fraction) {
    // Keys appended from two channels may not be in order; the segment stays within the list.
    const size_t k = std::clamp<size_t>(size_t(std::upper_bound(times.begin(), times.end(), x) - times.begin()), 1,
                                        times.size() - 1);
    const float span = times[k] - times[k - 1];
    fraction = span > 0 ? (x - times[k - 1]) / span : 0.0f;
    return k;
}

// Keys are appended pairwise: a channel whose times and values differ in count gives only as
// many keys as the shorter has, so sampling never reads past either list.
template <class T>
void appendKeys(std::vector<float>& times, std::vector<T>& values, const std::vector<float>& newTimes,
                const std::vector<T>& newValues) {
    const size_t n = std::min(newTimes.size(), newValues.size());
    times.insert(times.end(), newTimes.begin(), newTimes.begin() + std::ptrdiff_t(n));
    values.insert(values.end(), newValues.begin(), newValues.begin() + std::ptrdiff_t(n));
}

} // namespace

bool NodeMotion::load(const scene::Model& model, int nodeIndex) {
    node = nodeIndex;
    translationTimes.clear();
    rotationTimes.clear();
    translations.clear();
    rotations.clear();
    if (nodeIndex < 0 || model.animations.empty()) return false;
    for (const scene::Model::Channel& c : model.animations.front().channels) {
        if (c.node != nodeIndex) continue;
        if (c.kind == 0) appendKeys(translationTimes, translations, c.times, c.values);
        else if (c.kind == 1) appendKeys(rotationTimes, rotations, c.times, c.rotations);
    }
    buildTangents();
    return !translations.empty() || !rotations.empty();
}

void NodeMotion::buildTangents() {
    const size_t n = translations.size();
    outTangents.assign(n, Vec3{});
    inTangents.assign(n, Vec3{});
    if (n < 2) return;
    const Vec3& p = translations[0];
    outTangents[0] = inTangents[0] = translations[1] - p;
    outTangents[n - 1] = inTangents[n - 1] = translations[n - 1] - translations[n - 2];
    for (size_t i = 1; i + 1 < n; ++i) {
        const Vec3 d = translations[i + 1] - translations[i - 1];
        const float s = translationTimes[i + 1] - translationTimes[i - 1];
        if (s > 0) {
            outTangents[i] = d * ((translationTimes[i + 1] - translationTimes[i]) / s);
            inTangents[i] = d * ((translationTimes[i] - translationTimes[i - 1]) / s);
        }
    }
}

// A time that is not a number (every comparison with it fails) gives the first key, as a time
// before the first does; so does a channel of one key, whatever the time.
Vec3 NodeMotion::translationAt(float x) const {
    if (translations.empty()) return {};
    if (!(x > translationTimes.front()) || translations.size() == 1) return translations.front();
    if (x >= translationTimes.back()) return translations.back();
    float u = 0;
    const size_t k = segmentOf(translationTimes, x, u);
    const float u2 = u * u, u3 = u2 * u;
    const float a = 3 * u2 - 2 * u3, b = u3 - 2 * u2 + u, c = u3 - u2;
    return translations[k - 1] * (1 - a) + translations[k] * a + outTangents[k - 1] * b + inTangents[k] * c;
}

Quat NodeMotion::rotationAt(float x) const {
    if (rotations.empty()) return {};
    if (!(x > rotationTimes.front()) || rotations.size() == 1) return rotations.front();
    if (x >= rotationTimes.back()) return rotations.back();
    float u = 0;
    const size_t k = segmentOf(rotationTimes, x, u);
    return slerp(rotations[k - 1], rotations[k], u);
}

Mat4 NodeMotion::sample(float time) const {
    Mat4 m = rotation(rotationAt(time));
    const Vec3 t = translationAt(time);
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

float NodeMotion::length() const {
    float end = 0;
    if (!translationTimes.empty()) end = std::max(end, translationTimes.back());
    if (!rotationTimes.empty()) end = std::max(end, rotationTimes.back());
    return end;
}

} // namespace vorn::gameplay
