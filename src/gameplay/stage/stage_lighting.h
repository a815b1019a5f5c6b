#pragma once
// How the stage lights its frame: the clear colour, the ambient light and the fog of the
// stage file, the stage lights with their switches and the one that follows the camera,
// the lights handed to the modern pipeline's baked lighting, the fighters' own lights and
// the debug light of VORN_LIGHT_AT.
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

class Stage;
struct StageDef;

// What the frame reads of the stage file, read at load.
struct FrameLighting {
    Vec3 clearColour;                 // "render"."clearColor"
    Vec3 ambientColour;               // "ambientColor"
    bool ambientLowDetailOnly = true; // "ambient"."lowDetailOnly": the ambient only at lights detail 0
    bool fogEnabled = false;
    float fogStart = 0, fogEnd = 50;
    Vec3 fogColour;
};

// "bake": stage lights handed to the modern pipeline's baked lighting.
struct BakeList {
    bool set = false; // "bake" is an object
    float rangeScale = 1;
    std::vector<int32_t> lights; // stage-light indices, in list order
};

// The debug light of VORN_LIGHT_AT's text "x,y,z,intensity,range,from,to": a white point
// light there and its time span; false (nothing changed) unless all seven numbers read.
bool parseDebugLight(const char* text, render::SceneLight& light, float& from, float& to);

struct DebugLight {
    bool set = false;
    render::SceneLight light;
    float from = 0, to = 0;
};

class StageLighting {
public:
    // The frame's settings, checked once: a colour that is not three numbers draws black and
    // says so; a flag, number or bake entry of the wrong type fails the load (with its key).
    void readSettings(const Stage& stage);
    // One light per definition light with its switch; the camera light.
    void setupCameraLight(const StageDef& def);
    // Numbers are positions in "stageLights"; those outside it, or naming no light, are ignored.
    void switchLights(const StageDef& def, const std::vector<int32_t>& numbers, uint8_t on);
    // The camera light points from the eye to the target.
    void aimCameraLight(const Vec3& eye, const Vec3& target);
    // What a scenery-only stage restores when its route changes.
    void saveForRoute() { savedLightSwitches = lightSwitches; }
    void restoreForRoute() { lightSwitches = savedLightSwitches; }

    // The clear colour, ambient, fog, the fighters' lights, the debug light, the stage
    // lights that are on and the baked ones.
    void draw(const Stage& stage, render::RenderWorld& out) const;

    FrameLighting frame;
    BakeList bake;
    DebugLight debugLight;

    std::vector<render::SceneLight> lights;
    std::vector<uint8_t> lightSwitches; // one per light
    int32_t cameraLight = -1;
    // The light switches a scenery-only stage restores when its route changes.
    std::vector<uint8_t> savedLightSwitches;
};

} // namespace vorn::gameplay
