#pragma once
// The parsed command line.
#include <filesystem>
#include <string>
#include <vector>

#include "update/outcome.h"

namespace vorn {

struct LaunchOptions {
    std::filesystem::path assets;   // "--assets"
    std::filesystem::path settings; // "--settings"
    std::string pipeline;           // "--pipeline"
    bool fullscreen = false;        // "--fullscreen"
    bool windowed = false;          // "--windowed" (wins over fullscreen)
    std::string state;              // "--state"; empty means "intro"
    std::string screenshotFile;     // "--screenshot" file
    int lastScreenshotFrame = 0;    // after it the run ends; 0 when none
    std::vector<int> screenshotFrames;
    update::UpdateOutcome updateOutcome;
};

// Reads every argument after the first; unknown ones are ignored, an option that lacks its
// values does nothing. A "--screenshot" frame list with pieces that are no frame number
// above 0, or without a last frame above 0, is read all the same, with a warning each.
LaunchOptions parseCommandLine(int argc, const char* const* argv);

} // namespace vorn
