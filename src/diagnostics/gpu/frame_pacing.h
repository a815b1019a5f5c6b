#pragma once
// Frame pacing: how evenly frames come. Every frame it measures the interval from its start to
// the next frame's start, the renderer's CPU time and, four frames later from GPU timestamps,
// the GPU's time. Frames are grouped into seconds of play; a slow second is logged with its
// causes (frame times, the GPU's state, video memory), and at the end a summary with means and
// percentiles. A frame whose interval is left out (over 0.4 s: a load, a pause) is left out of
// every figure with its CPU and GPU times, so that each line speaks of one set of frames. Once
// a second it also reads the GPU's sensors (GpuSensorLibrary) and logs when the GPU starts and
// stops being held back. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/frame_clock.h"
#include "app/core/frame_histogram.h"
#include "diagnostics/gpu/nvml.h"
#include "diagnostics/gpu/timestamp_queries.h"

namespace vorn {

// What the pacing needs of the GPU and the display (the game's is GlPacingDevice).
class PacingDevice : public TimestampQueries {
public:
    virtual bool resultReady(uint32_t id) = 0;
    // Of the display that shows the current window; 0 when it cannot be told.
    virtual int refreshRate() = 0;
    // With the GPU's memory information: free video memory in KB and the evictions so far.
    virtual int64_t freeVideoMemoryKb() = 0;
    virtual int64_t evictionCount() = 0;
    virtual std::string renderer() = 0;
};

class FramePacing {
public:
    FramePacing(PacingDevice& device, std::unique_ptr<GpuSensorLibrary> sensors,
                PerfCounter counter = PerfCounter::monotonic());

    // Makes the queries, turns the pacing on and starts the sensors (VORN_NVML_OFF,
    // VORN_NVML_FAKE_HOLD). memoryInfo: the GPU's memory information can be read.
    void start(bool memoryInfo);
    // First and last thing in a frame; nested calls count once (the outermost pair).
    void beginFrame();
    void endFrame();
    // Deletes the queries, turns the pacing off, logs the summaries and unloads the sensors.
    void logSummary();

    // The player's cap (0 = none).
    void setFrameRateCap(int fps) { cap_ = fps; }

    bool on() const { return on_; }
    double lastGpuFrameMs() const { return lastGpuMs_; }
    uint64_t gpuReads() const { return gpuReads_; }
    // Whether the frame of the last GPU reading counts (its own interval was at most 0.4 s).
    bool lastGpuReadCounted() const { return lastGpuCounted_; }
    int refreshRate() const { return refresh_; }
    int secondsMeasured() const { return secondsMeasured_; }
    int slowSeconds() const { return slowSeconds_; }
    // The frames that came over 0.4 s after the one before: left out of every figure.
    uint64_t framesLeftOut() const { return framesLeftOut_; }

    // "{} C, {:.0f} W, {} MHz, {} % busy"
    static std::string describe(const SensorReading& r);

private:
    static constexpr int kRing = 4;
    static constexpr int kLineLimit = 400;

    // A frame in flight: its timestamps, and once the next frame began whether its interval
    // counts and how long it was.
    struct Entry {
        uint32_t start = 0, end = 0;
        bool issued = false, counted = false;
        double intervalMs = 0;
    };
    // The fields that start again with every second.
    struct Second {
        double total = 0, longest = 0;
        double cpuSum = 0, cpuLongest = 0;
        double gpuSum = 0, gpuLongest = 0;
        int gpuReads = 0;
        int frames = 0, slowFrames = 0;
    };
    struct SensorSums {
        int count = 0;
        double temperatureSum = 0;
        int temperatureMax = -1;
        double powerSum = 0, powerMax = 0, clockSum = 0, slowestRead = 0;
        int heat = 0, powerCap = 0, otherLimit = 0;
    };

    double msSince(uint64_t from, uint64_t to) const;
    int pacedRate() const; // the cap when it is under the refresh rate, else the refresh rate
    // The frame that has just ended took intervalMs to the start of this one, and counts.
    void countPreviousFrame(double intervalMs);
    void sample(double msSinceOrigin);
    void sampleSensors(double msSinceOrigin);
    bool claimLine(); // within the log's line limit

    PacingDevice& device_;
    std::unique_ptr<GpuSensorLibrary> sensors_;
    PerfCounter counter_;

    double lastGpuMs_ = 0;
    uint64_t gpuReads_ = 0;
    bool lastGpuCounted_ = false;
    bool on_ = false, memoryInfo_ = false;
    std::array<Entry, kRing> ring_{};
    int nesting_ = 0, ringIndex_ = 0;
    uint64_t framesBegun_ = 0, framesLeftOut_ = 0;
    uint64_t lastFrameStart_ = 0, thisFrameStart_ = 0, origin_ = 0;
    double previousCpuMs_ = 0; // the CPU time of the frame that ended last
    bool previousEnded_ = false;
    double secondStart_ = -1.0;
    Second second_;
    int refresh_ = 60, cap_ = 0;
    int64_t lastEvictions_ = -1;
    // Every counted frame, for the summary: their intervals, CPU times and GPU times, and the
    // intervals of those whose GPU time came back (the share's own frames).
    double countedTime_ = 0, gpuFramesTime_ = 0;
    uint64_t countedFrames_ = 0;
    FrameHistogram cpuTimes_, gpuTimes_;

    SensorReading reading_;
    bool readOk_ = false;
    uint64_t heldBack_ = 0;
    int heldSince_ = 0;
    int secondsMeasured_ = 0, slowSeconds_ = 0, linesLogged_ = 0;
    SensorSums sums_;
    uint64_t fakeMask_ = 0;
    int fakeFirst_ = 0, fakeLast_ = -1;
    int sleepMs_ = 0, sleepPeriod_ = 0, sleepFirst_ = 0;
};

} // namespace vorn
