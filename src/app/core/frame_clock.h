#pragma once
// The main loop's time: a performance counter, the frame clock (a clamped step in seconds
// and in the 2001 game's 12.5 ms ticks) and the frame-rate cap's wait.
#include <cstdint>
#include <functional>

namespace vorn {

// A monotonic counter with its rate and a way to sleep until one of its readings. The game
// uses the monotonic clock in nanoseconds; tests hand in their own.
struct PerfCounter {
    std::function<uint64_t()> read;
    uint64_t frequency = 1000000000ull;
    // Sleeps until the counter reaches the reading; false when it cannot sleep.
    std::function<bool(uint64_t)> sleepUntil;

    uint64_t now() const { return read(); }
    static PerfCounter monotonic();
};

// (end - start) in milliseconds, the difference taken unsigned.
double msBetween(const PerfCounter& counter, uint64_t start, uint64_t end);

// VORN_FRAME_DT as a decimal number, read once per process; 0 when unset.
float frameDtOverride();

// The game clock's rule for a step: above 0 and at most 0.4 s (a NaN is neither). A measured
// step outside it is a load or a pause, not a frame's time.
constexpr float kLongestFrameStep = 0.4f;
constexpr bool isFrameStep(float seconds) { return seconds > 0.0f && seconds <= kLongestFrameStep; }

class FrameClock {
public:
    uint64_t last = 0; // counter reading of the previous tick
    float dt = 0;      // this frame's step in seconds
    float ticks = 0;   // dt / 0.0125

    PerfCounter counter = PerfCounter::monotonic();
    float fixedDt = frameDtOverride(); // replaces the measured step when above 0

    // The loop starts: the next step counts from now.
    void start() { last = counter.now(); }
    // A measured step that is no frame step (isFrameStep) becomes 0.01 s. Returns dt.
    float tick(float scale = 1.0f);
};

// Waits for the next due frame under a cap. The schedule advances by whole periods and
// restarts from now when a frame comes more than one period late, so it never tries to
// catch up.
class FrameLimiter {
public:
    uint64_t due = 0; // counter reading at which the next frame may begin; 0 = no schedule

    PerfCounter counter = PerfCounter::monotonic();

    // Sleeps until half a millisecond before the due time, then spins through the rest.
    void wait(int fps);
};

} // namespace vorn
