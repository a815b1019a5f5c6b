#pragma once
// Where the depth of field focuses: the play zone (the floor of the current checkpoint's view,
// or the farthest visible fighter, whichever is farther along the view), smoothed over time,
// and a weight that fades the blur in once the scene has been eligible for half a second and
// out when it is not. The depth-of-field pass reads the distance and the weight.
#include <span>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// The frame's facts the focus is decided from.
struct DofFrame {
    float step = 0;      // the frame's time step, s
    bool setting = true; // the modern setting "dof"
    const render::Camera* camera = nullptr;
    std::span<const int32_t> entered;              // the checkpoints entered (the last is current)
    std::span<const render::CheckpointView> views; // per checkpoint
    bool menuWorld = false;
    bool introTitle = false; // the stage's intro title is showing
    bool topLayer = false;   // instances drawn over the 2D layer (hero figures over the HUD)
    bool hasInstances = false;
    int debugView = 0;
    bool tourRunning = false;
    std::span<const Vec3> fighters;       // the centres of the animated fighters the main view shows
    float dofStart = 8, dofMinStart = 10; // the look's
};

class DofFocus {
public:
    // Once a frame, after the shading-rate step.
    void update(const DofFrame& frame);
    // At a stage change: the next frame starts again from the distance it measures.
    void requestReset() { reset_ = true; }

    float focus() const { return focus_; }
    float weight() const { return weight_; }
    bool active() const { return active_; }
    // The play zone's distance measured in the last update (before smoothing).
    float measured() const { return measured_; }

private:
    float focus_ = -1, weight_ = 0, activeTime_ = 0, measured_ = 0, logClock_ = 0;
    bool reset_ = false, active_ = false;
};

} // namespace vorn::remastered
