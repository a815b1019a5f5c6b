#pragma once
// The values a frame's scene passes shade with, worked out once per frame by the frame driver
// (ambient, fog, near fade, occlusion, weather, probes, the shadow views), and what a view
// permits of the scene program variants.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "remastered/pipeline/shadow_casters.h"

namespace vorn::remastered {

// The kind of view being drawn.
enum class SceneMode : int32_t { Main = 0, Title = 1, Probe = 2 };

// The pass type of a list: all sub-passes, the depth prepass alone, or the colour sub-passes
// over a prepass already drawn.
enum class ListPass : int32_t { All = 0, Prepass = 1, AfterPrepass = 2 };

struct ShadingFrame {
    Vec3 ambient, skyAmbient, groundAmbient;
    // The ambient light of the effect passes (smoke, steam, rain, blood, glass): the scene's
    // ambient floor and its sky share together, what reaches something hanging in the air.
    Vec3 effectAmbient() const { return ambient + skyAmbient; }
    Vec3 fogColour;
    float fogStart = 0, fogEnd = 0;
    float nearFadeEnd = 0;
    bool heroView = false; // the nested view from the hero's eyes: no near fade
    float aoStrength = 1, aoDirect = 0;
    float dirt[2] = {0, 0};
    float weather[4] = {0, 0, 0, 0};
    bool nightSky = false;
    float nightSkyValues[2] = {1, 1};
    Vec3 probeTint{1, 1, 1};
    float probeStrength = 0;
    float occlusionTop = 1e30f;
    int sunSlot = -1;
    int occlusionView = -1;
    std::vector<ShadowView> shadowViews;
    GLuint shadowAtlas = 0;
    int atlasSize = 2048;
    // Probes: the current moving probe (-1 none) and its transition; the grid.
    int currentProbe = -1;
    float probeProgress = 1;
    bool probeReflections = false;
    bool gridOn = false;
    float gridMix = 0;
    GLuint gridArray = 0, gridNodes = 0;
    float gridOrigin[4] = {0, 0, 0, 1};
    int gridCount[2] = {0, 0};
    float probeGain = 1, gridGain = 1;
    std::string stageId;
    // The SSAO's three result textures (0 none).
    GLuint ssao[3] = {0, 0, 0};
    float mipBias = 0;
    float time = 0;
    float step = 0;          // the pipeline's time step this frame
    float simulatedStep = 0; // the world's simulated time this frame (0 while paused)
    uint32_t frame = 0;
    // The frame's time step, wetness (0..1), the strongest rotor's sway (position and strength
    // 0..1), the look's dirt amount and contact reach, whether the moving probe holds a capture,
    // and the previous frame's view-projection with the temporal history's validity.
    float timeStep = 0;
    float wetness = 0;
    Vec3 rotorPosition;
    float rotorStrength = 0;
    float dirtContactRadius = 0;
    float lookDirt = 0; // the look's dirt amount
    bool movingProbeCapture = false;
    Mat4 previousViewProjection;
    Mat4 viewProjection; // this frame's, without the temporal jitter
    bool historyValid = false;
};

// What the current view may use of the variants, set by the scene pass.
struct ViewPermissions {
    bool solid = false, lean = false, depth = false, stage = false;
};

} // namespace vorn::remastered
