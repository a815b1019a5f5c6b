#pragma once
// A correction that the render pipeline may apply to a posed skeleton just before it is
// drawn (the modern pipeline lays fallen bodies onto the floor with one). The characters'
// pose code fills the input for one character and one frame and calls apply when the
// render world holds a filter.
#include <cstdint>

#include "app/core/math.h"

namespace vorn::render {

struct PoseFilterInput {
    Mat4* world = nullptr;            // the skeleton's world matrices (world space), changed in place
    const int32_t* parents = nullptr; // the parent of each node
    const int32_t* jointOf = nullptr; // each node's skin joint, -1 for none
    int32_t nodeCount = 0;
    Mat4* skin = nullptr; // the skin matrices, changed in place
    int32_t skinCount = 0;
    int32_t leftArm[3] = {-1, -1, -1}; // upper arm, forearm, hand
    int32_t rightArm[3] = {-1, -1, -1};
    int32_t leftLeg[3] = {-1, -1, -1}; // thigh, calf, foot
    int32_t rightLeg[3] = {-1, -1, -1};
    float floor = 0;          // world height of the floor under the character
    float lie = -1e9f;        // seconds lying; -s: lies in s seconds; <= -1e9: not lying
    float rise = -1;          // seconds since the body began to rise; negative: not rising
    float clock = 0;          // the fighter's running time in seconds
    float* scratch = nullptr; // the filter's memory for this character
    int32_t scratchCount = 0;
};

class IPoseFilter {
public:
    virtual ~IPoseFilter() = default;
    virtual void apply(PoseFilterInput& input) = 0;
};

} // namespace vorn::render
