#pragma once
// What installing a downloaded update at start did.
#include <filesystem>
#include <string>

namespace vorn::update {

struct UpdateOutcome {
    int state = 0; // 0 nothing installed, 1 installed now, other values reported to the menu
    std::string version;
    std::string from;
    std::string message;
};

// Installs an update that an earlier run staged in installDir/".update", after the process
// waitPid (0: none) has ended. Never throws.
UpdateOutcome applyReadyUpdate(const std::filesystem::path& installDir, const std::string& product,
                               unsigned long waitPid);

} // namespace vorn::update
