#pragma once
// Sampling a model's animations into a pose: plain, with an easing of the factor between
// keys, and blended into the pose by a weight. Translations and scales are interpolated
// linearly, rotations spherically along the shorter arc.
#include <functional>

#include "scene/model.h"
#include "scene/pose.h"

namespace vorn::scene {

// (linear factor, earlier key time, later key time) -> the factor to use.
using Easing = std::function<float(float, float, float)>;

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
