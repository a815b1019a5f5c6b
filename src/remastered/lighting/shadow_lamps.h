#pragma once
// Which lights cast shadows this frame and where their views lie in the shadow atlas of
// 16 x 16 cells: first the occlusion view (the characters seen from above, for the soft
// shadows under them), then the brightest directional light (the sun), then lamps by their
// distance from the frame's focus until the budget, the atlas or the view limit runs out. A
// lamp that had a view last frame is preferred, so views do not swap between lamps at
// similar distances; a new view fades its shadow in.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/math.h"
#include "remastered/lighting/frame_lights.h"
#include "remastered/lighting/shadow_view.h"
#include "remastered/lighting/view_planes.h"

namespace vorn::remastered {

inline constexpr int kAtlasCells = 16; // a side

// What one choice reads besides the frame's lights.
struct ShadowChoiceInputs {
    int shadows = 2;                // the "shadows" setting: 0 none, below 2 small cells and a budget of 12
    int cellSize = 128;             // pixels: 128 or 256
    float moverShare = 0;           // "shadowMoverShare", for the lamps' reach
    bool environmentLights = false; // the world lists environment lights
    bool characters = false;        // some instance is a skinned part with bone matrices
    float characterTop = -1e30f;    // the highest top of the skinned instances with bones
    Mat4 view, projection;          // the camera's
    Vec3 eye;
    bool fogOn = false;
    float fogEnd = 0;
    Vec3 focus;     // 8 m ahead of the camera
    float step = 0; // the frame's time, for the fade
    uint32_t frame = 0;
    // For the VORN_LIGHT_REACH report: the stage, the luma of the world's ambient colour and
    // the settings' "lightScale".
    std::string_view stage;
    float ambientLuma = 0, lightScale = 1;
};

struct ShadowChoice {
    std::vector<ShadowView> views;
    int occlusionView = -1, sunView = -1;
    float occlusionTop = -1e30f;
    int candidates = 0, budget = 0;
};

// The lamp's place in centimetres, 21 bits an axis.
uint64_t lampPositionKey(const FrameLight& light);

class ShadowLampChooser {
public:
    // Writes the views and each chosen light's first view, fade and bias.
    void choose(std::span<FrameLight> lights, const ShadowChoiceInputs& in, ShadowChoice& out);

private:
    struct Fade {
        float fade = 0;
        bool bigTile = false;
    };
    void report(std::span<const FrameLight> lights, const ShadowChoiceInputs& in, const ShadowChoice& out,
                const FrustumPlanes& planes);
    std::unordered_map<uint64_t, Fade> fades_;
    bool heroSpotLogged_ = false;
    uint64_t logSignature_ = UINT64_MAX;
    uint32_t debugCalls_ = 0;
    std::string reachStage_;
};

} // namespace vorn::remastered
