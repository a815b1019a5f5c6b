#pragma once
// The GPU timestamp profiler of the modern frame. Every pass ends its section with
// mark(name); with VORN_GPU_PROFILE set a timestamp query goes in at each mark, and a frame's
// queries are read four frames later (by then the GPU is done with them, so reading never
// waits in normal running) and logged per section beside the CPU time the section took to
// issue; VORN_PERF turns it on too. Off, the marks only keep the current pass's name for the
// GL error lines.
//
// A renderer that draws on the CPU (Mesa's llvmpipe) takes a timestamp inside a scene in each
// rasteriser thread's last tile, so that two plain marks see only a tail of the work between
// them. There, with VORN_GPU_PROFILE set, every mark first waits for the work before it and
// its timestamp is sent on alone: the sections are the passes' whole cost, the frames slower.
// VORN_PERF alone leaves the frames' timing as it is and the log says the sections are not true.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "diagnostics/gpu/timestamp_queries.h"

namespace vorn::diagnostics {

class GpuTimer {
public:
    static constexpr int kFramesInFlight = 4;
    // Room for every section the busiest frame marks (stage2b with the temporal step marks
    // 50, the scene's own sub-passes among them) more than twice over: a frame's last sections
    // ("overlay", "title", "gamma") and its GPU total must never fall off the end. A frame that
    // still marks more is told once.
    static constexpr int kMaxSections = 128;
    static constexpr int kAverageFrames = 300;
    static constexpr int kLoggedFrames = 120;

    // The GL queries and the steady clock unless the tests give their own (clock: ms).
    GpuTimer();
    GpuTimer(std::unique_ptr<TimestampQueries> queries, std::function<double()> clockMs);
    ~GpuTimer();
    GpuTimer(const GpuTimer&) = delete;
    GpuTimer& operator=(const GpuTimer&) = delete;

    // Reads VORN_GPU_PROFILE ("all": every frame logged); makes the queries when it is set.
    // cpuRenderer: the GL renderer draws on the CPU (with VORN_GPU_PROFILE each mark waits for
    // the work before it).
    void init(bool cpuRenderer = false);
    // After the frame's scene target exists: reads the set this frame reuses, if it holds a
    // finished frame, and times the frame's start.
    void beginFrame();
    // Ends the section called name (a static text: it is kept, not copied).
    void mark(const char* name);
    // After the frame's last pass.
    void endFrame();
    // Deletes the queries.
    void release();
    // With a listener, every mark inside a begun frame also hands it the section's name and
    // the CPU time since the previous mark (or the frame's start), whether or not the timer is
    // on: where a frame's time went without a single GL query (a first frame's compiles).
    void setListener(std::function<void(const char* name, double cpuMs)> listener) { listener_ = std::move(listener); }
    // Forgets the frames not read yet, so that frames whose times are never wanted (a hidden
    // frame drawn ahead) are not read back.
    void dropPending();

    // One section of a collected frame.
    struct Section {
        const char* name;
        double gpuMs, cpuMs;
    };
    bool enabled() const { return on_; }
    // The marks wait for the work before them (VORN_GPU_PROFILE on a renderer that draws on the CPU).
    bool boundedMarks() const { return on_ && bounded_; }
    int framesCollected() const { return framesCollected_; }
    // The sections of the last frame read back, in the order they were marked.
    const std::vector<Section>& lastFrame() const { return last_; }
    // The pass being drawn ("the frame's start" at a frame's start), null before the first.
    static const char* currentPass();

private:
    struct FrameSet {
        std::array<uint32_t, kMaxSections + 1> queries{};
        std::vector<const char*> names;
        std::vector<double> cpuMs;
        int frame = 0;
        bool filled = false;
    };
    void collect(FrameSet& set);
    // The timestamp of a mark (or of the frame's start), bounded where the marks are.
    void stamp(uint32_t query);

    std::unique_ptr<TimestampQueries> timestamps_;
    std::function<double()> clockMs_;
    bool on_ = false;
    bool all_ = false;
    bool bounded_ = false;
    bool inFrame_ = false; // marks outside a begun frame are not timed
    std::array<FrameSet, kFramesInFlight> sets_;
    int current_ = 0;
    int framesBegun_ = 0;
    double lastMarkMs_ = 0;
    std::function<void(const char*, double)> listener_;
    bool listening_ = false;
    bool toldOverflow_ = false;
    double listenedMs_ = 0;
    std::vector<std::pair<const char*, double>> running_; // section, GPU ms summed
    std::vector<double> runningCpu_;
    int framesInSums_ = 0;
    int framesCollected_ = 0;
    std::vector<Section> last_;
};

} // namespace vorn::diagnostics
