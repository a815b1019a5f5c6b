#pragma once
// The stage's own lamp tables that the frame's lights and light cones apply: spot moves and
// cone entries (a light found by its place, with a new place and direction), the stage's lamp
// lights with their settings (spin, pitch, the shadow's near plane, the flash, the beam, and
// the mesh part a lamp follows), the rays of light-ray meshes and the lights' moves and copies.
#include <cmath>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// How far from the origin a lamp, a light or a grate may stand on any stage's map (a thousand
// kilometres on each axis): one past it could only light or steam nothing, and its squared
// distances leave a float's range. A number past a float's range is no place either.
inline constexpr float kMapReach = 1e6f;
inline bool onMap(const Vec3& p) {
    return finite(p) && std::fabs(p.x) <= kMapReach && std::fabs(p.y) <= kMapReach && std::fabs(p.z) <= kMapReach;
}

// A light found within reach of "light" that takes "pos" and "dir" (a spot move), or the cone
// of the spot light at "light" (a cone entry: its apex and direction).
struct LampOverride {
    Vec3 light, pos, dir;
};

// The settings of one of the stage's lamp lights.
struct LampBehaviour {
    Vec3 position;
    float spin = 0, pitch = 0, shadowNear = 0, flash = 0, flashRadius = 0, flashAt = 0, beam = 1.0f;
    bool castsShadows = true;
    std::string follow;        // the mesh part the lamp is bound to; empty when none
    Vec3 followPos, followDir; // its place and direction in that part's own space
};

// One of the stage's lamp lights (a spot) with its settings.
struct ExtraLamp {
    render::SceneLight light;
    LampBehaviour behaviour;
};

// One shaft of light of a light-ray mesh, in the mesh's own space.
struct LightRay {
    Vec3 position, direction;
    float length = 0, tangent = 0, intensity = 1;
};

// A light moved from "from" to "to" (a light move), or copied there (a copy), with the copy's
// light sprite moved along when both sprite places are given.
struct LightPlacement {
    Vec3 from, to;
    bool sprite = false;
    Vec3 spriteFrom, spriteTo;
};

// A lamp's direction turned by spin radians a second over the time about the vertical and
// tilted to its pitch; a direction without a horizontal part stays as it is.
Vec3 spunDirection(const Vec3& direction, float spin, float pitch, float time);

} // namespace vorn::remastered
