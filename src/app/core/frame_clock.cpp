/*
 * Turns readings of a monotonic counter into a bounded frame step and a wait that holds a frame
 * rate. FrameClock::tick measures from the reading it stored last time, so start must set that
 * reading before the first tick. FrameLimiter::wait carries its schedule from call to call in due.
 */
#include "app/core/frame_clock.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/core/switches.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace vorn {

PerfCounter PerfCounter::monotonic() {
    PerfCounter c;
    c.read = [] { return uint64_t(platform::monotonicNanos()); };
    c.frequency = 1000000000ull;
    c.sleepUntil = [](uint64_t t) { return platform::sleepUntilNanos(int64_t(t)); };
    return c;
}

double msBetween(const PerfCounter& counter, uint64_t start, uint64_t end) {
    return double(end - start) * 1000.0 / double(counter.frequency);
}

float frameDtOverride() { return float(switches::number(Switch::FrameDt, 0)); }

float FrameClock::tick(float scale) {
    uint64_t now = counter.now();
    float raw = float(now - last) / float(counter.frequency);
    last = now;
    if (!isFrameStep(raw)) raw = 0.01f;
    // Applied after the range check, so a fixed step is not held to the 0.4 s limit.
    if (fixedDt > 0) raw = fixedDt;
    dt = raw * scale;
    ticks = dt / 0.0125f;
    return dt;
}

void FrameLimiter::wait(int fps) {
    if (fps <= 0) {
        due = 0;
        return;
    }
    const uint64_t freq = counter.frequency;
    const uint64_t period = freq / uint64_t(fps);
    uint64_t now = counter.now();
    // The first call only sets the schedule and returns without waiting.
    if (due == 0 || now > due + period) {
        due = now + period;
        return;
    }
    const uint64_t halfMs = freq / 2000;
    while (now < due) {
        double remainingMs = double(due - now) * 1000.0 / double(freq);
        if (remainingMs > 1.0) {
            bool slept = counter.sleepUntil && counter.sleepUntil(due - halfMs);
            if (!slept) std::this_thread::sleep_for(std::chrono::milliseconds(int(remainingMs - 0.5)));
        }
        now = counter.now();
    }
    // Advances from the due time, not from now, so small oversleeps do not add up.
    due += period;
}

} // namespace vorn
