/*
 * Reads the record switch, for which an empty value counts as off.
 */
#include "gameplay/replay/replay_flag.h"

#include <cstdlib>

#include "app/core/switches.h"

namespace vorn {
bool replayRecordingOn() { return switches::nonEmpty(Switch::Record); }
} // namespace vorn
