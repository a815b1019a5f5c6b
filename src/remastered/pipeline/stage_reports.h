#pragma once
// What a stage change tells about the stage just entered: which plants sway and how tall
// they are, and how many of the stage's bound lamps, copied lights and moved spots ended up
// in the frame light list where the stage's files put them. Each figure is worked out from
// the frame's lists alone, so that the lines can be checked without drawing anything.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "remastered/lighting/frame_lights.h"
#include "remastered/lighting/light_cones.h"
#include "remastered/pipeline/effect_files.h"
#include "remastered/pipeline/placement.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// The plants among the placed instances: lit or prelit alpha-tested blended parts with
// normals, at least 0.3 m tall in their own space. A plant whose top stands less than 0.3 m
// above its sway foot (scaled by its matrix) stays still.
struct PlantSurvey {
    int swaying = 0;
    float lowestTop = 0, highestTop = 0; // of the swaying ones
    int still = 0;
    std::vector<std::string> stillNames; // the first four still ones
    bool any() const { return swaying + still > 0; }
};
PlantSurvey surveyPlants(const PlacedInstances& placed);

// How many of a stage's entries have a frame light within 0.01 m of where they put it.
struct LightsPlaced {
    int placed = 0;
    int entries = 0;
};

// Where a lamp bound to a mesh part stands this frame: the first instance of the world whose
// part bears the name carries the lamp's local position; none when no such part is drawn.
struct BoundLamp {
    Vec3 position, direction;
};
std::optional<BoundLamp> boundLampPlace(const render::RenderWorld& world, const LampBehaviour& lamp);

// The stage's lamps bound to objects.
LightsPlaced boundLightsPlaced(const render::RenderWorld& world, std::span<const ExtraLamp> lamps,
                               std::span<const FrameLight> lights);
// The stage's copies of lights (at their targets), and the halos: the light sprites of the
// world that a copy with sprites moves along.
struct CopiesPlaced {
    LightsPlaced lights;
    int halos = 0;
};
CopiesPlaced copiesPlaced(const render::RenderWorld& world, std::span<const LightPlacement> copies,
                          std::span<const FrameLight> lights);
// The stage's spot moves (at their new positions).
LightsPlaced spotsPlaced(std::span<const LampOverride> moves, std::span<const FrameLight> lights);

// The cones that are not lamps' whose nearest frame light (not a directional one) is not a spot.
int conesAtPointLights(std::span<const LightCone> cones, std::span<const FrameLight> lights);

// The stage's tables the lines read; absent entries give no line.
struct StageReportInputs {
    std::string stage;
    const PlacedInstances* placed = nullptr;
    const render::RenderWorld* world = nullptr;
    std::span<const FrameLight> lights;
    std::span<const ExtraLamp> lamps;
    std::span<const LightPlacement> copies;
    std::span<const LampOverride> moves;
    bool nightSky = false;
    int lightCones = 0, conesAtPointLights = 0;
    bool fogClouds = false;
};
// The stage's report lines, in the order they are logged.
std::vector<std::string> stageReportLines(const StageReportInputs& in);

} // namespace vorn::remastered
