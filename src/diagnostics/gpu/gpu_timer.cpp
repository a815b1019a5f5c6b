#include "diagnostics/gpu/gpu_timer.h"

#include <cstring>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::diagnostics {
namespace {

const char* g_currentPass = nullptr;

double msBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

const char* GpuTimer::currentPass() { return g_currentPass; }

void GpuTimer::init() {
    const char* profile = switches::text(Switch::GpuProfile);
    on_ = profile != nullptr || switches::set(Switch::Perf);
    all_ = profile && std::strcmp(profile, "all") == 0;
    if (!on_) return;
    for (FrameSet& s : sets_) {
        glGenQueries(GLsizei(s.queries.size()), s.queries.data());
        s.names.reserve(kMarks);
        s.cpuMs.reserve(kMarks);
        s.filled = false;
    }
    current_ = 0;
    logInfo("gpu timer: on ({} sections a frame at most{})", kMarks, all_ ? ", every frame logged" : "");
}

void GpuTimer::beginFrame() {
    g_currentPass = "the frame's start";
    if (!on_) return;
    FrameSet& s = sets_[size_t(current_)];
    if (s.filled) collect(s);
    s.names.clear();
    s.cpuMs.clear();
    lastMark_ = std::chrono::steady_clock::now();
    s.frame = begun_++;
    glQueryCounter(s.queries[0], GL_TIMESTAMP);
    inFrame_ = true;
}

void GpuTimer::mark(const char* section) {
    g_currentPass = section;
    if (!on_ || !inFrame_) return;
    FrameSet& s = sets_[size_t(current_)];
    if (s.names.size() >= size_t(kMarks)) return;
    const auto now = std::chrono::steady_clock::now();
    s.names.push_back(section);
    s.cpuMs.push_back(msBetween(lastMark_, now));
    lastMark_ = now;
    glQueryCounter(s.queries[s.names.size()], GL_TIMESTAMP);
}

void GpuTimer::endFrame() {
    if (!on_ || !inFrame_) return;
    inFrame_ = false;
    sets_[size_t(current_)].filled = true;
    current_ = (current_ + 1) % kSets;
}

void GpuTimer::dropPending() {
    for (FrameSet& s : sets_) s.filled = false;
}

void GpuTimer::collect(FrameSet& s) {
    s.filled = false;
    const size_t n = s.names.size();
    std::array<GLuint64, kMarks + 1> ns{};
    for (size_t k = 0; k <= n; ++k) glGetQueryObjectui64v(s.queries[k], GL_QUERY_RESULT, &ns[k]);
    const double frameGpu = double(ns[n] - ns[0]) / 1e6;
    if (runningNames_.size() != n) {
        runningNames_.clear();
        for (const char* name : s.names) runningNames_.emplace_back(name, 0.0);
        runningCpu_.assign(n, 0.0);
        runningFrames_ = 0;
    }
    double frameCpu = 0;
    for (double c : s.cpuMs) frameCpu += c;
    std::string list;
    last_.clear();
    for (size_t j = 0; j < n; ++j) {
        const double d = ns[j + 1] >= ns[j] ? double(ns[j + 1] - ns[j]) / 1e6 : 0.0;
        runningNames_[j].second += d;
        runningCpu_[j] += s.cpuMs[j];
        last_.push_back({s.names[j], d, s.cpuMs[j]});
        if (d >= 0.05 || s.cpuMs[j] >= 0.5)
            list += fmt::format("{}{} {:.2f}/{:.1f}", list.empty() ? "" : ", ", s.names[j], d, s.cpuMs[j]);
    }
    ++runningFrames_;
    const int before = collected_++;
    if (before < 120 || all_)
        logInfo("gpu frame {}: {:.2f} ms (cpu {:.1f}) = {}", collected_, frameGpu, frameCpu, list);
    if (runningFrames_ >= 300) {
        std::string avg;
        double gpuSum = 0, cpuSum = 0;
        for (size_t j = 0; j < runningNames_.size(); ++j) {
            avg += fmt::format("{}{} {:.2f}/{:.2f}", j ? ", " : "", runningNames_[j].first,
                               runningNames_[j].second / 300.0, runningCpu_[j] / 300.0);
            gpuSum += runningNames_[j].second;
            cpuSum += runningCpu_[j];
            runningNames_[j].second = 0;
            runningCpu_[j] = 0;
        }
        logInfo("gpu average of 300 frames: {:.2f} ms (cpu {:.2f}) = {}", gpuSum / 300.0, cpuSum / 300.0, avg);
        runningFrames_ = 0;
    }
}

void GpuTimer::release() {
    if (!on_) return;
    for (FrameSet& s : sets_) {
        glDeleteQueries(GLsizei(s.queries.size()), s.queries.data());
        s.queries.fill(0);
        s.filled = false;
    }
    on_ = false;
    inFrame_ = false;
}

} // namespace vorn::diagnostics
