#pragma once
// The motion a stage's scene model carries for one of its nodes (a vehicle's path), taken out
// once and sampled at any time: the translation along cubic Hermite segments with smooth
// tangents, the rotation by spherical interpolation. Times are in the motion's own key units
// (the scripts call them frames).
#include <vector>

#include "app/core/math.h"

namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

class NodeMotion {
public:
    // Reads the first animation's translation and rotation channels of the node; false when
    // the node is below 0, the model has no animation, or the node has no key.
    bool load(const scene::Model& model, int node);
    // The node's local matrix at the time: the rotation in the upper 3 x 3, the translation in
    // the last column.
    Mat4 sample(float time) const;
    // The larger of the last translation and the last rotation time, never below 0.
    float length() const;

    int node = -1;
    std::vector<float> translationTimes;
    std::vector<float> rotationTimes;
    std::vector<Vec3> translations;
    std::vector<Vec3> outTangents; // used on the segment that starts at the key
    std::vector<Vec3> inTangents;  // used on the segment that ends at the key
    std::vector<Quat> rotations;

private:
    void buildTangents();
    Vec3 translationAt(float time) const;
    Quat rotationAt(float time) const;
};

} // namespace vorn::gameplay
