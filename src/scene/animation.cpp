/*
 * Samples keyframed channels into a pose. Each channel's time is turned into a pair of keys and a
 * fraction, then vectors are mixed linearly and rotations by slerp. Channels that yield no value
 * leave their node untouched, so the pose must hold sensible transforms beforehand. Key times must
 * ascend, because the pair is found by binary search.
 */
#include "scene/animation.h"

#include <algorithm>

namespace vorn::scene {
namespace {

constexpr Vec3 lerp(const Vec3& a, const Vec3& b, float f) { return a + (b - a) * f; }

// The channel's value at time t: a translation or scale in v, a rotation in q.
// False for a channel that gives nothing (no keys, another kind, or a node outside the pose).
bool channelValue(const Model::Channel& c, float t, const Easing* easing, size_t poseNodes, Vec3& v, Quat& q) {
    if (c.kind < 0 || c.kind > 2 || c.node < 0 || size_t(c.node) >= poseNodes) return false;
    const size_t keys = c.times.size();
    const bool rot = c.kind == 1;
    // Key indices come from times and are used on the value list, which may therefore be longer
    // but not shorter.
    if (keys == 0 || (rot ? c.rotations.size() : c.values.size()) < keys) return false;
    KeySegment s = keySegment(c.times, t);
    // A held key (i equal to k) has no fraction to ease.
    if (easing && s.i != s.k) s.f = (*easing)(s.f, c.times[s.i], c.times[s.k]);
    if (rot) q = s.i == s.k ? c.rotations[s.i] : slerp(c.rotations[s.i], c.rotations[s.k], s.f);
    else v = s.i == s.k ? c.values[s.i] : lerp(c.values[s.i], c.values[s.k], s.f);
    return true;
}

void sampleInto(const Model::Animation& animation, float t, Pose& pose, const Easing* easing) {
    // The shortest list sets the limit, so an accepted node is a valid index in all three.
    const size_t n = std::min({pose.translations.size(), pose.rotations.size(), pose.scales.size()});
    for (const Model::Channel& c : animation.channels) {
        Vec3 v;
        Quat q;
        if (!channelValue(c, t, easing, n, v, q)) continue;
        const size_t node = size_t(c.node);
        if (c.kind == 0) pose.translations[node] = v;
        else if (c.kind == 1) pose.rotations[node] = q;
        else pose.scales[node] = v;
    }
}

} // namespace

KeySegment keySegment(const std::vector<float>& times, float t) { return keySegment(times.data(), times.size(), t); }

KeySegment keySegment(const float* times, size_t keys, float t) {
    KeySegment s;
    // Written as a negation so that a NaN time also lands here instead of reaching the search.
    if (keys == 0 || !(t > times[0])) return s;
    if (keys == 1 || !(t < times[keys - 1])) {
        s.i = s.k = keys - 1;
        return s;
    }
    // upper_bound gives the first key later than t. With times 0, 1, 3 and t = 2, k is 2, i is 1
    // and f is 0.5; at t = 1 the same pair gives f = 0. The clamp and the span test matter only
    // for keys out of order.
    s.k = std::clamp<size_t>(size_t(std::upper_bound(times, times + keys, t) - times), 1, keys - 1);
    s.i = s.k - 1;
    const float span = times[s.k] - times[s.i];
    s.f = span > 0 ? (t - times[s.i]) / span : 0.0f;
    return s;
}

Quat sampleRotationKeys(const std::vector<float>& times, const std::vector<Quat>& rotations, float t) {
    // Lists of unequal length are cut to the shorter one, whereas channelValue rejects a channel
    // with too few values.
    const size_t keys = std::min(times.size(), rotations.size());
    if (keys == 0) return {};
    const KeySegment s = keySegment(times.data(), keys, t);
    return s.i == s.k ? rotations[s.i] : slerp(rotations[s.i], rotations[s.k], s.f);
}

void sampleAnimation(const Model&, const Model::Animation& animation, float t, Pose& pose) {
    sampleInto(animation, t, pose, nullptr);
}

void sampleAnimationEased(const Model&, const Model::Animation& animation, float t, Pose& pose, const Easing& easing) {
    // An easing that tests false is passed as null, which keeps the plain linear fraction.
    sampleInto(animation, t, pose, easing ? &easing : nullptr);
}

void blendAnimation(const Model&, const Model::Animation& animation, float t, float weight, Pose& pose) {
    // The animation's values at t, sampled into a copy of the pose's transforms (kept
    // between calls, so that blending every frame allocates nothing).
    static thread_local Pose sampled;
    // Starting from the pose itself means a channel that yields nothing later blends a value with
    // itself and changes nothing.
    sampled.translations = pose.translations;
    sampled.rotations = pose.rotations;
    sampled.scales = pose.scales;
    sampleInto(animation, t, sampled, nullptr);
    const size_t n = std::min({pose.translations.size(), pose.rotations.size(), pose.scales.size()});
    for (const Model::Channel& c : animation.channels) {
        if (c.node < 0 || size_t(c.node) >= n) continue;
        const size_t node = size_t(c.node);
        if (c.kind == 1) pose.rotations[node] = slerp(pose.rotations[node], sampled.rotations[node], weight);
        else if (c.kind == 0)
            pose.translations[node] = lerp(pose.translations[node], sampled.translations[node], weight);
        else pose.scales[node] = lerp(pose.scales[node], sampled.scales[node], weight);
    }
}

} // namespace vorn::scene
