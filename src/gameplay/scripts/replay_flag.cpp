/*
 * Tells whether the record switch holds any text.
 */
#include "gameplay/scripts/replay_flag.h"
#include "app/core/switches.h"

#include <cstdlib>

namespace vorn {
bool replayRecordingOn() { return switches::nonEmpty(Switch::Record); }
} // namespace vorn
