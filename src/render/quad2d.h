#pragma once
// One textured quad of the 2D list in the 640 x 480 virtual screen.
#include <array>
#include <cstdint>

#include "gl/blend.h"

namespace vorn::gl {
class Texture;
}

namespace vorn {

struct Quad2D {
    struct Point {
        float x = 0;
        float y = 0;
    };
    const gl::Texture* texture = nullptr; // null draws with a 1 x 1 white texture
    // Corners 0 (x0, y0), 1 (x0, y1), 2 (x1, y1), 3 (x1, y0); drawn as (0, 1, 2) and (0, 2, 3).
    std::array<Point, 4> pos{};
    std::array<Point, 4> uv{};
    std::array<uint32_t, 4> colour{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // 0xAARRGGBB
    gl::BlendMode blend = gl::BlendMode::Opaque;
    bool alphaTest = false; // discard below 16/255
    bool nearest = false;   // nearest filtering (pixel-exact text)
    bool glyph = false;     // a letter of bitmap text
    uint8_t kind = 0;       // 0 plain, 3 loading label, 4 centred text, 5 pane; others by their users
    float anchor = 0.5f;    // wide frames: shifted by (2 x anchor - 1) x the side margin
};

} // namespace vorn
