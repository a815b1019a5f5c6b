#include "update/relaunch.h"

#include <cstring>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "update/update_files.h"

namespace vorn::update {

std::filesystem::path executablePath() {
    // Taken once: an install moves the running executable aside (the system then names it by
    // its new place), and the restart must start the file that now stands at the old one.
    static const std::filesystem::path path = platform::executableFile();
    return path;
}

std::filesystem::path updateInstallDir() {
    std::filesystem::path candidate = executablePath().parent_path();
#if VORN_TEST_HOOKS
    // Only a build for the tests lets the environment name the folder that an install rewrites.
    if (switches::nonEmpty(Switch::UpdateDir)) candidate = switches::text(Switch::UpdateDir);
#endif
    if (candidate.empty()) return {};
    if (pathExists(candidate / "installed.json")) return candidate;
    return {};
}

std::vector<std::string> argumentsExcept(int argc, const char* const* argv, const std::string& drop, int extra) {
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i) {
        if (drop == argv[i]) {
            i += extra;
            continue;
        }
        out.emplace_back(argv[i]);
    }
    return out;
}

bool restartForUpdate(const std::filesystem::path& exe, const std::vector<std::string>& args, bool wait) {
    std::vector<std::string> all = args;
    if (wait) {
        all.push_back("--update-wait");
        all.push_back(std::to_string(platform::currentProcessId()));
    }
    platform::SpawnResult r =
        exe.empty() ? platform::SpawnResult{-1, ENOENT} : platform::spawnProcess(exe.string(), all);
    if (r.pid < 0) {
        logError("update: cannot start {} (error {})", exe.string(), r.error);
        return false;
    }
    logInfo("update: started {} again", exe.filename().string());
    return true;
}

} // namespace vorn::update
