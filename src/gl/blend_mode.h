#pragma once
#include <cstdint>

namespace vorn::gl {

// How a draw blends: shared by the 2D quads and the classic materials.
enum class BlendMode : uint8_t {
    Opaque = 0,    // no blending
    AlphaTest = 1, // no blending, alpha-tested
    Alpha = 2,     // source alpha, one minus source alpha
    Add = 3,       // one, one
    AddAlpha = 4,  // source alpha, one
};

} // namespace vorn::gl
