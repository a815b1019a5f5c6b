#pragma once
// The blend-and-depth-write modes of the 2D quads and the materials. Both pipelines apply
// them through gl::setBlend; the records that carry them need no GL.
#include <cstdint>

namespace vorn::gl {

enum class BlendMode : uint8_t {
    Opaque = 0,    // blending off
    AlphaTest = 1, // blending off; the shader that reads the mode discards
    Alpha = 2,     // SRC_ALPHA, ONE_MINUS_SRC_ALPHA
    Add = 3,       // ONE, ONE
    AddAlpha = 4,  // SRC_ALPHA, ONE
};

} // namespace vorn::gl
