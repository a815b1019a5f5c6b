#pragma once
// The modern rain: a fixed number of thin streaks in a box that travels with the camera, centred
// ahead of it where the player looks (the fight stands some 8 m from the game's camera). Each
// drop's place follows from its instance number and the clock alone (no state), falls at its
// own speed, drifts with a gusting wind and is drawn as long as its motion in the exposure of
// the eye; it is lit by the sky and the eight lamps that matter most near the camera,
// brightest when the camera looks towards a lamp through the rain.
#include <array>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/program.h"

namespace vorn::remastered {

// A downpour, as the 2001 stages have it: three drops where a drizzle has one.
inline constexpr int kRainDrops = 27000;
inline constexpr int kRainLamps = 8;
inline constexpr float kRainBox = 9.0f;    // half the box's side round its centre (m)
inline constexpr float kRainHeight = 9.0f; // the box's height (m)
inline constexpr float kRainWind[2] = {1.1f, 0.45f};
inline constexpr float kRainAhead = 8.0f;  // how far ahead of the camera the box is centred (m)

// The box's centre: kRainAhead metres from the eye along the view's level forward direction
// (the eye itself when the view looks straight up or down), at the eye's height.
Vec3 rainBoxCentre(const Vec3& eye, const Mat4& view);

// The lamps the streaks are lit by, as the shader reads them: position and range; colour
// (linear, scaled) and the quadratic attenuation; constant and linear attenuation with the
// cosines of half the outer and inner cone (-2 and 1 for a light that is not a spot); the
// unit direction.
struct RainLamps {
    int count = 0;
    std::array<std::array<float, 4>, kRainLamps> position{}, colour{}, attenuation{};
    std::array<Vec3, kRainLamps> direction{};
};

// How much of the rain falls at a time t of the pipeline clock: slow gusts, 0.25..1.
float rainGust(float time);

struct RainFrame {
    Mat4 view, projection;
    Vec3 eye;
    float time = 0;   // the pipeline clock
    float amount = 0; // the rain amount times its fade, 0..1, before the gusts
    Vec3 ambient;     // the frame's ambient light
    GLuint sceneDepth = 0;
    int width = 1, height = 1;
    const RainLamps* lamps = nullptr;
};

class RainStreaks {
public:
    void setUp(gl::Program* program, GLuint emptyVertexArray) {
        program_ = program;
        emptyVertexArray_ = emptyVertexArray;
    }
    bool ready() const { return program_ && program_->id; }
    // Draws into the target the caller has bound (premultiplied over it); afterwards blending
    // is off and the depth test, depth writes and culling are on. Nothing is drawn when no
    // rain falls. False without the program.
    bool draw(const RainFrame& frame);

private:
    gl::Program* program_ = nullptr;
    GLuint emptyVertexArray_ = 0;
};

} // namespace vorn::remastered
