/*
 * Measures how far along the view the play zone reaches, then eases the focus and the blur weight
 * towards their targets by exponential steps, which come out nearly alike at different frame
 * rates. A pending reset is applied before the measurement, so that the negative focus it leaves
 * makes the new distance count at once.
 */
#include "remastered/pipeline/dof_focus.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::remastered {
namespace {

constexpr float kFarthest = 60;
constexpr float kDefaultFocus = 15;

} // namespace

void DofFocus::update(const DofFrame& in) {
    const float dt = std::clamp(in.step, 0.0f, 0.1f);
    active_ = in.setting && !in.entered.empty() && !in.menuWorld && !in.introTitle && !in.topLayer && in.hasInstances &&
              in.debugView == 0 && !in.tourRunning && in.camera;
    if (reset_) {
        weight_ = 0;
        focus_ = -1;
        activeTime_ = 0;
        reset_ = false;
    }
    float f = 0;
    if (in.camera) {
        const Vec3 eye = in.camera->eye;
        const Mat4& v = in.camera->view;
        // The third row of the view matrix: the view direction.
        Vec3 forward{v.m[2], v.m[6], v.m[10]};
        const float len = length(forward);
        forward = len > 0 ? forward / len : Vec3{0, 0, -1};
        if (!in.entered.empty()) {
            const int32_t last = in.entered.back();
            if (last >= 0 && size_t(last) < in.views.size() && forward.y < -0.05f) {
                // Distance along the view ray to the floor: an eye 2 m above it with a forward.y
                // of -0.2 gives 10 m.
                const float h = (in.views[size_t(last)].floorHeight - eye.y) / forward.y;
                f = h > 0 ? std::min(h, kFarthest) : 0.0f;
            }
        }
        for (const Vec3& c : in.fighters) {
            // The zone reaches 1 m past a fighter's centre; if that makes 60 m or more, the
            // fighter is passed over, not cut to the limit.
            const float d = dot(c - eye, forward) + 1;
            if (d > 0 && d < kFarthest && d > f) f = d;
        }
    }
    if (f <= 0) f = kDefaultFocus;
    measured_ = f;
    if (focus_ < 0) focus_ = f;
    else focus_ += (f - focus_) * (1 - std::exp(-2.5f * dt));
    activeTime_ = active_ ? activeTime_ + dt : 0.0f;
    weight_ += ((activeTime_ > 0.5f ? 1.0f : 0.0f) - weight_) * (1 - std::exp(-3 * dt));
    // The easing only approaches its target, so both ends are set outright.
    if (active_ && weight_ > 0.99f) weight_ = 1;
    if (!active_ && weight_ < 0.01f) weight_ = 0;

    if (switches::set(Switch::DofLog)) {
        logClock_ += dt;
        if (logClock_ > 2) {
            logClock_ = 0;
            logInfo("modern: depth of field: play zone to {:.1f} m (now {:.1f}), blur from {:.1f} m, {:.0f} %", focus_,
                    f, std::max(focus_ + in.dofStart, in.dofMinStart), 100 * weight_);
        }
    }
}

} // namespace vorn::remastered
