#pragma once
// Bloom and halation, the light spread out of the HDR frame's bright parts before the tone map
// composes it. Bloom: a soft-thresholded prefilter at half the render size, a chain of smaller
// levels sized from the output, and an additive chain back up into the first level. Halation:
// a red mask of what stays bright after the tone map, blurred at a quarter of the render size;
// it belongs to the stage look.
#include <array>
#include <cstdint>
#include <functional>

#include "gl/framebuffer.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

struct TargetSize {
    int width = 0, height = 0;
    bool operator==(const TargetSize&) const = default;
};

inline constexpr int kBloomLevels = 6;

// The bloom chain's sizes for a render and an output size: level 0 half the render size, the
// others the output's third halved per level (or, with sameScale, the half render size halved
// per level); the chain ends before the first level under 8 pixels. Gives the count.
int bloomLevelSizes(int renderWidth, int renderHeight, int outputWidth, int outputHeight, bool sameScale,
                    std::array<TargetSize, kBloomLevels>& sizes);

// A down step's tap offset along one axis: half a destination texel when the step shrinks by
// more than 2.5 times, else one source texel.
float bloomDownTexel(int sourceSize, int destinationSize);

struct BloomRun {
    uint32_t hdr = 0; // the frame's HDR colour
    int renderWidth = 1, renderHeight = 1, outputWidth = 1, outputHeight = 1;
    gl::Program* prefilter = nullptr;
    gl::Program* down = nullptr;
    gl::Program* up = nullptr;
    std::function<void()> drawTriangle;
};

class Bloom {
public:
    // Draws the chain; false when no level could be made (GL state untouched then).
    bool draw(const BloomRun& run);
    // The composed bloom (level 0); 0 when the last draw made no level.
    uint32_t texture() const { return count_ > 0 ? levels_[0].colour : 0; }
    int levelCount() const { return count_; }
    TargetSize levelSize(int i) const { return {levels_[size_t(i)].width, levels_[size_t(i)].height}; }
    void release();

private:
    std::array<gl::Framebuffer, kBloomLevels> levels_;
    int count_ = 0;
};

// The halation targets' size: a quarter of the render size, a remainder adding a pixel.
TargetSize halationSize(int renderWidth, int renderHeight);
// The blur's sigma in quarter-size pixels for a share of the frame's height, and the taps it
// takes each side (at most 48).
float halationSigma(int renderHeight, float shareOfHeight);
int halationTaps(float sigma);

struct HalationRun {
    uint32_t hdr = 0;
    uint32_t bloom = 0;        // 0 when the tone map adds no bloom
    uint32_t adaptation = 0;   // 0 when there is no auto exposure
    int renderWidth = 1, renderHeight = 1;
    float bloomStrength = 0;
    float exposure = 1;
    std::array<float, 4> exposureKey{};
    bool neutralCurve = false; // PBR Neutral, else AgX
    bool grade = false;
    float threshold = 0.7f, sigma = 0; // the stage look's
    gl::Program* mask = nullptr;
    gl::Program* blur = nullptr;
    std::function<void()> drawTriangle;
};

class Halation {
public:
    // Draws the mask and its blur; false when a target could not be made.
    bool draw(const HalationRun& run);
    void clear() { ready_ = false; }
    bool ready() const { return ready_; }
    uint32_t texture() const { return ready_ ? targets_[0].colour : 0; }
    void release();

private:
    std::array<gl::Framebuffer, 2> targets_;
    bool ready_ = false;
};

} // namespace vorn::remastered
