#pragma once
// Three small operations the draws and the sprites share: the lamp whose light a glowing
// surface belongs to, a copied lamp's sprite moved to its copy and the mean luminance of a sky
// texture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

struct LampGlow;
struct LightPlacement;

// The glow record nearest to the centre within 1.5 units (an earlier one wins a tie), or none.
const LampGlow* nearestLampGlow(const std::vector<LampGlow>& glows, const Vec3& centre);

// A sprite (gfx or light sprite) of a copied lamp: its world matrix moved by (target - source)
// of the first copies entry with sprites whose source lies within 1 cm of the sprite; else,
// and for other kinds, its own world matrix.
Mat4 stageSpriteOverride(const render::DynamicMesh& object, const std::vector<LightPlacement>* copies);

// The geometric mean of the linear luminance of RGBA8 texels (each channel (c / 255)^2.2,
// luminance floored at 0.0001); 0 for no texels.
float meanLuminance(const uint8_t* rgba, size_t texels);

} // namespace vorn::remastered
