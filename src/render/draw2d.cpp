/*
 * Builds rectangles for the 2D list in virtual screen coordinates. Those made here come from
 * makeQuad; the drawing functions append them to world.quads, while screenQuad and squareQuad hand
 * theirs back. List order is drawing order, so whatever lies behind is appended first or, in
 * backQuadsFrom, rotated into place. Text quads come from the font: the functions note the list's
 * size before the call and afterwards mark everything from that index on.
 */
#include "render/draw2d.h"

#include <algorithm>
#include <cmath>

#include "render/bitmap_font.h"
#include "render/overlay_pass.h"
#include "render/world/render_world.h"

namespace vorn {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Sets the field on every quad appended since `from`.
template <class F>
void markFrom(render::RenderWorld& world, size_t from, F&& mark) {
    for (size_t i = from; i < world.quads.size(); ++i) mark(world.quads[i]);
}

} // namespace

Quad2D makeQuad(const gl::Texture* texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                float t1, uint32_t colour, gl::BlendMode blend) {
    Quad2D q;
    q.texture = texture;
    // Top left, bottom left, bottom right, top right; the texture coordinates below must keep the
    // same order or the picture turns or flips.
    q.pos = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
    q.uv = {{{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}}};
    q.colour = {colour, colour, colour, colour};
    q.blend = blend;
    q.alphaTest = false;
    q.nearest = false;
    q.glyph = false;
    q.kind = QuadKind::Plain;
    q.anchor = 0.5f;
    return q;
}

void drawImage(render::RenderWorld& world, const gl::Texture* texture, float x0, float y0, float x1, float y1, float s0,
               float t0, float s1, float t1) {
    world.quads.push_back(makeQuad(texture, x0, y0, x1, y1, s0, t0, s1, t1, 0xFFFFFFFFu, gl::BlendMode::Alpha));
}

Quad2D screenQuad(const gl::Texture* texture, uint32_t colour) {
    return makeQuad(texture, 0, 0, 640, 480, 0, 0, 1, 1, colour, gl::BlendMode::Opaque);
}

Quad2D squareQuad(const gl::Texture* texture, uint32_t colour) {
    return makeQuad(texture, 80, 0, 560, 480, 0, 0, 1, 1, colour, gl::BlendMode::Opaque);
}

uint32_t packColour(float r, float g, float b, float a) {
    // Truncated, not rounded: 0.5 gives 127.5 and so 0x7F, which makes (1, 0.5, 0, 1) 0xFFFF7F00.
    auto byte = [](float v) { return uint32_t(clamp01(v) * 255.0f); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

void fitPicture(render::RenderWorld& world, const gl::Texture* texture, int w, int h, int W, int H, uint32_t background,
                uint32_t colour) {
    // Sizes of zero or less count as 1, so the divisions below stay defined.
    const float ww = float(std::max(W, 1)), wh = float(std::max(H, 1));
    const float pw = float(std::max(w, 1)), ph = float(std::max(h, 1));
    const render::OverlayMapping m = render::overlayMapping(int(ww), int(wh), world.keepAspect);
    // Undoes the overlay's mapping, pixel = virtual * scale + offset. With a positive offset,
    // window pixel 0 gets a negative virtual coordinate, which lets the background reach beyond
    // the 640 x 480 area.
    const auto virtualX = [&](float x) { return (x - m.offsetX) / m.scaleX; };
    const auto virtualY = [&](float y) { return (y - m.offsetY) / m.scaleY; };
    // The smaller ratio keeps the whole picture visible: 640 x 480 in a 1920 x 1080 window gives
    // min(3, 2.25) = 2.25, so 1440 x 1080 pixels starting at x 240.
    const float k = std::min(ww / pw, wh / ph);
    const float x0 = (ww - pw * k) / 2, y0 = (wh - ph * k) / 2;
    world.quads.push_back(makeQuad(nullptr, virtualX(0), virtualY(0), virtualX(ww), virtualY(wh), 0, 0, 1, 1,
                                   background, gl::BlendMode::Opaque));
    world.quads.push_back(makeQuad(texture, virtualX(x0), virtualY(y0), virtualX(x0 + pw * k), virtualY(y0 + ph * k), 0,
                                   0, 1, 1, colour, gl::BlendMode::Opaque));
}

// 3.25 s leaves 0.25 and is on; 3.7 s leaves 0.7 and is off.
bool blinkOn(float seconds) { return std::fmod(std::max(seconds, 0.0f), 1.0f) < 0.55f; }

void drawTextCentred(render::RenderWorld& world, const BitmapFont& font, std::string_view text, float y) {
    const size_t from = world.quads.size();
    // Measured with the same spacing of 1 that the draw uses; if the two differed, the text would
    // sit off centre.
    const float width = font.measure(text, 1);
    font.draw(world, text, 320 - width / 2, y, 1, 0xFFFFFFFFu, 0, 1, 1);
    markFrom(world, from, [](Quad2D& q) { q.kind = QuadKind::CentredText; });
}

void drawText(render::RenderWorld& world, const BitmapFont& font, std::string_view text, float x, float y,
              float spacing, uint32_t colour, int style, int limit, bool nearest) {
    // Shortens only the local view. A negative limit draws the whole text, and 0 draws none of it.
    if (limit >= 0 && size_t(limit) < text.size()) text = text.substr(0, size_t(limit));
    const size_t from = world.quads.size();
    font.draw(world, text, x, y, spacing, colour, style, 1, 1);
    if (nearest) markFrom(world, from, [](Quad2D& q) { q.nearest = true; });
}

void drawLoadingBar(render::RenderWorld& world, const gl::Texture* texture, const BitmapFont& font, float progress,
                    std::string_view label, float fade) {
    if (!texture) return;
    const float t = clamp01(progress);
    // The filled part takes its texels from the left of a 130-texel strip and the rest continues
    // at the same column one row lower. At progress 0.5 the split is 65/256 and the two pieces
    // meet at x 320; at 0 or 1 one of them has no width.
    const float split = t * 130.0f / 256.0f;
    drawImage(world, texture, 200, 400, 200 + 240 * t, 412, 0.002f, 0.002f, split, 0.04883f);
    drawImage(world, texture, 200 + 240 * t, 400, 440, 412, split, 0.04492f, 0.5156f, 0.0917f);
    const size_t from = world.quads.size();
    const float width = font.measure(label, 1);
    // The fade reaches the label alone, as the bar is drawn in plain white. It is rounded here, so
    // 0.5 gives 128 where packColour would give 127.
    const uint32_t alpha = uint32_t(std::lround(clamp01(fade) * 255.0f));
    font.draw(world, label, 320 - width / 2, 376, 1, (alpha << 24) | 0x00FFFFFFu, 0, 1, 1);
    markFrom(world, from, [](Quad2D& q) { q.kind = QuadKind::LoadingLabel; });
}

namespace {

// Black at that share of the given opacity.
uint32_t shadeColour(float alpha, float share) {
    // The opacity is clamped before the share is applied, so one above 1 can't make the shade
    // darker than its share. Full opacity at 0.58 gives 147, the colour 0x93000000.
    const float a = clamp01(clamp01(alpha) * share);
    return uint32_t(std::trunc(a * 255.0f)) << 24;
}

// The 64 x 64 frame image at the right of a 256 x 128 texture in nine pieces, its 24-texel
// borders drawn 12 pixels wide.
void ninePieces(render::RenderWorld& world, const gl::Texture* texture, float x0, float y0, float x1, float y1,
                uint32_t colour) {
    // Corners keep their 12 x 12 size, edges stretch one way and the centre both ways: x 100 to
    // 200 is cut at 112 and 188. The box must be at least 24 wide and high, or the inner cuts
    // cross and the middle pieces turn over.
    const float xs[4] = {x0, x0 + 12, x1 - 12, x1};
    const float ys[4] = {y0, y0 + 12, y1 - 12, y1};
    const float us[4] = {192.0f / 256, 216.0f / 256, 232.0f / 256, 1};
    const float vs[4] = {0, 24.0f / 128, 40.0f / 128, 64.0f / 128};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            world.quads.push_back(makeQuad(texture, xs[col], ys[row], xs[col + 1], ys[row + 1], us[col], vs[row],
                                           us[col + 1], vs[row + 1], colour, gl::BlendMode::Alpha));
}

} // namespace

void drawPanel(render::RenderWorld& world, const gl::Texture* texture, float x0, float y0, float x1, float y1,
               float alpha) {
    if (!texture) return;
    ninePieces(world, texture, x0, y0, x1, y1, shadeColour(alpha, 0.58f));
}

void drawBacking(render::RenderWorld& world, const gl::Texture* frame, float x0, float y0, float x1, float y1,
                 float alpha) {
    // Darker than a panel: coloured words must stand out over any scene.
    const uint32_t colour = shadeColour(alpha, 0.8f);
    if (frame) ninePieces(world, frame, x0, y0, x1, y1, colour);
    else world.quads.push_back(makeQuad(nullptr, x0, y0, x1, y1, 0, 0, 1, 1, colour, gl::BlendMode::Alpha));
}

size_t backQuadsFrom(render::RenderWorld& world, size_t first, const gl::Texture* frame, float padX, float padY,
                     float alpha) {
    if (first >= world.quads.size()) return 0;
    // Inverted limits, so that the first corner replaces all four.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (size_t i = first; i < world.quads.size(); ++i)
        for (const Quad2D::Point& p : world.quads[i].pos) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
    const size_t end = world.quads.size();
    drawBacking(world, frame, x0 - padX, y0 - padY, x1 + padX, y1 + padY, alpha);
    // Counted from the list because a backing is nine quads with a frame texture and one without.
    const size_t added = world.quads.size() - end;
    // The backing was appended last and has to move in front of the quads it backs. With first 5,
    // three text quads and a nine-piece frame, the frame lands at 5 to 13 and the text at 14 to
    // 16. Indices a caller holds from first on therefore shift by the returned count.
    std::rotate(world.quads.begin() + long(first), world.quads.begin() + long(end), world.quads.end());
    return added;
}

} // namespace vorn
