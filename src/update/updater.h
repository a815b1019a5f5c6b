#pragma once
// Keeps an installed copy up to date from its release channel.
#include <filesystem>
#include <string>

#include "update/outcome.h"
#include "update/sources.h"

namespace vorn::update {

class Updater {
public:
    Updater(const UpdateSource& source, const std::filesystem::path& installDir, const std::string& channel,
            const std::string& language);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Non-zero only for an installed copy with a trusted server.
    int state() const { return state_; }
    bool usable() const { return state_ != 0; }
    const std::string& installedVersion() const { return installedVersion_; }

    void setStartOutcome(const UpdateOutcome& outcome) { outcome_ = outcome; }
    const UpdateOutcome& startOutcome() const { return outcome_; }
    void start();
    void stop();

private:
    int state_ = 0;
    std::string installedVersion_;
    UpdateOutcome outcome_;
};

} // namespace vorn::update
