// The overlay's modern restyling: panel strips cut into caps and middle, the ramp of the
// second strip, the menu text's panel and marker, and the credit rows.
#include "remastered/pipeline/overlay_restyle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorn;
using namespace vorn::remastered;

namespace {

constexpr float kRow = 0.04683f;

// A strip of the panel texture: x from l to r, y from t to t + h, u from ul to ur, the row
// starting at v.
Quad2D strip(float l, float r, float t, float h, float ul, float ur, float v, uint32_t colour = 0x80FFFFFFu) {
    Quad2D q;
    q.pos = {{{l, t}, {l, t + h}, {r, t + h}, {r, t}}};
    q.uv = {{{ul, v}, {ul, v + kRow}, {ur, v + kRow}, {ur, v}}};
    q.colour = {colour, colour, colour, colour};
    q.blend = gl::BlendMode::AlphaTest;
    return q;
}

Quad2D glyph(float x, float y, float w, float h, uint32_t colour, uint8_t kind) {
    Quad2D q;
    q.pos = {{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}};
    q.colour = {colour, colour, colour, colour};
    q.kind = QuadKind(kind);
    q.glyph = true;
    q.blend = gl::BlendMode::Alpha;
    return q;
}

float totalWidth(const std::vector<Quad2D>& list) {
    float w = 0;
    for (const Quad2D& q : list) w += q.pos[2].x - q.pos[0].x;
    return w;
}

} // namespace

TEST(PanelRamp, ItsKeysAndEnds) {
    EXPECT_EQ(panelRampColour(0), 0xFFF49F9Au);
    EXPECT_EQ(panelRampColour(0.45f), 0xFFFDD898u);
    EXPECT_EQ(panelRampColour(1), 0xFFB6EFAFu);
    EXPECT_EQ(panelRampColour(-3), 0xFFF49F9Au);
    EXPECT_EQ(panelRampColour(7), 0xFFB6EFAFu);
}

TEST(OverlayRestyle, AQuadOfAnotherRowIsNoStrip) {
    OverlayRestyler r;
    std::vector<Quad2D> list;
    EXPECT_FALSE(r.sliceOverlayPanel(strip(0, 100, 0, 20, 0.0f, 0.6f, 0.3f), list));
    Quad2D tall = strip(0, 100, 0, 20, 0.0f, 0.6f, 0.002f);
    tall.uv[1].y = tall.uv[2].y = 0.002f + 0.06f;
    EXPECT_FALSE(r.sliceOverlayPanel(tall, list));
    EXPECT_TRUE(list.empty());
}

TEST(OverlayRestyle, AFirstStripBecomesCapsAndAMiddleOfHalfPixelSlices) {
    OverlayRestyler r;
    std::vector<Quad2D> list(2); // two quads already in the list
    const float h = 20;          // s = 20 / 0.04683 virtual pixels per texture unit
    const float s = h / kRow;
    ASSERT_TRUE(r.sliceOverlayPanel(strip(100, 300, 50, h, 0.001f, 0.6f, 0.002f), list));
    EXPECT_EQ(r.stripPosition(), 2);
    const float cl = s * 23 / 1024, cr = (0.6f - 497.0f / 1024) * s;
    const float m = 200 - cl - cr;
    const size_t n = size_t(std::ceil(2 * m));
    ASSERT_EQ(list.size(), 2 + 1 + n + 1);
    const Quad2D& left = list[2];
    EXPECT_NEAR(left.pos[2].x - left.pos[0].x, cl, 1e-3f);
    EXPECT_NEAR(left.uv[0].x, 0.001f, 1e-6f);
    EXPECT_NEAR(left.uv[2].x, 0.001f + 23.0f / 1024, 1e-6f);
    EXPECT_EQ(left.blend, gl::BlendMode::Alpha);
    EXPECT_EQ(left.colour[0], 0xFFFFFFFFu); // alpha forced to 255
    EXPECT_NEAR(left.uv[1].y, 0.002f + kRow, 1e-6f);
    const Quad2D& right = list.back();
    EXPECT_NEAR(right.pos[0].x, 300 - cr, 1e-3f);
    EXPECT_NEAR(right.uv[0].x, 497.0f / 1024, 1e-6f);
    EXPECT_NEAR(right.uv[2].x, 0.6f, 1e-6f);
    // Middle slices: each shows the texture at its own scale around its place along the panel.
    const Quad2D& mid = list[2 + 1 + n / 2];
    const float sliceW = mid.pos[2].x - mid.pos[0].x;
    EXPECT_NEAR(sliceW, m / float(n), 1e-3f);
    EXPECT_NEAR(mid.uv[2].x - mid.uv[0].x, sliceW / s, 1e-5f);
    EXPECT_NEAR(totalWidth(list), 200, 1e-2f);
}

TEST(OverlayRestyle, ASecondStripContinuesTheFirstFromItsLeftEdgeWithTheRamp) {
    OverlayRestyler r;
    std::vector<Quad2D> list;
    ASSERT_TRUE(r.sliceOverlayPanel(strip(100, 140, 50, 20, 0.001f, 0.03f, 0.002f), list));
    const size_t firstSlices = list.size();
    list.push_back(Quad2D{}); // something drawn between the two
    ASSERT_TRUE(r.sliceOverlayPanel(strip(140, 300, 50, 20, 0.02f, 0.6f, 0.04492f), list));
    EXPECT_EQ(r.stripPosition(), -1);
    // The second strip's slices went in where the first strip's began, starting at x 100.
    const Quad2D& first = list[0];
    EXPECT_NEAR(first.pos[0].x, 100, 1e-4f);
    EXPECT_EQ(first.colour[0], 0xFFF49F9Au); // the ramp's left end
    EXPECT_EQ(first.colour[1], 0xFFF49F9Au);
    EXPECT_NEAR(first.uv[0].x, 0.002f, 1e-6f); // a second strip's left u
    size_t secondCount = list.size() - firstSlices - 1;
    const Quad2D& last = list[secondCount - 1];
    EXPECT_NEAR(last.pos[2].x, 300, 1e-4f);
    EXPECT_EQ(last.colour[2], 0xFFB6EFAFu); // the ramp's right end
    EXPECT_EQ(last.colour[3], 0xFFB6EFAFu);
    // The middle is one slice, cut, not stretched.
    ASSERT_EQ(secondCount, 3u);
    const float s = 20 / kRow;
    const Quad2D& mid = list[1];
    EXPECT_NEAR(mid.uv[2].x, std::min(497.0f / 1024, 0.002f + 23.0f / 1024 + (mid.pos[2].x - mid.pos[0].x) / s), 1e-5f);
}

TEST(OverlayRestyle, ASecondStripOfAnotherHeightStartsItsOwnPanel) {
    OverlayRestyler r;
    std::vector<Quad2D> list;
    ASSERT_TRUE(r.sliceOverlayPanel(strip(100, 140, 50, 20, 0.001f, 0.03f, 0.002f), list));
    const size_t before = list.size();
    ASSERT_TRUE(r.sliceOverlayPanel(strip(140, 300, 80, 20, 0.02f, 0.6f, 0.04492f), list));
    EXPECT_NEAR(list[before].pos[0].x, 140, 1e-4f);
}

TEST(OverlayRestyle, APanelNarrowerThanItsCapsSharesTheWidth) {
    OverlayRestyler r;
    std::vector<Quad2D> list;
    const float s = 20 / kRow;
    const float cl = s * 23 / 1024; // about 9.6
    ASSERT_TRUE(r.sliceOverlayPanel(strip(0, 10, 0, 20, 0.001f, 0.6f, 0.002f), list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NEAR(list[0].pos[2].x, 5, 1e-4f);
    EXPECT_NEAR(list[0].uv[2].x, 0.001f + std::min(5 / cl, 1.0f) * 23 / 1024, 1e-6f);
    EXPECT_NEAR(list[1].pos[0].x, 5, 1e-4f);
    EXPECT_NEAR(list[1].uv[2].x, 0.6f, 1e-6f);
    // Only a left cap, narrower than it: one slice fading with the width.
    list.clear();
    ASSERT_TRUE(r.sliceOverlayPanel(strip(0, cl / 2, 0, 20, 0.001f, 0.4f, 0.002f), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].colour[0] >> 24, 128u);
    // Nothing to show: still taken as a strip.
    list.clear();
    EXPECT_TRUE(r.sliceOverlayPanel(strip(10, 10, 0, 20, 0.001f, 0.4f, 0.002f), list));
    EXPECT_TRUE(list.empty());
}

TEST(OverlayRestyle, MenuTextCentredOverAPanelWithAMarkerAtTheLastHighlightedRow) {
    OverlayRestyler r;
    std::vector<Quad2D> list;
    list.push_back(Quad2D{}); // a backdrop before the text
    list.push_back(glyph(100, 100, 10, 10, 0xFF808080u, 1));
    list.push_back(glyph(110, 100, 10, 10, 0xFF808080u, 1));
    list.push_back(glyph(100, 120, 10, 10, 0xFFFF0000u, 1)); // highlighted
    list.push_back(glyph(100, 140, 30, 10, 0x80FF0000u, 1)); // highlighted too (lower)
    Quad2D glow = glyph(90, 118, 50, 14, 0xFFFFFFFFu, 1);
    glow.uv[0] = {0.31835938f, 0.14648438f};
    list.push_back(glow); // the item's glow stays among the other quads
    list.push_back(Quad2D{});
    r.restyleMenuPanel(list);
    // Others: backdrop, glow, last; then at position 1: panel, underline, marker, 4 text quads.
    ASSERT_EQ(list.size(), 3u + 3u + 4u);
    const Quad2D& panel = list[1];
    EXPECT_EQ(panel.colour[0], 0xB80A090Cu);
    EXPECT_EQ(panel.texture, nullptr);
    EXPECT_EQ(uint8_t(panel.kind), 1);
    // Text box: x 100..130, y 100..150: centre (115, 125). Rows are centred on 115, scaled 1.45.
    const Quad2D& a = list[4];
    EXPECT_NEAR(a.pos[0].x, (100 - 110) * 1.45f + 115, 1e-4f);
    EXPECT_NEAR(a.pos[0].y, (100 - 125) * 1.45f + 125, 1e-4f);
    EXPECT_EQ(a.colour[0], 0xFFF0E8D6u);
    const Quad2D& lit = list[7];
    EXPECT_EQ(lit.colour[0], 0x80FFC040u); // alpha kept
    EXPECT_NEAR(panel.pos[0].x, (100 - 115) * 1.45f + 115 - 34, 1e-3f);
    EXPECT_NEAR(panel.pos[2].y, (150 - 125) * 1.45f + 125 + 26, 1e-3f);
    const Quad2D& underline = list[2];
    const float firstBottom = (110 - 125) * 1.45f + 125;
    EXPECT_NEAR(underline.pos[0].y, firstBottom + 9, 1e-3f);
    EXPECT_NEAR(underline.pos[1].y, firstBottom + 12, 1e-3f);
    EXPECT_NEAR(underline.pos[0].x, 115 - 26, 1e-3f);
    EXPECT_EQ(underline.colour[0], 0xFFAC1E26u);
    // The marker leans forward beside the lower highlighted row (y 140..150 before scaling).
    const Quad2D& marker = list[3];
    const float top = (140 - 125) * 1.45f + 125, bottom = (150 - 125) * 1.45f + 125, h = bottom - top;
    const float x0 = (100 - 115) * 1.45f + 115 - 16;
    EXPECT_NEAR(marker.pos[0].x, x0 - 4 + 0.25f * h, 1e-3f);
    EXPECT_NEAR(marker.pos[0].y, top + 0.12f * h, 1e-3f);
    EXPECT_NEAR(marker.pos[1].x, x0 - 4, 1e-3f);
    EXPECT_NEAR(marker.pos[2].y, bottom - 0.08f * h, 1e-3f);
    EXPECT_TRUE(list[8].glyph && list[8].uv[0].x > 0.3f); // the glow, among the others
}

TEST(OverlayRestyle, MenuTextWithoutRedHasNoMarker) {
    OverlayRestyler r;
    std::vector<Quad2D> list{glyph(100, 100, 10, 10, 0xFF808080u, 1), glyph(100, 120, 10, 10, 0xFF00FF00u, 1)};
    r.restyleMenuPanel(list);
    ASSERT_EQ(list.size(), 2u + 2u);
    EXPECT_EQ(list[2].colour[0], 0xFFF0E8D6u);
    EXPECT_EQ(list[3].colour[0], 0xFFF0E8D6u);
    std::vector<Quad2D> none{Quad2D{}, glyph(0, 0, 5, 5, 0xFF000000u, 4)};
    r.restyleMenuPanel(none);
    EXPECT_EQ(none.size(), 2u);
}

TEST(OverlayRestyle, CreditRowsByKind) {
    OverlayRestyler r;
    struct Case {
        uint8_t kind;
        float scale;
        uint32_t colour;
        bool underline;
    };
    for (const Case& c :
         {Case{8, 1.45f, 0xFFF0E8D6u, true}, Case{9, 0.72f, 0xFFB0A696u, false}, Case{10, 1.28f, 0xFFF0E8D6u, false}}) {
        std::vector<Quad2D> list{glyph(100, 200, 10, 20, 0xFF123456u, c.kind),
                                 glyph(110, 200, 10, 20, 0xFF123456u, c.kind), glyph(0, 0, 5, 5, 0xFF123456u, 0)};
        r.restyleTextRows(list);
        ASSERT_EQ(list.size(), c.underline ? 4u : 3u) << int(c.kind);
        EXPECT_NEAR(list[0].pos[0].x, (100 - 110) * c.scale + 110, 1e-4f) << int(c.kind);
        EXPECT_NEAR(list[0].pos[1].y, (220 - 210) * c.scale + 210, 1e-4f) << int(c.kind);
        EXPECT_EQ(list[1].colour[2], c.colour) << int(c.kind);
        EXPECT_EQ(list[2].colour[0], 0xFF123456u); // other kinds untouched
        if (c.underline) {
            const Quad2D& u = list[3];
            const float d = (220 - 210) * 1.45f + 210 + 8;
            EXPECT_NEAR(u.pos[0].y, d, 1e-4f);
            EXPECT_NEAR(u.pos[1].y, d + 3, 1e-4f);
            EXPECT_NEAR(u.pos[0].x, 110 - 24, 1e-4f);
            EXPECT_EQ(u.colour[0], 0xFFAC1E26u);
            EXPECT_EQ(uint8_t(u.kind), 0);
        }
    }
}
