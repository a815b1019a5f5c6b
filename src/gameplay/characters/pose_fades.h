#pragma once
// The blends of whole world matrices that hide a jump of the drawn skeleton: a short fade
// from the pose drawn before the jump into the new one, parent-relative below the pelvis.
#include <cstdint>
#include <vector>

#include "app/core/math.h"

namespace vorn::gameplay {

// The blend of two matrices: their rotations spherically (scale taken out first), each
// axis's length and the translation linearly. t = 0 gives a, t = 1 gives b.
Mat4 interpolateMatrix(const Mat4& a, const Mat4& b, float t);

// Element by element, in place: target = from + (target − from)·t.
void lerpMatrices(float t, std::vector<Mat4>& target, const std::vector<Mat4>& from);

// out = the blend of from into to by t: the pelvis, the nodes above it and those outside its
// subtree in world space, every node below it in its parent's frame, carried by its blended
// parent (with pelvis < 0 every node with a parent is blended in its parent's frame).
void lerpPoseMatrices(const std::vector<Mat4>& from, const std::vector<Mat4>& to, const std::vector<int32_t>& parents,
                      float t, std::vector<Mat4>& out, int32_t pelvis);

} // namespace vorn::gameplay
