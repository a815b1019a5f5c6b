#include "remastered/pipeline/lamp_glow.h"

#include <cmath>

#include "remastered/lighting/frame_lights.h"
#include "remastered/pipeline/effect_files.h"

namespace vorn::remastered {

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

Mat4 stageSpriteOverride(const render::DynamicMesh& object, const std::vector<LightPlacement>* copies) {
    const bool sprite = object.kind == render::EffectKind::GfxSprite || object.kind == render::EffectKind::LightSprite;
    if (!sprite || !copies) return object.world;
    for (const LightPlacement& copy : *copies) {
        if (!copy.sprite) continue;
        const Vec3 d = copy.spriteFrom - object.position;
        if (dot(d, d) < 0.0001f) return multiply(object.world, translation(copy.spriteTo - copy.spriteFrom));
    }
    return object.world;
}

float meanLuminance(const uint8_t* rgba, size_t texels) {
    if (!rgba || texels == 0) return 0;
    float linear[256];
    for (int c = 0; c < 256; ++c) linear[c] = std::pow(float(c) / 255.0f, 2.2f);
    double sum = 0;
    for (size_t i = 0; i < texels; ++i) {
        const uint8_t* t = rgba + i * 4;
        const float l = 0.2126f * linear[t[0]] + 0.7152f * linear[t[1]] + 0.0722f * linear[t[2]];
        sum += std::log(std::max(double(l), 0.0001));
    }
    return float(std::exp(sum / double(texels)));
}

} // namespace vorn::remastered
