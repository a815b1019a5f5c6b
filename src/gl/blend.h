#pragma once
// The blend-and-depth-write switch shared by the 2D quads, the materials and both pipelines.
#include <cstdint>

namespace vorn::gl {

enum class BlendMode : uint8_t {
    Opaque = 0,    // blending off
    AlphaTest = 1, // blending off; the shader that reads the mode discards
    Alpha = 2,     // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    Add = 3,       // ONE, ONE
    AddAlpha = 4,  // SRC_ALPHA, ONE
};

// Blending for the mode (another value leaves the blend state as it is), then the depth mask.
void setBlend(BlendMode mode, bool depthWrite);

} // namespace vorn::gl
