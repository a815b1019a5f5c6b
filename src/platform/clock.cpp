/*
 * Reads CLOCK_MONOTONIC as nanoseconds and sleeps to a deadline on that same scale.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace vorn::platform {

int64_t monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool sleepUntilNanos(int64_t deadline) {
    timespec ts{};
    ts.tv_sec = time_t(deadline / 1000000000LL);
    ts.tv_nsec = long(deadline % 1000000000LL);
    for (;;) {
        // The deadline is absolute, so a sleep interrupted by a signal resumes with the same ts
        // and no drift.
        int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (rc == 0) return true;
        if (rc != EINTR) return false;
    }
}

} // namespace vorn::platform
