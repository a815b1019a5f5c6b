#pragma once
// A model's pose: per node translation, rotation and scale, the world matrices that follow
// from them and the first skin's skin matrices. Valid only with the model that made it.
#include <vector>

#include "app/core/math.h"

namespace vorn::scene {

struct Pose {
    std::vector<Vec3> translations;
    std::vector<Quat> rotations;
    std::vector<Vec3> scales;
    std::vector<Mat4> world; // per node
    std::vector<Mat4> skin;  // per joint of the first skin: world(joint) · inverse bind
};

} // namespace vorn::scene
