/*
 * Sums and ranks the frame's lights on the CPU, for a point in the world or for the eye. Point
 * queries take a light's weight from its fall-off, its spot cone and the look's scales, then add
 * up colour and, if asked, a direction. Lamp selections collect the candidates in a fixed array on
 * the stack, partially sort it and write at most a handful of results. The array holds pointers
 * into the caller's span, so that span must stay alive for the call. Nothing is kept between
 * calls, so the functions can be called in any order.
 */
#include "remastered/pipeline/effect_lighting.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {
namespace {

Vec3 colourOf(const render::SceneLight& l) { return {l.diffuse[0], l.diffuse[1], l.diffuse[2]}; }


// Linear between the outer and inner cones; no cone factor right at the light.
float spotFactor(const render::SceneLight& l, const Vec3& towardsPoint, float d) {
    // Guards the division below: at the light itself there is no direction to measure against the
    // cone.
    if (d <= 1e-4f) return 1;
    const Vec3 u = towardsPoint / d;
    const float n = length(l.direction);
    // A zero direction stays a zero vector instead of dividing by zero; the dot product is then 0.
    const Vec3 a = n > 0 ? l.direction / n : Vec3{};
    const float ci = std::cos(l.theta / 2), co = std::cos(l.phi / 2);
    // The 1e-4 floor keeps the division finite when the inner and outer cones coincide.
    return std::clamp((dot(u, a) - co) / std::max(1e-4f, ci - co), 0.0f, 1.0f);
}

// A light's weight at a point for lightAt and lightDirectionAt.
float weightAt(const FrameLight& f, const LightScales& scales, const Vec3& point, float& d) {
    // Also hands back the distance in d, which lightDirectionAt reuses to normalise its vector.
    // Directional lights return before the scales are applied.
    const render::SceneLight& l = f.light;
    d = length(point - l.position);
    if (l.type == render::LightType::Directional) return 0.5f;
    float w = frameLightFalloff(l, d);
    if (l.type == render::LightType::Spot) w *= spotFactor(l, point - l.position, d);
    return w * (f.environment ? scales.environment : 1.0f) * scales.lights;
}

} // namespace

float frameLightFalloff(const render::SceneLight& l, float d) {
    if (l.type == render::LightType::Directional) return 1;
    // Returning here also keeps a zero range out of the division below.
    if (d >= l.range) return 0;
    const float q = d / l.range;
    // At half the range q^4 is 0.0625, so s is 0.9375 and the window s * s about 0.88: it stays
    // near 1 for long and reaches 0 at the range without a step.
    const float s = std::clamp(1 - q * q * q * q, 0.0f, 1.0f);
    return s * s / std::max(1e-4f, l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d);
}

float coneFalloff(const Vec3& axis, float spread, const Vec3& direction) {
    const float w = std::atan(spread);
    // Rounding can push the dot product of unit vectors just past 1, where acos gives no number;
    // hence the clamp.
    const float angle = std::acos(std::clamp(dot(axis, direction), -1.0f, 1.0f));
    // With spread 1 the half-angle is 45 degrees: full strength up to 15.75 degrees, nothing from
    // 99 degrees on. A spread of 0 or less gives 0.
    const float t = w > 0 ? std::clamp((2.2f * w - angle) / (1.85f * w), 0.0f, 1.0f) : 0.0f;
    return t * t * (3 - 2 * t);
}

Vec3 lightAt(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& point) {
    Vec3 sum{};
    float d = 0;
    for (const FrameLight& f : lights) sum += colourOf(f.light) * weightAt(f, scales, point, d);
    return sum;
}

Vec3 lightDirectionAt(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& point,
                      Vec3& direction) {
    Vec3 colour{}, towards{};
    for (const FrameLight& f : lights) {
        const render::SceneLight& l = f.light;
        float d = 0;
        const Vec3 c = colourOf(l) * weightAt(f, scales, point, d);
        Vec3 to{0, 1, 0};
        if (l.type == render::LightType::Directional) {
            const float n = length(l.direction);
            // A directional light's vector points the way the light travels, so it is negated to
            // point towards the source.
            if (n > 1e-5f) to = l.direction * (-1 / n);
        } else if (d > 1e-4f) {
            to = (l.position - point) / d;
        }
        colour += c;
        // Weighted by luminance, so a bright lamp turns the result more than a dim one.
        towards += to * (0.3f * c.x + 0.59f * c.y + 0.11f * c.z);
    }
    // Equal lights on opposite sides cancel out here; the direction then falls back to straight up
    // although the colour is not black.
    const float n = length(towards);
    direction = n > 1e-6f ? towards / n : Vec3{0, 1, 0};
    return colour;
}

int volumeLamps(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& eye,
                std::array<std::array<float, 4>, 8>& positions, std::array<std::array<float, 4>, 8>& colours) {
    // At most 64 lights: the nearest nine are found on the stack.
    std::array<std::pair<float, const FrameLight*>, kMaxFrameLights> near{};
    size_t count = 0;
    for (const FrameLight& f : lights) {
        // Once the array is full, further lights are skipped in list order, whatever their
        // distance.
        if (f.light.type == render::LightType::Directional || count == near.size()) continue;
        const Vec3 d = f.light.position - eye;
        // Squared distances are enough for sorting; the roots are taken later, where real
        // distances are needed.
        near[count++] = {dot(d, d), &f};
    }
    const auto byDistance = [](const auto& a, const auto& b) { return a.first < b.first; };
    const size_t kept = std::min<size_t>(count, 9);
    std::partial_sort(near.begin(), near.begin() + kept, near.begin() + count, byDistance);
    const int n = int(std::min<size_t>(count, 8));
    // The ninth lamp is never written; its distance is where the fade reaches 0. With the ninth at
    // 20, soft is 4: a lamp at 18 gets half its colour, one at 16 or nearer all of it. With eight
    // lamps or fewer the huge cut leaves every fade at 1.
    const float cut = count > 8 ? std::sqrt(near[8].first) : 1e9f;
    const float soft = std::max(1.0f, 0.2f * cut);
    const float scale = scales.environment * scales.lights * 0.5f;
    for (int i = 0; i < n; ++i) {
        const render::SceneLight& l = near[size_t(i)].second->light;
        positions[size_t(i)] = {l.position.x, l.position.y, l.position.z, std::max(1.0f, l.range)};
        const float fade = std::clamp((cut - std::sqrt(near[size_t(i)].first)) / soft, 0.0f, 1.0f);
        const Vec3 c = colourOf(l) * (scale * fade);
        colours[size_t(i)][0] = c.x;
        colours[size_t(i)][1] = c.y;
        colours[size_t(i)][2] = c.z;
    }
    return n;
}

} // namespace vorn::remastered

namespace vorn::remastered {

RainLamps rainLamps(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& eye) {
    // A negative base with a fractional exponent gives no number, hence the floor at 0.
    const auto linear = [](float c) { return std::pow(std::max(0.0f, c), 2.2f); };
    std::array<std::pair<float, const FrameLight*>, kMaxFrameLights> ranked{};
    size_t count = 0;
    for (const FrameLight& f : lights) {
        const render::SceneLight& l = f.light;
        if (l.type == render::LightType::Directional || count == ranked.size()) continue;
        const float d = length(l.position - eye);
        if (!(d <= l.range + 14)) continue; // also leaves out what is not a number
        const Vec3 c{linear(l.diffuse[0]), linear(l.diffuse[1]), linear(l.diffuse[2])};
        // Capping the distance at half the range keeps a lamp in the ranking when the eye is
        // outside its reach. With range 10 and the eye 20 away, the lamp passes the test above and
        // is weighed as if at 5, where its real distance would give 0.
        const float w = frameLightFalloff(l, std::min(d, 0.5f * l.range)) * (0.299f * c.x + 0.587f * c.y + 0.114f * c.z) *
                        (f.environment ? scales.environment : 1.0f) * scales.lights;
        // A weight that is not a number would break the strict ordering the sort relies on.
        if (std::isfinite(w)) ranked[count++] = {w, &f};
    }
    const size_t kept = std::min<size_t>(count, kRainLamps);
    std::partial_sort(ranked.begin(), ranked.begin() + long(kept), ranked.begin() + long(count),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    RainLamps out;
    out.count = int(kept);
    for (size_t i = 0; i < kept; ++i) {
        const FrameLight& f = *ranked[i].second;
        const render::SceneLight& l = f.light;
        const float s = (f.environment ? scales.environment : 1.0f) * scales.lights * 0.5f;
        out.position[i] = {l.position.x, l.position.y, l.position.z, l.range};
        out.colour[i] = {linear(l.diffuse[0]) * s, linear(l.diffuse[1]) * s, linear(l.diffuse[2]) * s, l.attenuation2};
        const bool spot = l.type == render::LightType::Spot;
        // No cosine reaches -2, so a light without a cone cannot be mistaken for a spot.
        out.attenuation[i] = {l.attenuation0, l.attenuation1, spot ? std::cos(l.phi / 2) : -2.0f,
                              spot ? std::cos(l.theta / 2) : 1.0f};
        const float n = length(l.direction);
        out.direction[i] = n > 0 ? l.direction / n : Vec3{};
    }
    return out;
}

} // namespace vorn::remastered
