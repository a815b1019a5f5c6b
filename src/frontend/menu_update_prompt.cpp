// The updater's outcome in the menu: a status line under the first pages and, over the main
// page, the prompt that asks to download an offered update or to restart into a ready one.
#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "frontend/menu_state.h"
#include "frontend/menu_text.h"
#include "render/draw2d.h"
#include "render/localization.h"

namespace vorn::frontend {
namespace {

using Rgb = std::array<float, 3>;
// Red, green and blue, each from 0 to 1; the drawing code scales them or adds an alpha.
constexpr Rgb kGood{0.55f, 0.95f, 0.6f};
constexpr Rgb kBad{1, 0.45f, 0.35f};
constexpr Rgb kInfo{0.7f, 0.7f, 0.68f};
constexpr Rgb kNotes{0.86f, 0.84f, 0.8f};

} // namespace

// Handles one frame of keys for the prompt's two buttons: choice 0 downloads or restarts, choice 1
// postpones. A direction flips the choice before confirm is read, so both in the same frame act on
// the newly chosen button.
void MenuState::updatePrompt(GameContext& ctx) {
    if (!updates_) return;
    bool toggle = keys_.up || keys_.down;
    // The presses of the four players are joined into one flag, so two players pressing together
    // flip the choice once, not twice.
    for (size_t p = 0; p < 4; ++p) toggle = toggle || keys_.leftPressed[p] || keys_.rightPressed[p];
    if (toggle) updateChoice_ = 1 - updateChoice_;
    const UpdateView v = updates_->view();
    if (keys_.confirm && updateChoice_ == 0) {
        if (v.state == UpdateReady) {
            logInfo("menu: RESTART NOW (update {})", v.version);
            // Written before the restart request, so that what the menu changed survives it.
            saveSettings(ctx);
            ctx.restart = true;
            ctx.quit = true;
        } else {
            updates_->chooseDownload();
        }
    } else if (keys_.back || (keys_.confirm && updateChoice_ == 1)) {
        if (v.state == UpdateReady) updates_->dismissRestart();
        else updates_->chooseLater();
    }
    // Each answer puts the choice back on the first button, where the next prompt then starts.
    if (keys_.confirm || keys_.back) updateChoice_ = 0;
}

// Gives at most four lines of release notes; when there are more, the fourth ends in an ellipsis.
// Its own trailing stops and blanks go first, so "FIXED." becomes "FIXED..." and not "FIXED....".
std::vector<std::string> MenuState::updateNoteLines(const std::string& notes) const {
    // drawUpdateTexts measures and draws with this same spacing; a different value there would
    // make the lines wider or narrower than they were wrapped for.
    const float spacing = updateFont_.metrics ? 0.0f : -3.0f;
    std::vector<std::string> lines = wrapText(fitToFont(notes, kInfoLetters), updateFont_, spacing, 430);
    if (lines.size() > 4) {
        lines.resize(4);
        std::string& last = lines.back();
        while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
        last += "...";
    }
    return lines;
}

// An empty result means there is nothing to show, and colour is then left untouched. The outcome
// of an install at start takes precedence over the current state while time_ is below 8.
std::string MenuState::updateStatusText(GameContext& ctx, const UpdateView& v, Rgb& colour) const {
    if (time_ < 8 && (v.startOutcome == OutcomeInstalled || v.startOutcome == OutcomeInstallFailed)) {
        const bool ok = v.startOutcome == OutcomeInstalled;
        colour = ok ? kGood : kBad;
        return languageTextWith(ctx, ok ? "update.installed" : "update.install_failed", v.version, "", "");
    }
    switch (v.state) {
    case UpdateDownloading: {
        colour = kGood;
        // The clamp keeps the product within 0 to downloadSize, so the conversion to an unsigned
        // number stays in range: progress 0.25 of 40000000 bytes gives 10000000, and 1.2 gives the
        // full size.
        const auto done = uint64_t(std::clamp(v.progress, 0.0, 1.0) * double(v.downloadSize));
        return languageTextWith(ctx, "update.downloading", v.version, megabytesText(done),
                                megabytesText(v.downloadSize));
    }
    case UpdateReady: colour = kGood; return languageTextWith(ctx, "update.ready_line", v.version, "", "");
    case UpdateFailed: colour = kBad; return languageTextWith(ctx, "update.download_failed", v.version, "", "");
    default: return {};
    }
}

void MenuState::drawUpdateTexts(GameContext& ctx) {
    if (!updates_ || !ctx.world) return;
    const UpdateView v = updates_->view();
    const float g = textFade_;
    // In text mode 3 the fade darkens the colour and alpha stays 1; in the other modes the colour
    // stays and the fade is the alpha. kGood at 0.5 in mode 3 is (0.275, 0.475, 0.3) with alpha 1.
    auto strength = [this](const Rgb& c, float f) {
        return textMode_ == 3 ? packColour(f * c[0], f * c[1], f * c[2], 1) : packColour(c[0], c[1], c[2], f);
    };
    const bool firstPages = shownPage_ == PageTitle || shownPage_ == PageMain || shownPage_ == PageGameType;
    // The status line waits until the prompt has faded out completely, so the two don't show
    // together.
    if (firstPages && updateFade_ <= 0 && !(warmingOn_ && shownPage_ == PageTitle)) {
        Rgb colour{};
        const std::string line = updateStatusText(ctx, v, colour);
        if (!line.empty()) drawFittedLine(ctx, 3, line, 446, strength(colour, g), -3);
    }
    const float p = updateFade_;
    if (p <= 0) return;
    // The prompt's own fade times that of the menu texts: either one at 0 hides it.
    const float f = p * g;
    const bool ready = v.state == UpdateReady;
    const std::vector<std::string> notes = ready ? std::vector<std::string>{} : updateNoteLines(v.notes);
    const float f0 = fonts_[0].lineHeight, fi = updateFont_.lineHeight, f3 = fonts_[3].lineHeight;
    // The prompt is laid out upwards from the buttons at 192: info line, notes, title. With line
    // heights f0 20, f3 12, fi 10 and three notes, y0 is 160, the notes start at 115 and the title
    // stands at 93; without notes the title is at 134.
    const float y0 = 192 - f0 - 12;
    float titleY = y0 - f3;
    float y1 = 0;
    if (!notes.empty()) {
        y1 = titleY - 10 - float(notes.size() - 1) * 1.15f * fi;
        titleY = y1 - fi - 12;
    } else {
        titleY -= 14;
    }
    drawPanel(ctx, 80, titleY - f0 - 14, 560, 206, f);
    drawFittedLine(ctx, 0, languageTextWith(ctx, ready ? "update.ready" : "update.available", v.version, "", ""),
                   titleY, strength(kGood, f), -3);
    const float spacing = updateFont_.metrics ? 0.0f : -3.0f;
    for (size_t i = 0; i < notes.size(); ++i)
        drawText(*ctx.world, updateFont_, notes[i], 320 - updateFont_.measure(notes[i], spacing) / 2,
                 y1 + float(i) * 1.15f * fi, spacing, strength(kNotes, f), textMode_, -1, false);
    const std::string info = ready ? languageTextWith(ctx, "update.ready_info", v.version, "", "")
                                   : languageTextWith(ctx, "update.size", v.version, megabytesText(v.downloadSize), "");
    drawFittedLine(ctx, 3, info, y0, strength(kInfo, f), -3);
    const std::string first = languageTextWith(ctx, ready ? "update.restart" : "update.download", v.version, "", "");
    const std::string second = languageTextWith(ctx, "update.later", v.version, "", "");
    drawButtonLabel(ctx, fitToFont(first, kMenuLetters), 228, 192, updateChoice_ == 0, f, textMode_ == 3);
    drawButtonLabel(ctx, fitToFont(second, kMenuLetters), 452, 192, updateChoice_ == 1, f, textMode_ == 3);
}

} // namespace vorn::frontend
