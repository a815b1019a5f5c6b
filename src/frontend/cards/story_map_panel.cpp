// The story map's text panel: the screen's texts (the story texts, the loading bar and the
// centred loading texts) gathered into a panel in the lower part of the screen, lightened,
// each line over a dark rounded box, over a soft dark backdrop.
#include <algorithm>
#include <cmath>
#include <limits>

#include "frontend/cards/story_map.h"
#include "render/overlay_pass.h"

namespace vorn::cards {
namespace {

// Starting value for the minimum and maximum searches. Extents of a kind with no quads stay
// infinite, and the centres made from them are used only for quads of that same kind.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Extents of one text line, merged from its letters after they were moved and before the padding
// is added.
struct Box {
    QuadKind kind;
    float x0, y0, x1, y1;
};

// Moves each colour channel towards 255 by the share lift and multiplies alpha by alphaScale: with
// lift 0.4 a channel of 100 becomes 155 * 0.4 + 100 = 162. The clamps keep a result from spilling
// into the neighbouring byte.
uint32_t lifted(uint32_t argb, float lift, float alphaScale) {
    auto channel = [&](int shift) {
        const float c = float((argb >> shift) & 0xFFu);
        return uint32_t(std::clamp(std::lround((255.0f - c) * lift + c), 0L, 255L)) << shift;
    };
    const float a = float(argb >> 24);
    const uint32_t alpha = uint32_t(std::clamp(std::lround(a * alphaScale), 0L, 255L));
    return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

} // namespace

// The smallest scale at which texts still count as legible, never above 1. It falls as frameScale
// grows: at twice kLegibleFramePixels it is 0.5. The lower bound on the divisor covers a
// frameScale of zero.
float StoryMap::legibleScale(float frameScale) {
    return std::min(1.0f, kLegibleFramePixels / std::max(frameScale, 1e-6f));
}

// Moves and recolours the quads in place, so it needs freshly built ones: a second call on the
// same quads would map them again. It leaves rects_ and backdropAlpha_ for drawRects, both reset
// first so that nothing of an earlier frame remains.
void StoryMap::setRects(std::vector<Quad2D>& quads, float frameScale) {
    rects_.clear();
    backdropAlpha_ = 0;
    const PanelRect& rect = d_.panel.rect;
    const PanelRect& from = d_.panel.from;
    const float rw = rect.x1 - rect.x0, rh = rect.y1 - rect.y0;
    const float fw = from.x1 - from.x0, fh = from.y1 - from.y0;
    // The smaller ratio makes the source area fit both ways: 600x400 into 300x100 gives min(0.25,
    // 0.5) = 0.25. An empty source area counts as 1 wide and high, which avoids a division by
    // zero.
    const float fit = std::min(rh / std::max(1.0f, fh), rw / std::max(1.0f, fw));
    // In a small frame the texts fitted into the panel would shrink past reading: they keep
    // the legible size and the panel grows upwards from its bottom edge (never above the
    // screen's top) to hold them.
    const float legible = legibleScale(frameScale);
    const float k = std::max(fit, legible);
    const float ox = (rw - fw * k) / 2 + rect.x0 - from.x0 * k;
    // A panel enlarged past the fit puts the source's bottom on rect.y1 unless its top would then
    // be negative. With rect.y1 460, a source from 40 to 440 and k 1.2, the first term is -68 and
    // the second -48, so -48 wins and the text runs from 0 to 480.
    const float oy = k > fit ? std::max(rect.y1 - from.y1 * k, -from.y0 * k)
                             : (rh - fh * k) / 2 + rect.y0 - from.y0 * k;

    float barMinX = kInf, barMaxX = -kInf, barMaxY = -kInf;
    float textMinX = kInf, textMinY = kInf, textMaxX = -kInf, textMaxY = -kInf;
    float plainMinY = kInf;
    bool plain = false;
    // All extents are measured before any quad moves, because the letters of a text must scale
    // about one common centre.
    for (const Quad2D& q : quads)
        for (const Quad2D::Point& c : q.pos) {
            if (q.kind == QuadKind::LoadingLabel) {
                barMinX = std::min(barMinX, c.x);
                barMaxX = std::max(barMaxX, c.x);
                barMaxY = std::max(barMaxY, c.y);
            } else if (q.kind == QuadKind::CentredText) {
                textMinX = std::min(textMinX, c.x);
                textMaxX = std::max(textMaxX, c.x);
                textMinY = std::min(textMinY, c.y);
                textMaxY = std::max(textMaxY, c.y);
            } else if (q.kind == QuadKind::Plain) {
                plain = true;
                plainMinY = std::min(plainMinY, c.y);
            }
        }
    // The height at which the loading label's bottom edge ends up: a gap above the topmost plain
    // quad, or its own old bottom when there is none. With plain quads from 400 and a gap of 10 it
    // is 390, and at scale 1.5 a point 20 above the bottom goes to 360.
    const float loadingTop = plain ? plainMinY - d_.loading.gap : barMaxY;
    const float scale = std::max(d_.loading.scale, legible);
    const float textCx = (textMinX + textMaxX) / 2, textCy = (textMinY + textMaxY) / 2;
    const float barCx = (barMinX + barMaxX) / 2;

    std::vector<Box> boxes;
    for (Quad2D& q : quads) {
        if (q.kind != QuadKind::StoryText && q.kind != QuadKind::LoadingLabel && q.kind != QuadKind::CentredText)
            continue;
        float visibility = 1;
        if (q.kind == QuadKind::CentredText) {
            for (Quad2D::Point& c : q.pos) c = {textCx + (c.x - textCx) * scale, textCy + (c.y - textCy) * scale};
        } else if (q.kind == QuadKind::LoadingLabel) {
            for (Quad2D::Point& c : q.pos) c = {barCx + (c.x - barCx) * scale, loadingTop + scale * (c.y - barMaxY)};
        } else {
            // Story text counts as visible only as far as its clearest corner. A quad wholly left
            // of the panel stays in the list with alpha 0 but gets no box.
            visibility = 0;
            for (size_t i = 0; i < q.pos.size(); ++i) {
                Quad2D::Point& c = q.pos[i];
                c = {k * c.x + ox, k * c.y + oy};
                const float e = std::clamp((c.x - rect.x0) / 12.0f, 0.0f, 1.0f); // a fade at the panel's left edge
                q.colour[i] = lifted(q.colour[i], d_.panel.textLift, e);
                backdropAlpha_ = std::max(backdropAlpha_, e);
                visibility = std::max(visibility, e);
            }
        }
        if (visibility <= 0) continue;
        Box box{q.kind, std::min(q.pos[0].x, q.pos[2].x), std::min(q.pos[0].y, q.pos[2].y),
                std::max(q.pos[0].x, q.pos[2].x), std::max(q.pos[0].y, q.pos[2].y)};
        const float height = box.y1 - box.y0;
        // A letter joins a line of its own kind when their tops differ by at most half the
        // letter's height: at height 16, tops of 100 and 107 merge, 100 and 109 do not.
        auto same = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) {
            return b.kind == box.kind && std::abs(b.y0 - box.y0) <= height / 2;
        });
        if (same == boxes.end()) {
            boxes.push_back(box);
        } else { // letters of one line become one box
            same->x0 = std::min(same->x0, box.x0);
            same->y0 = std::min(same->y0, box.y0);
            same->x1 = std::max(same->x1, box.x1);
            same->y1 = std::max(same->y1, box.y1);
        }
    }
    // The padding follows the line's height, so larger text gets a wider margin: height 20 with
    // padX 0.5 adds 10 on either side.
    for (const Box& b : boxes) {
        const float h = b.y1 - b.y0;
        rects_.push_back(
            {b.x0 - h * d_.pills.padX, b.y0 - h * d_.pills.padY, b.x1 + h * d_.pills.padX, b.y1 + h * d_.pills.padY});
    }
}

// Draws what the last setRects left, converted from overlay units to pixels. The backdrop goes
// first so that the boxes blend over it. Blending stays on, and depth test and culling stay off,
// when it returns.
void StoryMap::drawRects(int width, int height, bool uniform) {
    if (rects_.empty() || !pillProgram_.id) return;
    const render::OverlayMapping m = render::overlayMapping(width, height, uniform);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Only story text raises backdropAlpha_, so loading texts on their own get boxes without a
    // backdrop.
    if (backdropAlpha_ > 0) {
        // It runs off the left and bottom edges: only its top and right edges show.
        const float soft = m.scaleY * d_.backdrop.soft;
        const PanelRect& r = d_.panel.rect;
        drawBackdrop(-(soft + 4), (r.y0 - d_.backdrop.pad) * m.scaleY + m.offsetY,
                     (r.x1 + d_.backdrop.pad) * m.scaleX + m.offsetX, float(height) + soft + 4, soft, backdropAlpha_,
                     width, height);
    }
    for (const PanelRect& r : rects_)
        drawPill(r.x0 * m.scaleX + m.offsetX, r.y0 * m.scaleY + m.offsetY, r.x1 * m.scaleX + m.offsetX,
                 r.y1 * m.scaleY + m.offsetY, width, height);
    glBindVertexArray(0);
}

void StoryMap::drawPill(float x0, float y0, float x1, float y1, int width, int height) {
    const float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    gl::Program& p = pillProgram_;
    p.use();
    p.setVec2("uScreen", float(width), float(height));
    p.setVec2("uHalf", hx, hy);
    p.setVec4("uColor", d_.pills.color);
    // The quad reaches 2 pixels past the box on each side, and its local coordinates count pixels
    // from the centre. A 100x40 box has uHalf 50, 20 and a quad of 104x44.
    const float gx = hx + 2, gy = hy + 2;
    drawQuad(cx - gx, cy - gy, cx + gx, cy + gy, -gx, -gy, gx, gy);
}

void StoryMap::drawBackdrop(float x0, float y0, float x1, float y1, float soft, float alpha, int width, int height) {
    const float hx = (x1 - x0) / 2, hy = (y1 - y0) / 2, cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    gl::Program& p = backdropProgram_;
    p.use();
    p.setVec2("uScreen", float(width), float(height));
    p.setVec2("uHalf", hx, hy);
    p.setFloat("uSoft", std::max(1.0f, soft));
    std::array<float, 4> c = d_.backdrop.color;
    // Scales a copy of the colour, so the configured alpha is not reduced again with every frame.
    c[3] *= alpha;
    p.setVec4("uColor", c);
    // The quad grows by the soft width as well, which leaves room for a fade outside the box.
    const float gx = hx + soft + 2, gy = hy + soft + 2;
    drawQuad(cx - gx, cy - gy, cx + gx, cy + gy, -gx, -gy, gx, gy);
}

} // namespace vorn::cards
