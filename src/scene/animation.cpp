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
    if (keys == 0 || (rot ? c.rotations.size() : c.values.size()) < keys) return false;
    size_t i = 0, k = 0;
    float f = 0;
    // Written so that a NaN time, or NaN key times, still land on a key.
    if (!(t > c.times.front())) {
        i = k = 0;
    } else if (keys == 1 || !(t < c.times.back())) {
        i = k = keys - 1;
    } else {
        k = size_t(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
        k = std::clamp<size_t>(k, 1, keys - 1);
        i = k - 1;
        const float span = c.times[k] - c.times[i];
        f = span > 0 ? (t - c.times[i]) / span : 0.0f;
        if (easing) f = (*easing)(f, c.times[i], c.times[k]);
    }
    if (rot)
        q = i == k ? c.rotations[i] : slerp(c.rotations[i], c.rotations[k], f);
    else
        v = i == k ? c.values[i] : lerp(c.values[i], c.values[k], f);
    return true;
}

void sampleInto(const Model::Animation& animation, float t, Pose& pose, const Easing* easing) {
    const size_t n = std::min({pose.translations.size(), pose.rotations.size(), pose.scales.size()});
    for (const Model::Channel& c : animation.channels) {
        Vec3 v;
        Quat q;
        if (!channelValue(c, t, easing, n, v, q)) continue;
        const size_t node = size_t(c.node);
        if (c.kind == 0)
            pose.translations[node] = v;
        else if (c.kind == 1)
            pose.rotations[node] = q;
        else
            pose.scales[node] = v;
    }
}

} // namespace

void sampleAnimation(const Model&, const Model::Animation& animation, float t, Pose& pose) {
    sampleInto(animation, t, pose, nullptr);
}

void sampleAnimationEased(const Model&, const Model::Animation& animation, float t, Pose& pose,
                          const Easing& easing) {
    sampleInto(animation, t, pose, easing ? &easing : nullptr);
}

void blendAnimation(const Model&, const Model::Animation& animation, float t, float weight, Pose& pose) {
    // The animation's values at t, sampled into a copy of the pose's transforms.
    Pose sampled;
    sampled.translations = pose.translations;
    sampled.rotations = pose.rotations;
    sampled.scales = pose.scales;
    sampleInto(animation, t, sampled, nullptr);
    const size_t n = std::min({pose.translations.size(), pose.rotations.size(), pose.scales.size()});
    for (const Model::Channel& c : animation.channels) {
        if (c.node < 0 || size_t(c.node) >= n) continue;
        const size_t node = size_t(c.node);
        if (c.kind == 1)
            pose.rotations[node] = slerp(pose.rotations[node], sampled.rotations[node], weight);
        else if (c.kind == 0)
            pose.translations[node] = lerp(pose.translations[node], sampled.translations[node], weight);
        else
            pose.scales[node] = lerp(pose.scales[node], sampled.scales[node], weight);
    }
}

} // namespace vorn::scene
