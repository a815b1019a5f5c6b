#pragma once
// Auto exposure: the finished HDR frame's brightness measured on the GPU (the log luminance on
// a 64 x 64 grid, then its centre-weighted geometric mean) and kept in a 1 x 1 texture as two
// smoothed copies: red a fast one that the tone map turns into the frame's exposure, green a
// slow one only the diagnostic log reports. Nothing is read back in normal running.
#include <array>
#include <cstdint>
#include <functional>

#include "gl/framebuffer.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

// The lighting look's exposure key: (key, strength, min, max).
using ExposureKey = std::array<float, 4>;

// The factor every consumer of the adapted luminance applies to the look's exposure:
// clamp((key / fast) ^ strength, min, max), 1 for a fast value that is not above 0.
float autoExposureFactor(float fast, const ExposureKey& key);

// What one update reads.
struct AutoExposureRun {
    uint32_t hdr = 0;  // the frame's linear HDR colour
    float step = 0;    // the frame step in seconds
    gl::Program* lum = nullptr;
    gl::Program* adapt = nullptr;
    ExposureKey key{}; // for the log line only
    std::function<void()> drawTriangle;
};

class AutoExposure {
public:
    // The next update starts from the measured value (a new pipeline, another stage, the tour).
    void requestReset() { reset_ = true; }
    bool resetPending() const { return reset_; }
    // Measures and adapts; false when a target could not be made (nothing changed then).
    // Leaves depth test, depth writes and blending off.
    bool update(const AutoExposureRun& run);
    // The 1 x 1 texture holding the latest (fast, slow); 0 before the first update.
    uint32_t adaptation() const { return adapt_[size_t(current_)].colour; }
    // The 64 x 64 log-luminance texture of the last update.
    uint32_t logLuminance() const { return lum_.colour; }
    void release();

private:
    gl::Framebuffer lum_;
    std::array<gl::Framebuffer, 2> adapt_;
    int current_ = 0;
    bool reset_ = true;
    float logClock_ = 0;
};

} // namespace vorn::remastered
