#pragma once
// Keeps an installed copy up to date from its signed release channel while the game runs: a
// background thread fetches the channel file and its signature, then the manifest of a newer
// release, waits for the player's choice, and downloads the changed files into the install
// folder's ".update" folder. Nothing of the install changes while the game runs: the staged
// release is put in place at the next start (applyReadyUpdate).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "update/outcome.h"
#include "update/sources.h"
#include "update/update_files.h"

namespace vorn::update {

class HttpAbort;
struct HttpOptions;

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
    // Never throws for a bad configuration: the updater then stays off and logs why.
    Updater(UpdateSource source, const std::filesystem::path& installDir, const std::string& channel,
            const std::string& language);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    UpdaterState state() const { return UpdaterState(state_.load()); }
    bool usable() const { return state() != UpdaterState::Off; }
    // The install's version ("installed.json"); empty when the updater is off before reading it.
    const std::string& installedVersion() const { return installed_.version; }

    void setStartOutcome(const UpdateOutcome& outcome) { startOutcome_ = outcome; }
    const UpdateOutcome& startOutcome() const { return startOutcome_; }

    // Starts the check once per run; later calls do nothing.
    void start();
    // The player's answer to the download prompt.
    void chooseDownload();
    void chooseLater();
    UpdateStatus status() const;
    float progress() const;
    void setLanguage(const std::string& language);
    // Wakes and cancels the thread and waits for it; nothing on disk is touched.
    void stop();

    // Read and set by the menu.
    std::atomic<bool> laterChosen{false};
    std::atomic<bool> restartLater{false};

private:
    void run();
    bool check();
    bool checkFailed(const std::string& reason);
    bool doDownload();
    bool fail(const std::string& reason);
    HttpOptions requestOptions(bool download) const;
    void setState(UpdaterState s) { state_.store(int32_t(s)); }

    std::string product_;
    std::vector<std::string> trustedKeys_;
    std::string caFile_;
    std::filesystem::path installDir_;
    std::string channel_;
    std::string language_;
    std::string releaseUrl_;
    UpdateManifest installed_;
    UpdateOutcome startOutcome_;
    std::atomic<int32_t> state_{0};
    std::atomic<int64_t> bytesDone_{0};
    std::atomic<int64_t> bytesTotal_{1};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool downloadChosen_ = false;
    bool stopRequested_ = false;
    bool started_ = false;
    std::string availableVersion_;
    std::string notes_;
    int64_t bytesToDownload_ = 0;
    int32_t changedFiles_ = 0;
    std::map<std::string, std::string> releaseNotes_;
    UpdateManifest target_;
    // The signed texts of the offered release, kept with its staged files.
    std::string channelText_, signatureText_, manifestText_;

    std::shared_ptr<HttpAbort> abort_;
    std::thread thread_;
};

// The updater of this run, made when the source is complete (a product, a server address and
// a key); none otherwise.
std::unique_ptr<Updater> makeUpdater(const UpdateSource& source, const std::filesystem::path& installDir,
                                     const std::string& channel, const std::string& language);

} // namespace vorn::update
