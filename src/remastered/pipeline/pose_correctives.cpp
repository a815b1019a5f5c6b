/*
 * Turns the current bone pose into two blend weights by measuring, for each driver, the angle of a
 * joint's direction as seen from its parent.
 */
#include "remastered/pipeline/pose_correctives.h"

#include <algorithm>
#include <cmath>

#include "scene/model.h"

namespace vorn::remastered {

std::array<float, 2> bonePairMorphWeights(const scene::GpuMesh& mesh, const Mat4* palette, int boneCount) {
    std::array<float, 2> w{0, 0};
    if (!palette) return w;
    const scene::Corrective& c = mesh.corrective;
    const int pairs = std::min(c.driverCount, 2);
    for (int k = 0; k < pairs; ++k) {
        const scene::CorrectiveDriver& d = c.drivers[size_t(k)];
        if (d.joint < 0 || d.joint >= boneCount || d.parent < 0 || d.parent >= boneCount) continue;
        const Vec3 v = rotateVector(inverse(palette[d.parent]), rotateVector(palette[d.joint], d.dir));
        const float lengths = length(v) * length(d.out);
        if (lengths < 1e-8f) continue;
        const float cosine = std::clamp(dot(v, d.out) / lengths, -1.0f, 1.0f);
        const float angle = std::asin(cosine) * 180.0f / 3.14159265358979f;
        // With limits of 20 and 80 degrees, an angle of 35 gives t = 0.25 and an eased weight of
        // about 0.156. The 0.001 floor prevents a division by zero when the limits coincide.
        const float t = std::clamp((angle - d.deg[0]) / std::max(0.001f, d.deg[1] - d.deg[0]), 0.0f, 1.0f);
        w[size_t(k)] = t * t * (3 - 2 * t);
    }
    if (c.pair) w[0] = w[1] = w[0] * w[1];
    return w;
}

} // namespace vorn::remastered
