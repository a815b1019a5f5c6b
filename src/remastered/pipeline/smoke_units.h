#pragma once
// The pass units of the blasts' dust and the beams' light: the volumetric smoke with the blast
// warp (the blast list's ageing, the rotor-wash rings, the wrecks' plumes and the missiles'
// trails handed to one march), and the light cones and glare discs of the frame's beams.
#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "remastered/effects/blast_warp.h"
#include "remastered/effects/light_beams.h"
#include "remastered/effects/volume_smoke.h"
#include "remastered/pipeline/frame_pass_units.h"
#include "remastered/pipeline/rotor_wash.h"

namespace vorn::remastered {

// The rotor wash's values the smoke reads (VORN_ROTOR_WASH replaces them for the pipeline).
struct WashLook {
    float strength = 0.3f, speed = 2.5f, size = 2.0f;
};

// Appends the rotor-wash rings after the blasts already in the arrays, up to eight in all:
// each a blow-like ring (negative density) that thins with the wash's strength. lightAt gives
// the light 1 m above the ground under a ring.
template <class LightAt>
int blastWaves(SmokeBlasts& arrays, std::span<const RotorRing> rings, const WashLook& wash, float clock,
               float waveSmoke, const SmokeLook& look, LightAt&& lightAt) {
    const float k = std::max(0.01f, waveSmoke) * wash.strength * look.ring[0] / std::max(0.001f, look.ring[1]);
    for (const RotorRing& r : rings) {
        if (arrays.count >= kMaxSmokeBlasts) break;
        const Vec3 centre{r.position.x, r.groundHeight + 0.5f, r.position.z};
        arrays.add(centre, (clock - r.birth) * wash.speed, wash.size, r.phase, r.groundHeight,
                   -std::max(1e-4f, k * r.strength), lightAt(Vec3{r.position.x, r.groundHeight + 1, r.position.z}));
    }
    return arrays.count;
}

std::unique_ptr<FramePassUnit> makeVolumeSmokeUnit();
std::unique_ptr<FramePassUnit> makeLightBeamUnit();

} // namespace vorn::remastered
