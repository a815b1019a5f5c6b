// The modern pipeline's 2D cards: the look file and the first stage's title card in both
// styles (ui/stage_titles), and the GAME OVER screen's file and card (ui/game_over). The
// textures are painted here: brush bands, noise, spray, the ink arrival map (16 bits) and
// signed distance fields of the letters (0.5 on the edge, (v - 0.5) x 2 x sdfRange texels).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/image.h"
#include "assetgen/png16.h"

namespace vorn::assetgen {

namespace {

using nlohmann::json;

constexpr int kW = 512, kH = 160;
constexpr float kRange = 6;
constexpr float kPi = 3.14159265f;

// A float plane of the canvas size.
struct Plane {
    int w = kW, h = kH;
    std::vector<float> v = std::vector<float>(size_t(kW) * kH, 0.0f);
    Plane() = default;
    Plane(int width, int height) : w(width), h(height), v(size_t(width) * size_t(height), 0.0f) {}
    float& at(int x, int y) { return v[size_t(y) * size_t(w) + size_t(x)]; }
    float at(int x, int y) const { return v[size_t(y) * size_t(w) + size_t(x)]; }
};

// Value noise on a grid of cell pixels, smoothly interpolated, 0..1.
Plane noise(uint32_t seed, int cell, int w = kW, int h = kH) {
    const int gw = w / cell + 2, gh = h / cell + 2;
    Random rnd(seed);
    std::vector<float> grid(size_t(gw) * size_t(gh));
    for (float& g : grid) g = float(rnd.next()) / 32767.0f;
    Plane p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(cell), fy = float(y) / float(cell);
            const int ix = int(fx), iy = int(fy);
            float tx = fx - float(ix), ty = fy - float(iy);
            tx = tx * tx * (3 - 2 * tx);
            ty = ty * ty * (3 - 2 * ty);
            auto g = [&](int a, int b) { return grid[size_t(b) * size_t(gw) + size_t(a)]; };
            const float top = g(ix, iy) + (g(ix + 1, iy) - g(ix, iy)) * tx;
            const float bottom = g(ix, iy + 1) + (g(ix + 1, iy + 1) - g(ix, iy + 1)) * tx;
            p.at(x, y) = top + (bottom - top) * ty;
        }
    return p;
}

// The inked pixels of a text in the built-in letters, centred on (cx, cy).
Plane textMask(const std::string& text, int scale, float cx, float cy, int w = kW, int h = kH) {
    Image img(w, h);
    int width = 0;
    for (char c : text) width += letterAdvance(c);
    width *= scale;
    drawText(img, int(cx - float(width) / 2), int(cy - 3.5f * float(scale)), text, scale, {255, 255, 255, 255});
    Plane p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = img.at(x, y).a > 127 ? 1.0f : 0.0f;
    return p;
}

// Signed distance in texels (inside positive) searched within the field's range, stored as
// 0.5 + d / (2 range), clamped to 0..1.
Plane distanceField(const Plane& mask) {
    Plane out(mask.w, mask.h);
    const int r = int(kRange) + 1;
    for (int y = 0; y < mask.h; ++y)
        for (int x = 0; x < mask.w; ++x) {
            const bool inside = mask.at(x, y) > 0.5f;
            float best = float(r);
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    const bool other =
                        sx < 0 || sy < 0 || sx >= mask.w || sy >= mask.h ? inside : (mask.at(sx, sy) > 0.5f) != inside;
                    if (other) best = std::min(best, std::sqrt(float(dx * dx + dy * dy)) - 0.5f);
                }
            const float d = inside ? best : -best;
            out.at(x, y) = std::clamp(0.5f + d / (2 * kRange), 0.0f, 1.0f);
        }
    return out;
}

uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

std::string rgba8(const Plane& r, const Plane& g, const Plane& b, const Plane& a) {
    Image img(r.w, r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            img.set(x, y, {byte(r.at(x, y)), byte(g.at(x, y)), byte(b.at(x, y)), byte(a.at(x, y))});
    return pngBytes(img);
}

// Paint of a straight brush stroke: 1 inside the half width (ragged by the noise), soft edges.
Plane brush(float cx, float cy, float angleDeg, float length, float halfWidth, const Plane& rag) {
    Plane p;
    const float a = angleDeg * kPi / 180;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float dx = float(x) - cx, dy = float(y) - cy;
            const float along = dx * std::cos(a) - dy * std::sin(a);
            const float across = dx * std::sin(a) + dy * std::cos(a);
            const float edge = halfWidth * (0.8f + 0.35f * rag.at(x, y));
            const float ends = length / 2 + 10 * (rag.at(x, y) - 0.5f);
            const float c = std::clamp((edge - std::abs(across)) / 3, 0.0f, 1.0f) *
                            std::clamp((ends - std::abs(along)) / 6, 0.0f, 1.0f);
            p.at(x, y) = c * (0.75f + 0.25f * rag.at(x, y));
        }
    return p;
}

json labelsBlock(float x, float y, float w, float h) {
    return {{"languages", {"en", "it"}},
            {"wipe", {{"en", {x, x + w}}, {"it", {x, x + w}}}},
            {"rect", {x, y, w, h}},
            {"soft", 10}};
}

// The label texture: the two languages' fields in R and G, their soft shadows in B and A;
// letters of `scale` canvas pixels a pixel of the built-in font.
std::string labelTexture(const std::string& en, const std::string& it, int w, int h, int scale) {
    const Plane a = distanceField(textMask(en, scale, float(w) / 2, float(h) / 2, w, h));
    const Plane b = distanceField(textMask(it, scale, float(w) / 2, float(h) / 2, w, h));
    auto shadow = [&](const Plane& f) {
        Plane s(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = std::max(0, x - 2), sy = std::max(0, y - 2);
                s.at(x, y) = std::clamp((f.at(sx, sy) - 0.3f) * 2.5f, 0.0f, 1.0f) * 0.6f;
            }
        return s;
    };
    return rgba8(a, b, shadow(a), shadow(b));
}

json drops(uint32_t seed, int count, float cx, float cy) {
    Random rnd(seed);
    json list = json::array();
    for (int i = 0; i < count; ++i) {
        const float ang = float(rnd.range(0, 359)) * kPi / 180;
        const float x = cx + float(rnd.range(-200, 200)), y = cy + float(rnd.range(-60, 60));
        list.push_back({x, y, std::cos(ang), std::sin(ang), float(rnd.range(20, 60)), float(rnd.range(3, 8)),
                        float(rnd.range(4, 9)), float(rnd.range(0, 12))});
    }
    return list;
}

// Where a swipe card's label lies on the canvas, the size of its letters, and its tick.
struct SwipeLabel {
    float x, y, w, h;
    int scale;
    float tickX, tickY, tickLength, tickHalfWidth;
};

// A stage card's label under the name: letters of three canvas pixels a font pixel (stroke
// and gap still more than a screen pixel where a 640 x 360 window shows the card at 0.56
// screen pixels a canvas pixel), centred, wide enough for the longer language; its short tick
// a dash before the label's first letter, not across the letters it is painted over.
constexpr SwipeLabel kStageLabel{148, 124, 216, 32, 3, 132, 140, 22, 4};
// The hits card's underline and the label's top under it.
constexpr float kUnderlineY = 114, kHitsLabelY = 126;

// A swipe card: the band with the name inked into it, spray, a tick and the label.
void writeSwipeCard(Output& out, const std::filesystem::path& dir, const std::string& name, const std::string& title,
                    const std::string& en, const std::string& it, uint32_t seed, const SwipeLabel& label) {
    const float angle = 4, length = 440;
    const Plane rag = noise(seed, 9), grain = noise(seed + 1, 3);
    const Plane band = brush(256, 74, angle, length, 44, rag);
    const Plane nameField = distanceField(textMask(title, 7, 256, 74));
    writeFile(out, dir / (name + "_band.png"), rgba8(band, rag, nameField, grain));

    Plane spray, landed, tick, tickNoise = noise(seed + 2, 5);
    Random rnd(seed + 3);
    for (int i = 0; i < 140; ++i) {
        const float x = float(rnd.range(20, 492)), y = float(rnd.range(10, 150)), r = float(rnd.range(1, 4));
        const float frame = float(rnd.range(0, 20)) / 255;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int px = int(x) + dx, py = int(y) + dy;
                if (px < 0 || py < 0 || px >= kW || py >= kH || float(dx * dx + dy * dy) > r * r) continue;
                spray.at(px, py) = 1;
                landed.at(px, py) = frame;
            }
    }
    tick = brush(label.tickX, label.tickY, 0, label.tickLength, label.tickHalfWidth, tickNoise);
    writeFile(out, dir / (name + "_spray.png"), rgba8(spray, landed, tick, tickNoise));
    writeFile(out, dir / (name + "_labels.png"), labelTexture(en, it, int(label.w), int(label.h), label.scale));
    json card = {{"canvas", {kW, kH}},
                 {"origin", {256, 80}},
                 {"refHeight", 640},
                 {"sdfRange", kRange},
                 {"fitWidth", kW},
                 {"band", {{"c", {256, 74}}, {"angle", angle}, {"length", length}, {"soft", 8}}},
                 {"tick", {{"c", {label.tickX, label.tickY}}, {"angle", 0}, {"length", label.tickLength}, {"soft", 8}}},
                 {"drops", drops(seed + 4, 10, 256, 80)},
                 {"labels", labelsBlock(label.x, label.y, label.w, label.h)}};
    writeJson(out, dir / (name + ".json"), card);
}

// The hits card: letters slammed in one after another over spreading ink, an underline.
void writeHitsCard(Output& out, const std::filesystem::path& dir, const std::string& name, const std::string& title) {
    const int scale = 8;
    json letters = json::array();
    Plane even, odd, all;
    int width = 0;
    for (char c : title) width += letterAdvance(c) * scale;
    int x = 256 - width / 2;
    std::vector<std::pair<float, float>> centres;
    int index = 0;
    for (char c : title) {
        const int adv = letterAdvance(c) * scale;
        if (c != ' ') {
            Plane one = textMask(std::string(1, c), scale, float(x) + float(adv) / 2, 70);
            float x0 = kW, y0 = kH, x1 = 0, y1 = 0;
            for (int py = 0; py < kH; ++py)
                for (int px = 0; px < kW; ++px)
                    if (one.at(px, py) > 0.5f) {
                        (index % 2 == 0 ? even : odd).at(px, py) = 1;
                        all.at(px, py) = 1;
                        x0 = std::min(x0, float(px));
                        y0 = std::min(y0, float(py));
                        x1 = std::max(x1, float(px + 1));
                        y1 = std::max(y1, float(py + 1));
                    }
            const float start = 4 + 3 * float(index);
            letters.push_back({{"c", {(x0 + x1) / 2, (y0 + y1) / 2}}, {"box", {x0, y0, x1, y1}}, {"start", start}});
            centres.emplace_back((x0 + x1) / 2, start);
            ++index;
        }
        x += adv;
    }
    const float inkFrames = 64, underlineAt = 4 + 3 * float(index) + 2;
    // Ink: it reaches a pixel a little after the nearest letter lands, spreading outwards.
    const Plane rag = noise(7, 11);
    std::vector<uint16_t> ink(size_t(kW) * kH * 4, 0);
    for (int py = 0; py < kH; ++py)
        for (int px = 0; px < kW; ++px) {
            float arrival = 1e9f;
            for (const auto& [cx, start] : centres)
                arrival = std::min(arrival, start + std::hypot(float(px) - cx, (float(py) - 70) * 1.6f) / 14);
            const float cover = std::clamp((60 + 30 * rag.at(px, py) - std::abs(float(py) - 72) * 1.4f -
                                            std::max(0.0f, std::abs(float(px) - 256) - float(width) / 2)) /
                                               8,
                                           0.0f, 1.0f);
            const size_t i = (size_t(py) * kW + size_t(px)) * 4;
            ink[i] = uint16_t(std::lround(std::clamp(arrival / inkFrames, 0.0f, 1.0f) * 65535));
            ink[i + 1] = uint16_t(std::lround(cover * 65535));
            ink[i + 3] = 65535;
        }
    writeFile(out, dir / (name + "_ink.png"), png16Bytes(kW, kH, ink));
    // The underline under the name, the label (in letters as large as the swipe card's) under it.
    const Plane underline = brush(256, kUnderlineY, 0, float(width) + 20, 5, rag);
    writeFile(out, dir / (name + "_masks.png"), rgba8(distanceField(even), noise(8, 4), underline, distanceField(odd)));
    writeFile(out, dir / (name + "_labels.png"),
              labelTexture("STAGE ONE", "LIVELLO UNO", int(kStageLabel.w), int(kStageLabel.h), kStageLabel.scale));
    json card = {{"canvas", {kW, kH}},
                 {"origin", {256, 80}},
                 {"refHeight", 640},
                 {"titleWidth", kW - 160},
                 {"sdfRange", kRange},
                 {"inkFrames", inkFrames},
                 {"underlineAt", underlineAt},
                 {"span", 280},
                 {"letters", letters},
                 {"drops", drops(21, 12, 256, 76)},
                 {"underline", {{"c", {256, kUnderlineY}}, {"angle", 0}, {"length", float(width) + 20}, {"soft", 8}}},
                 {"labels", labelsBlock(kStageLabel.x, kHitsLabelY, kStageLabel.w, kStageLabel.h)}};
    writeJson(out, dir / (name + ".json"), card);
}

} // namespace

void writeTitleCards(Output& out) {
    const auto titles = out.remaster / "ui" / "stage_titles";
    // The cards stand in the lower third of the screen: a stage begins with its GO! sign at
    // the top and its heroes walking in through the middle.
    const json lowerThird = {{"centerY", 0.8}};
    writeJson(out, titles / "stage_titles.json",
              {{"style", "swipe"}, {"swipe", {{"look", lowerThird}}}, {"hits", {{"look", lowerThird}}}});
    writeSwipeCard(out, titles / "swipe", "stage1", "DOCKS", "STAGE ONE", "LIVELLO UNO", 11, kStageLabel);
    writeHitsCard(out, titles / "hits", "stage1", "DOCKS");

    const auto over = out.remaster / "ui" / "game_over";
    json look = {{"band", {120, 10, 16}}, {"spray", {120, 10, 16}},  {"name", {240, 232, 214}},
                 {"label", {12, 13, 16}}, {"tick", {240, 232, 214}}, {"centerY", 0.42}};
    json background = {
        {"ramp", 30},
        {"blur", 22},
        {"exposure", 1.35},
        {"gamma", 1.05},
        {"redMix", 1},
        {"vignette", 0.7},
        {"vignetteFrom", 0.3},
        {"vignetteTo", 1},
        {"scrim", 0.34},
        {"zoom", 0.035},
        {"zoomFrames", 210},
        {"red", {{0, {0, 0, 0}}, {0.22, {34, 3, 5}}, {0.45, {78, 7, 12}}, {0.7, {122, 14, 22}}, {1, {166, 30, 40}}}}};
    writeJson(out, over / "game_over.json",
              {{"style", "swipe"}, {"swipe", {{"look", look}}}, {"background", background}});
    // Its label is an ink line laid over the tick, a cream dash drawn beneath it.
    writeSwipeCard(out, over / "swipe", "gameover", "GAME OVER", "TRY AGAIN", "RIPROVA", 31,
                   {176, 128, 160, 24, 2, 256, 140, 170, 5});
}

} // namespace vorn::assetgen
