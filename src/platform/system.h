#pragma once
// What the machine is: its system name, processors and memory.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::platform {

// "Linux 6.1.0-13-amd64 x86_64" from uname(); "unknown" when it fails.
std::string systemVersion();

// Logical processors (at least 1).
int hardwareThreads();

// Physical memory in megabytes, 0 when unknown.
int64_t systemMemoryMB();

// Text for the platform's debugger output. Linux has no such channel; the standard
// error already carries every line, so this writes nothing.
void debuggerOutput(const char* text);

// Fills out with bytes of the system's non-deterministic random source (getrandom); false
// when the source cannot give them.
bool randomBytes(void* out, size_t count);

// The calling thread below normal priority while the object lives: lowered at its making and,
// when that succeeded, set back at its end (raising it again may need a privilege the user
// lacks; then it stays lowered, which a thread that soon ends does not notice).
class BelowNormalPriority {
public:
    BelowNormalPriority();
    ~BelowNormalPriority();
    BelowNormalPriority(const BelowNormalPriority&) = delete;
    BelowNormalPriority& operator=(const BelowNormalPriority&) = delete;
    bool lowered() const { return lowered_; }

private:
    bool lowered_ = false;
    int previous_ = 0;
};

} // namespace vorn::platform
