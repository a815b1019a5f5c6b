#pragma once
// Keeps an installed copy up to date from its release channel.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "update/outcome.h"
#include "update/sources.h"

namespace vorn::update {

// The updater's states, read by the menu every frame.
enum class UpdaterState : int32_t {
    Off = 0,         // no updater activity in this run
    Checking = 1,    // the check runs
    Idle = 2,        // nothing offered (also after a failed check and when up to date)
    Offered = 3,     // a newer release waits for the player's choice
    Downloading = 4, // the download runs
    Downloaded = 5,  // installs at the next start
    Failed = 6,      // the download failed
};

struct UpdateStatus {
    std::string availableVersion;
    std::string notes;
    int64_t bytesToDownload = 0;
    int32_t changedFiles = 0;
};

class Updater {
public:
    Updater(const UpdateSource& source, const std::filesystem::path& installDir, const std::string& channel,
            const std::string& language);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Not Off only for an installed copy with a trusted server.
    UpdaterState state() const { return UpdaterState(state_); }
    bool usable() const { return state() != UpdaterState::Off; }
    const std::string& installedVersion() const { return installedVersion_; }

    void setStartOutcome(const UpdateOutcome& outcome) { outcome_ = outcome; }
    const UpdateOutcome& startOutcome() const { return outcome_; }
    void start();
    // The player's answer to the download prompt.
    void chooseDownload();
    void chooseLater();
    UpdateStatus status() const;
    float progress() const;
    void setLanguage(const std::string& language);
    void stop();

    // Read and set by the menu.
    std::atomic<bool> laterChosen{false};
    std::atomic<bool> restartLater{false};

private:
    int32_t state_ = 0;
    std::string installedVersion_;
    UpdateOutcome outcome_;
};

} // namespace vorn::update
