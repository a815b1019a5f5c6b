// The modern pipeline's effect files in the remaster's tree: fog banks, night skies, the
// motion blur's look, fine nets, glass panes, steam over grates, extra lamps and light
// placements, the fx sheets (explosion fireball, blood splash, hit sparks, finisher) and the
// dirt and road layers.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/image.h"
#include "assetgen/model_parts.h"
#include "assetgen/stage_defs.h"

namespace vorn::assetgen {
namespace {

using nlohmann::json;

uint8_t toByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// A soft round blob of a colour into one cell of an atlas.
void blob(Image& img, int cx, int cy, float radius, Rgba colour, float hardness) {
    const int r = int(std::ceil(radius));
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const float d = std::hypot(float(x - cx), float(y - cy)) / std::max(radius, 1.0f);
            if (d >= 1.0f) continue;
            const float a = std::pow(1.0f - d, hardness);
            Rgba c = img.at(x, y);
            auto over = [a](uint8_t dst, uint8_t src) {
                return uint8_t(std::min(255.0f, float(dst) * (1 - a) + float(src) * a));
            };
            img.set(x, y, {over(c.r, colour.r), over(c.g, colour.g), over(c.b, colour.b), std::max(c.a, toByte(a))});
        }
}

// Frames of a fireball growing and cooling, cols x rows cells of size px.
Image fireballSheet(int frames, int cols, int rows, int px, uint32_t seed) {
    Image img(cols * px, rows * px, {0, 0, 0, 0});
    Random random(seed);
    for (int f = 0; f < frames; ++f) {
        const int cx = (f % cols) * px + px / 2, cy = (f / cols) * px + px / 2;
        const float t = float(f) / float(std::max(frames - 1, 1));
        const float radius = px * (0.15f + 0.3f * t);
        for (int k = 0; k < 6; ++k) {
            const int ox = random.range(-px / 8, px / 8), oy = random.range(-px / 8, px / 8);
            const Rgba hot{255, uint8_t(230 - 150 * t), uint8_t(120 - 110 * t), 255};
            blob(img, cx + ox, cy + oy, radius * (0.6f + 0.1f * float(k % 3)), hot, 1.5f);
        }
    }
    return img;
}

// Sparks flying out from the cell's centre, a few more and longer each key frame.
Image sparkSheet(int frames, int cols, int rows, int px, Rgba colour, uint32_t seed) {
    Image img(cols * px, rows * px, {0, 0, 0, 0});
    for (int f = 0; f < frames; ++f) {
        Random random(seed);
        const int cx = (f % cols) * px + px / 2, cy = (f / cols) * px + px / 2;
        const float t = float(f + 1) / float(frames);
        for (int s = 0; s < 10; ++s) {
            const float angle = float(random.range(0, 628)) / 100.0f;
            const float reach = px * 0.45f * t * (0.5f + float(random.range(0, 50)) / 100.0f);
            for (int i = 0; i < 12; ++i) {
                const float d = reach * float(i) / 12.0f;
                img.set(cx + int(std::cos(angle) * d), cy + int(std::sin(angle) * d),
                        {colour.r, colour.g, colour.b, toByte(1.0f - t * 0.7f)});
            }
        }
        blob(img, cx, cy, px * 0.12f * (1.0f - 0.5f * t), {255, 250, 220, 255}, 1.0f);
    }
    return img;
}

json sheetDescription(int frames, int cols, int rows, int inbetween, float half) {
    return {{"frames", frames},
            {"cols", cols},
            {"rows", rows},
            {"inbetween", inbetween},
            {"centre", {0.0, 0.04}},
            {"half", half},
            {"towardsCamera", 0.3},
            {"rotations", {{{1, 0}, {0, 1}}, {{0, 1}, {-1, 0}}, {{-1, 0}, {0, -1}}, {{0, -1}, {1, 0}}}}};
}

// The blood splash: a small spray from the wound, as drops and their short streaks flying out
// along the spray within a narrow cone and slowing down, with a little gush at the wound that
// is gone after the first frames. Per cell the blood's thickness in red (of "thick", 2 cm), its
// surface normal's x and y in green and blue, its cover in alpha. Variant k's side view (the
// spray going up the cell) is block 2k, its front view (the spray coming at the eye) block
// 2k + 1. Everything is laid out in the splash's own metres: a cell covers the rectangle that
// "blood_splash.json" gives for its view, the wound at (0, 0).
struct SplashRect {
    double u0, u1, v0, v1;
};
constexpr SplashRect kSplashSide{-0.22, 0.22, -0.06, 0.38};
constexpr SplashRect kSplashFront{-0.22, 0.22, -0.22, 0.22};
constexpr double kSplashThick = 0.02;

struct SprayDrop {
    float x, y, z; // unit direction; y along the spray
    float reach;   // metres at the end of the splash
    float radius;  // metres
};

std::vector<SprayDrop> sprayDrops(uint32_t seed) {
    Random random(seed);
    auto unit = [&random] { return float(random.next()) / 32767.0f; };
    std::vector<SprayDrop> drops;
    for (int i = 0; i < 16; ++i) {
        const bool big = i < 3;
        // Most drops keep close to the spray's axis, a few fly wider.
        const float spread = (unit() - 0.5f) * (i % 4 == 3 ? 1.2f : 0.7f);
        const float around = 6.2831853f * unit();
        const float s = std::sin(spread);
        drops.push_back({s * std::cos(around), std::cos(spread), s * std::sin(around),
                         big ? 0.08f + 0.06f * unit() : 0.11f + 0.17f * unit(),
                         big ? 0.009f + 0.003f * unit() : 0.0035f + 0.005f * unit()});
    }
    return drops;
}

// A capsule from a to b (splash metres) whose radius goes from ra at a to rb at b.
struct SprayShape {
    float ax, ay, bx, by, ra, rb;
};

// One cell of a view: the drops at the fraction t of the splash's life.
void sprayCell(Image& img, int x0, int y0, int px, const SplashRect& r, const std::vector<SprayDrop>& drops, float t,
               bool side) {
    std::vector<SprayShape> shapes;
    auto travel = [](float k) { return 1 - (1 - k) * (1 - k); }; // fast at first, then slowing
    auto at = [&](const SprayDrop& d, float k, float& x, float& y) {
        const float s = d.reach * travel(std::clamp(k, 0.0f, 1.0f));
        x = d.x * s;
        y = (side ? d.y : d.z) * s;
    };
    for (const SprayDrop& d : drops) {
        float hx, hy, tx, ty;
        at(d, t, hx, hy);
        at(d, t - 0.15f, tx, ty); // the streak behind the drop, long while it is fast
        const float radius = d.radius * (1 - 0.25f * t);
        shapes.push_back({tx, ty, hx, hy, radius * 0.45f, radius});
    }
    // The gush at the wound, for the first third of the splash.
    if (t < 0.3f) {
        const float k = 1 - t / 0.3f;
        const float length = side ? 0.05f * travel(t / 0.3f) : 0.0f;
        shapes.push_back({0, 0, 0, length, 0.02f * k, 0.012f * k});
    }
    const float du = float(r.u1 - r.u0) / float(px), dv = float(r.v1 - r.v0) / float(px);
    const float texel = std::max(du, dv);
    for (int y = 0; y < px; ++y)
        for (int x = 0; x < px; ++x) {
            const float u = float(r.u0) + (float(x) + 0.5f) * du;
            const float v = float(r.v1) - (float(y) + 0.5f) * dv; // the top row is the far end
            float cover = 0, thickness = 0, nx = 0, ny = 0;
            for (const SprayShape& s : shapes) {
                const float ex = s.bx - s.ax, ey = s.by - s.ay;
                const float len2 = ex * ex + ey * ey;
                const float k = len2 > 1e-12f ? std::clamp(((u - s.ax) * ex + (v - s.ay) * ey) / len2, 0.0f, 1.0f) : 1;
                const float ox = u - (s.ax + ex * k), oy = v - (s.ay + ey * k);
                const float d = std::hypot(ox, oy);
                const float radius = s.ra + (s.rb - s.ra) * k;
                if (radius <= 0) continue;
                const float a = std::clamp((radius - d) / texel + 0.5f, 0.0f, 1.0f);
                if (a <= cover) continue;
                const float inside = std::min(d / radius, 1.0f);
                cover = a;
                thickness = 2 * radius * std::sqrt(1 - inside * inside);
                // Round drops, their rims leaning no further than the normal's xy of 0.8.
                nx = d > 0 ? 0.8f * inside * ox / d : 0;
                ny = d > 0 ? 0.8f * inside * oy / d : 0;
            }
            if (cover <= 0) continue;
            img.set(x0 + x, y0 + y,
                    {toByte(thickness / float(kSplashThick)), toByte(nx * 0.5f + 0.5f), toByte(ny * 0.5f + 0.5f),
                     toByte(cover)});
        }
}

Image splashSheet(int frames, int variants, int cols, int rows, int px) {
    Image img(cols * px, rows * px, {0, 128, 128, 0});
    for (int variant = 0; variant < variants; ++variant) {
        const std::vector<SprayDrop> drops = sprayDrops(uint32_t(41 + 17 * variant));
        for (int view = 0; view < 2; ++view)
            for (int f = 0; f < frames; ++f) {
                const int index = (2 * variant + view) * frames + f;
                const float t = float(f) / float(frames - 1);
                sprayCell(img, (index % cols) * px, (index / cols) * px, px, view == 0 ? kSplashSide : kSplashFront,
                          drops, t, view == 0);
            }
    }
    return img;
}

Image dirtTexture(int size) {
    Image img(size, size, {0, 0, 0, 255});
    Random random(91);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int v =
                110 + random.range(-40, 40) + int(30 * std::sin(float(x) * 0.2f) * std::cos(float(y) * 0.15f));
            const uint8_t g = uint8_t(std::clamp(v, 0, 255));
            img.set(x, y, {g, uint8_t(g * 0.9f), uint8_t(g * 0.8f), 255});
        }
    return img;
}

// Tyre marks and oil along the road: dark streaks in rgb, their cover in alpha.
Image roadTexture(int size) {
    Image img(size, size, {40, 40, 42, 0});
    for (int y = 0; y < size; ++y)
        for (int lane : {size / 4, size / 4 + 10, 3 * size / 4, 3 * size / 4 + 10})
            for (int x = lane - 3; x <= lane + 3; ++x)
                img.set(x, y, {20, 20, 22, uint8_t(120 + 60 * std::sin(float(y) * 0.05f))});
    blob(img, size / 2, size / 2, size * 0.1f, {10, 10, 12, 255}, 2.0f);
    return img;
}

// A material set's three maps made from a classic texture, as the material tools do: its
// picture as the base colour, the relief from its brightness (bright is high) with the normal
// that slope gives, and occlusion (low in the grooves), roughness, metalness, half the specular.
struct MaterialMaps {
    Image albedo, normalHeight, orms;
};
MaterialMaps materialMaps(const Image& classic, uint8_t roughness, uint8_t metal) {
    const int w = classic.width, h = classic.height;
    MaterialMaps m{classic, Image(w, h), Image(w, h)};
    auto height = [&](int x, int y) {
        const Rgba c = classic.at((x + w) % w, (y + h) % h);
        return (0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b) / 255.0f;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float dx = height(x + 1, y) - height(x - 1, y), dy = height(x, y + 1) - height(x, y - 1);
            const float nx = -dx * 2, ny = -dy * 2, len = std::sqrt(nx * nx + ny * ny + 1);
            const float top = height(x, y);
            m.normalHeight.set(x, y,
                               {toByte(nx / len * 0.5f + 0.5f), toByte(ny / len * 0.5f + 0.5f),
                                toByte(1 / len * 0.5f + 0.5f), toByte(top)});
            m.orms.set(x, y, {toByte(0.7f + 0.3f * top), roughness, metal, 128});
        }
    return m;
}

// A fine grain of occlusion, roughness and metal that changes from texel to texel: BC7 keeps
// two colours and a line between them per block, so such a map loses too much there and is
// kept uncompressed.
Image texelGrain(int w, int h, uint32_t seed) {
    Image img(w, h);
    Random rnd(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.set(x, y,
                    {uint8_t(rnd.range(150, 255)), uint8_t(rnd.range(90, 230)), uint8_t(rnd.range(0, 140)), 128});
    return img;
}

void writePng(Output& out, const std::filesystem::path& path, const Image& image) {
    writeFile(out, path, pngBytes(image));
}

// A street lamp's light on its post: a warm spot with its glare disc just under the head.
json streetLamp(const char* post, const std::array<double, 3>& at, const std::array<double, 3>& dir) {
    return {{"pos", at},           {"dir", dir},          {"color", {1, 0.78, 0.5}}, {"attenuation", {1, 0, 0.08}},
            {"range", 9},          {"phi", 0.9},          {"theta", 0.5},            {"beam", 1},
            {"flash", 2.5},        {"flashRadius", 0.35}, {"flashAt", 0.05},         {"shadows", false},
            {"follow", post}};
}

} // namespace

void writeModernEffects(Output& out) {
    const std::filesystem::path& r = out.remaster;
    // Ground fog on the night stage: low banks, blue and thin, drifting slowly and lit by the
    // lamps. (Stage 1 has none: its pictures are the reference ones of the other passes.)
    writeJson(out, r / "fog.json",
              {{"stages",
                {{"stage2b",
                  {{"density", 0.45},
                   {"height", 1.2},
                   {"scale", 0.1},
                   {"coverage", 0.5},
                   {"wind", {0.5, 0.2}},
                   {"color", {0.06, 0.07, 0.11}}}}}}});
    writeJson(out, r / "sky.json", {{"night", {"stage2b"}}});
    writeJson(out, r / "motionblur.json",
              {{"on", true}, {"shutter", 20}, {"maxSmear", 0.12}, {"core", 0}, {"maxSamples", 48}});
    writeJson(out, r / "fine_nets.json",
              {{"gain", 1.5}, {"depthRef", 0.15}, {"meshes", {{"stages/stage1:fence", {{"gain", 2}}}}}});

    const std::filesystem::path g = r / "geometry";
    // The glass points of the car's windows (a grid over each pane) and of the crate.
    json carGlass = json::array();
    for (const CarWindow& w : carWindows())
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 3; ++j) {
                const Vec3 p = w.centre + w.u * ((float(i) + 0.5f) / 3 - 1) + w.v * ((float(j) + 0.5f) / 1.5f - 1);
                carGlass.push_back({p.x, p.y, p.z, w.normal.x, w.normal.y, w.normal.z});
            }
    writeJson(out, g / "glass.json",
              {{"props",
                {{"stage1:crate01", {{-0.4, 0.6, 0.0, -1, 0, 0}, {0.4, 0.6, 0.0, 1, 0, 0}, {0.0, 0.6, 0.4, 0, 0, 1}}},
                 {"stage1:car01", carGlass}}}});
    writeJson(
        out, g / "steam.json",
        {{"stages",
          {{"stage1", {{{"from", {-2, 0, 6}}, {"centre", {-2, 0, 6}}, {"axis", {1, 0}}, {"half", {0.5, 0.3}}}}},
           // The night stage's grate (its model's "grata01") under the steam column.
           {"stage2b",
            {{{"from", {2.5, 0.05, 6}}, {"centre", {2.5, 0.03, 6}}, {"axis", {1, 0}}, {"half", {0.5, 0.3}}}}}}}});
    // The stage's own lamps: a spot over the first fight (with the cone of light under it), a
    // searchlight at the far end that sweeps round, and a small lamp on the tip of the turning
    // fan's blade that goes round with it; all three cast shadows. The fan's lamp is no beam:
    // a small lamp shining out from the wall across the alley, its light lies on what it meets
    // and shows no cone in the air (a cone as long as its reach stood over the alley and,
    // above the walls, against the sky).
    writeJson(out, g / "lamps.json",
              {{"stages", {{"stage1", {{{"light", {0, 4, 6}}, {"pos", {0, 3.9, 6}}, {"dir", {0, -1, 0}}}}}}},
               {"moves", json::object()},
               {"lights",
                {{"stage1",
                  {{{"pos", {0, 4, 6}},
                    {"dir", {0, -1, 0}},
                    {"color", {1, 0.9, 0.7}},
                    {"attenuation", {1, 0, 0.02}},
                    {"range", 20},
                    {"phi", 1.1},
                    {"theta", 0.6}},
                   {{"pos", {0, 4.5, 21}},
                    {"dir", {0, -1, 1}},
                    {"color", {0.9, 0.95, 1}},
                    {"attenuation", {1, 0, 0.03}},
                    {"range", 16},
                    {"phi", 0.7},
                    {"theta", 0.35},
                    {"spin", 0.8},
                    {"pitch", -0.9},
                    {"beam", 0.6}},
                   {{"pos", {0, 0.8, 0}},
                    {"dir", {1, 0, 0}},
                    {"color", {1, 0.8, 0.6}},
                    {"attenuation", {1, 0.2, 0.1}},
                    {"range", 7},
                    {"phi", 1.2},
                    {"theta", 0.6},
                    {"beam", 0},
                    {"follow", "stages/stage1:fan01"}}}},
                 // The night stage: two street lamps on their posts, shining down and a little
                 // out over the street, and the lighthouse-like tower's long beam sweeping
                 // round over the far end; each with the glare of its lamp seen from inside
                 // its beam. None casts shadows.
                 {"stage2b",
                  {streetLamp("stages/stage2b:lampione01", {-5.1, 3.88, 9}, {0.35, -1, 0}),
                   streetLamp("stages/stage2b:lampione02", {5.1, 3.88, 14}, {-0.35, -1, 0}),
                   {{"pos", {-4.2, 9.2, 43}},
                    {"dir", {1, 0, 0}},
                    {"color", {0.95, 0.95, 1}},
                    {"attenuation", {1, 0, 0.0005}},
                    {"range", 60},
                    {"phi", 0.3},
                    {"theta", 0.15},
                    {"spin", 0.45},
                    {"pitch", -0.12},
                    {"beam", 4},
                    {"flash", 6},
                    {"flashRadius", 0.9},
                    {"flashAt", 0.35},
                    {"shadows", false}}}}}},
               {"rays", json::object()}});
    // The lamps' types: stage 1's wall lamp a failing sodium lamp that flickers now and then,
    // the gate's light a steady red warning lamp and the spot over the first fight a cold neon;
    // on the night stage (2b) the disco's spots and its strobe.
    const json disco = {{"type", "disco"}, {"light", 0}};
    auto discoAt = [&](int light, const json& at) {
        json l = disco;
        l["light"] = light;
        l["at"] = at;
        return l;
    };
    writeJson(out, r / "lamp_types.json",
              {{"types",
                {{"sodium", {{"color", {1.0, 0.62, 0.28}}, {"intensity", 1.4}}},
                 {"warning", {{"color", {1.0, 0.12, 0.08}}, {"intensity", 1.5}}},
                 {"neon", {{"color", {0.55, 0.8, 1.0}}, {"intensity", 1.1}}},
                 {"disco", {{"color", {1.0, 0.3, 0.9}}, {"intensity", 1.3}}},
                 {"strobe", {{"color", {1, 1, 1}}, {"intensity", 2}}}}},
               {"flickers",
                {{"failing", {{"low", 0.15}, {"every", 1.5}, {"chance", 0.6}, {"length", 0.8}, {"step", 0.07}}},
                 {"strobe", {{"low", 0.05}, {"every", 0.5}, {"chance", 1}, {"length", 0.5}, {"step", 0.1}}}}},
               {"stages",
                {{"stage1",
                  {{{"type", "sodium"},
                    {"at", {5.2, 2.5, 8}},
                    {"light", 1},
                    {"sprite", {5.45, 2.6, 8}},
                    {"halo", 1.2},
                    {"flicker", "failing"}},
                   {{"type", "warning"}, {"at", {0, 2.8, 23.5}}, {"light", 2}},
                   {{"type", "neon"}, {"at", {0, 4, 6}}, {"light", 3}}}},
                 {"stage2b",
                  {discoAt(1, {0.967, 4.448, 17.304}),
                   discoAt(2, {-4.312, 4.448, 25.783}),
                   discoAt(3, {0.967, 4.448, 29.523}),
                   discoAt(4, {3.558, 4.448, 25.783}),
                   {{"type", "strobe"}, {"at", {0, 4, 24}}, {"light", 5}, {"flicker", "strobe"}}}}}}});
    // Stage 1's wall lamp copied 3 m further along the wall (its housing copied by the
    // geometry index): the copy's light and its sprite, which takes the failing sodium lamp's
    // hue and flicker.
    writeJson(out, g / "lights.json",
              {{"stages", json::object()},
               {"copies",
                {{"stage1",
                  {{{"from", {5.2, 2.5, 8}},
                    {"to", {5.2, 2.5, 11}},
                    {"spriteFrom", {5.45, 2.6, 8}},
                    {"spriteTo", {5.45, 2.6, 11}}}}}}}});

    const std::filesystem::path fx = r / "fx";
    writePng(out, fx / "explosion.png", fireballSheet(9, 3, 3, 32, 7));
    // The fireball flip-book: the fire's key frames with three generated between each pair.
    constexpr int kSteps = 4, kFrames = (kSampleFireKeys - 1) * kSteps + 1;
    writeJson(out, fx / "explosion_frames.json",
              {{"frames", kFrames},
               {"keys", kSampleFireKeys},
               {"steps", kSteps},
               {"cols", 6},
               {"rows", 6},
               {"extent", {-1.0, -1.0, 1.0, 1.0}}});
    writePng(out, fx / "explosion_frames.png", fireballSheet(kFrames, 6, 6, 32, 11));
    writeJson(out, fx / "blood_splash.json",
              {{"frames", 18},
               {"variants", 2},
               {"cols", 18},
               {"rows", 4},
               {"fps", 60},
               {"thick", kSplashThick},
               {"side", {{"u", {kSplashSide.u0, kSplashSide.u1}}, {"v", {kSplashSide.v0, kSplashSide.v1}}}},
               {"front", {{"u", {kSplashFront.u0, kSplashFront.u1}}, {"v", {kSplashFront.v0, kSplashFront.v1}}}}});
    writePng(out, fx / "blood_splash.png", splashSheet(18, 2, 18, 4, 64));
    writePng(out, fx / "hit_sparks.png", sparkSheet(12, 4, 3, 32, {255, 200, 90, 255}, 3));
    writeJson(out, fx / "hit_sparks.json", sheetDescription(12, 4, 3, 1, 0.3f));
    writePng(out, fx / "finisher.png", sparkSheet(16, 4, 4, 32, {255, 150, 60, 255}, 5));
    writeJson(out, fx / "finisher.json", sheetDescription(16, 4, 4, 3, 0.45f));

    const std::filesystem::path m = r / "materials";
    writePng(out, m / "_dirt" / "dirt.png", dirtTexture(64));
    writeJson(out, m / "_dirt" / "material.json", {{"color", {0.22, 0.19, 0.15}}, {"scale", 0.25}, {"strength", 1}});
    writePng(out, m / "_road" / "road.png", roadTexture(64));
    writeJson(out, m / "_road" / "material.json", {{"metres", 24}, {"angle", 0.47}, {"strength", 1}});

    // The material sets of the sample stages' textures: the walls with relief, the floor
    // collecting puddles, the metal shiny, the crate with a grain in its occlusion, roughness
    // and metal that BC7 would spoil (its map cache keeps it uncompressed), the puddle with
    // the alpha of its edge in its base colour.
    struct Set {
        const char* texture;
        const char* folder;
        uint8_t roughness, metal;
        nlohmann::json values;
        bool grain = false;
    };
    const Set sets[] = {
        {"wall.bmp", "wall", 200, 0, {{"generated", {{"parallaxDepth", 0.02}, {"dirt", 1}, {"puddles", 0}}}}},
        {"floor.bmp", "floor", 170, 0, {{"generated", {{"parallaxDepth", 0}, {"dirt", 1}, {"puddles", 1}}}}},
        {"metal.bmp", "metal", 90, 230, {{"generated", nlohmann::json::object()}}},
        {"crate.bmp", "crate", 180, 0, {{"generated", {{"dirt", 0.5}}}}, true},
        {"splash1.tga", "puddle", 40, 0, {{"water", 1}, {"generated", {{"dirt", 0}}}}},
    };
    nlohmann::json index = nlohmann::json::object();
    for (const Set& set : sets) {
        index[set.texture] = set.folder;
        MaterialMaps maps = materialMaps(stageTexture(set.texture), set.roughness, set.metal);
        if (set.grain) maps.orms = texelGrain(maps.orms.width, maps.orms.height, 77);
        writePng(out, m / set.folder / "albedo.png", maps.albedo);
        writePng(out, m / set.folder / "packed_nh.png", maps.normalHeight);
        writePng(out, m / set.folder / "packed_orms.png", maps.orms);
        writeJson(out, m / set.folder / "material.json", set.values);
    }
    writeJson(out, m / "index.json", {{"materials", index}});
}

} // namespace vorn::assetgen
