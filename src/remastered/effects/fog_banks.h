#pragma once
// Low drifting banks of ground fog on the stages that have them: a height-limited noise volume
// that the wind carries and churns, lit by the sky and the lamps near the camera, marched at a
// reduced resolution and brought up over the HDR scene. A rotor's downwash clears the fog
// under its hub and blows it outwards in an endless stream, eased in and out over seconds.
#include <array>
#include <span>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/framebuffer.h"
#include "gl/program.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// A stage's fog banks as its file gives them.
struct FogSettings {
    float density = 0.3f;  // extinction per metre
    float height = 3.0f;   // height scale (m)
    float base = 0.0f;     // the floor of the fog (m)
    float scale = 0.08f;   // the noise's frequency (1/m)
    float coverage = 0.5f; // 0..1
    float distance = 60.0f;
    float wind[2] = {0.6f, 0.25f};
    Vec3 colour{0.05f, 0.055f, 0.07f};
    float lampFalloff = 0.35f; // a lamp's light falls as 1 / (1 + falloff r^2)
    float lampReach = 2.0f;    // times the lamp's range, 0.25..4
};

// The current look's values the banks follow.
struct FogLook {
    float clouds = 1, coverage = 1, height = 1, light = 1, speed = 1;
};

// The rotor's values: cleared radius (0 or less: no rotor effect), the outward flow's reach,
// its speed, the radius at which the noise tiles round the hub are counted, the ease time.
struct FogRotor {
    std::array<float, 5> values{5.5f, 14.0f, 3.0f, 8.0f, 3.0f};
    float cleared() const { return values[0]; }
};

// The side of the fog targets at a scale (clamped to 0.25..1) of the full side.
int fogSide(int full, float scale);

// What the march is given each frame.
struct FogUniforms {
    Vec3 drift;
    float churn = 0;
    std::array<float, 4> fog{}, fog2{}, rotor{}, rotor2{}, rotor3{};
    Vec3 colour;
    std::array<float, 2> lampFall{};
};

// The banks' clocks and the rotor's eased amount, for the pipeline's life (a new stage does
// not reset them).
class FogClock {
public:
    // Advances by the frame step and gives the uniforms. cleared is set the first time in
    // the clock's life the rotor clears the fog (the caller logs it, with hub()).
    FogUniforms advance(const FogSettings& bank, const FogLook& look, const FogRotor& rotor,
                        std::span<const render::WorldRotor> rotors, float step, bool& cleared);
    Vec3 drift() const { return drift_; }
    float amount() const { return amount_; }
    Vec3 hub() const { return hub_; }

private:
    Vec3 drift_, hub_;
    float churn_ = 0, amount_ = 0, flow_ = 0;
    bool told_ = false;
};

// The frame's values the pass draws with.
struct FogFrame {
    const FogUniforms* uniforms = nullptr;
    Mat4 view, projection;
    Vec3 eye;
    GLuint sceneDepth = 0;
    int width = 1, height = 1; // the render size
    float scale = 0.25f;       // the fog's resolution
    uint32_t frame = 0;
    int lampCount = 0;
    const std::array<std::array<float, 4>, 8>* lampPositions = nullptr;
    const std::array<std::array<float, 4>, 8>* lampColours = nullptr;
};

class FogBanks {
public:
    struct Setup {
        gl::Program *volume = nullptr, *copy = nullptr, *composite = nullptr;
        GLuint noise = 0, emptyVertexArray = 0;
    };
    void setUp(const Setup& setup) { setup_ = setup; }
    bool ready() const;
    // Copies the scene's depth and marches into the reduced targets; false when a target
    // could not be made (nothing drawn then). Depth test, writes, culling and blending are
    // left off.
    bool march(const FogFrame& frame);
    // Brings the march up over the full-size target the caller has bound; afterwards
    // blending is off and the depth test, depth writes and culling are on.
    void composite(const FogFrame& frame);
    const gl::Framebuffer& fogTarget() const { return fog_; }

private:
    void triangle() const;
    Setup setup_;
    gl::Framebuffer fog_, depthCopy_;
};

} // namespace vorn::remastered
