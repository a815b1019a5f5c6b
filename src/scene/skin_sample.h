#pragma once
// The skin sample made straight from the skinned parts' vertices, as the reader makes it.
#include <cstddef>
#include <vector>

namespace vorn::scene {

class Model;
struct MeshBuffers;

// What Model::buildSkinSample makes of the points of the parts' vertices (the parts listed
// by their index, in order), without a list of all the points: the position, the weight
// bytes as fractions of 255 and the joint bytes of each vertex.
void buildSkinSample(Model& model, const std::vector<MeshBuffers>& parts, const std::vector<size_t>& skinned,
                     bool trace);

} // namespace vorn::scene
