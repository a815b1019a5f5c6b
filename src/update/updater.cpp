#include "update/updater.h"

#include "app/core/log.h"

namespace vorn::update {

Updater::Updater(const UpdateSource& source, const std::filesystem::path& installDir, const std::string&,
                 const std::string&) {
    if (!source.complete()) logInfo("update: off ({})", "no complete update source");
    else if (installDir.empty()) logInfo("update: off ({})", "not an installed copy");
    else logInfo("update: off ({})", "this build has no update client");
}

Updater::~Updater() { stop(); }

void Updater::start() {}

void Updater::stop() {}

} // namespace vorn::update
