/*
 * Turns counter readings of single frames into log text. RunStats only adds up and formats two
 * lines for the whole run. PerfMonitor works in windows and measures from one afterFrame to the
 * next; with split timing, beforePresent and afterFrame fill the same slot of an eight-entry ring,
 * so they have to be called in that order with the same frame number. GPU times arrive late, so
 * pollSplits collects them from the ring in later frames.
 */
#include "app/run_stats.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/paths.h"

namespace vorn {

// The total is made of the CPU part (t0 to tc0), the cap's wait (tc0 to tc1) and the swap (tc1 to
// the end). Update and render lie within the CPU part and don't fill it: events, input and
// whatever follows the render up to the wait count as CPU time only.
void RunStats::add(const PerfCounter& c, const FrameMarks& m) {
    add(msBetween(c, m.t0, m.end), msBetween(c, m.t0, m.tc0), msBetween(c, m.t2, m.t3), msBetween(c, m.t3, m.t4),
        msBetween(c, m.tc0, m.tc1), msBetween(c, m.tc1, m.end));
}

void RunStats::add(double total, double cpu, double update, double render, double capWait, double swap) {
    ++frames_;
    allTotal_ += total;
    allLongest_ = std::max(allLongest_, total);
    // The whole-run totals are already updated here, which is what lets slowFrames be frames_
    // minus counted_. A frame of exactly 400 ms is still counted.
    if (total > 400.0) return;
    cpu_.add(cpu);
    ++counted_;
    total_ += total;
    update_ += update;
    render_ += render;
    capWait_ += capWait;
    swap_ += swap;
}

double RunStats::percentile95() const { return cpu_.percentile(0.95); }

// The 95 % figure and the longest come from the CPU histogram, so neither includes the cap's wait
// or the swap. The longest whole frame is in wholeRunLine.
std::string RunStats::summaryLine(int frameRateCap) const {
    if (counted_ == 0) return {};
    const double n = counted_;
    std::string capped = frameRateCap > 0 ? fmt::format(" (capped at {} fps)", frameRateCap) : std::string();
    return fmt::format(
        "frame time: {} frames, {:.1f} ms a frame{}: the game's work on the CPU {:.1f} ms (update {:.1f}, "
        "render {:.1f}; 95 % of frames under {:.1f} ms, the longest {:.0f}), the cap's wait {:.1f} ms, "
        "the swap {:.1f} ms (frames over 0.4 s left out: loads, a key awaited): {} of {} frames left out",
        counted_, total_ / n, capped, cpu_.total() / n, update_ / n, render_ / n, percentile95(), cpu_.longest(),
        capWait_ / n, swap_ / n, slowFrames(), frames_);
}

std::string RunStats::wholeRunLine() const {
    if (frames_ == 0) return {};
    return fmt::format(
        "frame time, every frame: {} frames, {} of them over 0.4 s, {:.1f} ms a frame, the longest {:.0f} ms", frames_,
        slowFrames(), allTotal_ / frames_, allLongest_);
}

// Only stores the callbacks, so it can run without an OpenGL context; calling them needs one.
// PerfMonitor calls them only with split timing on.
GpuClock GpuClock::openGl() {
    GpuClock g;
    g.makeQuery = [] {
        GLuint q = 0;
        glGenQueries(1, &q);
        return uint32_t(q);
    };
    // Reads the GPU's clock without waiting for earlier commands to finish. The counter query in
    // issue, by contrast, is stamped once they have, and that difference is what pollSplits
    // reports.
    g.now = [] {
        GLint64 t = 0;
        glGetInteger64v(GL_TIMESTAMP, &t);
        return int64_t(t);
    };
    g.issue = [](uint32_t q) { glQueryCounter(q, GL_TIMESTAMP); };
    g.available = [](uint32_t q) {
        GLint ready = 0;
        glGetQueryObjectiv(q, GL_QUERY_RESULT_AVAILABLE, &ready);
        return ready != 0;
    };
    // OpenGL blocks here until the result exists, so pollSplits asks available first.
    g.result = [](uint32_t q) {
        GLuint64 t = 0;
        glGetQueryObjectui64v(q, GL_QUERY_RESULT, &t);
        return int64_t(t);
    };
    return g;
}

PerfMonitor::PerfMonitor(PerfCounter counter, bool split, double stallMs, GpuClock gpu)
    : counter_(std::move(counter)), split_(split), stall_(stallMs), gpu_(std::move(gpu)) {}

// Text that doesn't start with a number reads as 0, and then every frame longer than 0 ms counts
// as a stall.
double PerfMonitor::stallFromEnv() {
    const char* v = switches::text(Switch::PerfStall);
    return v ? std::strtod(v, nullptr) : 50.0;
}

// Frame 11 uses slot 3, as frame 3 did, so a record lives for eight frames and n must not be
// negative. The query object is made on a slot's first use and then kept. The clock is read before
// the query is issued, as the start that the query's result is measured from.
uint64_t PerfMonitor::beforePresent(int n) {
    if (!split_) return 0;
    SplitRecord& r = records_[size_t(n % 8)];
    if (!r.query) r.query = gpu_.makeQuery();
    r.swapBegan = gpu_.now();
    gpu_.issue(r.query);
    return counter_.now();
}

void PerfMonitor::afterFrame(const FrameMarks& m, int n, const std::string& stateName, int width, int height) {
    // Taken before any logging, so the time spent writing the lines below falls into the next
    // frame, where the split shows it as "log". The first frame is only meaningful if restart has
    // set previousMark_ beforehand.
    const uint64_t mark = counter_.now();
    const double frame = msBetween(counter_, previousMark_, mark);
    const double update = msBetween(counter_, m.t2, m.t3);
    const double render = msBetween(counter_, m.t3, m.t4);
    Window& w = window_;
    ++w.frames;
    w.frameSum += frame;
    w.frameMax = std::max(w.frameMax, frame);
    w.updateSum += update;
    w.updateMax = std::max(w.updateMax, update);
    w.renderSum += render;
    w.renderMax = std::max(w.renderMax, render);

    if (frame > stall_)
        logInfo("perf: frame {} took {:.0f} ms (update {:.0f}, render {:.0f}) in {}", n, frame, update, render,
                stateName);

    if (split_) {
        SplitRecord& r = records_[size_t(n % 8)];
        r.frame = n;
        r.frameMs = frame;
        // From here the seven spans join end to end from previousMark_ to mark, so together they
        // make up frameMs.
        r.log = msBetween(counter_, previousMark_, m.t0);
        r.pump = msBetween(counter_, m.t0, m.t1);
        r.tick = msBetween(counter_, m.t1, m.t2);
        r.update = update;
        r.render = render;
        r.shots = msBetween(counter_, m.t4, m.ts);
        r.swap = msBetween(counter_, m.ts, mark);
        // The frame's start in seconds on the counter; it has to be worked out before
        // previousMark_ moves on.
        r.at = double(previousMark_) / double(counter_.frequency);
        r.pending = true;
        pollSplits(n);
    }
    previousMark_ = mark;

    // Counts summed frame time in milliseconds: at 16.7 ms a frame, a window closes after 300
    // frames.
    if (w.frameSum >= 5000.0) {
        const double f = w.frames;
        logInfo("perf {} {}x{}: {} frames, frame avg {:.2f} ms max {:.2f} | update avg {:.2f} max {:.2f} | render avg "
                "{:.2f} max {:.2f}",
                stateName, width, height, w.frames, w.frameSum / f, w.frameMax, w.updateSum / f, w.updateMax,
                w.renderSum / f, w.renderMax);
        // These means are over the records read during this window, some of which belong to frames
        // of the window before. A GPU mean of -1 says that no query result was read.
        if (w.splitCount > 0) {
            const double s = w.splitCount;
            logInfo("perf split {}: pump avg {:.2f} max {:.2f} | swap avg {:.2f} max {:.2f} | gpu done after the swap "
                    "began avg {:.2f} max {:.2f} ms ({} of {} frames read)",
                    stateName, w.pumpSum / s, w.pumpMax, w.swapSum / s, w.swapMax,
                    w.gpuRead > 0 ? w.gpuSum / w.gpuRead : -1.0, w.gpuMax, w.gpuRead, w.splitCount);
        }
        w = Window{};
    }
}

// Closes records whose GPU result has had time to arrive. At n = 20, frame 18 is the newest one
// looked at. Frame 13 is closed even without a result, because frame 21 will reuse its slot.
void PerfMonitor::pollSplits(int n) {
    Window& w = window_;
    for (SplitRecord& r : records_) {
        if (!r.pending || r.frame > n - 2) continue;
        bool available = gpu_.available(r.query);
        if (!available && r.frame > n - 7) continue;
        // Stays -1 in the stall line when the result never came. Such a record still counts in the
        // pump and swap means, but not in the GPU ones.
        double gpu = -1;
        if (available) {
            gpu = double(gpu_.result(r.query) - r.swapBegan) / 1e6;
            w.gpuSum += gpu;
            // The first reading replaces the initial 0 instead of being compared with it.
            w.gpuMax = w.gpuRead == 0 ? gpu : std::max(w.gpuMax, gpu);
            ++w.gpuRead;
        }
        ++w.splitCount;
        w.pumpSum += r.pump;
        w.pumpMax = std::max(w.pumpMax, r.pump);
        w.swapSum += r.swap;
        w.swapMax = std::max(w.swapMax, r.swap);
        // Comes at least two frames after the same frame's stall line from afterFrame; the frame
        // number ties them together.
        if (r.frameMs > stall_)
            logInfo("perf: frame {} split: log {:.1f}, pump {:.1f}, tick {:.1f}, update {:.1f}, render {:.1f}, shots "
                    "{:.1f}, swap {:.1f} ms; gpu done {:.1f} ms after the swap began [at {:.4f}]",
                    r.frame, r.log, r.pump, r.tick, r.update, r.render, r.shots, r.swap, gpu, r.at);
        r.pending = false;
    }
}

} // namespace vorn
