#pragma once
// Small pieces the frame driver leans on: the clean-up when an exception leaves a frame's
// drawing, and the head-up display's bar restyling (a bar quad split into pieces and the
// pieces coloured along a red-amber-green ramp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "render/world/quad2d.h"

namespace vorn {
class FramePacing;
}
namespace vorn::render {
struct Camera;
}

namespace vorn::remastered {

// Sets a flag for its lifetime, whichever way the drawing inside leaves.
struct Inside {
    bool& flag;
    explicit Inside(bool& f) : flag(f) { flag = true; }
    ~Inside() { flag = false; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

// What a frame abandoned by an exception puts back.
struct FrameCleanup {
    FramePacing* pacing = nullptr;    // the pacing frame to end
    render::Camera* camera = nullptr; // the camera whose projection the temporal jitter replaced
    Mat4 savedProjection;
    bool projectionSaved = false;
    GLuint outputFramebuffer = 0; // the output read back for HDR, when the output uses it
    bool outputUsed = false;
    GLuint savedRead = 0; // the read framebuffer the overlay frame saved

    void endPacingFrame();
    void restoreProjection();
    void rebindOutputForRead();
    void rebindReadFramebuffer();
};

// With VORN_LIGHT_LOG set (read at every call): the debug line of the frame's number of
// mesh instances whenever that number lies in another multiple of 64 than the one last told
// (once per process, whichever pipeline tells it).
void logInstanceBand(uint32_t frame, size_t instances);

// A bar quad of the overlay cut into pieces between x0 and x1 (the corners' y and v from the
// captured values, the rest from the bar), then coloured by where each piece lies on the bar.
struct BarPieces {
    const Quad2D& bar;
    float y0 = 0, y1 = 0, v0 = 0, v1 = 0;
    std::vector<Quad2D>& out;
    bool skipColour = false;
    float min = 0, max = 1; // the bar's ends

    // Nothing for a piece narrower than 1e-4.
    void split(float x0, float x1, float u0, float u1);
    // The pieces from index first to the end: left corners the ramp's colour at their x, right
    // corners at theirs.
    void colour(size_t first);
};

// The ramp 0 (0.9, 0.16, 0.12), 0.45 (0.98, 0.66, 0.1), 1 (0.36, 0.86, 0.3), brightened to
// 0.55 + 0.45 c and packed as 0xFFRRGGBB.
uint32_t barColour(float t);

} // namespace vorn::remastered
