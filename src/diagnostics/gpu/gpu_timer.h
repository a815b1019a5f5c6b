#pragma once
// The GPU timestamp profiler of the modern pipeline: every pass marks a named section that
// runs to the next mark. Not part of this build yet: it is always off, so marks cost nothing.
namespace vorn::diagnostics {

class GpuTimer {
public:
    // Sets the profiler up (VORN_GPU_PROFILE); off in this build, which it logs once.
    void init();
    void mark(const char* /*section*/) {}
    void endFrame() {}
    // Deletes its queries (none are made in this build).
    void release() {}
    bool enabled() const { return false; }
};

} // namespace vorn::diagnostics
