#pragma once
// One textured quad of the 2D list, in the 640 x 480 virtual screen.
#include <cstdint>

#include "gl/blend_mode.h"

namespace vorn::gl { class Texture; }

namespace vorn {

struct Quad2D {
    struct Point {
        float x = 0, y = 0;
    };
    const gl::Texture* texture = nullptr; // null draws with a 1 x 1 white texture
    Point pos[4];                         // corners in virtual pixels
    Point uv[4];                          // texture coordinates of the corners
    uint32_t colour[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // 0xAARRGGBB
    gl::BlendMode blend = gl::BlendMode::Opaque;
    bool alphaTest = false; // discard alpha below 16/255
    bool nearest = false;   // nearest filtering (pixel-exact text)
    bool glyph = false;     // a letter of bitmap text
    uint8_t kind = 0;       // 3 loading-bar label, 4 centred text, 5 a pane cut out by marked instances
    float anchor = 0.5f;    // horizontal anchor for frames wider than 4:3
};

} // namespace vorn
