#include "gameplay/scripts/replay_flag.h"

#include <cstdlib>

namespace vorn {
bool replayRecordingOn() {
    static const bool on = [] {
        const char* v = std::getenv("VORN_RECORD");
        return v && *v;
    }();
    return on;
}
} // namespace vorn
