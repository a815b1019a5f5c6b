#pragma once
// Depth of field: what lies beyond the play zone blurs while the fight stays sharp; nothing in
// front of the focus is blurred. At half the render size each 2 x 2 block is sorted into far,
// sky or sharp with its circle of confusion, gathered on a golden-angle disc whose taps count
// only where their own circle reaches, accumulated with its reprojected history, and blended
// over the scene colour by the cover (sky) or the pixel's own radius.
#include <array>
#include <cstdint>
#include <functional>

#include "app/core/math.h"
#include "gl/framebuffer.h"
#include "remastered/output/bloom.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

// What a frame's blur is sized from.
struct DofShape {
    float radius = 0; // c: the largest blur radius in pixels of the render resolution
    float start = 0;  // eye depth where the blur starts, metres
    TargetSize half;  // the half-resolution targets' size
    int taps = 16;    // the gather's taps
};

// The frame's shape for a render size, the play zone's distance and the look's dofStart,
// dofMinStart and dofBlur (pixels at a height of 1080).
DofShape dofShape(int renderWidth, int renderHeight, float playZone, float dofStart, float dofMinStart, float dofBlur);
// The gather's taps for a radius: 0.8 c^2 rounded, between 16 and 128.
int dofTapCount(float radius);
// Whether a frame runs at all: an amount above 0, a known play zone, a radius of at least half
// a pixel and a render size of at least 4 x 4.
bool dofRuns(float amount, float playZone, const DofShape& shape, int renderWidth, int renderHeight);

// Where the camera stood, for the history's reprojection.
struct DofCameraState {
    Mat4 viewProjection;
    Vec3 eye;
    Vec3 forward; // the view matrix's third row, normalised
};
DofCameraState dofCameraState(const Mat4& view, const Mat4& projection, const Vec3& eye);
// A cut between two frames: the eye moved more than 2 m or the view turned by more than 25
// degrees.
bool dofCameraCut(const DofCameraState& previous, const DofCameraState& current);

struct DofRun {
    int renderWidth = 1, renderHeight = 1;
    uint32_t colour = 0, depth = 0, normals = 0;       // the scene's, at the render size
    float amount = 0;                                  // 0..1, the focus's weight
    float playZone = -1;                               // metres; below 0 until known
    float dofStart = 8, dofMinStart = 10, dofBlur = 6; // the look's
    Mat4 view, projection;                             // as drawn
    Vec3 eye;
    bool historyOff = false; // the history is never used
    bool show = false;       // paints the blurred area magenta by its share
    gl::Program* down = nullptr;
    gl::Program* blur = nullptr;
    gl::Program* history = nullptr;
    gl::Program* composite = nullptr;
    // Binds a framebuffer whose only target is the scene colour, viewport the render size.
    std::function<void()> bindSceneColour;
    std::function<void()> drawTriangle;
    // Turns the variable-rate shading off for the rest of the scene (none: it is not on).
    std::function<void()> stopShadingRate;
};

class DepthOfField {
public:
    DepthOfField() = default;
    ~DepthOfField() { release(); }
    DepthOfField(const DepthOfField&) = delete;
    DepthOfField& operator=(const DepthOfField&) = delete;

    // Blurs the far part of the scene colour; false when the frame skips it (nothing drawn,
    // the next frame starts without history). Saves and restores the GL state it touches.
    bool run(const DofRun& run);
    // Whether the last run blended its history in (false on its first frame, after a skip, a
    // cut or a new size).
    bool historyUsed() const { return historyUsed_; }
    uint32_t blurTexture() const { return newest().colour; }
    void release();

private:
    bool ensureTargets(TargetSize half);
    const gl::Framebuffer& newest() const { return history_[size_t(newest_)]; }

    gl::Framebuffer reduced_, blurred_;
    std::array<gl::Framebuffer, 2> history_;
    int newest_ = 0;
    bool historyValid_ = false, historyUsed_ = false;
    DofCameraState previous_;
};

} // namespace vorn::remastered
