#pragma once
// One textured quad of the 2D list in the 640 x 480 virtual screen.
#include <array>
#include <cstdint>

#include "render/world/blend_mode.h"

namespace vorn::gl {
class Texture;
}

namespace vorn {

// A class of 2D quad. The overlay reads Pane; the others mark what a quad is for the modern
// pipeline and the tests; other subsystems may use further values among themselves.
enum class QuadKind : uint8_t {
    Plain = 0,
    ExitMenu = 1,     // the stage's exit menu
    StoryText = 2,    // a text of the story's map screen
    LoadingLabel = 3, // the loading bar's label
    CentredText = 4,
    Pane = 5,          // a 2D panel that scene instances of kind FrontOfPanes are cut out of
    EndFade = 6,       // the stage's fade to black at its end
    TitleLayer = 7,    // drawn with the title card's layer, over the GAME OVER card
    CreditHeading = 8, // the credits roll's lines: headings, roles and names
    CreditRole = 9,
    CreditName = 10,
};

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
    QuadKind kind = QuadKind::Plain;
    float anchor = 0.5f; // wide frames: shifted by (2 x anchor - 1) x the side margin
};

} // namespace vorn
