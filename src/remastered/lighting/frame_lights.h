#pragma once
// The frame's lights: the world's environment lights, the stage's lamp lights (following a
// mesh part, spinning), the run-time lights and the lights of short-lived effects become, in
// that order, the entries of a list of at most 64, recoloured by the stage's lamp types (with
// their flicker), moved by the stage's lamp and light moves and copied to the stage's copies.
// Also the stage's copies of its copied lamps' sprites, the reach of a lamp for its shadow and
// the packing of the list and of the shadow views into the scene programs' "LightBlock" and
// "ShadowBlock".
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "remastered/lighting/lamp_types.h"
#include "remastered/lighting/shadow_view.h"
#include "remastered/lighting/stage_lamps.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr int kMaxFrameLights = 64;
inline constexpr int kMaxShadowViews = 150;

struct FrameLight {
    render::SceneLight light;
    bool environment = false; // the world's and the stage's own lights: lamp types, shorter reach
    int shadowView = -1;      // its first shadow view, -1 none
    float shadowFade = 1;     // fade-in of its shadow, at least 0.001
    float shadowNear = 0;     // 0: the default near plane
    float shadowBias = 0;
    float beam = 0; // above 0: a beam lamp (full reach, first among the shadow lamps)
    bool noShadow = false;
    bool fire = false;
    bool missileExhaust = false;
    float flicker = 1; // the lamp type's flicker level this frame
};

// A lamp's glow that emissive meshes near it take: its position, its type's colour over the
// colour's luminance and the type's intensity times the flicker.
struct LampGlow {
    Vec3 position;
    Vec3 colour;
    float strength = 1;
};

// The stage data a gathering applies; all absent for views without a stage (the menu) and for
// the top layer.
struct LightStageData {
    bool inUse = false;
    std::span<const StageLamp> lamps; // empty when lamp types are off or not loaded
    float time = 0;                   // the pipeline time the lamps flicker by
    const std::vector<LampOverride>* lampMoves = nullptr;
    const std::vector<LightPlacement>* lightMoves = nullptr;
    const std::vector<LightPlacement>* copies = nullptr;
};

struct FrameLightList {
    std::vector<FrameLight> lights;
    std::vector<LampGlow> glows;

    void clear() {
        lights.clear();
        glows.clear();
    }
    // One light: recoloured, moved, appended unless it is off, the list is full, the list
    // already holds it or a value of it is not finite, then its copies.
    void add(const render::SceneLight& light, bool environment, const LightStageData& stage);
};

// A light of a short-lived effect (a missile's exhaust, a hit's flash): it casts no shadow.
struct EffectLight {
    render::SceneLight light;
    bool missileExhaust = false;

    // A point light of the colour (diffuse and specular, no ambient), its range and its fall-off
    // 1 / (1 + k2 d^2).
    static EffectLight point(const Vec3& at, const Vec3& colour, float range, float k2, bool missileExhaust);
};

// What one gathering reads. The top layer takes only its own lights (and keeps the glows of
// the main scene); the main scene takes the others in the order of the members.
struct LightGather {
    bool topLayer = false;
    std::span<const render::SceneLight> environment, runtime, topLayerLights;
    std::span<const render::MeshInstance> instances; // where lamps that follow a part find it
    std::span<const ExtraLamp> stageLamps;
    std::span<const EffectLight> effects;
    LightStageData stage; // its time turns the spinning lamps too
};

// Where a lamp that follows a mesh part stands this frame: the first instance bearing the
// part's name carries the lamp's local place and direction (normalised, zero when zero); false
// when no instance bears it.
bool placeBoundLight(std::span<const render::MeshInstance> instances, const LampBehaviour& settings,
                     render::SceneLight& light);

// The frame light list and what it keeps across frames: the stage's lamp types, the copies of
// the copied lamps' sprites and the counts last logged.
class FrameLighting {
public:
    FrameLightList list;
    LampTypes lampTypes;

    // Rebuilds the list (the main scene's, or the top layer's); the main gathering logs at
    // debug level whenever the environment or frame light count changes.
    void gather(const LightGather& in);

    // The copies of the world's light sprites that the stage's copies with sprites move,
    // made for the world and frame given; objectCopies answers them only while both match.
    void placeObjectCopies(const render::RenderWorld& world, const std::vector<LightPlacement>* copies, uint32_t frame);
    std::span<const render::DynamicMesh> objectCopies(const render::RenderWorld& world, uint32_t frame) const;

private:
    std::vector<render::DynamicMesh> copies_;
    const render::RenderWorld* copiesWorld_ = nullptr;
    uint32_t copiesFrame_ = 0;
    size_t loggedEnvironment_ = SIZE_MAX, loggedFrame_ = SIZE_MAX;
};

float luminance(const Vec3& c);

// A point or spot light's fall-off at distance d: the smooth end at its range over its
// attenuation.
float lightFalloff(const render::SceneLight& light, float d);

// The distance at which a lamp stops mattering for its shadow: the range, or for an
// environment lamp with moving casters sharing the reach the distance where its fall-off drops
// to share x its value at min(R/2, 1) m.
float lampReach(const FrameLight& light, float shadowMoverShare);

// The scales the light block's colours take (the look's "lights", the settings' "lightScale"
// for environment lights that are not directional, the look's "cameraLight").
struct LightScales {
    float lights = 1;
    float environment = 1;
    float cameraLight = 1;
};
// The 64 records of 20 floats of "LightBlock" (records past the list are zero). A light whose
// shadow slots would reach past the 150 shadow views casts no shadow.
std::array<float, kMaxFrameLights * 20> packLightBlock(std::span<const FrameLight> lights, const LightScales& scales,
                                                       int shadowViewCount);

// "ShadowBlock": 150 matrices, then 150 tiles (x, y, size, size) / atlas size; identity and zero
// past the views. Only the first 150 views fit.
std::vector<float> packShadowBlock(std::span<const ShadowView> views, int atlasSize);
// The count the shader is given: at most the 150 views the block holds.
inline int shaderShadowCount(size_t views) { return int(std::min<size_t>(views, kMaxShadowViews)); }

} // namespace vorn::remastered
