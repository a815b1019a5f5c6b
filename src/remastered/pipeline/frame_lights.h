#pragma once
// The frame's lights: every world light, stage lamp and run-time light becomes an entry of a
// list of at most 64, recoloured by the stage's lamp types (with their flicker), moved by the
// stage's lamp and light moves and copied to the stage's copies. Also the reach of a lamp for
// its shadow and the packing of the list and of the shadow views into the scene shader's
// "LightBlock" and "ShadowBlock".
#include <array>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "remastered/pipeline/effect_files.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

struct ShadowView;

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

// A lamp of the stage's lamp types: where it stands, its type's colour and intensity and its
// flicker level this frame (1 when it does not flicker).
struct StageLampType {
    Vec3 at;
    Vec3 colour{1, 1, 1};
    float intensity = 1;
    float flicker = 1;
};

// The stage data a gathering applies; all absent for views without a stage (the menu).
struct LightStageData {
    bool inUse = false;
    std::span<const StageLampType> lampTypes; // empty when lamp types are off or not loaded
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
    // One light: recoloured, moved, appended unless it is off, the list is full or the list
    // already holds it, then its copies.
    void add(const render::SceneLight& light, bool environment, const LightStageData& stage);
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

// VORN_WEATHER, read once: -1 unset or empty, 0 "0", 1 "1", 2 three numbers "%f,%f,%f" (those
// read go into values, the others stay).
int readWeatherOverride(float values[3]);
int parseWeatherOverride(const char* text, float values[3]);

// "uNearFade": (near plane, end), or (0, 0) when the view bakes, the hero's nested view is
// drawn, end is not above 0 or the projection is not a perspective one.
std::array<float, 2> nearFadeUniform(const Mat4& projection, float end, bool off);

} // namespace vorn::remastered
