#pragma once
// The monotonic clock and precise sleeping.
#include <cstdint>

namespace vorn::platform {

// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC).
int64_t monotonicNanos();

// Sleeps until the monotonic clock reaches the given time (absolute clock_nanosleep).
// Returns false when the sleep could not be made.
bool sleepUntilNanos(int64_t deadline);

} // namespace vorn::platform
