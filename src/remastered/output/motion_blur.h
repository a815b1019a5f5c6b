#pragma once
// Motion blur of powerful blows: the screen velocities of the fighters whose blow asks for it
// (drawn by the caller into the velocity target), reduced to 16 x 16-pixel tiles and their
// neighbourhood's maximum, then a tile-based gather along those velocities. The gather is run
// here at the render size or later by the temporal step at the output size. The previous
// frame's bone palettes, which the velocities are measured against, are kept here too.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "app/core/math.h"
#include "gl/framebuffer.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

inline constexpr int kMotionTile = 16;

// Tiles across and down for a render size: (w + 15) / 16 by (h + 15) / 16.
struct MotionTiles {
    int x = 1, y = 1;
    bool operator==(const MotionTiles&) const = default;
};
MotionTiles motionTilesOf(int width, int height);

// The velocity scale of a frame: the shutter over the step, the step held to 1/240..0.1 s.
float motionBlurBaseScale(float shutterSeconds, float stepSeconds);
// The gather's most samples a pixel: the file's limit held to 8..64.
int motionBlurSampleLimit(int maxSamples);
// The neighbourhood maximum's reach in tiles for the longest smear in pixels.
int motionBlurReach(float maxSmearPixels);

// The bone matrices of the previous frame, by the address of each palette: a palette is found
// again only at the same address with the same bone count.
class PreviousPalettes {
public:
    // The stored copy of that palette, or nullptr (a first frame, a new address or count).
    const Mat4* find(const Mat4* bones, int count) const;
    // The rebuild at the end of a frame: begin, keep each palette (the first of an address
    // wins), then finish replaces what was stored.
    void begin();
    void keep(const Mat4* bones, int count);
    void finish();
    size_t size() const { return stored_.size(); }
    // The farthest a bone's translation moved since the stored copy, in metres; -1 when no
    // copy matches.
    float largestBoneMove(const Mat4* bones, int count) const;

private:
    std::unordered_map<const Mat4*, std::vector<Mat4>> stored_, next_;
};

// The velocity pass and the reductions of one frame.
struct MotionVelocityRun {
    int renderWidth = 1, renderHeight = 1;
    uint32_t sceneDepthStencil = 0; // depth-tested against, not written
    Mat4 viewProjection;
    float maxSmear = 0.12f; // the longest smear as a share of the render height
    gl::Program* velocity = nullptr;
    gl::Program* tileMax = nullptr;
    gl::Program* neighborMax = nullptr;
    // Draws the selected fighters with the velocity program in use and its frame uniforms set.
    std::function<void(gl::Program&)> drawFighters;
    std::function<void()> drawTriangle;
};

// What the trace reads back of a frame's velocities.
struct MotionTrace {
    float largestTile = 0;  // the longest tile vector in pixels
    int movingTiles = 0;    // tiles longer than 2 pixels
    int drawnTexels = 0;    // velocity texels drawn by a fighter
    float largestTexel = 0; // the longest velocity texel in pixels
};

// The gather: colour sampled at the output size, the velocities at the render size.
struct MotionGatherRun {
    uint32_t colour = 0;
    uint32_t depth = 0; // the scene's depth
    int renderWidth = 1, renderHeight = 1;
    int outputWidth = 1, outputHeight = 1;
    Mat4 projection;
    float core = 0;
    int maxSamples = 48;
    gl::Program* gather = nullptr;
    std::function<void()> drawTriangle;
};

class MotionBlur {
public:
    MotionBlur() = default;
    ~MotionBlur() { release(); }
    MotionBlur(const MotionBlur&) = delete;
    MotionBlur& operator=(const MotionBlur&) = delete;

    // Draws the velocities and reduces them; false (nothing usable) when a target failed.
    bool drawVelocities(const MotionVelocityRun& run);
    // Reads the velocity and the tile maximum back (slow: for the trace log only).
    MotionTrace readTrace() const;
    // Copies the colour of the bound scene framebuffer's first attachment (render size).
    void copyColour(uint32_t sceneFramebuffer, int width, int height);
    uint32_t colourCopy() const { return colourCopy_.colour; }
    // Draws the gather into the bound framebuffer and viewport; false before any velocities.
    bool gather(const MotionGatherRun& run);

    uint32_t velocity() const { return velocity_.colour; }
    uint32_t tileMaximum() const { return tileMax_.colour; }
    uint32_t neighbourMaximum() const { return neighbour_[1].colour; }
    MotionTiles tiles() const { return tiles_; }
    void release();

private:
    bool ensureTargets(int width, int height);

    gl::Framebuffer velocity_, tileMax_, neighbour_[2], colourCopy_;
    MotionTiles tiles_;
    bool ready_ = false;
};

} // namespace vorn::remastered
