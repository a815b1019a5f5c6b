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

// Without an update client nothing is ever offered, so there is nothing to answer.
void Updater::chooseDownload() {}
void Updater::chooseLater() { laterChosen = true; }
UpdateStatus Updater::status() const { return {}; }
float Updater::progress() const { return 0; }
void Updater::setLanguage(const std::string&) {}

void Updater::stop() {}

} // namespace vorn::update
