#pragma once
// The records the frame's effect simulations keep and the effect passes draw: the blood's
// drops, splats and bursts, and the missiles' exhausts.
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// A drop or a puff of mist in the air.
struct BloodDrop {
    Vec3 position, velocity;
    float size = 0, age = 0, life = 0, floor = 0;
    uint8_t mist = 0;       // a puff of mist: slows down, never lands
    uint8_t smallSplat = 0; // leaves a small splat whatever its size
};
// A stain where blood landed.
struct BloodSplat {
    Vec3 position;               // 2 cm below the floor it marks
    float direction[2] = {1, 0}; // unit x and z
    float size = 0, stretch = 1, birth = 0, variant = 0;
};
// A spray at a wound.
struct BloodBurst {
    render::EmitterIdentity emitter;
    Vec3 origin, direction, offset, startOrigin;
    float size = 0, startTime = 0, random = 0;
    int32_t variant = 0;
    bool mirrored = false;
};

// One missile's exhaust: its flame while it flies, its smoke trail until that has faded.
struct MissileExhaust {
    int32_t id = 0;
    Vec3 launch;    // where the trail starts
    Vec3 position;  // the missile's current or last position
    Vec3 direction; // of flight
    float age = 0;  // since launch; grows by the simulated time after the missile is gone
    float sinceGone = 0;
    uint8_t gone = 0;
    uint8_t seen = 0;
    float phase = 0; // in [0, 31), from the first position
};

} // namespace vorn::remastered
