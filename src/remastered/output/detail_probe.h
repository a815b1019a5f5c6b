#pragma once
// The automatic graphic-detail probe of a first run: it collects GPU frame times, takes their
// median and compares it with a budget; over it, it lowers GRAPHIC DETAIL to MIN, then the
// UPSCALER level a step at a time, measuring again after each change.
#include <algorithm>
#include <string>
#include <vector>

namespace vorn::remastered {

class DetailProbe {
public:
    enum State : int { Off = 0, Waiting = 1, Measuring = 2, Done = 3 };
    enum Answer : int { Nothing = 0, DetailLowered = 1, UpscalerLowered = 2, Finished = 3 };

    explicit DetailProbe(double budgetMs = 11.0) : budget_(budgetMs) {}

    // Takes the two texts, reads VORN_DETAIL_PROBE_MS (the budget when set and not empty),
    // clears the report and starts waiting from now (seconds of the steady clock).
    void start(const std::string& detail, const std::string& upscaleLevel, double now);
    // Waits again from now with the samples cleared; the texts and the report stay.
    void arm(double now);
    bool isRunning() const { return state_ == Waiting || state_ == Measuring; }
    // One GPU frame time; the answer of this call (0 while nothing is decided).
    int update(double frameMs, double now);
    // The next n frame times are not taken: a frame that compiled a program measures the
    // compile, not the detail (on a software rasteriser a first draw can take seconds), and
    // its time reaches the probe some frames later.
    void skipSamples(int n) { skip_ = std::max(skip_, n); }

    int state() const { return state_; }
    double budget() const { return budget_; }
    const std::string& detail() const { return detail_; }
    const std::string& upscaleLevel() const { return level_; }
    const std::string& report() const { return report_; }

private:
    int state_ = Off;
    double since_ = 0;
    int skip_ = 0;
    std::vector<double> samples_;
    std::string detail_;
    std::string level_;
    std::string report_;
    double budget_;
};

} // namespace vorn::remastered
