#pragma once
// Process-level helpers of the update machinery: the install folder, the executable's
// path, the arguments kept for a restart and the restart itself.
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::update {

// Full path of the running executable as it was at the first call (run_game asks before an
// install moves anything); empty when it cannot be told.
std::filesystem::path executablePath();

// The folder that holds "installed.json": the executable's folder (in a build for the tests,
// VORN_UPDATE_DIR when set and not empty); an empty path when it holds no "installed.json".
std::filesystem::path updateInstallDir();

// The arguments after the program's name, leaving out every argument equal to drop
// together with the extra arguments that follow it.
std::vector<std::string> argumentsExcept(int argc, const char* const* argv, const std::string& drop, int extra);

// Starts the executable again with the arguments (each passed as it stands, no shell), and
// with wait also "--update-wait" and this process's id. Logs the outcome.
bool restartForUpdate(const std::filesystem::path& exe, const std::vector<std::string>& args, bool wait);

} // namespace vorn::update
