#include "update/outcome.h"

#include <system_error>

#include "app/core/log.h"

namespace vorn::update {

UpdateOutcome applyReadyUpdate(const std::filesystem::path& installDir, const std::string&, unsigned long) {
    // Staged installs are not applied by this build: a waiting download stays where it is.
    std::error_code ec;
    if (std::filesystem::exists(installDir / ".update" / "ready.json", ec))
        logWarn("update: a download waits in {}, but this build does not install updates",
                (installDir / ".update").string());
    return {};
}

} // namespace vorn::update
