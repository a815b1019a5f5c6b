/*
 * Gathers the frame's lights into a bounded list and lays them out as the float blocks the scene
 * shader reads. FrameLightList::add applies the stage's data to one light after another, so the
 * order of the calls decides which lights get in once the list is full. lampReach searches along
 * lightFalloff for a shadow distance, and the pack functions then turn lights and shadow views
 * into fixed-size records. The weather override and the near fade are small separate helpers that
 * turn a setting and a projection into values.
 */
#include "remastered/pipeline/frame_lights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/switches.h"
#include "remastered/pipeline/shadow_casters.h"

namespace vorn::remastered {
namespace {

float distanceSq(const Vec3& a, const Vec3& b) { return dot(a - b, a - b); }

Vec3 rgb(const std::array<float, 4>& c) { return {c[0], c[1], c[2]}; }

} // namespace

// The Rec. 709 weights, which add up to 1, so white (1, 1, 1) has luminance 1.
float luminance(const Vec3& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

void FrameLightList::add(const render::SceneLight& in, bool environment, const LightStageData& stage) {
    render::SceneLight light = in;
    // The position as it came in is kept, because lamp types, lamp moves and copies are matched
    // against it even after the light has been moved.
    const Vec3 cameWith = in.position;
    float flicker = 1;
    bool typed = false;
    Vec3 glowColour;
    float glowStrength = 1;
    if (environment && stage.inUse) {
        for (const StageLampType& lamp : stage.lampTypes) {
            // The limit is a squared distance: 1e-4 means within 0.01 units, and the 0.01 used for
            // lamp moves below means within 0.1.
            if (distanceSq(lamp.at, cameWith) >= 1e-4f) continue;
            // The floor keeps a black lamp colour from dividing by zero.
            const float lt = std::max(1e-4f, luminance(lamp.colour));
            for (std::array<float, 4>* c : {&light.diffuse, &light.specular}) {
                const float l = luminance(rgb(*c));
                // The light keeps its own luminance but takes the lamp's hue. A white light at a
                // lamp of colour (1, 0, 0) gets k = 1 / 0.2126, about 4.7, and so becomes (4.7, 0,
                // 0), again of luminance 1, when flicker and intensity are 1.
                const float k = l / lt * lamp.flicker * lamp.intensity;
                (*c)[0] = k * lamp.colour.x;
                (*c)[1] = k * lamp.colour.y;
                (*c)[2] = k * lamp.colour.z;
            }
            typed = true;
            flicker = lamp.flicker;
            glowColour = lamp.colour / lt;
            glowStrength = lamp.intensity * lamp.flicker;
            break;
        }
    }
    if (stage.inUse && light.type == render::LightType::Spot && stage.lampMoves) {
        for (const LampOverride& move : *stage.lampMoves) {
            if (distanceSq(move.light, cameWith) >= 0.01f) continue;
            light.position = move.pos;
            light.direction = move.dir;
            break;
        }
    }
    if (stage.inUse && stage.lightMoves) {
        for (const LightPlacement& move : *stage.lightMoves) {
            // This compares with the current position, not the incoming one, so a spot light
            // already shifted by a lamp move is looked up at its new place.
            if (distanceSq(move.from, light.position) >= 1e-4f) continue;
            light.position = move.to;
            break;
        }
    }
    if (!light.enabled || lights.size() >= size_t(kMaxFrameLights)) return;
    // Duplicates are judged after the moves, by type, position and direction but not by colour.
    // The first one stays, and leaving here also skips the later one's copies and glow.
    for (const FrameLight& f : lights)
        if (f.light.type == light.type && distanceSq(f.light.position, light.position) < 1e-6f &&
            distanceSq(f.light.direction, light.direction) < 1e-6f)
            return;
    FrameLight entry;
    entry.light = light;
    entry.environment = environment;
    entry.flicker = flicker;
    lights.push_back(entry);
    if (typed) glows.push_back({light.position, glowColour, glowStrength});
    if (!stage.inUse || !stage.copies) return;
    for (const LightPlacement& copy : *stage.copies) {
        if (lights.size() >= size_t(kMaxFrameLights)) break;
        // Copies are found by the incoming position, and each takes the finished entry with only
        // its position changed. They do not pass the duplicate test above.
        if (distanceSq(copy.from, cameWith) >= 1e-4f) continue;
        FrameLight c = entry;
        c.light.position = copy.to;
        lights.push_back(c);
        if (typed) glows.push_back({copy.to, glowColour, glowStrength});
    }
}

float lightFalloff(const render::SceneLight& l, float d) {
    const float R = std::max(l.range, 0.6f);
    const float q = d / R;
    // The clamp brings the light to exactly zero at its range and beyond. With range 10, distance
    // 5 and a constant attenuation of 1, q is 0.5, c is 0.9375 and the result is about 0.88.
    const float c = std::clamp(1 - q * q * q * q, 0.0f, 1.0f);
    return c * c / std::max(l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d, 1e-4f);
}

float lampReach(const FrameLight& f, float share) {
    const render::SceneLight& l = f.light;
    const float R = std::max(l.range, 0.6f);
    // These cases take the full range: no share asked for, a practically endless range, a light
    // that is not an environment one, or a beam lamp.
    if (share <= 0 || R > 100000 || !f.environment || f.beam > 0) return R;
    auto g = [&](float d) { return lightFalloff(l, d); };
    float lo = std::min(R / 2, 1.0f), hi = R;
    const float target = share * g(lo);
    // Halves the interval 24 times, relying on a fall-off that shrinks with distance. With range
    // 10, constant attenuation 1 and share 0.5, the target is about 0.5 and the search ends near
    // 7.36. The upper bound is returned, where the fall-off is no longer above the target.
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2;
        if (g(mid) > target) lo = mid;
        else hi = mid;
    }
    return hi;
}

std::array<float, kMaxFrameLights * 20> packLightBlock(std::span<const FrameLight> lights, const LightScales& scales,
                                                       int shadowViewCount) {
    std::array<float, kMaxFrameLights * 20> out{};
    const int usable = std::min(shadowViewCount, kMaxShadowViews);
    for (size_t i = 0; i < lights.size() && i < size_t(kMaxFrameLights); ++i) {
        const FrameLight& f = lights[i];
        const render::SceneLight& l = f.light;
        float* r = out.data() + i * 20;
        const bool directional = l.type == render::LightType::Directional;
        const float s = scales.lights * (f.environment && !directional ? scales.environment : 1.0f) *
                        (l.cameraLight ? scales.cameraLight : 1.0f);
        const Vec3 d = normalize(l.direction);
        // The order is the record's layout, five groups of four floats, and has to agree with the
        // shader's block. The cone angles are stored as cosines of their halves, so 60 degrees
        // becomes 0.866. Slot 18 starts at -1, meaning no shadow.
        const float v[20] = {l.position.x,
                             l.position.y,
                             l.position.z,
                             l.range,
                             d.x,
                             d.y,
                             d.z,
                             float(int(l.type)),
                             l.diffuse[0] * s,
                             l.diffuse[1] * s,
                             l.diffuse[2] * s,
                             f.shadowBias,
                             l.attenuation0,
                             l.attenuation1,
                             l.attenuation2,
                             std::cos(l.theta / 2),
                             std::cos(l.phi / 2),
                             l.falloff,
                             -1.0f,
                             f.shadowFade};
        std::memcpy(r, v, sizeof v);
        // A point lamp reads six slots, the others one: a slot past the block is no shadow.
        const int slots = l.type == render::LightType::Point ? 6 : 1;
        // With 150 usable views a point lamp starting at view 144 just fits, as 144 + 6 is 150,
        // while one starting at 145 keeps the -1.
        if (f.shadowView >= 0 && f.shadowView + slots <= usable) r[18] = float(f.shadowView);
    }
    return out;
}

std::vector<float> packShadowBlock(std::span<const ShadowView> views, int atlasSize) {
    // All matrices come first, 150 x 16 = 2400 floats, and the tiles follow, so the tile of view i
    // starts at 2400 + 4i.
    std::vector<float> out(size_t(kMaxShadowViews) * 20, 0.0f);
    const float inv = atlasSize > 0 ? 1.0f / float(atlasSize) : 0.0f;
    for (int i = 0; i < kMaxShadowViews; ++i) {
        float* m = out.data() + size_t(i) * 16;
        float* t = out.data() + size_t(kMaxShadowViews) * 16 + size_t(i) * 4;
        if (size_t(i) < views.size()) {
            std::memcpy(m, views[size_t(i)].viewProj.m, 64);
            const ShadowView& v = views[size_t(i)];
            t[0] = float(v.tileX) * inv;
            t[1] = float(v.tileY) * inv;
            t[2] = t[3] = float(v.tileSize) * inv;
        } else {
            const Mat4 identity;
            std::memcpy(m, identity.m, 64);
        }
    }
    return out;
}

namespace {
int parseWeather(const char* v, float values[3], int& count) {
    count = 0;
    if (!v || !*v) return -1;
    if (std::strcmp(v, "0") == 0) return 0;
    if (std::strcmp(v, "1") == 0) return 1;
    float read[3] = {values[0], values[1], values[2]};
    // sscanf answers -1 if the text ends before a number, hence the floor at 0. Only an exact "0"
    // or "1" is a plain mode: "0.5" gives mode 2 with one value, and text without numbers gives
    // mode 2 with none.
    count = std::max(0, std::sscanf(v, "%f,%f,%f", &read[0], &read[1], &read[2]));
    for (int i = 0; i < count; ++i) values[i] = read[i];
    return 2;
}
} // namespace

int parseWeatherOverride(const char* text, float values[3]) {
    int count = 0;
    return parseWeather(text, values, count);
}

int readWeatherOverride(float values[3]) {
    struct Read {
        int mode = -1, count = 0;
        float values[3] = {0, 0, 0};
    };
    // The switch is parsed at the first call and the result kept for the rest of the run.
    static const Read once = [] {
        Read r;
        r.mode = parseWeather(switches::text(Switch::Weather), r.values, r.count);
        return r;
    }();
    // Only the values actually read are copied, so "0.4,2" leaves the caller's third value as it
    // was.
    for (int i = 0; i < once.count; ++i) values[i] = once.values[i];
    return once.mode;
}

std::array<float, 2> nearFadeUniform(const Mat4& p, float end, bool off) {
    // A zero in element 11 means that w does not depend on depth, so the projection is not a
    // perspective one. The last test guards the division below.
    if (off || end <= 0 || p.m[11] == 0 || p.m[10] + 1 <= 1e-6f) return {0, 0};
    // Solves for the depth that lands on -1 after the divide by w. Near 0.1 and far 100 give
    // elements of about 1.002 and -0.2002, and 0.2002 / 2.002 is 0.1 again.
    const float near = -p.m[14] / (p.m[10] + 1);
    if (near > 0 && end > near) return {near, end};
    return {0, 0};
}

} // namespace vorn::remastered
