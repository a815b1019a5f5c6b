/*
 * Adapts the game's updater to the interface the menu's prompt talks to: each view() builds a
 * fresh snapshot from several separate reads, and the prompt's answers go straight back to the
 * updater. The link holds nothing but a reference, so two views in a row can differ as the updater
 * moves on.
 */
#include "frontend/update_link.h"

#include "update/updater.h"

namespace vorn::frontend {
namespace {

class UpdaterLink final : public UpdateLink {
public:
    explicit UpdaterLink(update::Updater& u) : u_(u) {}

    UpdateView view() const override {
        UpdateView v;
        v.state = int(u_.state());
        v.startOutcome = u_.startOutcome().state;
        const update::UpdateStatus s = u_.status();
        // With no version on offer, the start outcome's version fills in.
        v.version = s.availableVersion.empty() ? u_.startOutcome().version : s.availableVersion;
        v.notes = s.notes;
        // A negative count becomes 0 rather than wrapping to a huge unsigned size.
        v.downloadSize = s.bytesToDownload > 0 ? uint64_t(s.bytesToDownload) : 0;
        v.progress = u_.progress();
        // An answered offer: LATER, or DOWNLOAD (the updater has left the offer behind).
        v.chosen = u_.laterChosen.load() || u_.state() != update::UpdaterState::Offered;
        v.restartDismissed = u_.restartLater.load();
        return v;
    }
    void chooseDownload() override { u_.chooseDownload(); }
    void chooseLater() override { u_.chooseLater(); }
    void dismissRestart() override { u_.restartLater.exchange(true); }
    void setLanguage(const std::string& language) override { u_.setLanguage(language); }
    void start() override { u_.start(); }

private:
    update::Updater& u_;
};

} // namespace

std::unique_ptr<UpdateLink> linkToUpdater(update::Updater& updater) { return std::make_unique<UpdaterLink>(updater); }

} // namespace vorn::frontend
