#pragma once
// Sampling a model's animations into a pose: plain, with an easing of the factor between
// keys, and blended into the pose by a weight. Translations and scales are interpolated
// linearly, rotations spherically along the shorter arc.
#include <cstddef>
#include <functional>
#include <vector>

#include "scene/model.h"
#include "scene/pose.h"

namespace vorn::scene {

// (linear factor, earlier key time, later key time) -> the factor to use.
using Easing = std::function<float(float, float, float)>;

// Where time t falls on ascending key times: at or before the first key, and at or after
// the last, i = k (the first or the last key) and f = 0; otherwise times[i] <= t < times[k]
// with k = i + 1 and f the share of t between them (0 when they do not grow). A NaN time,
// or NaN key times, still land on a key. Needs at least one key.
struct KeySegment {
    size_t i = 0, k = 0;
    float f = 0;
};
KeySegment keySegment(const std::vector<float>& times, float t);
KeySegment keySegment(const float* times, size_t count, float t);

// A rotation key track at time t: its first or last rotation outside the keys, else the
// spherical blend along the shorter arc between the two keys around t (not normalised
// again). The identity without keys; times and rotations pair up to the shorter list.
Quat sampleRotationKeys(const std::vector<float>& times, const std::vector<Quat>& rotations, float t);

// Writes every channel's value at time t (seconds) into the pose; nodes without a channel
// keep their values. Before the first key a channel gives its first value, after the last
// its last value.
void sampleAnimation(const Model& model, const Model::Animation& animation, float t, Pose& pose);

// As sampleAnimation, the factor between two keys passing through the easing when it holds
// a target (the first-key and last-key cases do not call it).
void sampleAnimationEased(const Model& model, const Model::Animation& animation, float t, Pose& pose,
                          const Easing& easing);

// Blends the animation's values at time t into the pose by weight (not clamped): 0 leaves
// the pose, 1 gives the sampled values.
void blendAnimation(const Model& model, const Model::Animation& animation, float t, float weight, Pose& pose);

} // namespace vorn::scene
