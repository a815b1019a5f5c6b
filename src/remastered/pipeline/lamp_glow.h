#pragma once
// Small operations the draws and the sprites share: the lamp whose light a glowing surface
// belongs to, a lamp's sprite moved onto the object that carries the lamp, the tint and flicker
// of a lamp's halo and the mean luminance of a sky texture.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

struct LampGlow;
struct LightPlacement;
struct StageLamp;

// The glow record nearest to the centre within 1.5 units (an earlier one wins a tie), or none.
const LampGlow* nearestLampGlow(const std::vector<LampGlow>& glows, const Vec3& centre);

// A sprite (gfx or light sprite) of a lamp the stage places on the object that carries it (the
// "stages" placements of lights.json): its world matrix moved by (target - source) of the
// first placement with sprites whose source lies within 1 cm of the sprite; else, and for
// other kinds, its own world matrix. A copied lamp keeps its sprite where it is: its copy is
// a sprite of its own.
Mat4 stageSpriteOverride(const render::DynamicMesh& object, const std::vector<LightPlacement>* placements);

// The tint of a lamp's halo standing at a point: the lamp whose sprite stands within 1 cm of
// it, or, for the halo of a copied lamp, the lamp whose sprite stands at the source of the first
// copy with sprites whose target lies within 1 cm of it. The tint is the lamp type's colour
// brought to full strength (over its largest channel) times its "halo" and its flicker level
// at the time; false when no lamp is found.
bool lampHaloTint(std::span<const StageLamp> lamps, const std::vector<LightPlacement>* copies, const Vec3& at,
                  float time, Vec3& tint);

// The geometric mean of the linear luminance of RGBA8 texels (each channel (c / 255)^2.2,
// luminance floored at 0.0001); 0 for no texels.
float meanLuminance(const uint8_t* rgba, size_t texels);

} // namespace vorn::remastered
