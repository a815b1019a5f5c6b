#pragma once
// The weights of a skinned part's pose correctives: how far each of its (up to two) bone
// pairs has bent between its two angles, eased; both the product of the two when the part
// asks for it.
#include <array>

#include "app/core/math.h"

namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::remastered {

std::array<float, 2> bonePairMorphWeights(const scene::GpuMesh& mesh, const Mat4* palette, int boneCount);

} // namespace vorn::remastered
