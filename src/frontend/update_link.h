#pragma once
// What the menu's update prompt reads of the updater and the answers it gives it. The
// prompt talks to this link only, so that it can be shown against any updater.
#include <cstdint>
#include <memory>
#include <string>

namespace vorn::update {
class Updater;
}

namespace vorn::frontend {

// The updater's states as the menu shows them.
enum UpdateState : int {
    UpdateAvailable = 3,   // a newer release waits for the player's choice
    UpdateDownloading = 4, // the download runs
    UpdateReady = 5,       // downloaded; installs at the next start
    UpdateFailed = 6,      // the download failed
};
// The outcome of an install at this start.
enum UpdateOutcomeCode : int { OutcomeInstalled = 2, OutcomeInstallFailed = 3 };

struct UpdateView {
    int state = 0;
    int startOutcome = 0;
    std::string version;       // of the release offered or downloaded (the installed one after an install)
    std::string notes;         // release notes in the player's language
    uint64_t downloadSize = 0; // bytes
    double progress = 0;       // downloaded share, 0..1
    bool chosen = false;       // the player answered the download prompt
    bool restartDismissed = false;
};

class UpdateLink {
public:
    virtual ~UpdateLink() = default;
    // A copy of the updater's status, taken under its lock.
    virtual UpdateView view() const = 0;
    virtual void chooseDownload() = 0;
    virtual void chooseLater() = 0;
    // The player declined the restart into a ready update (the updater keeps it for the run).
    virtual void dismissRestart() = 0;
    virtual void setLanguage(const std::string& language) = 0;
    // Begins the checks (CHECK FOR UPDATES turned on).
    virtual void start() = 0;
};

// The link to the game's updater, which must outlive it.
std::unique_ptr<UpdateLink> linkToUpdater(update::Updater& updater);

// Whether the prompt waits for an answer: an offer not yet answered, or a ready download
// whose restart was not declined.
inline bool promptWanted(const UpdateView& v) {
    return (v.state == UpdateAvailable && !v.chosen) || (v.state == UpdateReady && !v.restartDismissed);
}

} // namespace vorn::frontend
