#pragma once
// The visible shafts of light of a frame: from the rays of the light-ray meshes, the lamp
// sprites whose spot light can be found, the stage's cone entries bound to spot lights, and
// the stage's lamp lights that spin or follow a mesh part. The lamp lights' cones are always
// kept; of the others the ones nearest to the frame's focus fill the list up to 16. The lamp
// sprites whose lamp now has a cone are marked, and the sprites do not draw them.
#include <cstddef>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "remastered/lighting/frame_lights.h"
#include "remastered/lighting/stage_lamps.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr size_t kMaxLightCones = 16;

struct LightCone {
    Vec3 apex;      // world
    Vec3 direction; // normalised, or zero
    Vec3 colour;    // linear, before the pass's own scaling
    float length = 0;
    float tangent = 0;                             // of the cone's half angle
    bool lamp = false;                             // a light-ray mesh's or a stage lamp light's
    float flash = 0, flashRadius = 0, flashAt = 0; // a stage lamp light's settings
};

// A light-ray mesh drawn this frame and its rays (in the mesh's own space).
struct LightRaySource {
    const render::MeshInstance* instance = nullptr;
    const std::vector<LightRay>* rays = nullptr;
};

// What one building reads.
struct LightConeInputs {
    float setting = 1; // "lightCones": 0 or below, no cones
    std::span<const LightRaySource> rayMeshes;
    std::span<const render::DynamicMesh> dynamics;
    std::span<const FrameLight> lights;
    std::span<const LampOverride> coneEntries; // "light": the spot's place; "pos", "dir": the cone
    std::span<const ExtraLamp> stageLamps;
    std::span<const render::MeshInstance> instances; // where lamps that follow a part find it
    float time = 0;                                  // the pipeline time the lamps spin by
    Vec3 focus;                                      // 8 m ahead of the camera
};

struct LightConeList {
    std::vector<LightCone> cones;
    std::vector<const render::DynamicMesh*> marked; // the lamp sprites with a cone

    bool owns(const render::DynamicMesh* object) const;
};

void buildLightCones(const LightConeInputs& in, LightConeList& out);

} // namespace vorn::remastered
