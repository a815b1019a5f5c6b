#pragma once
// What makes the things a player can pick up easy to see: a red ring glowing on the ground
// under each pick-up (a steady ring that breathes, a faint glow inside it and a pulse running
// out from the centre), found per pixel in the scene's depth and added to the frame's colour;
// and the floating power-up texts drawn as glowing letters, green for a life, orange for the
// rest, with a white core and a sweeping shine.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gl/program.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr float kMarkerRadius = 0.55f;

// A marker's pulse phase: the world's when it is 0 or more, else one that restarts every
// 0.6 s, shifted by the marker's place.
float markerPhase(const render::EffectRecord& marker, float time);

// The text look: glow, edge darkening, white core, shine.
using TextLook = std::array<float, 4>;
inline constexpr TextLook kDefaultTextLook{2.6f, 0.75f, 0.3f, 1.0f};

class PickupMarks {
public:
    struct Setup {
        gl::Program* marker = nullptr;
        gl::Program* text = nullptr;
        GLuint emptyVertexArray = 0;
        float strength = 0.1f;
        TextLook look = kDefaultTextLook;
    };
    // The markers' frame: the camera, the render size, the fog and the scene's depth.
    struct MarkerFrame {
        std::span<const render::EffectRecord> markers;
        const render::Camera* camera = nullptr;
        int width = 1, height = 1;
        bool fog = false;
        float fogStart = 0, fogEnd = 0;
        GLuint depth = 0;
        float time = 0;
        uint32_t frameNumber = 0;
    };
    struct TextFrame {
        std::span<const render::MeshInstance> instances;
        const render::Camera* camera = nullptr;
        float time = 0;
        uint32_t frameNumber = 0;
    };

    void setUp(const Setup& setup) { setup_ = setup; }
    const Setup& setup() const { return setup_; }
    // Into the bound target (the frame's colour): additive, the box's far side drawn.
    void drawMarkers(const MarkerFrame& frame);
    // The texts among the instances, premultiplied; false when there were none. The caller
    // makes its program current again.
    bool drawTexts(const TextFrame& frame);
    bool textsOn() const { return setup_.look[0] > 0; }

private:
    Setup setup_;
    size_t lastMarkers_ = 0;
    float lastTextLog_ = -1e30f;
};

} // namespace vorn::remastered
