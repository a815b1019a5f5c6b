#pragma once
// The stage's hint arrows drawn as glowing red arrows with a bright band running from tail to
// tip; one lying flat is draped over the ground under it, which is captured once per arrow
// from above into a small depth texture (at most 12 per stage, the least recently used
// giving way) and followed by the arrow's vertices.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/core/math.h"
#include "gl/program.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr int kGroundCaptureSize = 128;
inline constexpr size_t kMaxGroundCaptures = 12;
inline constexpr float kGroundCaptureDepth = 0.75f;

// The glow (HDR), the running band's strength and its runs per second, and how much the
// ground behind is darkened.
using ArrowGlow = std::array<float, 4>;
inline constexpr ArrowGlow kDefaultArrowGlow{2.5f, 4.0f, 0.8f, 0.35f};

// One cached ground capture.
struct GroundCapture {
    std::array<float, 6> key{}; // the arrow's translation and the first column of its rotation
    GLuint depth = 0, framebuffer = 0;
    float box[4] = {0, 0, 1, 1}; // centre x, z, half sizes x, z
    float top = 0, span = kGroundCaptureDepth;
    uint32_t lastUsed = 0;
    int casters = 0, found = 0;
    float lowest = 0, highest = 0;
};

// The top-down capture of a box: clip x, y from x, z over the box, clip depth from top (0)
// down to top - 0.75 m (1).
Mat4 groundCaptureMatrix(const float box[4], float top);

class GuideArrows {
public:
    struct Setup {
        gl::Program* glow = nullptr;
        gl::Program* groundDepth = nullptr;
        GLuint whiteTexture = 0;
        bool drape = true;
        ArrowGlow look = kDefaultArrowGlow;
    };
    struct Frame {
        std::span<const render::MeshInstance> instances; // the view's list (the arrows are among them)
        std::span<const render::MeshInstance> placed;    // the frame's placed instances (the ground)
        const render::Camera* camera = nullptr;
        float time = 0;
        uint32_t frameNumber = 0;
        std::string_view stageKey;
    };

    ~GuideArrows() { releaseCaptures(); }
    void setUp(const Setup& setup) { setup_ = setup; }
    bool on() const { return setup_.look[0] > 0; }
    // Draws the arrows; false when there were none. The caller makes its program current.
    bool draw(const Frame& frame);
    // The arrow's capture, made when not cached.
    const GroundCapture& drape(const render::MeshInstance& arrow, const Frame& frame);
    const std::vector<GroundCapture>& captures() const { return cache_; }
    void releaseCaptures();
    // Lets the captures go unless they are of the stage with this key.
    void keepOnly(std::string_view stageKey);

private:
    void glowState(const Frame& frame);

    Setup setup_;
    std::vector<GroundCapture> cache_;
    std::string cacheStage_;
    std::vector<float> readback_;
    float lastLog_ = -1e30f;
};

} // namespace vorn::remastered
