// The story map's folder (ui/storymap of the remaster's tree): a painted city of six
// districts (Voronoi cells cut to a disc round their seeds), a river across it, the two
// 16-bit field pictures derived from the same cells, the label atlas and the description
// with the chapter route and the label records.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/image.h"
#include "assetgen/png16.h"

namespace vorn::assetgen {
namespace {

constexpr int kDistricts = 6;
constexpr float kFieldReach = 48; // texels of the field pictures
constexpr int kMapW = 640, kMapH = 360, kFieldW = 320, kFieldH = 180;

struct P {
    float x, y;
};

// District seeds in map units, in chapter order: along the top row left to right, then
// back along the bottom row, across the river.
const std::array<P, kDistricts> kSeeds{
    {{0.16f, 0.28f}, {0.39f, 0.2f}, {0.63f, 0.27f}, {0.85f, 0.4f}, {0.63f, 0.74f}, {0.33f, 0.74f}}};
const char* const kNames[kDistricts] = {"1 DOCKS", "2 MARKET", "3 TOWERS", "4 HARBOUR", "5 MILLS", "6 OLD TOWN"};
const std::array<Rgba, kDistricts> kLand{{{196, 160, 112, 255},
                                          {178, 140, 104, 255},
                                          {160, 150, 128, 255},
                                          {186, 130, 96, 255},
                                          {150, 136, 110, 255},
                                          {170, 156, 120, 255}}};

// The river's middle line at map x (map units), and its half width.
float riverY(float x) { return 0.52f + 0.05f * std::sin(x * 7.0f) + 0.02f * std::sin(x * 19.0f); }
constexpr float kRiverHalf = 0.028f;

// The geometry measured in pixels of a picture of w x h (the same map units in both).
struct Cells {
    int w, h;
    float radius() const { return 0.34f * float(h); }
    P seed(int i) const { return {kSeeds[size_t(i)].x * float(w), kSeeds[size_t(i)].y * float(h)}; }
    // Signed distance to district i's edge, positive inside: the nearest bisector towards
    // another seed, or the disc's rim.
    float district(int i, P p) const {
        const P si = seed(i);
        float d = radius() - std::hypot(p.x - si.x, p.y - si.y);
        for (int j = 0; j < kDistricts; ++j) {
            if (j == i) continue;
            const P sj = seed(j);
            const float dx = sj.x - si.x, dy = sj.y - si.y, len = std::hypot(dx, dy);
            const float b = ((p.x - sj.x) * (p.x - sj.x) + (p.y - sj.y) * (p.y - sj.y) - (p.x - si.x) * (p.x - si.x) -
                             (p.y - si.y) * (p.y - si.y)) /
                            (2 * len);
            d = std::min(d, b);
        }
        return d;
    }
    // Signed distance to the river bank, positive on the water (sampled along the river).
    float river(P p) const {
        float best = 1e9f;
        for (int k = 0; k <= 256; ++k) {
            const float x = float(k) / 256.0f * 1.2f - 0.1f;
            best = std::min(best, std::hypot(p.x - x * float(w), p.y - riverY(x) * float(h)));
        }
        return kRiverHalf * float(h) - best;
    }
};

uint16_t encode(float signedTexels) {
    const float v = std::clamp(0.5f + signedTexels / (2 * kFieldReach), 0.0f, 1.0f);
    return uint16_t(std::lround(v * 65535.0f));
}

void writeFields(Output& out, const std::filesystem::path& folder) {
    const Cells cells{kFieldW, kFieldH};
    std::vector<uint16_t> a(size_t(kFieldW) * kFieldH * 4), b(a.size());
    for (int y = 0; y < kFieldH; ++y)
        for (int x = 0; x < kFieldW; ++x) {
            const P p{float(x) + 0.5f, float(y) + 0.5f};
            std::array<float, kDistricts> s{};
            float border = 1e9f;
            for (int i = 0; i < kDistricts; ++i) {
                s[size_t(i)] = cells.district(i, p);
                border = std::min(border, std::abs(s[size_t(i)]));
            }
            const size_t at = (size_t(y) * kFieldW + size_t(x)) * 4;
            for (int c = 0; c < 4; ++c) a[at + size_t(c)] = encode(s[size_t(c)]);
            b[at + 0] = encode(s[4]);
            b[at + 1] = encode(s[5]);
            b[at + 2] = encode(cells.river(p));
            b[at + 3] = uint16_t(std::lround(std::min(border / kFieldReach, 1.0f) * 65535.0f));
        }
    writeFile(out, folder / "fields_a.png", png16Bytes(kFieldW, kFieldH, a));
    writeFile(out, folder / "fields_b.png", png16Bytes(kFieldW, kFieldH, b));
}

Image mapPicture() {
    const Cells cells{kMapW, kMapH};
    Image image(kMapW, kMapH);
    Random noise(0x5704);
    for (int y = 0; y < kMapH; ++y)
        for (int x = 0; x < kMapW; ++x) {
            const P p{float(x) + 0.5f, float(y) + 0.5f};
            Rgba c{118, 128, 104, 255}; // the outskirts
            for (int i = 0; i < kDistricts; ++i)
                if (cells.district(i, p) > 0) c = kLand[size_t(i)];
            // A street grid on the land, darker blocks between.
            const bool street = (x % 24) < 2 || (y % 20) < 2;
            if (street) c = shade(c, 34);
            if (cells.river(p) > 0) c = {52, 92, 138, 255};
            image.set(x, y, shade(c, noise.range(-6, 6)));
        }
    return image;
}

// One label a row of 24 pixels; the atlas rectangle of each is returned.
Image labelAtlas(std::array<std::array<float, 4>, kDistricts>& rects) {
    constexpr int rowH = 24, width = 128;
    Image image(width, rowH * kDistricts);
    for (int i = 0; i < kDistricts; ++i) {
        int w = 0;
        for (const char* c = kNames[i]; *c; ++c) w += letterAdvance(*c) * 2;
        w = std::min(width, w + 4);
        drawText(image, 2, i * rowH + 5, kNames[i], 2, {255, 244, 220, 255});
        rects[size_t(i)] = {0, float(i * rowH) / float(image.height), float(w) / float(width),
                            float((i + 1) * rowH) / float(image.height)};
    }
    return image;
}

nlohmann::json point(P p) { return nlohmann::json::array({p.x, p.y}); }

} // namespace

void writeStoryMap(Output& out) {
    const std::filesystem::path folder = out.remaster / "ui" / "storymap";
    writeFile(out, folder / "map.png", pngBytes(mapPicture()));
    writeFields(out, folder);
    std::array<std::array<float, 4>, kDistricts> rects{};
    writeFile(out, folder / "labels.png", pngBytes(labelAtlas(rects)));

    // Chapter i runs from the last district (the city's edge for the first) to district i,
    // with a bend half way.
    nlohmann::json chapters = nlohmann::json::array(), names = nlohmann::json::array();
    P from{0.03f, 0.5f};
    for (int i = 0; i < kDistricts; ++i) {
        const P to = kSeeds[size_t(i)];
        const P bend{(from.x + to.x) / 2 + (to.y - from.y) * 0.18f, (from.y + to.y) / 2 - (to.x - from.x) * 0.18f};
        chapters.push_back(nlohmann::json::array({point(from), point(bend), point(to)}));
        names.push_back({{"atlas", rects[size_t(i)]}, {"at", point({to.x, to.y - 0.07f})}, {"height", 0.045}});
        from = to;
    }
    nlohmann::json description = {
        {"fieldReach", kFieldReach},
        {"route", {{"chapters", chapters}}},
        {"names", names},
        {"panel", {{"rect", {24, 300, 616, 466}}}},
    };
    writeJson(out, folder / "storymap.json", description);
}

} // namespace vorn::assetgen
