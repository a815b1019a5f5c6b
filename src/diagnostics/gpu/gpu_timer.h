#pragma once
// The GPU timestamp profiler of the modern pipeline. Every pass ends its named section with
// mark(name); a section is the work from the previous mark (or the frame's start) to its own
// mark. With VORN_GPU_PROFILE (or VORN_PERF) set, each mark issues a timestamp query; the
// results are read four frames later, so that reading never waits for the GPU in normal
// running, and logged with the CPU time spent issuing each section. Off, only the current
// pass name is kept. Main thread only, on the context that made the queries.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <GL/glew.h>

namespace vorn::diagnostics {

class GpuTimer {
public:
    static constexpr int kSets = 4;
    static constexpr int kMarks = 48;

    // One collected frame: the names of its sections with their GPU and CPU milliseconds.
    struct Section {
        const char* name;
        double gpuMs, cpuMs;
    };

    // Reads the switches; when on, makes the 4 x 49 timestamp queries.
    void init();
    void beginFrame();
    void mark(const char* section);
    void endFrame();
    // Deletes the queries and turns the profiler off.
    void release();
    // Marks every set as not filled, so that frames whose timings are never wanted (a hidden
    // frame drawn ahead) are not read back.
    void dropPending();

    bool enabled() const { return on_; }
    // The pass being drawn ("the frame's start" at a frame's start), null before the first.
    static const char* currentPass();
    // The sections of the last frame read back, in the order they were marked.
    const std::vector<Section>& lastFrame() const { return last_; }
    int framesCollected() const { return collected_; }

private:
    struct FrameSet {
        std::array<GLuint, kMarks + 1> queries{};
        std::vector<const char*> names;
        std::vector<double> cpuMs;
        uint32_t frame = 0;
        bool filled = false;
    };
    void collect(FrameSet& set);

    bool on_ = false, all_ = false;
    std::array<FrameSet, kSets> sets_{};
    int current_ = 0;
    uint32_t begun_ = 0;
    bool inFrame_ = false;
    std::chrono::steady_clock::time_point lastMark_{};
    std::vector<std::pair<std::string, double>> runningNames_;
    std::vector<double> runningCpu_;
    int runningFrames_ = 0;
    int collected_ = 0;
    std::vector<Section> last_;
};

} // namespace vorn::diagnostics
