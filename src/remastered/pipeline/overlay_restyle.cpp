/*
 * Rewrites quads of a 2D overlay list in place. Strip quads are recognised by their texture rows
 * and cut into caps and a middle; a first strip leaves its list position and edges in the
 * restyler, and a following second strip uses them to join it as one panel, so strips have to
 * arrive in list order. Menu text and credit rows are handled on the finished list, by grouping
 * quads into rows and scaling these. The steps share scratch lists, even in const methods, so one
 * restyler must not be used from two threads at once.
 */
#include "remastered/pipeline/overlay_restyle.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn::remastered {
namespace {

// The panel texture's layout: the strips' rows, the caps' widths in texture units.
constexpr float kFirstRow = 0.002f;
constexpr float kSecondRow = 0.04492f;
// Also the measure of scale: a strip's screen height divided by this gives screen units per
// texture unit, so a height of 46.83 gives about 1000.
constexpr float kRowHeight = 0.04683f;
constexpr float kLeftCap = 23.0f / 1024.0f;
constexpr float kRightCapStart = 497.0f / 1024.0f;
// A right cap exists when the quad's right u passes this; at 0.51 the cap covers 0.51 - 497/1024,
// about 0.0247 of the texture.
constexpr float kRightCapLimit = 0.5058125f;

constexpr uint32_t kAccent = 0xFFAC1E26u;
constexpr uint32_t kMenuText = 0xF0E8D6u;
constexpr uint32_t kMenuHighlight = 0xFFC040u;
constexpr uint32_t kQuietText = 0xB0A696u;

bool near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

// The alpha byte is kept, so a partly faded quad stays as faded after recolouring.
uint32_t withRgb(uint32_t colour, uint32_t rgb) { return (colour & 0xFF000000u) | rgb; }

// Corners run top left, bottom left, bottom right, top right; the strip code reads pos[0], pos[1]
// and pos[2] by that order.
Quad2D plainQuad(float x0, float y0, float x1, float y1, uint32_t colour, uint8_t kind) {
    Quad2D q;
    q.pos = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
    q.colour = {colour, colour, colour, colour};
    q.blend = gl::BlendMode::Alpha;
    q.kind = QuadKind(kind);
    return q;
}

// Starts inverted so that the first quad added sets all four edges.
struct Box {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    void add(const Quad2D& q) {
        for (const Quad2D::Point& p : q.pos) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
};

float minY(const Quad2D& q) { return std::min({q.pos[0].y, q.pos[1].y, q.pos[2].y, q.pos[3].y}); }

// The rows of the chosen quads of a list: (rounded smallest corner y, position) pairs sorted
// by row and, within a row, by position; rows in increasing order of that value.
template <class Take>
void rowsOf(const std::vector<Quad2D>& list, Take take, std::vector<std::pair<long, size_t>>& rows) {
    rows.clear();
    // Rounding puts tops at 99.6 and 100.4 into the same row, 100. The positions index the list as
    // it stands, so a caller may change quads but must not reorder them while it uses the rows.
    for (size_t i = 0; i < list.size(); ++i)
        if (take(list[i])) rows.emplace_back(std::lround(minY(list[i])), i);
    std::sort(rows.begin(), rows.end());
}

// Calls visit(first, last) for each row of sorted (row, position) pairs.
template <class Visit>
void forEachRow(const std::vector<std::pair<long, size_t>>& rows, Visit visit) {
    for (size_t a = 0; a < rows.size();) {
        size_t b = a;
        while (b < rows.size() && rows[b].first == rows[a].first) ++b;
        // The range is half open: b is one past the row's last entry, and at least a + 1, so the
        // loop advances.
        visit(a, b);
        a = b;
    }
}

// Lifts a channel towards white before rounding: 0 becomes 140 and 1 becomes 255.
uint8_t rampByte(float c) {
    const float v = std::clamp(0.55f + 0.45f * c, 0.0f, 1.0f);
    return uint8_t(v * 255.0f + 0.5f);
}

} // namespace

// Blends linearly between three keys placed at 0, 0.45 and 1. At p = 0 the first key (0.9, 0.16,
// 0.12) passes through rampByte and gives 0xFFF49F9A; p = 0.45 lands exactly on the middle key.
uint32_t panelRampColour(float p) {
    static constexpr float kKeys[3][3] = {{0.9f, 0.16f, 0.12f}, {0.98f, 0.66f, 0.1f}, {0.36f, 0.86f, 0.3f}};
    p = std::clamp(p, 0.0f, 1.0f);
    const int k = p <= 0.45f ? 0 : 1;
    const float t = k == 0 ? p / 0.45f : (p - 0.45f) / 0.55f;
    uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const float v = kKeys[k][c] + (kKeys[k + 1][c] - kKeys[k][c]) * t;
        out |= uint32_t(rampByte(v)) << (16 - 8 * c);
    }
    return out;
}

bool OverlayRestyler::sliceOverlayPanel(const Quad2D& quad, std::vector<Quad2D>& list) {
    const float vt = quad.uv[0].y, vb = quad.uv[1].y;
    const bool first = near(vt, kFirstRow, 0.001f);
    const bool second = near(vt, kSecondRow, 0.001f);
    if ((!first && !second) || !near(vb - vt, kRowHeight, 0.002f)) return false;
    const float L = quad.pos[0].x, T = quad.pos[0].y, B = quad.pos[1].y;
    float left = L, leftU = quad.uv[0].x;
    size_t at = list.size();
    if (first) {
        // Taken before the slices go in, so it is the index where this strip's first slice will
        // stand.
        stripAt_ = int(list.size());
        stripLeft_ = L;
        stripTop_ = T;
        stripBottom_ = B;
    } else {
        // A second strip joins the remembered first one when both have the same top and bottom
        // edges. The size test keeps the insertion position inside the list, since the position
        // may come from an earlier drawing.
        const bool continues = stripAt_ >= 0 && list.size() >= size_t(stripAt_) && near(T, stripTop_, 0.001f) &&
                               near(B, stripBottom_, 0.001f);
        if (continues) {
            left = stripLeft_;
            // Inserting here puts the second strip's slices ahead of the first strip's, while its
            // left edge moves back to where the first began.
            at = size_t(stripAt_);
        }
        // Below the 0.003 limit in emitSlices, so a second strip gets a left cap whatever its own
        // left u was.
        leftU = kFirstRow;
        // Used up: one first strip can be continued by one second strip.
        stripAt_ = -1;
    }
    slices_.clear();
    emitSlices(quad, second, left, leftU, slices_);
    list.insert(list.begin() + std::ptrdiff_t(at), slices_.begin(), slices_.end());
    return true;
}

// Cuts the span from L to the quad's right edge into caps at the texture's own scale and a middle,
// falling back to partial caps when the span is too short for both. The out list must hold nothing
// but this call's slices, because the tint at the end recolours all of it.
void OverlayRestyler::emitSlices(const Quad2D& quad, bool second, float L, float leftU,
                                 std::vector<Quad2D>& out) const {
    const float T = quad.pos[0].y, B = quad.pos[1].y, R = quad.pos[2].x;
    const float ur = quad.uv[2].x, vt = quad.uv[0].y, vb = quad.uv[1].y;
    const float s = (B - T) / kRowHeight;
    const float cl = leftU < 0.003f ? s * kLeftCap : 0.0f;
    const float cr = ur > kRightCapLimit ? (ur - kRightCapStart) * s : 0.0f;
    const float w = R - L;
    if (w <= 0 || !(leftU < ur)) return;

    auto slice = [&](float a, float b, float ua, float ub) {
        // Slivers are dropped, so a call to slice may add nothing.
        if (!(b - a > 0.0001f)) return;
        Quad2D q = quad;
        q.blend = gl::BlendMode::Alpha;
        for (uint32_t& c : q.colour) c |= 0xFF000000u;
        q.pos = {{{a, T}, {a, B}, {b, B}, {b, T}}};
        q.uv = {{{ua, vt}, {ua, vb}, {ub, vb}, {ub, vt}}};
        out.push_back(q);
    };

    if (w >= cl + cr) {
        if (cl > 0) slice(L, L + cl, leftU, leftU + kLeftCap);
        const float a = L + cl, b = R - cr, m = b - a;
        const float ue = cl > 0 ? leftU + kLeftCap : leftU;
        const float uf = cr > 0 ? kRightCapStart : ur;
        if (m > 0.0001f && uf > ue) {
            if (!second) {
                // The middle keeps the texture's own scale however long the panel is: slices
                // of about half a pixel, each showing the texture around its place along it.
                const int n = std::max(1, int(std::ceil(2 * m)));
                const float part = m / float(n);
                const float half = part / s / 2;
                for (int k = 0; k < n; ++k) {
                    const float x0 = a + part * float(k), x1 = x0 + part;
                    const float uc = ue + (((x0 + x1) / 2 - a) / m) * (uf - ue);
                    slice(x0, x1, std::clamp(uc - half, ue, uf), std::clamp(uc + half, ue, uf));
                }
            } else {
                // One slice at the texture's own scale: with s = 1000 a middle 100 wide shows 0.1
                // of the texture. Once the texture runs out at uf, the slice stretches it instead.
                slice(a, b, ue, std::min(uf, ue + m / s));
            }
        }
        if (cr > 0) slice(R - cr, R, kRightCapStart, ur);
    } else if (cl <= 0) {
        // With no left cap, getting here means w < cr, so cr is above 0 and the division holds.
        // The cap is cut, showing its rightmost w / cr share.
        slice(L, R, ur - (ur - kRightCapStart) * w / cr, ur);
    } else if (cr > 0) {
        // Both caps get half the width. With cl = 22, cr = 30 and w = 48, the left cap is
        // stretched whole over 24 units and the right one shows 80% of itself.
        const float h = w / 2;
        slice(L, L + h, leftU, leftU + std::min(h / cl, 1.0f) * kLeftCap);
        slice(L + h, R, ur - std::min(h / cr, 1.0f) * (ur - kRightCapStart), ur);
    } else {
        const size_t before = out.size();
        slice(L, R, leftU, leftU + w * kLeftCap / cl);
        // A first strip shorter than its left cap fades in with its length: half the cap's width
        // gives alpha 128. The size check matters because slice may have dropped the quad, leaving
        // back() without one.
        if (!second && out.size() > before) {
            const uint32_t alpha = uint32_t(std::lround(std::clamp(w / cl, 0.0f, 1.0f) * 255.0f));
            for (uint32_t& c : out.back().colour) c = (c & 0x00FFFFFFu) | (alpha << 24);
        }
    }

    if (second) {
        // Ramp positions are measured along the joined panel, not along each slice, so
        // neighbouring slices meet in the same colour. This also sets alpha to 255.
        const float span = std::max(0.001f, R - L);
        for (Quad2D& q : out) {
            const uint32_t l = panelRampColour((q.pos[0].x - L) / span);
            const uint32_t r = panelRampColour((q.pos[2].x - L) / span);
            q.colour = {l, l, r, r};
        }
    }
}

// Pulls the text out of the list, moves and recolours it, and puts it back behind a panel,
// underline and marker. Text keeps kind 1, so a second call on the same list would enlarge it
// again.
void OverlayRestyler::restyleMenuPanel(std::vector<Quad2D>& list) const {
    // The highlight's glow behind a menu item stays where it is.
    auto isText = [](const Quad2D& q) {
        return uint8_t(q.kind) == 1 &&
               !(q.glyph && near(q.uv[0].x, 0.31835938f, 0.001f) && near(q.uv[0].y, 0.14648438f, 0.001f));
    };
    std::vector<Quad2D>& text = text_;
    std::vector<Quad2D>& others = others_;
    text.clear();
    others.clear();
    size_t insertAt = 0;
    bool seenKindOne = false;
    for (const Quad2D& q : list) {
        // Set before the test below, so the glow also ends the count: the panel goes in ahead of
        // it and cannot cover it.
        if (uint8_t(q.kind) == 1) seenKindOne = true;
        if (isText(q)) text.push_back(q);
        else {
            others.push_back(q);
            if (!seenKindOne) ++insertAt;
        }
    }
    if (text.empty()) return;

    Box all;
    for (const Quad2D& q : text) all.add(q);
    const float cx = (all.minX + all.maxX) / 2, cy = (all.minY + all.maxY) / 2;

    Box out, lit;
    bool highlighted = false, firstRow = true;
    float firstRowBottom = 0;
    rowsOf(
        text, [](const Quad2D&) { return true; }, rows_);
    forEachRow(rows_, [&](size_t first, size_t last) {
        Box own;
        for (size_t k = first; k < last; ++k) own.add(text[rows_[k].second]);
        const float rx = (own.minX + own.maxX) / 2;
        Box moved;
        bool rowLit = false;
        for (size_t k = first; k < last; ++k) {
            Quad2D& q = text[rows_[k].second];
            for (Quad2D::Point& p : q.pos) {
                // Each row is centred on the whole text's middle, while heights scale about one
                // common cy so that row spacing grows too. With rx = 300 and cx = 320, x = 310
                // becomes 334.5.
                p.x = (p.x - rx) * 1.45f + cx;
                p.y = (p.y - cy) * 1.45f + cy;
            }
            for (uint32_t& c : q.colour) {
                // Pure red is how the incoming list marks the highlighted row; if several rows
                // have it, the lowest gets the marker.
                if ((c & 0x00FFFFFFu) == 0xFF0000u) {
                    c = withRgb(c, kMenuHighlight);
                    rowLit = true;
                } else {
                    c = withRgb(c, kMenuText);
                }
            }
            moved.add(q);
        }
        if (firstRow) firstRowBottom = moved.maxY;
        firstRow = false;
        if (rowLit) {
            highlighted = true;
            lit = moved;
        }
        out.minX = std::min(out.minX, moved.minX);
        out.maxX = std::max(out.maxX, moved.maxX);
        out.minY = std::min(out.minY, moved.minY);
        out.maxY = std::max(out.maxY, moved.maxY);
    });

    std::vector<Quad2D>& added = added_;
    added.clear();
    added.push_back(plainQuad(out.minX - 34, out.minY - 26, out.maxX + 34, out.maxY + 26, 0xB80A090Cu, 1));
    added.push_back(plainQuad(cx - 26, firstRowBottom + 9, cx + 26, firstRowBottom + 12, kAccent, 1));
    if (highlighted) {
        const float x0 = lit.minX - 16, h = lit.maxY - lit.minY;
        Quad2D marker = plainQuad(0, 0, 0, 0, kAccent, 1);
        // A slanted bar whose top is shifted right by a quarter of the row height: for h = 40 the
        // top spans x0 + 6 to x0 + 14 and the bottom x0 - 4 to x0 + 4.
        marker.pos = {{{x0 - 4 + 0.25f * h, lit.minY + 0.12f * h},
                       {x0 - 4, lit.maxY - 0.08f * h},
                       {x0 + 4, lit.maxY - 0.08f * h},
                       {x0 + 4 + 0.25f * h, lit.minY + 0.12f * h}}};
        added.push_back(marker);
    }
    added.insert(added.end(), text.begin(), text.end());
    others.insert(others.begin() + std::ptrdiff_t(insertAt), added.begin(), added.end());
    // The swap hands the old storage to the scratch list, which keeps its capacity for the next
    // drawing.
    list.swap(others);
}

void OverlayRestyler::restyleTextRows(std::vector<Quad2D>& list) const {
    auto isRow = [](const Quad2D& q) { return uint8_t(q.kind) >= 8 && uint8_t(q.kind) <= 10; };
    std::vector<Quad2D>& underlines = added_;
    underlines.clear();
    rowsOf(list, isRow, rows_);
    forEachRow(rows_, [&](size_t first, size_t last) {
        Box box;
        for (size_t k = first; k < last; ++k) box.add(list[rows_[k].second]);
        // The row's last quad in list order decides the scale and colour for the whole row.
        const uint8_t kind = uint8_t(list[rows_[last - 1].second].kind);
        const float a = kind == 9 ? 0.72f : (kind == 10 ? 1.28f : 1.45f);
        const uint32_t rgb = kind == 9 ? kQuietText : kMenuText;
        const float bx = (box.minX + box.maxX) / 2, by = (box.minY + box.maxY) / 2;
        for (size_t k = first; k < last; ++k) {
            Quad2D& q = list[rows_[k].second];
            for (Quad2D::Point& p : q.pos) {
                // Scaling about the row's own centre leaves rows where they were, unlike the menu.
                p.x = (p.x - bx) * a + bx;
                p.y = (p.y - by) * a + by;
            }
            for (uint32_t& c : q.colour) c = withRgb(c, rgb);
        }
        if (kind == 8) {
            // The underline sits 8 below the scaled bottom: a row from 100 to 120 grows to 124.5,
            // so the line starts at 132.5.
            const float d = (box.maxY - by) * a + by + 8;
            underlines.push_back(plainQuad(bx - 24, d, bx + 24, d + 3, kAccent, 0));
        }
    });
    // Appended after the loop, so the list does not grow while rows are being changed through
    // references into it.
    list.insert(list.end(), underlines.begin(), underlines.end());
}

} // namespace vorn::remastered
