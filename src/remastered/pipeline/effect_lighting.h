#pragma once
// What the effects ask of the frame's light list on the CPU: the light arriving at a point
// (the scene shader's sum less its shadows and soft spot edge), the main direction it comes
// from, the eight lamps nearest the camera for the volume shaders and a cone's soft edge (a
// lamp's flicker and the lamp whose sprite stands at a point are the lamp types' own). None of
// them keeps state or allocates beyond the call.
#include <array>
#include <cstdint>
#include <span>

#include "app/core/math.h"
#include "remastered/effects/rain_streaks.h"
#include "remastered/lighting/frame_lights.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// A frame light's weight at distance d: 1 for a directional light, 0 at or past its range,
// else the smooth window to the range over the attenuation polynomial.
float frameLightFalloff(const render::SceneLight& light, float d);

// 1 within 0.35 of the cone's half-angle (atan(spread)) of its axis, falling smoothly to 0 at
// 2.2 half-angles. axis and direction are unit vectors.
float coneFalloff(const Vec3& axis, float spread, const Vec3& direction);

// The light arriving at a point: directional lights add half their colour; the others their
// colour times their fall-off, a spot's linear cone factor, the look's "lights" value and, for
// the stage's own lights, "lightScale" (scales.environment).
Vec3 lightAt(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& point);
// The same colour, and the unit direction towards the light weighted by each light's
// brightness (straight up when there is none).
Vec3 lightDirectionAt(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& point,
                      Vec3& direction);

// The (up to) eight lamps nearest the eye for the fog and smoke volumes: positions (x, y, z,
// range at least 1) and colours (r, g, b; the fourth value is left as the caller set it),
// every lamp scaled by "lightScale", the look's "lights" and 0.5, the eighth fading out as a
// ninth comes as near. Returns how many were written.
int volumeLamps(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& eye,
                std::array<std::array<float, 4>, 8>& positions, std::array<std::array<float, 4>, 8>& colours);

// The (up to) eight lamps the rain is lit by: every light but the directional ones within its
// range + 14 m of the eye, weighed by its fall-off at min(distance, half its range) times the
// luminance of its linear colour (each component max(0, c)^2.2), "lightScale" for the stage's
// own lights and the look's "lights"; the heaviest first. Their colours are the linear ones
// with the same scales and 0.5.
RainLamps rainLamps(std::span<const FrameLight> lights, const LightScales& scales, const Vec3& eye);

} // namespace vorn::remastered
