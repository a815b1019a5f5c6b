#pragma once
// A check, on the player's own driver, that the modern skinning path gives the positions a
// CPU reference gives: 30 points of ten influence sets skinned by transform feedback through
// the weight quantisation, a palette bound at a non-zero offset and the shared skinning text.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/math.h"

namespace vorn::remastered {

class SkinPalettes;

struct SkinTestVertex {
    Vec3 position;
    std::array<uint8_t, 4> joints{};
    std::array<uint8_t, 4> weights{};
};

// The four test bones and the decoy palette (four scalings by 10) uploaded before them.
std::array<Mat4, 4> skinTestBones();
std::array<Mat4, 4> skinTestDecoy();
// The 30 vertices with their quantised influences.
std::vector<SkinTestVertex> skinTestVertices();
// The CPU reference of one vertex with those bones.
Vec3 skinReference(const SkinTestVertex& v, const std::array<Mat4, 4>& bones);
// The vertex text of the test's transform-feedback program.
std::string skinTestVertexText();

struct SkinTestResult {
    bool built = false;
    bool sumsTo255 = false;
    float rigidError = 0;
    float blendedError = 0;
    bool glErrors = false;
    bool pass = false;
};

// Runs the test with the palettes (left empty afterwards) and logs its verdict.
SkinTestResult skinSelfTest(SkinPalettes& palettes);

} // namespace vorn::remastered
