// The textures: the classic tree's index with converted originals (and upscaled copies
// for the scenery and the hero), the two bitmap-font atlases with their metrics, and the
// remaster's own copy of the panels atlas.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/image.h"
#include "assetgen/menu.h"

namespace vorn::assetgen {
namespace {

const Rgba kWhite{255, 255, 255, 255};
const Rgba kClear{0, 0, 0, 0};

// The letters of the two 2001 font atlases, in cell order.
constexpr std::string_view kText1Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.:,;'?!0123456789";
constexpr std::string_view kPanelsLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*?_@.-";
// The menu font atlas: cells of 19 x 16 from (1, 1) in 256 x 256.
constexpr std::string_view kOmiscLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.*0123456789'";

// Cells laid out as the font reader does: left to right from the origin, a new row when
// the next cell would pass the atlas's right edge.
template <class Draw>
void forEachCell(std::string_view letters, int originX, int originY, int cellW, int cellH, int atlasW, Draw draw) {
    int l = originX, t = originY;
    for (char c : letters) {
        draw(c, l, t);
        l += cellW;
        if (l + cellW > atlasW) {
            l = originX;
            t += cellH;
        }
    }
}

Image text1Atlas() {
    Image img(128, 128, kClear);
    forEachCell(kText1Letters, 0, 0, 14, 17, 128, [&](char c, int l, int t) {
        // Letters of 7 rows at twice the size, standing on the cell's bottom with a shadow.
        const int x = l + (14 - 2 * letterInkWidth(c)) / 2, y = t + 1;
        drawLetter(img, x + 1, y + 1, c, 2, {20, 20, 40, 255});
        drawLetter(img, x, y, c, 2, kWhite);
    });
    return img;
}

// The bars of the panels atlas (its first 24 rows at size 256): the empty bar in rows 11..23,
// the full one in rows 0..12.
void panelsBars(Image& img, Rgba barFull, Rgba barEmpty) {
    img.fillRect(0, 11, 133, 13, barEmpty);
    img.frameRect(0, 11, 133, 13, shade(barEmpty, 60));
    for (int x = 0; x < 131; ++x) img.fillRect(x, 0, 1, 13, shade(barFull, (x * 60) / 130 - 30));
    img.frameRect(0, 0, 131, 13, shade(barFull, 70));
}

Image panelsAtlas(Rgba barFull, Rgba barEmpty, Rgba letters) {
    Image img(256, 256, kClear);
    panelsBars(img, barFull, barEmpty);
    forEachCell(kPanelsLetters, 1, 25, 8, 12, 256,
                [&](char c, int l, int t) { drawLetter(img, l + (8 - letterInkWidth(c)) / 2, t + 2, c, 1, letters); });
    return img;
}

// The remaster's panels atlas: the 2001 layout at four times its size (the fonts and bars
// address it in texture units), drawn for a filtered, mipmapped texture shown at any window
// size: the bars as the 2001 ones, the letters white and bolder than the 2001 pixels, in a
// dark outline that keeps them apart from a bright sky.
Image remasterPanelsAtlas(Rgba barFull, Rgba barEmpty) {
    constexpr int k = 4;
    Image bars(256, 24, kClear);
    panelsBars(bars, barFull, barEmpty);
    Image img(256 * k, 256 * k, kClear);
    for (int y = 0; y < 24 * k; ++y)
        for (int x = 0; x < 256 * k; ++x) img.set(x, y, bars.at(x / k, y / k));
    const Rgba outline{16, 14, 20, 255};
    forEachCell(kPanelsLetters, 1, 25, 8, 12, 256, [&](char c, int l, int t) {
        const int x = (l + (8 - letterInkWidth(c)) / 2) * k, y = (t + 2) * k;
        // Half a stroke bolder across, as much as the letter spacing leaves room for beside the
        // outline of the next letter; three quarters down.
        for (int dy = -2; dy <= 5; ++dy)
            for (int dx = -2; dx <= 4; ++dx) drawLetter(img, x + dx, y + dy, c, k, outline);
        for (int dy = 0; dy <= 3; ++dy)
            for (int dx = 0; dx <= 2; ++dx) drawLetter(img, x + dx, y + dy, c, k, kWhite);
    });
    return img;
}

Image omiscAtlas() {
    Image img(256, 256, kClear);
    forEachCell(kOmiscLetters, 1, 1, 19, 16, 256, [&](char c, int l, int t) {
        const int x = l + (19 - 2 * letterInkWidth(c)) / 2, y = t + 1;
        drawLetter(img, x + 1, y + 1, c, 2, {40, 30, 20, 255});
        drawLetter(img, x, y, c, 2, {255, 250, 240, 255});
    });
    addLightBeam(img);
    return img;
}

nlohmann::json fontMetrics(const std::string& atlas, std::string_view letters, int scale, int blank) {
    nlohmann::json advance = nlohmann::json::object();
    for (char c : letters) advance[std::string(1, c)] = letterInkWidth(c) * scale + scale;
    advance[" "] = blank;
    return {{"atlas", atlas}, {"advance", advance}, {"pad", 0}, {"tracking", 1}, {"nominalSpace", 0}};
}

Image checkerFloor() {
    Image img(64, 64);
    Random rnd(11);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool dark = ((x / 16) + (y / 16)) % 2 == 1;
            const int base = dark ? 70 : 105;
            const int v = base + rnd.range(-6, 6);
            img.set(x, y, {uint8_t(v), uint8_t(v), uint8_t(v + 8), 255});
        }
    for (int i = 0; i < 64; i += 16) {
        img.fillRect(i, 0, 1, 64, {50, 50, 56, 255});
        img.fillRect(0, i, 64, 1, {50, 50, 56, 255});
    }
    return img;
}

Image brickWall() {
    Image img(64, 64, {60, 58, 56, 255});
    Random rnd(23);
    for (int row = 0; row < 8; ++row) {
        const int offset = row % 2 ? 8 : 0;
        for (int col = -1; col < 4; ++col) {
            const int x = col * 16 + offset, y = row * 8;
            const Rgba brick{uint8_t(140 + rnd.range(-15, 15)), uint8_t(62 + rnd.range(-8, 8)), 48, 255};
            img.fillRect(x + 1, y + 1, 15, 7, brick);
        }
    }
    return img;
}

Image crate() {
    Image img(64, 64, {150, 108, 60, 255});
    for (int y = 0; y < 64; y += 8) img.fillRect(0, y, 64, 1, {110, 76, 40, 255});
    img.frameRect(0, 0, 64, 64, {90, 60, 30, 255});
    img.frameRect(1, 1, 62, 62, {90, 60, 30, 255});
    for (int i = 0; i < 64; ++i) {
        img.fillRect(i, i, 2, 2, {100, 70, 36, 255});
        img.fillRect(63 - i, i, 2, 2, {100, 70, 36, 255});
    }
    return img;
}

// A fighter's skin: horizontal bands that the body's boxes map onto (rows of 32 texels:
// skin, shirt, trousers, shoes), its own shirt and trousers colours, and a face in the
// corner the HUD shows.
Image fighterSkin(const Rgba& shirt, const Rgba& trousers, int seed) {
    Image img(128, 128);
    const Rgba bands[4] = {{222, 180, 140, 255}, shirt, trousers, {120, 60, 30, 255}};
    Random rnd{uint32_t(seed)};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) img.set(x, y, shade(bands[y / 32], rnd.range(-8, 8)));
    // A face on the skin band's left half (the head's front maps there).
    img.fillRect(14, 8, 8, 5, {250, 250, 250, 255});
    img.fillRect(42, 8, 8, 5, {250, 250, 250, 255});
    img.fillRect(22, 22, 20, 3, {150, 60, 60, 255});
    // The HUD's face: eyes and a mouth in texels (97,1)-(122,28).
    img.fillRect(97, 1, 26, 28, {232, 190, 150, 255});
    img.fillRect(101, 8, 5, 4, {30, 30, 30, 255});
    img.fillRect(113, 8, 5, 4, {30, 30, 30, 255});
    img.fillRect(104, 20, 11, 3, {150, 60, 60, 255});
    // A stripe on the shirt.
    img.fillRect(0, 44, 128, 6, {230, 200, 40, 255});
    return img;
}

Image heroEyes() {
    Image img(32, 32, kClear);
    img.fillRect(4, 10, 10, 8, kWhite);
    img.fillRect(18, 10, 10, 8, kWhite);
    img.fillRect(7, 12, 4, 4, {30, 60, 140, 255});
    img.fillRect(21, 12, 4, 4, {30, 60, 140, 255});
    return img;
}

Image powerUps() {
    Image img(256, 256, {0, 0, 0, 255});
    const Rgba colours[5] = {
        {230, 200, 40, 255}, {60, 200, 80, 255}, {220, 60, 60, 255}, {60, 120, 230, 255}, {200, 80, 220, 255}};
    for (int i = 0; i < 5; ++i) {
        img.fillRect(8 + i * 48, 8, 40, 40, colours[i]);
        drawText(img, 20 + i * 48, 18, std::string(1, char('1' + i)), 3, {0, 0, 0, 255});
    }
    drawText(img, 131, 70, "GO", 4, kWhite);
    // The players' markers over the 2001 hero selection: a white arrow pointing down in each
    // player's 44-texel cell above the GO sign's rows (the menu tints it with the player's colour).
    for (int i = 0; i < 4; ++i)
        for (int y = 50; y < 66; ++y) {
            const int half = (66 - y) * 18 / 16;
            for (int x = 22 - half; x <= 21 + half; ++x) img.set(i * 44 + x, y, kWhite);
        }
    // The players' indications 1 to 4 under the power-ups.
    const Rgba players[4] = {{60, 140, 255, 255}, {255, 70, 60, 255}, {70, 220, 90, 255}, {250, 210, 50, 255}};
    for (int i = 0; i < 4; ++i) {
        img.fillRect(i * 44 + 2, 174, 39, 35, players[i]);
        drawText(img, i * 44 + 8, 180, "P" + std::string(1, char('1' + i)), 2, kWhite);
    }
    return img;
}

// An environment for sphere mapping: a bright sky above a dark ground, a soft horizon.
Image sphereMap() {
    Image img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 31.5f;
            const float up = 1 - float(y) / 63.0f;
            const float v = std::clamp(0.25f + 0.7f * up * (1 - 0.4f * d), 0.0f, 1.0f);
            img.set(x, y, {uint8_t(200 * v), uint8_t(220 * v), uint8_t(255 * v), 255});
        }
    return img;
}

// The GO sign shown on the screen (128 x 80 on the screen) and its glow: yellow letters with
// a dark rim on clear, and a soft warm halo.
Image goSign() {
    Image img(128, 64, kClear);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) drawText(img, 14 + dx, 14 + dy, "GO!", 7, {40, 20, 0, 255});
    drawText(img, 14, 14, "GO!", 7, {255, 220, 40, 255});
    return img;
}

Image goGlow() {
    Image img(128, 64, kClear);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const float d = std::hypot((float(x) - 63.5f) / 63.5f, (float(y) - 31.5f) / 31.5f);
            const uint8_t a = uint8_t(std::lround(255 * std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), 1.5f)));
            img.set(x, y, {255, 180, 60, a});
        }
    return img;
}

// The dirt laid over a burnt wreck: grey-brown blotches on light grey.
Image dirt() {
    Image img(64, 64, {200, 196, 190, 255});
    Random rnd(77);
    for (int i = 0; i < 90; ++i) {
        const int x = rnd.range(0, 60), y = rnd.range(0, 60), w = rnd.range(2, 6);
        img.fillRect(x, y, w, w, {uint8_t(60 + rnd.range(0, 30)), uint8_t(50 + rnd.range(0, 25)), 40, 255});
    }
    return img;
}

// The explosion shell's flames, two cells side by side. Left: churning fire for the ball,
// tiling across (it wraps round the ball), orange to yellow, its alpha never below 0.4.
// Right: a ray, white-hot at its foot (v = 0) and orange-red at its tip, denser along its
// middle. No texel is dark, so a shell faded as a whole never greys what is behind it.
Image blastShell() {
    Image img(64, 32, kClear);
    constexpr float kTurn = 6.2831853f;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float u = (float(x) + 0.5f) / 32, v = (float(y) + 0.5f) / 32;
            const float n = 0.5f + 0.25f * std::sin(kTurn * (2 * u + 0.35f * std::sin(kTurn * v))) +
                            0.25f * std::sin(kTurn * (3 * v + u)) * std::cos(kTurn * 3 * u);
            const float t = std::clamp(n, 0.0f, 1.0f);
            img.set(x, y,
                    {uint8_t(235 + 20 * t), uint8_t(95 + 130 * t), uint8_t(20 + 90 * t * t),
                     uint8_t(std::lround(255 * (0.4f + 0.6f * t)))});
        }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float v = (float(y) + 0.5f) / 32, across = std::fabs((float(x) + 0.5f) / 32 - 0.5f) * 2;
            const float hot = (1 - v) * (1 - 0.5f * across);
            img.set(32 + x, y,
                    {uint8_t(225 + 30 * hot), uint8_t(80 + 160 * hot), uint8_t(20 + 150 * hot * hot),
                     uint8_t(std::lround(255 * std::clamp(1 - 0.6f * v - 0.3f * across, 0.0f, 1.0f)))});
        }
    return img;
}

// A soft round dot, white with alpha falling to the rim: sparks and smoke puffs.
Image particle() {
    Image img(32, 32, kClear);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float d = std::hypot(float(x) - 15.5f, float(y) - 15.5f) / 15.5f;
            const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
            const uint8_t v = uint8_t(std::lround(255 * a * a));
            img.set(x, y, {v, v, v, v});
        }
    return img;
}

// A warm glow for additive light sprites: bright in the middle, black at the rim.
Image lightGlow() {
    Image img(64, 64, {0, 0, 0, 255});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 31.5f;
            const float a = std::pow(std::clamp(1.0f - d, 0.0f, 1.0f), 2.2f);
            img.set(x, y, {uint8_t(255 * a), uint8_t(220 * a), uint8_t(150 * a), 255});
        }
    return img;
}

// A hit flash for additive sprites: a white core with four long rays and four short ones,
// black where nothing shines.
Image hitFlash() {
    Image img(32, 32, {0, 0, 0, 255});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float dx = (float(x) - 15.5f) / 15.5f, dy = (float(y) - 15.5f) / 15.5f;
            const float r = std::hypot(dx, dy);
            const float core = std::pow(std::clamp(1.0f - r * 2.2f, 0.0f, 1.0f), 1.5f);
            const float straight = std::max(0.0f, 1 - std::min(std::abs(dx), std::abs(dy)) * 9) * (1 - r);
            const float slanted = std::max(0.0f, 1 - std::abs(std::abs(dx) - std::abs(dy)) * 7) * (1 - r * 1.6f);
            const float a = std::clamp(core + std::max(straight, slanted), 0.0f, 1.0f);
            img.set(x, y, {uint8_t(255 * a), uint8_t(250 * a), uint8_t(225 * a), 255});
        }
    return img;
}

// A light beam: warm at its top row, fading to black at the bottom (additive).
Image lightRay() {
    Image img(16, 64, {0, 0, 0, 255});
    for (int y = 0; y < 64; ++y) {
        const float a = 0.55f * std::pow(1.0f - float(y) / 63.0f, 1.6f);
        for (int x = 0; x < 16; ++x) {
            const float edge = 1.0f - std::abs(float(x) - 7.5f) / 9.0f;
            img.set(x, y, {uint8_t(255 * a * edge), uint8_t(225 * a * edge), uint8_t(160 * a * edge), 255});
        }
    }
    return img;
}

// Sky from a pale horizon (bottom rows) to a deep blue top, with soft cloud bands.
Image skyDome() {
    Image img(256, 128);
    for (int y = 0; y < 128; ++y) {
        const float h = float(y) / 127.0f; // 0 at the apex, 1 at the rim
        for (int x = 0; x < 256; ++x) {
            // Smooth waves in both directions; the columns 0 and 256 meet.
            const float u = float(x) / 256.0f * 6.2831853f;
            const float wave = std::sin(4 * u + 1.5f * std::sin(3 * u)) * std::sin(h * 9.0f + 2 * std::sin(2 * u));
            const float cloud = std::max(0.0f, wave) * 0.5f * h;
            const float r = 40 + 110 * h + 90 * cloud, g = 60 + 110 * h + 90 * cloud, b = 120 + 100 * h + 60 * cloud;
            img.set(x, y,
                    {uint8_t(std::min(r, 255.0f)), uint8_t(std::min(g, 255.0f)), uint8_t(std::min(b, 255.0f)), 255});
        }
    }
    return img;
}

// A puddle: a blue-grey pool with brighter ripples, its edge fading out in the alpha.
// The classic rain's streaks: thin pale lines of several lengths, see-through between them.
Image rainStreaks() {
    Image img(64, 128, kClear);
    for (int k = 0; k < 12; ++k) {
        const int x = 3 + 5 * k, top = (k * 37) % 64, len = 30 + (k * 23) % 50;
        for (int y = top; y < std::min(128, top + len); ++y) {
            const float t = float(y - top) / float(len);
            img.set(x, y, {200, 210, 225, uint8_t(std::lround(170 * t))});
        }
    }
    return img;
}

// A drop's splash on the ground (frame 0..2): a ring of spray that widens and thins.
Image rainSpurt(int frame) {
    Image img(32, 32, kClear);
    const float r = 5.0f + 4.5f * float(frame), thick = 2.2f - 0.5f * float(frame);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float d = std::fabs(std::hypot(float(x) - 15.5f, float(y) - 15.5f) - r);
            const float a = std::clamp(1.0f - d / thick, 0.0f, 1.0f) * (1.0f - 0.25f * float(frame));
            img.set(x, y, {210, 220, 235, uint8_t(std::lround(110 * a))});
        }
    return img;
}

Image puddle() {
    Image img(64, 64, kClear);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float d = std::hypot((float(x) - 31.5f) / 31.5f, (float(y) - 31.5f) / 24.0f);
            if (d >= 1) continue;
            const float ripple = 0.5f + 0.5f * std::sin(d * 22.0f);
            const uint8_t a = uint8_t(std::lround(220 * std::min(1.0f, (1 - d) * 4)));
            img.set(x, y, {uint8_t(90 + 60 * ripple), uint8_t(110 + 60 * ripple), uint8_t(140 + 70 * ripple), a});
        }
    return img;
}

// The guide arrow's picture, pointing along u: its tail at u 0.271, its tip at u 0.746 and
// its middle at v 0.5, as the 2001 arrows lie on theirs (the modern glow runs along that span),
// yellow on a clear ground that the alpha test cuts away.
Image guideArrow() {
    constexpr int kW = 128, kH = 32;
    constexpr float kTail = 0.271f, kTip = 0.746f, kHead = 0.56f; // the head's base
    Image img(kW, kH, kClear);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float u = (float(x) + 0.5f) / kW, v = std::fabs((float(y) + 0.5f) / kH - 0.5f) * 2;
            const bool shaft = u >= kTail && u < kHead && v <= 0.32f;
            const bool head = u >= kHead && u <= kTip && v <= 0.9f * (kTip - u) / (kTip - kHead);
            if (shaft || head) img.set(x, y, {255, uint8_t(std::lround(205 + 20 * (1 - v))), 30, 255});
        }
    return img;
}

// Dark riveted metal.
Image metal() {
    Image img(32, 32, {70, 72, 78, 255});
    Random rnd(41);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) img.set(x, y, shade(img.at(x, y), rnd.range(-10, 10)));
    for (int i = 4; i < 32; i += 8) {
        img.fillRect(i, 3, 2, 2, {150, 150, 160, 255});
        img.fillRect(i, 27, 2, 2, {150, 150, 160, 255});
    }
    return img;
}

// The disco's dance floor in coloured tiles, and the same floor lit up by a flash.
Image danceFloor(bool flash) {
    Image img(64, 64);
    const uint8_t tiles[4][3] = {{200, 40, 60}, {40, 80, 200}, {60, 180, 70}, {210, 190, 40}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* c = tiles[((x / 16) + 2 * (y / 16)) % 4];
            const int lift = flash ? 90 : 0;
            img.set(x, y,
                    {uint8_t(std::min(255, c[0] + lift)), uint8_t(std::min(255, c[1] + lift)),
                     uint8_t(std::min(255, c[2] + lift)), 255});
        }
    return img;
}

} // namespace

Image stageTexture(std::string_view name) {
    if (name == "wall.bmp") return brickWall();
    if (name == "floor.bmp") return checkerFloor();
    if (name == "crate.bmp") return crate();
    if (name == "splash1.tga") return puddle();
    return metal();
}

void writeTextures(Output& out) {
    std::vector<ClassicTexture> textures;
    textures.push_back({"text1.tga", text1Atlas(), false});
    textures.push_back({"panels1.tga", panelsAtlas({230, 120, 30, 255}, {40, 30, 30, 255}, kWhite), false});
    textures.push_back({"floor.bmp", checkerFloor(), true});
    textures.push_back({"wall.bmp", brickWall(), true});
    textures.push_back({"crate.bmp", crate(), true});
    textures.push_back({"max.bmp", fighterSkin({40, 90, 170, 255}, {50, 50, 60, 255}, 5), true});
    // The plain enemies' two skins: red and green shirts.
    textures.push_back({"grunt.bmp", fighterSkin({170, 40, 40, 255}, {70, 60, 50, 255}, 5), true});
    textures.push_back({"grunt2.bmp", fighterSkin({40, 140, 60, 255}, {40, 40, 40, 255}, 5), true});
    textures.push_back({"cj100.bmp", fighterSkin({150, 150, 170, 255}, {60, 60, 80, 255}, 9), true});
    textures.push_back({"mrdrug.bmp", fighterSkin({120, 30, 140, 255}, {20, 20, 20, 255}, 11), true});
    textures.push_back({"roger.bmp", fighterSkin({90, 110, 40, 255}, {60, 50, 30, 255}, 13), true});
    textures.push_back({"alfred.bmp", fighterSkin({90, 90, 90, 255}, {30, 30, 30, 255}, 7), true});
    textures.push_back({"bruce.bmp", fighterSkin({200, 200, 200, 255}, {30, 50, 120, 255}, 8), true});
    textures.push_back({"lisa.bmp", fighterSkin({200, 60, 150, 255}, {60, 30, 80, 255}, 9), true});
    // The heroes' second skins, chosen with up and down on the selection page.
    textures.push_back({"max2.bmp", fighterSkin({200, 120, 30, 255}, {30, 60, 40, 255}, 11), true});
    textures.push_back({"alfred2.bmp", fighterSkin({40, 130, 130, 255}, {90, 70, 40, 255}, 12), true});
    textures.push_back({"bruce2.bmp", fighterSkin({180, 40, 40, 255}, {20, 20, 20, 255}, 13), true});
    textures.push_back({"lisa2.bmp", fighterSkin({230, 220, 80, 255}, {30, 80, 150, 255}, 14), true});
    textures.push_back({"max_eyes.tga", heroEyes(), false});
    textures.push_back({"powups.bmp", powerUps(), true});
    textures.push_back({"omisc.tga", omiscAtlas(), false});
    textures.push_back({"particle.bmp", particle(), false});
    textures.push_back({"blast.tga", blastShell(), false});
    textures.push_back({"light1.bmp", lightGlow(), false});
    textures.push_back({"hitflash.bmp", hitFlash(), false});
    textures.push_back({"lightray.bmp", lightRay(), false});
    textures.push_back({"skydome.bmp", skyDome(), true});
    textures.push_back({"splash1.tga", puddle(), false});
    textures.push_back({"rain.tga", rainStreaks(), false});
    for (int i = 0; i < 3; ++i) textures.push_back({"rainspurt" + std::to_string(i + 1) + ".tga", rainSpurt(i), false});
    textures.push_back({"metal.bmp", metal(), true});
    textures.push_back({"arrow.tga", guideArrow(), false});
    textures.push_back({"sporco.bmp", dirt(), false});
    textures.push_back({"spheremap.bmp", sphereMap(), false});
    textures.push_back({"go_sign.png", goSign(), false});
    textures.push_back({"go_sign_glow.png", goGlow(), false});
    textures.push_back({"discog2.bmp", danceFloor(false), true});
    textures.push_back({"discog3.bmp", danceFloor(true), true});
    for (ClassicTexture& t : menuTextures()) textures.push_back(std::move(t));
    for (ClassicTexture& t : introTextures()) textures.push_back(std::move(t));
    for (ClassicTexture& t : storyTextures()) textures.push_back(std::move(t));

    nlohmann::json index = {{"textures", nlohmann::json::object()}};
    const auto folder = out.classic / "textures";
    for (const ClassicTexture& t : textures) {
        const std::string stem = t.key.substr(0, t.key.rfind('.'));
        nlohmann::json entry = {{"png", stem + ".png"}};
        writeFile(out, folder / "original" / (stem + ".png"), pngBytes(t.image));
        if (t.hires) {
            entry["hires"] = {{"png", stem + ".png"}};
            writeFile(out, folder / "hires" / (stem + ".png"), pngBytes(upscale2x(t.image)));
        }
        index["textures"][t.key] = entry;
    }
    writeJson(out, folder / "index.json", index);

    // The remaster's own panels atlas under the classic name (its 2001 twin stays in the index).
    writeFile(out, out.remaster / "textures" / "panels1.tga",
              tgaBytes(remasterPanelsAtlas({60, 200, 240, 255}, {20, 30, 50, 255})));

    // Proportional metrics for the two atlases (atlas pixels).
    writeJson(out, out.remaster / "ui" / "fonts" / "text1.json", fontMetrics("text1.tga", kText1Letters, 2, 8));
    writeJson(out, out.remaster / "ui" / "fonts" / "panels1.json", fontMetrics("panels1.tga", kPanelsLetters, 1, 4));
    // The menu draws this font with a spacing of -5 (the 2001 cells' blank sides): that is its nominal one.
    nlohmann::json omisc = fontMetrics("omisc.tga", kOmiscLetters, 2, 10);
    omisc["nominalSpace"] = -5;
    writeJson(out, out.remaster / "ui" / "fonts" / "omisc.json", omisc);
}

} // namespace vorn::assetgen
