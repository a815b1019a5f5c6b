/*
 * Builds the frame's light list and packs it, with the shadow views, into flat float arrays for
 * the shader blocks. gather empties the list and passes its sources one by one through
 * FrameLightList::add, which recolours, moves, filters and copies each light. Since add may refuse
 * a light, gather compares the list's size before and after the call and sets the per-lamp shadow
 * values only when it grew. packLightBlock reads finished entries, so an entry's shadow view, fade
 * and bias must be in place before packing. Sprite copies live outside the list, stamped with the
 * world and frame they were made for.
 */
#include "remastered/lighting/frame_lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/log.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

float distanceSq(const Vec3& a, const Vec3& b) { return dot(a - b, a - b); }

Vec3 rgb(const std::array<float, 4>& c) { return {c[0], c[1], c[2]}; }

// A light whose every value is a finite number: anything else would reach the programs as a
// NaN and blacken whatever it lights.
bool finiteLight(const render::SceneLight& l) {
    for (const auto* c : {&l.diffuse, &l.specular, &l.ambient})
        for (float v : *c)
            if (!std::isfinite(v)) return false;
    for (float v : {l.range, l.falloff, l.attenuation0, l.attenuation1, l.attenuation2, l.theta, l.phi})
        if (!std::isfinite(v)) return false;
    return finite(l.position) && finite(l.direction);
}

} // namespace

// The weights sum to 1, so a grey (v, v, v) has luminance v, and scaling a colour by k scales its
// luminance by k; the recolouring in add relies on both.
float luminance(const Vec3& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

void FrameLightList::add(const render::SceneLight& in, bool environment, const LightStageData& stage) {
    render::SceneLight light = in;
    // Lamp types, lamp moves and copies match a light by the place it arrived with, so that is
    // kept before a move changes it. Light moves compare with the position after a lamp move
    // instead, so the two can chain.
    const Vec3 cameWith = in.position;
    float flicker = 1;
    bool typed = false;
    Vec3 glowColour;
    float glowStrength = 1;
    if (environment && stage.inUse) {
        for (const StageLamp& lamp : stage.lamps) {
            if (distanceSq(lamp.at, cameWith) >= 1e-4f) continue;
            const float level = flickerLevel(lamp, stage.time);
            // The floor keeps a black lamp colour from causing a division by zero.
            const float lt = std::max(1e-4f, luminance(lamp.colour));
            for (std::array<float, 4>* c : {&light.diffuse, &light.specular}) {
                const float l = luminance(rgb(*c));
                // Takes the lamp's hue but keeps the light's own brightness. With l = 0.5, lt =
                // 0.25, level 1 and intensity 2, k is 4 and the new luminance 4 x 0.25 = 1, the
                // old one times the intensity. The fourth component and the ambient colour stay as
                // they came.
                const float k = l / lt * level * lamp.intensity;
                (*c)[0] = k * lamp.colour.x;
                (*c)[1] = k * lamp.colour.y;
                (*c)[2] = k * lamp.colour.z;
            }
            typed = true;
            flicker = level;
            glowColour = lamp.colour / lt;
            glowStrength = lamp.intensity * level;
            break;
        }
    }
    // Matching is looser here than for lamp types and light moves: a squared distance of 0.01 is
    // 0.1 units, theirs of 1e-4 is 0.01 units. The first match wins.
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
            if (distanceSq(move.from, light.position) >= 1e-4f) continue;
            light.position = move.to;
            break;
        }
    }
    // Tested after recolouring and moving, so that a value the stage data spoiled is caught as
    // well.
    if (!light.enabled || lights.size() >= size_t(kMaxFrameLights) || !finiteLight(light)) return;
    // Type, place and direction alone decide what is a duplicate, whatever the colour or range.
    // The earlier light stays, so the order in which gather feeds its sources matters. Returning
    // here also keeps the copies from being made twice.
    for (const FrameLight& f : lights)
        if (f.light.type == light.type && distanceSq(f.light.position, light.position) < 1e-6f &&
            distanceSq(f.light.direction, light.direction) < 1e-6f)
            return;
    FrameLight entry;
    entry.light = light;
    entry.environment = environment;
    entry.flicker = flicker;
    lights.push_back(entry);
    // Pushed only once the light is in the list, so a refused light leaves no glow behind.
    if (typed) glows.push_back({light.position, glowColour, glowStrength});
    if (!stage.inUse || !stage.copies) return;
    for (const LightPlacement& copy : *stage.copies) {
        if (lights.size() >= size_t(kMaxFrameLights)) break;
        // The finite test above covered the light's own position, so each copy's new place needs
        // its own. Copies are not compared with the lights already listed.
        if (distanceSq(copy.from, cameWith) >= 1e-4f || !finite(copy.to)) continue;
        FrameLight c = entry;
        c.light.position = copy.to;
        lights.push_back(c);
        if (typed) glows.push_back({copy.to, glowColour, glowStrength});
    }
}

EffectLight EffectLight::point(const Vec3& at, const Vec3& colour, float range, float k2, bool missileExhaust) {
    EffectLight e;
    e.missileExhaust = missileExhaust;
    render::SceneLight& l = e.light;
    l.type = render::LightType::Point;
    l.position = at;
    l.diffuse = l.specular = {colour.x, colour.y, colour.z, 1};
    l.ambient = {0, 0, 0, 0};
    // A fixed direction of length 1 can be normalised when packed, and leaves the duplicate test
    // in add to tell point effects apart by position alone.
    l.direction = {0, 0, 1};
    l.range = range;
    l.falloff = 1;
    l.attenuation0 = 1;
    l.attenuation1 = 0;
    l.attenuation2 = k2;
    l.enabled = true;
    return e;
}

bool placeBoundLight(std::span<const render::MeshInstance> instances, const LampBehaviour& settings,
                     render::SceneLight& light) {
    for (const render::MeshInstance& i : instances) {
        if (!i.part || i.part->name != settings.follow) continue;
        light.position = transformPoint(i.world, settings.followPos);
        // The instance's matrix may scale, so the turned direction is brought back to length 1; a
        // zero length would otherwise divide by zero.
        const Vec3 d = rotateVector(i.world, settings.followDir);
        const float len = length(d);
        light.direction = len > 0 ? d / len : Vec3{};
        return true;
    }
    return false;
}

void FrameLighting::gather(const LightGather& in) {
    list.lights.clear();
    if (!in.topLayer) list.glows.clear();
    // With inUse false, add skips recolouring, moves and copies altogether.
    const LightStageData none;
    const LightStageData& stage = in.topLayer ? none : in.stage;
    if (in.topLayer) {
        for (const render::SceneLight& l : in.topLayerLights) list.add(l, false, stage);
        return;
    }
    for (const render::SceneLight& l : in.environment) list.add(l, true, stage);
    for (size_t j = 0; j < in.stageLamps.size(); ++j) {
        const ExtraLamp& lamp = in.stageLamps[j];
        render::SceneLight l = lamp.light;
        const LampBehaviour& b = lamp.behaviour;
        if (!b.follow.empty() && !placeBoundLight(in.instances, b, l)) continue;
        // Spinning comes after following, so a bound lamp turns from the direction its part gives
        // it this frame. A lamp whose part no instance bears was already left out.
        if (b.spin != 0 || b.pitch != 0) l.direction = spunDirection(l.direction, b.spin, b.pitch, stage.time);
        // If add accepts the light, this is its index, because its copies are appended behind it.
        const size_t before = list.lights.size();
        list.add(l, true, stage);
        if (list.lights.size() == before) continue;
        list.lights[before].shadowNear = b.shadowNear;
        list.lights[before].noShadow = !b.castsShadows;
    }
    // Passing false keeps lamp types and glows away from these lights, but the stage's moves and
    // copies still apply to them.
    for (const render::SceneLight& l : in.runtime) list.add(l, false, stage);
    for (const EffectLight& e : in.effects) {
        const size_t before = list.lights.size();
        list.add(e.light, false, stage);
        if (list.lights.size() == before) continue;
        list.lights[before].noShadow = true;
        list.lights[before].missileExhaust = e.missileExhaust;
    }
    // The top layer has returned by now and so cannot disturb these counts. They start at
    // SIZE_MAX, which makes the first main gathering log.
    if (in.environment.size() == loggedEnvironment_ && list.lights.size() == loggedFrame_) return;
    loggedEnvironment_ = in.environment.size();
    loggedFrame_ = list.lights.size();
    logDebug("modern: {} environment lights, {} runtime, {} in frame", in.environment.size(), in.runtime.size(),
             list.lights.size());
    for (size_t i = 0; i < list.lights.size() && i < 4; ++i) {
        const render::SceneLight& l = list.lights[i].light;
        logDebug("  light {} type {} pos ({:.2f},{:.2f},{:.2f}) range {:.2f} diffuse {:.2f}", i, int(l.type),
                 l.position.x, l.position.y, l.position.z, l.range, l.diffuse[0]);
    }
}

void FrameLighting::placeObjectCopies(const render::RenderWorld& world, const std::vector<LightPlacement>* copies,
                                      uint32_t frame) {
    copies_.clear();
    // Stamped before the early return, so a frame without copies answers with an empty list.
    copiesWorld_ = &world;
    copiesFrame_ = frame;
    if (!copies) return;
    for (const render::DynamicMesh& d : world.dynamicMeshes) {
        if (d.kind != render::EffectKind::LightSprite) continue;
        for (const LightPlacement& c : *copies) {
            if (!c.sprite || distanceSq(c.spriteFrom, d.position) >= 1e-4f) continue;
            // Shifting by the difference keeps the sprite's small offset from spriteFrom: with x
            // going from 1 to 4, a sprite at 1.005 lands at 4.005.
            const Vec3 by = c.spriteTo - c.spriteFrom;
            render::DynamicMesh copy = d;
            copy.world = multiply(d.world, translation(by));
            copy.position = d.position + by;
            copies_.push_back(copy);
        }
    }
}

std::span<const render::DynamicMesh> FrameLighting::objectCopies(const render::RenderWorld& world,
                                                                 uint32_t frame) const {
    if (copiesWorld_ != &world || copiesFrame_ != frame) return {};
    return copies_;
}

// The window c reaches zero at the range, so the light ends without an edge. With range 10,
// attenuation 1, 0, 0 and d = 5, q is 0.5, c is 0.9375 and the result about 0.88. The floors guard
// both divisions.
float lightFalloff(const render::SceneLight& l, float d) {
    const float R = std::max(l.range, 0.6f);
    const float q = d / R;
    const float c = std::clamp(1 - q * q * q * q, 0.0f, 1.0f);
    return c * c / std::max(l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d, 1e-4f);
}

float lampReach(const FrameLight& f, float share) {
    const render::SceneLight& l = f.light;
    const float R = std::max(l.range, 0.6f);
    if (share <= 0 || R > 100000 || !f.environment || f.beam > 0) return R;
    // Bisection, which counts on the fall-off shrinking with distance. With R = 10, attenuation 1,
    // 0, 1 and share 0.1, the value at 1 is about 0.5, the target 0.05 and the answer about 4.2.
    // The upper bound is returned, so the reach is not cut short of the target.
    auto g = [&](float d) { return lightFalloff(l, d); };
    float lo = std::min(R / 2, 1.0f), hi = R;
    const float target = share * g(lo);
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
        // The order of these 20 values is the record's layout. theta and phi are full cone angles,
        // hence the halves: a phi of 60 degrees stores cos 30, about 0.866. Slot 18 starts as -1,
        // no shadow.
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
        // A record that scaling took beyond the float range stays zero: no light at all.
        if (!std::all_of(std::begin(v), std::end(v), [](float x) { return std::isfinite(x); })) continue;
        std::memcpy(r, v, sizeof v);
        // A point lamp reads six slots, the others one: a slot past the block is no shadow.
        const int slots = l.type == render::LightType::Point ? 6 : 1;
        // With 150 usable views, a point light at view 144 just fits (144 + 6 = 150), while one at
        // 145 stays at -1.
        if (f.shadowView >= 0 && f.shadowView + slots <= usable) r[18] = float(f.shadowView);
    }
    return out;
}

std::vector<float> packShadowBlock(std::span<const ShadowView> views, int atlasSize) {
    std::vector<float> out(size_t(kMaxShadowViews) * 20, 0.0f);
    const float inv = atlasSize > 0 ? 1.0f / float(atlasSize) : 0.0f;
    for (int i = 0; i < kMaxShadowViews; ++i) {
        float* m = out.data() + size_t(i) * 16;
        // Tiles start behind all the matrices, at float 150 x 16 = 2400, so view 2 has its matrix
        // at 32 and its tile at 2408. A tile at x 1024 of size 512 in an atlas of 4096 becomes
        // 0.25 and 0.125.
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

} // namespace vorn::remastered
