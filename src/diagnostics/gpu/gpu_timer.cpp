/*
 * Splits a frame into named sections and measures each on the GPU and the CPU. beginFrame stamps
 * the first query, each mark stamps the end of the section it names, and endFrame sets the frame
 * aside in a ring of frame sets. When beginFrame comes round to a set again, collect reads its
 * stamps, logs the frame and adds it to the averages. The pass label and the listener work even
 * while the timer is off. init has to run before the frames to be timed and release while the
 * queries can still be deleted.
 */
#include "diagnostics/gpu/gpu_timer.h"

#include <chrono>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "app/core/log.h"
#include "app/core/pass_label.h"
#include "app/core/switches.h"
#include "diagnostics/gpu/gl_pacing_device.h"

namespace vorn::diagnostics {
namespace {

double steadyMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Nanoseconds between two timestamps in milliseconds; a later query below an earlier one
// gives a negative span rather than a wrapped one.
double spanMs(uint64_t from, uint64_t to) { return double(int64_t(to - from)) / 1e6; }

} // namespace

GpuTimer::GpuTimer() : GpuTimer(nullptr, steadyMs) {}

GpuTimer::GpuTimer(std::unique_ptr<TimestampQueries> timestamps, std::function<double()> clockMs)
    : timestamps_(std::move(timestamps)), clockMs_(std::move(clockMs)) {}

// Deletes no queries; release has to be called for that.
GpuTimer::~GpuTimer() = default;

void GpuTimer::init(bool cpuRenderer) {
    if (on_) return;
    const char* value = switches::text(Switch::GpuProfile);
    if (!value && !switches::set(Switch::Perf)) return;
    // Made only when the timer is really turned on and no other source was passed in. It gets no
    // refresh rate function, as the timer never asks for the rate.
    if (!timestamps_) timestamps_ = std::make_unique<GlPacingDevice>(nullptr);
    on_ = true;
    all_ = value && std::strcmp(value, "all") == 0;
    // Bounded only where the timer is asked for itself: under VORN_PERF alone the frame pacing
    // measures the frames, which waits at every mark would change.
    bounded_ = cpuRenderer && value;
    for (FrameSet& set : sets_) {
        timestamps_->makeQueries(set.queries.data(), int(set.queries.size()));
        // Room for a full frame is taken now, so that a mark does not allocate inside the section
        // it measures.
        set.names.reserve(kMaxSections);
        set.cpuMs.reserve(kMaxSections);
    }
    last_.reserve(kMaxSections);
    logInfo("gpu timer: on ({} sections a frame at most{})", kMaxSections, all_ ? ", every frame logged" : "");
    if (bounded_)
        logInfo("gpu timer: the renderer draws on the CPU: every mark waits for the work before it (glFinish), "
                "so that each section is its passes' whole cost; the frames are slower for it");
    else if (cpuRenderer)
        logInfo("gpu timer: the renderer draws on the CPU: a section shows only the tail of its passes' work "
                "(VORN_GPU_PROFILE makes every mark wait for the work before it)");
}

void GpuTimer::stamp(uint32_t query) {
    // Finishing first puts the stamp after all the work before it; the flush then sends the stamp
    // off at once instead of leaving it queued with the next section's work.
    if (bounded_) timestamps_->finishWork();
    timestamps_->timestamp(query);
    if (bounded_) timestamps_->flushWork();
}

const char* GpuTimer::currentPass() { return glDebugLabel; }

void GpuTimer::dropPending() {
    // The frames waiting are forgotten without being read; their queries stay and are used again.
    for (FrameSet& set : sets_) set.filled = false;
}

void GpuTimer::beginFrame() {
    glDebugLabel = "the frame's start";
    // Fixed for the whole frame: a listener set halfway hears nothing until the next one. mark
    // tests listener_ again, so one removed halfway is not called.
    listening_ = bool(listener_);
    if (listening_) listenedMs_ = clockMs_();
    if (!on_) return;
    FrameSet& set = sets_[size_t(current_)];
    // Has to come before the stamp below, which would overwrite the old frame's first query.
    // Reading waits for any result not yet there; the ring's length makes that less likely.
    if (set.filled) collect(set);
    set.names.clear();
    set.cpuMs.clear();
    set.frame = framesBegun_++;
    stamp(set.queries[0]);
    lastMarkMs_ = clockMs_();
    inFrame_ = true;
}

void GpuTimer::mark(const char* name) {
    glDebugLabel = name;
    if (listening_ && listener_) {
        const double now = clockMs_();
        listener_(name, now - listenedMs_);
        listenedMs_ = now;
    }
    if (!on_ || !inFrame_) return;
    FrameSet& set = sets_[size_t(current_)];
    // A mark past the limit gets no stamp, so the frame's total ends at the last section that
    // fitted. The warning is given once, not every frame.
    if (set.names.size() >= size_t(kMaxSections)) {
        if (!toldOverflow_)
            logWarn("gpu timer: a frame marked more than {} sections: \"{}\" and those after it are timed in none",
                    kMaxSections, name);
        toldOverflow_ = true;
        return;
    }
    const double now = clockMs_();
    // The pointer is kept, not the text, and is read when the set is collected frames later, so
    // names must live that long, as string literals do.
    set.names.push_back(name);
    set.cpuMs.push_back(now - lastMarkMs_);
    // The name is already added, so the size is the index of the closing stamp: the first mark
    // writes query 1, and its section runs from query 0 to 1.
    stamp(set.queries[set.names.size()]);
    // A bounded mark's wait is the GPU's time, not the issue's: the next section starts after it.
    lastMarkMs_ = bounded_ ? clockMs_() : now;
}

void GpuTimer::endFrame() {
    listening_ = false;
    if (!on_ || !inFrame_) return;
    inFrame_ = false;
    // No stamp is made here, so work after the last mark belongs to no section and is missing from
    // the frame's total.
    sets_[size_t(current_)].filled = true;
    current_ = (current_ + 1) % kFramesInFlight;
}

void GpuTimer::collect(FrameSet& set) {
    set.filled = false;
    const size_t n = set.names.size();
    std::array<uint64_t, kMaxSections + 1> stamps{};
    // n sections have n + 1 stamps. A frame without marks has just the first, and its total is 0.
    for (size_t q = 0; q <= n; ++q) stamps[q] = timestamps_->resultNs(set.queries[q]);
    const double frameGpu = spanMs(stamps[0], stamps[n]);
    if (running_.size() != n) {
        // A frame with another number of sections (the temporal step came or went): the
        // averages start again, so that each covers frames of one kind.
        running_.clear();
        for (const char* name : set.names) running_.emplace_back(name, 0.0);
        runningCpu_.assign(n, 0.0);
        framesInSums_ = 0;
    }
    double frameCpu = 0;
    for (double ms : set.cpuMs) frameCpu += ms;
    std::string list;
    last_.clear();
    for (size_t j = 0; j < n; ++j) {
        const double d = spanMs(stamps[j], stamps[j + 1]);
        last_.push_back({set.names[j], d, set.cpuMs[j]});
        running_[j].second += d;
        runningCpu_[j] += set.cpuMs[j];
        // Sections small on both clocks are left out of the line, for example 0.03 ms GPU with 0.2
        // ms CPU, so the listed figures can add up to less than the total. The sums above still
        // include them.
        if (d >= 0.05 || set.cpuMs[j] >= 0.5)
            list += fmt::format("{}{} {:.2f}/{:.1f}", list.empty() ? "" : ", ", set.names[j], d, set.cpuMs[j]);
    }
    ++framesInSums_;
    const int collectedBefore = framesCollected_++;
    if (collectedBefore < kLoggedFrames || all_)
        logInfo("gpu frame {}: {:.2f} ms (cpu {:.1f}) = {}", framesCollected_, frameGpu, frameCpu, list);
    if (framesInSums_ >= kAverageFrames) {
        std::string averages;
        double gpuSum = 0, cpuSum = 0;
        for (size_t j = 0; j < running_.size(); ++j) {
            averages += fmt::format("{}{} {:.2f}/{:.2f}", averages.empty() ? "" : ", ", running_[j].first,
                                    running_[j].second / kAverageFrames, runningCpu_[j] / kAverageFrames);
            gpuSum += running_[j].second;
            cpuSum += runningCpu_[j];
            // Only the sums are cleared; the names stay for the next round, as long as the number
            // of sections does.
            running_[j].second = 0;
            runningCpu_[j] = 0;
        }
        logInfo("gpu average of {} frames: {:.2f} ms (cpu {:.2f}) = {}", kAverageFrames, gpuSum / kAverageFrames,
                cpuSum / kAverageFrames, averages);
        framesInSums_ = 0;
    }
}

void GpuTimer::release() {
    if (!on_) return;
    for (FrameSet& set : sets_) {
        timestamps_->deleteQueries(set.queries.data(), int(set.queries.size()));
        // Clears the filled flags too, so that after another init no frame is collected from
        // deleted queries. Frames still waiting are dropped unread.
        set = FrameSet{};
    }
    on_ = false;
    bounded_ = false;
    inFrame_ = false;
}

} // namespace vorn::diagnostics
