#include "update/relaunch.h"

#include <cstring>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace vorn::update {

std::filesystem::path executablePath() { return platform::executableFile(); }

std::filesystem::path updateInstallDir() {
    std::filesystem::path candidate;
    if (switches::nonEmpty(Switch::UpdateDir)) {
        const char* v = switches::text(Switch::UpdateDir);
        candidate = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(v)));
    } else {
        candidate = executablePath().parent_path();
    }
    if (candidate.empty()) return {};
    std::error_code ec;
    if (std::filesystem::exists(candidate / "installed.json", ec)) return candidate;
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
