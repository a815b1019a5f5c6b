#pragma once
// The small decisions of start-up and shutdown, apart from the services they concern.
#include <string>

#include "app/game/edition.h"

namespace vorn {

struct AppConfig;
struct LaunchOptions;
struct Settings;

// "--windowed", or a start state that begins with one of the configuration's windowed
// states (an empty state matches none).
bool heldInWindow(const LaunchOptions& options, const AppConfig& config);

// What the command line and a windowed start state changed in the settings for this run.
struct RunOverrides {
    bool pipelineGiven = false;   // "--pipeline"
    std::string savedPipeline;    // "renderPipeline" for the file: as read, or the first run's choice
    std::string startPipeline;    // the pipeline that start-up made
    bool fullscreenGiven = false; // "--fullscreen"
    bool savedFullscreen = false; // "fullscreen" before the command line and windowed states
    bool forcedWindowed = false;
};

// Puts back, before the settings are written, what only this run asked for: the file keeps
// its own pipeline unless the player switched, and its own fullscreen flag unless the player
// changed it during the run.
void putBackOverrides(Settings& settings, const RunOverrides& overrides);

// The demo's start-up line ("demo: heroes MA--, ..."); empty for the full game.
std::string demoEditionLine(const EditionLimits& edition, int maxPlayers);

// The configured changes, all back to the 2001 rules with noChanges, and those whose keys
// offList names (comma-separated, exact) back to theirs.
GameplayChanges gameplayInEffect(const GameplayChanges& configured, bool noChanges, const char* offList);

} // namespace vorn
