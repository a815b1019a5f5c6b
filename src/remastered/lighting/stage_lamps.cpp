/*
 * Works out a spinning lamp's direction from the time alone, keeping no state.
 */
#include "remastered/lighting/stage_lamps.h"

#include <cmath>

namespace vorn::remastered {

Vec3 spunDirection(const Vec3& d, float spin, float pitch, float time) {
    const float a = spin * time;
    const float hx = d.x * std::cos(a) - d.z * std::sin(a);
    const float hz = d.x * std::sin(a) + d.z * std::cos(a);
    const float h = std::sqrt(hx * hx + hz * hz);
    if (h < 0.00001f) return d;
    // The result has unit length; d.y is dropped, as pitch alone sets the height.
    return {hx / h * std::cos(pitch), std::sin(pitch), hz / h * std::cos(pitch)};
}

} // namespace vorn::remastered
