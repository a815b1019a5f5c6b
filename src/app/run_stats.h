#pragma once
// The main loop's timing statistics: the run's summary at shutdown (a fixed histogram, no
// allocation per frame) and, with VORN_PERF, the periodic performance lines.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/core/frame_clock.h"
#include "app/core/frame_histogram.h"

namespace vorn {

// Counter readings taken through one frame: t0 start, t1 after the event pump, t2 after
// the clock and input, t3 after the state's update, t4 after the render, tc0 / tc1 around
// the cap's wait, ts before the present (0 without split timing), end of the frame.
struct FrameMarks {
    uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, tc0 = 0, tc1 = 0, ts = 0, end = 0;
};

class RunStats {
public:
    // A frame that went all the way through (a state-switch frame is not one). Frames over
    // 400 ms (loads, a key awaited) are left out of the summary's means, but every frame is
    // counted in the whole-run line, so that a machine on which most frames are that slow
    // does not read as fast.
    void add(const PerfCounter& counter, const FrameMarks& marks);
    // The same in milliseconds.
    void add(double total, double cpu, double update, double render, double capWait, double swap);

    int counted() const { return counted_; }
    // Every frame added, and those over 400 ms among them.
    int frames() const { return frames_; }
    int slowFrames() const { return frames_ - counted_; }
    // The CPU time under which 95 % of the counted frames stayed, from the histogram.
    double percentile95() const;
    // The "frame time:" line, with how many frames it left out; empty when no frame was counted.
    std::string summaryLine(int frameRateCap) const;
    // The line over every frame: how many there were, how many took over 0.4 s, their mean
    // and the longest; empty when no frame was added.
    std::string wholeRunLine() const;

private:
    FrameHistogram cpu_;
    int counted_ = 0;
    double total_ = 0, update_ = 0, render_ = 0, capWait_ = 0, swap_ = 0;
    int frames_ = 0;
    double allTotal_ = 0, allLongest_ = 0;
};

// When, on the GPU, the frames' presents were done: OpenGL timestamp queries in the game.
struct GpuClock {
    std::function<uint32_t()> makeQuery;
    std::function<int64_t()> now; // nanoseconds
    std::function<void(uint32_t)> issue;
    std::function<bool(uint32_t)> available;
    std::function<int64_t(uint32_t)> result; // nanoseconds
    static GpuClock openGl();
};

// VORN_PERF: a line for each frame over the stall time, and every 5 s of frames the window's
// means and maxima; with VORN_PERF_SPLIT, where a slow frame's time went and when the GPU
// finished it.
class PerfMonitor {
public:
    struct SplitRecord {
        int frame = 0;
        double frameMs = 0, log = 0, pump = 0, tick = 0, update = 0, render = 0, shots = 0, swap = 0;
        double at = 0;
        int64_t swapBegan = 0;
        uint32_t query = 0;
        bool pending = false;
    };

    PerfMonitor(PerfCounter counter, bool split, double stallMs, GpuClock gpu = GpuClock::openGl());

    // VORN_PERF_STALL read once per process; 50 ms when unset.
    static double stallFromEnv();

    // The mark that the next frame's time counts from: the loop's start, a state switch.
    void restart(uint64_t mark) { previousMark_ = mark; }
    // Just before the present: with split timing, the GPU time and a query for frame n.
    // Returns the counter reading ts (0 without split timing).
    uint64_t beforePresent(int n);
    // After the run statistics of frame n.
    void afterFrame(const FrameMarks& marks, int n, const std::string& stateName, int width, int height);

    const SplitRecord& record(int n) const { return records_[size_t(n % 8)]; }

private:
    struct Window {
        int frames = 0;
        double frameSum = 0, frameMax = 0, updateSum = 0, updateMax = 0, renderSum = 0, renderMax = 0;
        int splitCount = 0, gpuRead = 0;
        double pumpSum = 0, pumpMax = 0, swapSum = 0, swapMax = 0, gpuSum = 0, gpuMax = 0;
    };
    void pollSplits(int n);

    PerfCounter counter_;
    bool split_;
    double stall_;
    GpuClock gpu_;
    uint64_t previousMark_ = 0;
    std::array<SplitRecord, 8> records_{};
    Window window_;
};

} // namespace vorn
