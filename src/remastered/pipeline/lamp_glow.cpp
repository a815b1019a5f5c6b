/*
 * Links glowing surfaces, sprites and halos to their lamps by position alone, since none of them
 * is matched by a name or index. nearestLampGlow takes the closest record within a radius, while
 * the sprite and halo functions accept only a near-exact match of 1 cm. meanLuminance stands apart
 * and reduces raw texels to one brightness. Nothing is kept between calls.
 */
#include "remastered/pipeline/lamp_glow.h"

#include <algorithm>
#include <cmath>

#include "remastered/lighting/frame_lights.h"
#include "remastered/lighting/lamp_types.h"
#include "remastered/pipeline/effect_files.h"

namespace vorn::remastered {

// The result points into glows and is good only while that vector is unchanged. A record exactly
// 1.5 units away does not count.
const LampGlow* nearestLampGlow(const std::vector<LampGlow>& glows, const Vec3& c) {
    const LampGlow* best = nullptr;
    float bestDistance = 2.25f; // 1.5 units, squared
    for (const LampGlow& g : glows) {
        const Vec3 d = g.position - c;
        const float squared = dot(d, d);
        if (squared < bestDistance) {
            bestDistance = squared;
            best = &g;
        }
    }
    return best;
}

Mat4 stageSpriteOverride(const render::DynamicMesh& object, const std::vector<LightPlacement>* placements) {
    const bool sprite = object.kind == render::EffectKind::GfxSprite || object.kind == render::EffectKind::LightSprite;
    if (!sprite || !placements) return object.world;
    for (const LightPlacement& p : *placements) {
        if (!p.sprite) continue;
        const Vec3 d = p.spriteFrom - object.position;
        if (dot(d, d) < 0.0001f) return multiply(object.world, translation(p.spriteTo - p.spriteFrom));
    }
    return object.world;
}

bool lampHaloTint(std::span<const StageLamp> lamps, const std::vector<LightPlacement>* copies, const Vec3& at,
                  float time, Vec3& tint) {
    const StageLamp* lamp = lampEntryAt(lamps, at);
    if (!lamp && copies)
        for (const LightPlacement& c : *copies) {
            const Vec3 d = c.spriteTo - at;
            if (!c.sprite || dot(d, d) >= 0.0001f) continue;
            // A copy whose source has no lamp does not end the search; later copies are still
            // tried.
            if ((lamp = lampEntryAt(lamps, c.spriteFrom))) break;
        }
    if (!lamp) return false;
    const Vec3& k = lamp->colour;
    // Colour (2, 1, 0.5) with flicker 0.5 and halo 1 gives (0.5, 0.25, 0.125). The floor of 0.001
    // keeps a black lamp from dividing by zero.
    tint = k * (flickerLevel(*lamp, time) * lamp->halo / std::max({k.x, k.y, k.z, 0.001f}));
    return true;
}

float meanLuminance(const uint8_t* rgba, size_t texels) {
    if (!rgba || texels == 0) return 0;
    float linear[256];
    for (int c = 0; c < 256; ++c) linear[c] = std::pow(float(c) / 255.0f, 2.2f);
    double sum = 0;
    for (size_t i = 0; i < texels; ++i) {
        const uint8_t* t = rgba + i * 4;
        const float l = 0.2126f * linear[t[0]] + 0.7152f * linear[t[1]] + 0.0722f * linear[t[2]];
        // Without the floor one black texel would add minus infinity and pull the whole mean to 0.
        // Luminances 1 and 0.01 average to 0.1.
        sum += std::log(std::max(double(l), 0.0001));
    }
    return float(std::exp(sum / double(texels)));
}

} // namespace vorn::remastered
