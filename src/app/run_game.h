#pragma once
#include "app/game/app_config.h"

namespace vorn {

// Prepares the process (log file, crash handlers, an update staged by an earlier run),
// parses the command line and runs the game. 0 normal end (or an update handed to a new
// process), 1 fatal start-up failure, 2 an exception escaped the run.
int runGame(int argc, const char* const* argv, const AppConfig& config);

} // namespace vorn
