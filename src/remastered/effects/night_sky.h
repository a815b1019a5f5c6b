#pragma once
// The procedural night sky of the night stages: one full-screen triangle at the far plane, so
// it shows only where the scene left the depth clear. The colours (haze, zenith, Milky Way,
// clouds lit from below, three layers of stars) are the shader's; the frame gives it the
// haze, the clock, the cloud cover and the look's grade.
#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/program.h"

namespace vorn::remastered {

struct NightSkyFrame {
    Mat4 view, projection;
    Vec3 haze;          // the frame's fog colour, linear
    float time = 0;     // the pipeline clock
    bool rain = false;  // the world holds the classic rain: more cloud
    bool probe = false; // a reflection-probe capture: no stars
    float brightness = 1, contrast = 1; // the look's sky grade
    int height = 1;     // of the view, in pixels
};

// What the sky's program is given besides the matrices and the haze.
struct NightSkyUniforms {
    float cloud = 0.3f; // cloud cover
    float stars = 1;    // 0 without stars
    float pixel = 0;    // the angular size of a pixel (radians)
};
NightSkyUniforms nightSkyUniforms(const NightSkyFrame& frame);

class NightSky {
public:
    void setUp(gl::Program* program, GLuint emptyVertexArray) {
        program_ = program;
        emptyVertexArray_ = emptyVertexArray;
    }
    bool ready() const { return program_ && program_->id; }
    // Draws with the depth test as the caller has it (less-or-equal lets the far plane
    // through); afterwards depth writes and culling are on and the caller makes its own
    // program current again. False when the program is missing.
    bool draw(const NightSkyFrame& frame);

private:
    gl::Program* program_ = nullptr;
    GLuint emptyVertexArray_ = 0;
};

} // namespace vorn::remastered
