#pragma once
// The frame pacing of the main loop: the pipeline's frame, measured from the first frame a
// pipeline draws (its GL context is there by then) to the summary when the loop ends, with
// the GPU's sensors looked for through NVML.
#include "diagnostics/gpu/frame_pacing.h"
#include "diagnostics/gpu/gl_pacing_device.h"

namespace vorn {

class LoopPacing {
public:
    LoopPacing();

    // Around the pipeline's render; the cap is the player's "frameRateCap".
    void beginFrame(int frameRateCap);
    void endFrame() { pacing_.endFrame(); }
    // The summary, when a frame was measured.
    void finish() { pacing_.logSummary(); }

    FramePacing& pacing() { return pacing_; }

    // Begins a frame and ends it when the scope is left, whichever way.
    struct Frame {
        Frame(LoopPacing& p, int frameRateCap) : pacing(p) { pacing.beginFrame(frameRateCap); }
        ~Frame() { pacing.endFrame(); }
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;
        LoopPacing& pacing;
    };

private:
    GlPacingDevice device_;
    FramePacing pacing_;
    bool started_ = false;
};

} // namespace vorn
