/*
 * Decides from measured frame times whether the graphics settings must come down, as a state
 * machine fed one frame at a time. Each round waits, gathers samples and compares their median
 * with the budget; the answer tells the caller what to change, and the report grows by one clause
 * a round.
 */
#include "remastered/output/detail_probe.h"

#include <algorithm>

#include <fmt/core.h>

#include "app/core/switches.h"

namespace vorn::remastered {

void DetailProbe::start(const std::string& detail, const std::string& upscaleLevel, double now) {
    detail_ = detail;
    level_ = upscaleLevel;
    if (switches::nonEmpty(Switch::DetailProbeMs)) budget_ = switches::number(Switch::DetailProbeMs, budget_);
    report_.clear();
    arm(now);
}

void DetailProbe::arm(double now) {
    since_ = now;
    state_ = Waiting;
    samples_.clear();
}

int DetailProbe::update(double frameMs, double now) {
    // Skipped frames are dropped while waiting too, so a round may begin later than its two
    // seconds.
    if (skip_ > 0 && (state_ == Waiting || state_ == Measuring)) {
        --skip_;
        return Nothing;
    }
    if (state_ == Waiting) {
        if (now - since_ < 2.0) return Nothing;
        state_ = Measuring;
        since_ = now;
    }
    if (state_ != Measuring) return Nothing;
    samples_.push_back(frameMs);
    const size_t n = samples_.size();
    const double t = now - since_;
    // Fast machines finish on the first pair. At 4 frames a second there are only some 6 samples
    // after 1.5 s, so the second pair decides at 4 s.
    if (!((t >= 1.5 && n >= 20) || (t >= 4.0 && n >= 8))) return Nothing;
    std::vector<double> sorted = samples_;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(n / 2), sorted.end());
    const double median = sorted[n / 2];
    if (!report_.empty()) report_ += "; ";
    report_ += fmt::format("{:.1f} ms a frame (median of {}) at GRAPHIC DETAIL {}, UPSCALER {}", median, n, detail_,
                           level_.empty() ? std::string("as set") : level_);
    if (median <= budget_) {
        report_ += fmt::format(": within {:g} ms, kept", budget_);
        state_ = Done;
        return Finished;
    }
    if (detail_ != "min") {
        detail_ = "min";
        report_ += fmt::format(": over {:g} ms, GRAPHIC DETAIL MIN", budget_);
        // The state stays Measuring with the old samples, so the caller has to apply the change
        // and call arm() before the next frame time.
        return DetailLowered;
    }
    if (level_ == "quality" || level_ == "balanced") {
        level_ = level_ == "quality" ? "balanced" : "performance";
        report_ += fmt::format(": over {:g} ms, UPSCALER {}", budget_, level_);
        return UpscalerLowered;
    }
    report_ += fmt::format(": over {:g} ms, nothing lower to choose", budget_);
    state_ = Done;
    return Finished;
}

} // namespace vorn::remastered
