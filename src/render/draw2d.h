#pragma once
// The small functions that make the 2D list's quads in the 640 x 480 virtual screen:
// rectangles, full-screen and centred-square quads, colour packing, blinking, text
// placement, the loading bar and the nine-piece panel.
#include <cstdint>
#include <string_view>

#include "render/world/quad2d.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn {

class BitmapFont;

// The rectangle (x0, y0)-(x1, y1) with texture rectangle (s0, t0)-(s1, t1) in corner order,
// one colour on every corner; not alpha-tested, linear, anchor 0.5.
Quad2D makeQuad(const gl::Texture* texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                float t1, uint32_t colour, gl::BlendMode blend);

// Appends the rectangle in white with alpha blending.
void drawImage(render::RenderWorld& world, const gl::Texture* texture, float x0, float y0, float x1, float y1, float s0,
               float t0, float s1, float t1);

// The whole virtual screen, opaque.
Quad2D screenQuad(const gl::Texture* texture, uint32_t colour);
// The centred 480 x 480 square (80, 0)-(560, 480), opaque.
Quad2D squareQuad(const gl::Texture* texture, uint32_t colour);

// 0xAARRGGBB from channels clamped to 0..1, times 255, truncated.
uint32_t packColour(float r, float g, float b, float a);

// A picture of w x h pixels fitted into the window of W x H pixels, keeping its aspect and
// filling the width or the height, centred, over the background colour that covers the whole
// window; the window's pixels map to the virtual screen as the world's overlay does.
void fitPicture(render::RenderWorld& world, const gl::Texture* texture, int w, int h, int W, int H,
                uint32_t background, uint32_t colour);

// On for 0.55 s of every second, starting on; on for every negative time.
bool blinkOn(float seconds);

// White text centred on x = 320 with spacing 1; its quads get kind 4.
void drawTextCentred(render::RenderWorld& world, const BitmapFont& font, std::string_view text, float y);

// Text at scale 1; a limit of 0 or more below the length draws only that many bytes (typing
// out); nearest makes its quads sample with nearest filtering.
void drawText(render::RenderWorld& world, const BitmapFont& font, std::string_view text, float x, float y,
              float spacing, uint32_t colour, int style, int limit, bool nearest);

// The loading bar at y 400..412 from x 200 to 440 with its centred label (kind 3) above;
// nothing without a texture.
void drawLoadingBar(render::RenderWorld& world, const gl::Texture* texture, const BitmapFont& font, float progress,
                    std::string_view label, float fade);

// A dark translucent frame in nine pieces from the 64 x 64 frame image at the right of a
// 256 x 128 texture; nothing without a texture.
void drawPanel(render::RenderWorld& world, const gl::Texture* texture, float x0, float y0, float x1, float y1,
               float alpha);

// A dark box behind texts that must read over any scene, black at 80 % of the opacity (a
// panel's is 58 %): in the nine pieces of a panel when its frame texture is there, else one
// plain box.
void drawBacking(render::RenderWorld& world, const gl::Texture* frame, float x0, float y0, float x1, float y1,
                 float alpha);

// Puts a backing (above) under the quads from index first on: the box they cover, grown by
// padX and padY, is drawn before them. Answers the number of quads it added (0 when there
// were none to back).
size_t backQuadsFrom(render::RenderWorld& world, size_t first, const gl::Texture* frame, float padX, float padY,
                     float alpha);

} // namespace vorn
