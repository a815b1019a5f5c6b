// The options: the hub and the pages it opens (game options with the three button
// sequences, video options with the display-mode and graphics-value spinners, music
// volume). Every change goes into the settings and is saved at once.
#include <algorithm>
#include <cmath>
#include <exception>

#include <fmt/core.h>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "frontend/menu_state.h"
#include "frontend/menu_text.h"
#include "frontend/music.h"
#include "render/draw2d.h"
#include "render/localization.h"
#include "update/stats_sender.h"

namespace vorn::frontend {
namespace {

constexpr float kPi = 3.14159265358979f;

// The game options page's rows beyond the fixed five.
enum GameRow : int { RowDifficulty, RowLives, RowCredits, RowViolence, RowLanguage, RowUpdates, RowStats, RowBack };

bool italian(const GameContext& ctx) { return ctx.localization && ctx.localization->language == "it"; }

const char* onOff(bool on) { return on ? "ON" : "OFF"; }

// The game options' first four rows: each value rises to its top and starts again at its
// bottom; its knob turns by a step a unit.
struct CyclingRow {
    // A pointer to member lets one piece of code read and step any of the four settings.
    int Settings::*value;
    int top, bottom;
    float knobStep;
};
// The order must match the first four GameRow values, because the row kind indexes this table and
// the knobs alike. The steps make each top value half a turn from zero: 2 * 90, 4 * 45 and 3 * 60
// degrees all come to 180.
constexpr CyclingRow kCyclingRows[4] = {{&Settings::difficulty, 2, 0, kPi / 2},
                                        {&Settings::lives, 4, 1, kPi / 4},
                                        {&Settings::credits, 3, 1, kPi / 3},
                                        {&Settings::violence, 3, 0, kPi / 3}};
const float kCyclingKnobY[4] = {2.2f, 1.8f, 1.4f, 1.0f};

} // namespace

// ---- The build's graphics rows, which may fail on settings of the wrong type.

void MenuState::rowFailed(const GraphicsOption& row, const char* what) const {
    // insert reports true only the first time a label is added, so a row that fails on every draw
    // is logged once.
    if (failedRows_.insert(row.label).second) logWarn("menu: the row {}: {}", row.label, what);
}

// A row without a values function and one that throws both give an empty list, which the callers
// take as nothing to choose.
std::vector<std::string> MenuState::rowValues(GameContext& ctx, const GraphicsOption& row) const {
    if (!row.values) return {};
    try {
        return row.values(ctx);
    } catch (const std::exception& e) {
        rowFailed(row, e.what());
        return {};
    }
}

// Falls back to index 0 on failure. The result is not checked against the number of values, so
// callers clamp it before indexing.
int MenuState::rowCurrent(GameContext& ctx, const GraphicsOption& row) const {
    if (!row.current) return 0;
    try {
        return row.current(ctx);
    } catch (const std::exception& e) {
        rowFailed(row, e.what());
        return 0;
    }
}

// An exception ends here: the caller carries on as if the value had been applied, redraws from
// what rowCurrent reports and saves.
void MenuState::rowApply(GameContext& ctx, const GraphicsOption& row, int index) {
    if (!row.apply) return;
    try {
        row.apply(ctx, index);
    } catch (const std::exception& e) {
        rowFailed(row, e.what());
    }
}

int MenuState::optionRowCount(GameContext& ctx) const {
    const auto* rows = ctx.optionRows();
    return rows ? int(rows->size()) : 0;
}

// Gives the knob's position from 0 to 1, which callers multiply by half a turn. The second of
// three values gives 1 / 2, a quarter turn. Fewer than two values return early, as count - 1 would
// otherwise be a divisor of zero.
float MenuState::detailKnobValue(GameContext& ctx) const {
    if (const GraphicsOption* detail = ctx.detailRow()) {
        const int count = int(rowValues(ctx, *detail).size());
        if (count < 2) return 0;
        return float(std::clamp(rowCurrent(ctx, *detail), 0, count - 1)) / float(count - 1);
    }
    return ctx.settings ? float(ctx.settings->textureDetail) : 0.0f;
}

// ---- The hub.

void MenuState::optionsPage(GameContext& ctx) {
    stepRows(ItemOptionsBar, 5);
    // Back is treated as choosing row 4, the return to the main page, whichever row is
    // highlighted; -1 means nothing was pressed.
    const int choice = keys_.back ? 4 : keys_.confirm ? row_ : -1;
    if (choice < 0) return;
    previousPage_ = PageOptions;
    const Settings s = ctx.settings ? *ctx.settings : Settings{};
    switch (choice) {
    case 0:
        page_ = PageGameOptions;
        openDoors();
        buildGauges(ctx, PageGameOptions);
        // Knobs are later addressed by the order in which they are added, so this loop has to
        // follow the rows of kCyclingRows.
        for (size_t k = 0; k < 4; ++k)
            knobs_.add({1.0f, kCyclingKnobY[k], -1.15f}, float(s.*kCyclingRows[k].value) * kCyclingRows[k].knobStep);
        light_.setTargets(1.0f, 0.44879895f);
        barOut(ItemOptionsBar, false);
        break;
    case 1:
        page_ = PageVideoOptions;
        openDoors();
        buildGauges(ctx, PageVideoOptions);
        // The six knobs stand for video rows 3 to 8 in order, so videoOptionsPage turns knob row -
        // 3. Brightness runs from -20000 to 20000 and contrast from 0.5 to 1.5, both mapped onto
        // half a turn: contrast 1.0 gives a quarter.
        knobs_.add({1.0f, 1.99f, -1.15f}, detailKnobValue(ctx) * kPi);
        knobs_.add({1.0f, 1.66f, -1.15f}, float(s.atmosphereDetail) * kPi / 4);
        knobs_.add({1.0f, 1.33f, -1.15f}, float(s.lightsDetail) * kPi / 2);
        knobs_.add({1.0f, 1.0f, -1.15f}, float(s.shadowsDetail) * kPi);
        knobs_.add({1.0f, 0.67f, -1.15f}, (s.brightness + 20000) / 40000 * kPi);
        knobs_.add({1.0f, 0.34f, -1.15f}, (s.contrast - 0.5f) * kPi);
        light_.setTargets(0.8f, 0.44879895f);
        barOut(ItemOptionsBar, false);
        break;
    case 2:
        page_ = PageMusicVolume;
        openDoors();
        buildGauges(ctx, PageMusicVolume);
        knobs_.add({1.0f, 2.1f, -1.15f}, float(s.musicVolume) / 10 * kPi);
        light_.setTargets(1.0f, 0.44879895f);
        barOut(ItemOptionsBar, false);
        break;
    case 3:
        // Unlike the pages above, the controls keep to the bars: one leaves and another comes in,
        // with no doors or knobs.
        page_ = PageControlsPlayer;
        barOut(ItemOptionsBar, false);
        barIn(ItemControlsBar);
        break;
    default:
        page_ = PageMain;
        barOut(ItemOptionsBar, false);
        barIn(ItemMainBar);
        break;
    }
    row_ = 0;
}

void MenuState::backToOptionsFromControls() {
    page_ = PageOptions;
    row_ = 0;
    barOut(ItemControlsBar, true);
    barIn(ItemOptionsBar);
}

void MenuState::leaveOptionPage(int fromPage) {
    previousPage_ = fromPage;
    page_ = PageOptions;
    // The knobs are slid out rather than cleared, so they stay visible while moving; the panel
    // drops each one as it passes the distance.
    knobs_.slideAll(MotionRight, 1, 0.02f);
    closeDoors(ItemOptionsBar);
}

// ---- Game options.

int MenuState::gameOptionsLast(GameContext& ctx) const { return 7 - (updates_ ? 0 : 1) - (ctx.stats ? 0 : 1); }

// Maps a visible row to its meaning when optional rows are absent. Each present option advances r
// by one. Without updates_, row 5 meets the statistics test at r = 5 and gives RowStats, and row 6
// falls through to RowBack, which agrees with gameOptionsLast returning 6.
int MenuState::gameOptionsRowKind(GameContext& ctx, int row) const {
    if (row <= RowLanguage) return row;
    int r = RowLanguage;
    if (updates_ && ++r == row) return RowUpdates;
    if (ctx.stats && ++r == row) return RowStats;
    return RowBack;
}

void MenuState::gameOptionsPage(GameContext& ctx) {
    const int last = gameOptionsLast(ctx);
    if (keys_.up) row_ = row_ <= 0 ? last : row_ - 1;
    else if (keys_.down) row_ = row_ < last ? row_ + 1 : 0;
    // Without settings the changes land in a local copy that is lost on return, so the code below
    // needs no null checks on s.
    Settings scratch;
    Settings& s = ctx.settings ? *ctx.settings : scratch;
    const int kind = gameOptionsRowKind(ctx, row_);
    if (keys_.back || (keys_.confirm && kind == RowBack)) {
        leaveOptionPage(PageGameOptions);
    } else if (keys_.confirm) {
        switch (kind) {
        case RowDifficulty:
        case RowLives:
        case RowCredits:
        case RowViolence: {
            const CyclingRow& c = kCyclingRows[kind];
            int& v = s.*c.value;
            // Any value at or above the top goes to the bottom: lives go from 4 to 1, and so do
            // the 9 lives given by a button sequence.
            v = v < c.top ? v + 1 : c.bottom;
            // The first four row kinds are also the knob indices, as the knobs were added in that
            // order.
            knobs_.setAngle(kind, float(v) * c.knobStep);
            break;
        }
        case RowLanguage: {
            s.language = s.language == "it" ? "en" : "it";
            if (ctx.localization && ctx.assets) {
                // The table of the new language replaces the old one only once it has been read:
                // a missing or broken file (warned about by the load) keeps the texts shown.
                Localization next;
                if (next.load(ctx.assets->root / "lang", s.language)) {
                    ctx.localization->strings = std::move(next.strings);
                    ctx.localization->missing.clear();
                    // Set only after a successful load, so it names the language of the texts on
                    // screen and may differ from the setting if the load failed. The Italian text
                    // positions follow this field.
                    ctx.localization->language = s.language;
                }
            }
            if (updates_) updates_->setLanguage(s.language);
            break;
        }
        case RowUpdates:
            s.checkUpdates = !s.checkUpdates;
            logInfo("menu: CHECK FOR UPDATES {}", onOff(s.checkUpdates));
            if (s.checkUpdates && updates_) updates_->start();
            break;
        case RowStats:
            s.sendStats = !s.sendStats;
            logInfo("menu: SEND STATISTICS {}", onOff(s.sendStats));
            if (ctx.stats) ctx.stats->setEnabled(s.sendStats);
            break;
        default: break;
        }
        saveSettings(ctx);
    }
    if (!ctx.input) return;
    // The sequences read player 0's raw levels on every call, whether or not a menu key was
    // pressed, so the same buttons also work the rows above.
    const int done = sequences_.match(ButtonSequences::inputCode(ctx.input->actions[0]));
    if (done < 0) return;
    // The first sequence sets lives (knob 1), the second credits (knob 2) and the last difficulty
    // (knob 0). The values lie above the tops in kCyclingRows, so the knobs go to 270 degrees,
    // past the 180 that cycling reaches.
    if (done == 0) {
        s.lives = 9;
        knobs_.setAngle(1, 3 * kPi / 2);
    } else if (done == 1) {
        s.credits = 9;
        knobs_.setAngle(2, 3 * kPi / 2);
    } else {
        s.difficulty = 3;
        knobs_.setAngle(0, 3 * kPi / 2);
    }
    saveSettings(ctx);
}

void ButtonSequences::reset() {
    progress = {};
    completed = {};
    held = false;
}

// Reduces a frame's input to one code. With several held the first test wins, so punch with up
// gives 5; -1 means that none of these is held.
int ButtonSequences::inputCode(const PlayerInput& in) {
    if (in.punch) return 5;
    if (in.superBlow) return 4;
    if (in.left) return 3;
    if (in.right) return 2;
    if (in.down) return 1;
    if (in.up) return 0;
    return -1;
}

int ButtonSequences::match(int code) {
    // After an input is taken, everything is ignored until all tracked buttons are released, so
    // holding a button counts once and rolling from one to another without a gap counts only the
    // first.
    if (held) {
        if (code == -1) held = false;
        return -1;
    }
    if (code == -1) return -1;
    held = true;
    for (size_t i = 0; i < steps.size(); ++i) {
        // A completed sequence is skipped until reset. Its progress stands at kSteps, one past the
        // last step, and must not be used as an index.
        if (completed[i]) continue;
        if (code == steps[i][size_t(progress[i])]) {
            if (++progress[i] == kSteps) {
                completed[i] = true;
                // Returns at once, so sequences later in the list do not see this input.
                return int(i);
            }
        } else {
            // A wrong input restarts the sequence and is not itself tried as the first step. For
            // steps starting 1, 1, 2, the inputs 1, 1, 1, 2 fall back to 0 at the third 1, and the
            // 2 then does not match.
            progress[i] = 0;
        }
    }
    return -1;
}

void MenuState::drawGameOptionsTexts(GameContext& ctx) {
    const float a = textFade_;
    render::RenderWorld& world = *ctx.world;
    const Settings s = ctx.settings ? *ctx.settings : Settings{};
    const int last = gameOptionsLast(ctx);
    auto label = [&](std::string_view key, float y, int row) {
        drawText(world, fonts_[0], tr(ctx, key), 80, y, -5, rowColour(0, 1, 0, row == row_), textMode_, -1, false);
    };
    auto magenta = [&](std::string_view text, float x, float y, int row) {
        drawText(world, fonts_[0], text, x, y, -5, rowColour(1, 0, 1, row == row_), textMode_, -1, false);
    };
    static const char* const kLabels[] = {"menu.difficulty", "menu.lives",         "menu.credits",   "menu.violence",
                                          "menu.language",   "menu.check_updates", "menu.send_stats"};
    const bool both = updates_ && ctx.stats;
    if (gaugeLook_) {
        // The bottom edge lies 14 below the last option row: with last at 7 the rows run from y
        // 100 to 340 and the panel ends at 6 * 40 + 114 = 354.
        drawPanel(ctx, 60, 70, 600, float(last - 1) * 40 + 114, a);
        static const char* const kDifficulty[] = {"menu.difficulty_easy", "menu.difficulty_normal",
                                                  "menu.difficulty_hard"};
        static const char* const kViolence[] = {"menu.off", "menu.level_low", "menu.level_medium", "menu.level_high"};
        for (int row = 0; row < last; ++row) {
            const int kind = gameOptionsRowKind(ctx, row);
            const float y = row == RowLanguage ? 260.0f : float(row * 40 + 100);
            label(kLabels[kind], y, row);
            const bool selected = row == row_;
            switch (kind) {
            case RowDifficulty:
                // The clamp lets difficulty 3, which a button sequence sets, be shown with the
                // text for hard.
                drawOptionValue(ctx, 330, y, tr(ctx, kDifficulty[std::clamp(s.difficulty, 0, 2)]), a, selected);
                break;
            case RowLives: drawOptionValue(ctx, 330, y, std::to_string(s.lives), a, selected); break;
            case RowCredits: drawOptionValue(ctx, 330, y, std::to_string(s.credits), a, selected); break;
            case RowViolence:
                drawOptionValue(ctx, 330, y, tr(ctx, kViolence[std::clamp(s.violence, 0, 3)]), a, selected);
                break;
            case RowLanguage: magenta(tr(ctx, "menu.language_name"), 330, y, row); break;
            case RowUpdates:
                drawOptionValue(ctx, 330, y, tr(ctx, s.checkUpdates ? "menu.on" : "menu.off"), a, selected);
                break;
            // The loop stops before the back row, so the only kind that arrives here is RowStats.
            default: drawOptionValue(ctx, 330, y, tr(ctx, s.sendStats ? "menu.on" : "menu.off"), a, selected); break;
            }
        }
        drawCentredText(ctx, 1, tr(ctx, "menu.back"), italian(ctx) ? 220 : 273, 455, -5,
                        rowColour(0, 1, 1, row_ == last));
        return;
    }
    // This look writes no text for the first four values, leaving them to the knobs; only the
    // language and the on/off rows get one.
    const float ys[5] = {80, 150, 220, 290, 360};
    for (int row = 0; row < 5; ++row) label(kLabels[row], ys[row], row);
    magenta(tr(ctx, "menu.language_name"), 300, 360, RowLanguage);
    // Two optional rows go to 395 and 425 with back at 460; a single one goes to 405 with back at
    // 450.
    float y = both ? 395.0f : 405.0f;
    for (int row = 5; row < last; ++row) {
        const int kind = gameOptionsRowKind(ctx, row);
        label(kLabels[kind], y, row);
        const bool on = kind == RowUpdates ? s.checkUpdates : s.sendStats;
        magenta(tr(ctx, on ? "menu.on" : "menu.off"), 300, y, row);
        y += 30;
    }
    drawCentredText(ctx, 1, tr(ctx, "menu.back"), italian(ctx) ? 220 : 273, both ? 460.0f : 450.0f, -5,
                    rowColour(0, 1, 1, row_ == last));
}

// ---- Video options.

bool MenuState::videoRowSkipped(GameContext& ctx, int row) const {
    // Row 1 is skipped in every build. Rows 4 to 6 give way when the build's own detail row in row
    // 3 stands for them. Input and drawing both ask this function, so a row cannot be hidden yet
    // still selectable.
    return row == 1 || (row == 2 && ctx.build().widescreenOnly) || (row >= 4 && row <= 6 && ctx.detailRow()) ||
           (row >= 7 && row <= 8 && ctx.build().fixedPicture);
}

void MenuState::videoOptionsPage(GameContext& ctx) {
    const int n = optionRowCount(ctx);
    // Rows 0 to 8 are the fixed ones, 9 to n + 8 the build's graphics rows, and the last is back.
    // With three graphics rows back is row 12.
    const int last = n + 9;
    const bool up = keys_.up;
    if (up) row_ = row_ <= 0 ? last : row_ - 1;
    else if (keys_.down) row_ = row_ < last ? row_ + 1 : 0;
    // Carries on in the direction pressed until a usable row is found, and moves down if no key
    // was pressed but the row is skipped. The guard limits it to one full round; row 0 and the
    // back row are never skipped, so it ends on one that can be used.
    for (int guard = 0; guard <= last && videoRowSkipped(ctx, row_); ++guard) {
        if (up) row_ = row_ <= 0 ? last : row_ - 1;
        else row_ = row_ < last ? row_ + 1 : 0;
    }
    if (keys_.back || (keys_.confirm && row_ == last)) {
        leaveOptionPage(PageVideoOptions);
        return;
    }
    if (!keys_.confirm) return;
    previousPage_ = PageVideoOptions;
    Settings scratch;
    Settings& s = ctx.settings ? *ctx.settings : scratch;
    switch (row_) {
    case 0: {
        page_ = PageVideoMode;
        const auto list = displayModes(ctx);
        const int current = currentDisplayMode(ctx, list);
        // When the current mode is not in the list: with monitor modes the last entry is the
        // windowed one, so size - 2 is the last fullscreen mode; otherwise 3 is 1280x960.
        displayModeIndex_ = current >= 0 ? current : ctx.build().monitorModes ? std::max(int(list.size()) - 2, 0) : 3;
        return;
    }
    case 2: s.widescreen = !s.widescreen; break;
    case 3:
        if (const GraphicsOption* detail = ctx.detailRow(); detail && !rowValues(ctx, *detail).empty()) {
            const int count = int(rowValues(ctx, *detail).size());
            // Steps to the next value and wraps: with three values, index 2 gives (2 + 1) % 3 = 0.
            // The clamp first brings an out-of-range current index back into the list.
            rowApply(ctx, *detail, (std::clamp(rowCurrent(ctx, *detail), 0, count - 1) + 1) % count);
            // The knob is set from the value read back after applying, so it shows what the row
            // really holds even if the change failed.
            knobs_.setAngle(0, detailKnobValue(ctx) * kPi);
        } else {
            s.textureDetail = s.textureDetail <= 0 ? 1 : 0;
            knobs_.setAngle(0, float(s.textureDetail) * kPi);
        }
        break;
    case 4:
        s.atmosphereDetail = s.atmosphereDetail < 4 ? s.atmosphereDetail + 1 : 0;
        knobs_.setAngle(1, float(s.atmosphereDetail) * kPi / 4);
        break;
    case 5:
        s.lightsDetail = s.lightsDetail < 2 ? s.lightsDetail + 1 : 0;
        knobs_.setAngle(2, float(s.lightsDetail) * kPi / 2);
        break;
    case 6:
        s.shadowsDetail = s.shadowsDetail <= 0 ? 1 : 0;
        knobs_.setAngle(3, float(s.shadowsDetail) * kPi);
        break;
    case 7:
        // Goes up by 2000 a press, 20 presses from bottom to top, and the next one returns to
        // -20000.
        s.brightness = s.brightness < 20000 ? s.brightness + 2000 : -20000;
        knobs_.setAngle(4, (s.brightness + 20000) / 40000 * kPi);
        break;
    case 8:
        // Five stops from 0.5 to 1.5. Steps of 0.25 are exact in binary, so the top is met without
        // rounding drift and the wrap comes on the press after it.
        s.contrast = s.contrast < 1.5f ? s.contrast + 0.25f : 0.5f;
        knobs_.setAngle(5, (s.contrast - 0.5f) * kPi);
        break;
    default: {
        const int i = row_ - 9;
        const auto* rows = ctx.optionRows();
        if (!rows || i < 0 || i >= int(rows->size())) return;
        const int count = int(rowValues(ctx, (*rows)[size_t(i)]).size());
        // A row with no values, which includes one that failed, cannot be opened; the page stays
        // as it is.
        if (count == 0) return;
        page_ = PageGraphicsValues;
        graphicsRow_ = i;
        // The spinner starts from the row's current value and works on this copy; nothing is
        // applied until it is confirmed on its own page.
        graphicsValue_ = std::clamp(rowCurrent(ctx, (*rows)[size_t(i)]), 0, count - 1);
        return;
    }
    }
    // Reached only by the cases that changed a setting; those that open another page have returned
    // already.
    saveSettings(ctx);
}

// With monitor modes the list holds fullscreen sizes followed by one windowed entry; otherwise
// five window sizes followed by one fullscreen entry. A width of 0 marks the entry that has no
// size of its own.
std::vector<DisplayModeEntry> MenuState::displayModes(GameContext& ctx) const {
    std::vector<DisplayModeEntry> list;
    if (ctx.build().monitorModes) {
        if (ctx.window) {
            const DisplayMode desktop = ctx.window->desktopSize();
            const float ratio = desktop.height > 0 ? float(desktop.width) / float(desktop.height) : 0.0f;
            const auto modes = ctx.window->displayModes();
            for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
                if (it->height <= 0) continue;
                const float r = float(it->width) / float(it->height);
                // Keeps modes whose shape is within 1 percent of the desktop's. For 1920x1080
                // (1.778) 1366x768 passes at 1.7786, while 1920x1200 at 1.6 does not. If the
                // desktop's shape is unknown, every mode with a positive height is kept.
                if (ratio <= 0 || std::fabs(r - ratio) <= 0.01f * ratio) list.push_back({it->width, it->height, true});
            }
        }
        list.push_back({0, 0, false});
    } else {
        for (auto [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1600, 1200}})
            list.push_back({w, h, false});
        list.push_back({0, 0, true});
    }
    return list;
}

int MenuState::currentDisplayMode(GameContext& ctx, const std::vector<DisplayModeEntry>& list) const {
    if (!ctx.settings) return -1;
    const Settings& s = *ctx.settings;
    const DisplayMode desktop = ctx.window ? ctx.window->desktopSize() : DisplayMode{};
    // A stored fullscreen size of 0 means the desktop's size, which is what choosing the sizeless
    // fullscreen entry saves.
    const int fw = s.fullscreenWidth > 0 ? s.fullscreenWidth : desktop.width;
    const int fh = s.fullscreenHeight > 0 ? s.fullscreenHeight : desktop.height;
    for (size_t i = 0; i < list.size(); ++i) {
        const DisplayModeEntry& e = list[i];
        if (e.fullscreen != s.fullscreen) continue;
        // The sizeless entry matches any size of its kind. It stands last in the list, so it takes
        // over no entry with an exact size.
        if (e.width == 0) return int(i);
        if (s.fullscreen ? (e.width == fw && e.height == fh) : (e.width == s.windowWidth && e.height == s.windowHeight))
            return int(i);
    }
    return -1;
}

// An index outside the list gives an empty text, which drawVideoOptionsTexts replaces by the size
// from the settings when no entry matches.
std::string MenuState::displayModeText(GameContext& ctx, const std::vector<DisplayModeEntry>& list, int index) const {
    if (index < 0 || size_t(index) >= list.size()) return {};
    const DisplayModeEntry& e = list[size_t(index)];
    if (e.width == 0)
        return ctx.localization ? ctx.localization->text(e.fullscreen ? "menu.fullscreen" : "menu.windowed")
                                : std::string(e.fullscreen ? "menu.fullscreen" : "menu.windowed");
    return fmt::format("{}X{}", e.width, e.height);
}

void MenuState::videoModePage(GameContext& ctx) {
    const auto list = displayModes(ctx);
    const int len = int(list.size());
    // Up moves forward through the list here, while on the graphics values page down does.
    if (keys_.up) displayModeIndex_ = displayModeIndex_ < len - 1 ? displayModeIndex_ + 1 : 0;
    else if (keys_.down) displayModeIndex_ = displayModeIndex_ <= 0 ? len - 1 : displayModeIndex_ - 1;
    // Back applies the shown mode just as confirm does; this page has no way to leave without
    // taking the choice.
    if (!keys_.confirm && !keys_.back) return;
    previousPage_ = PageVideoMode;
    page_ = PageVideoOptions;
    if (!ctx.settings || list.empty()) return;
    Settings& s = *ctx.settings;
    const DisplayModeEntry e = list[size_t(std::clamp(displayModeIndex_, 0, len - 1))];
    bool sizeChanged = false;
    if (e.fullscreen) {
        sizeChanged = e.width != s.fullscreenWidth || e.height != s.fullscreenHeight;
        s.fullscreenWidth = e.width;
        s.fullscreenHeight = e.height;
    } else if (e.width > 0) {
        s.windowWidth = e.width;
        s.windowHeight = e.height;
    }
    // The window is switched only if the kind or the fullscreen size changes, so confirming the
    // running fullscreen mode does not set it again.
    if (e.fullscreen != s.fullscreen || sizeChanged) {
        if (ctx.window) ctx.window->setFullscreen(e.fullscreen, s.fullscreenWidth, s.fullscreenHeight);
        s.fullscreen = e.fullscreen;
    }
    if (!e.fullscreen && ctx.window) {
        // The window has to know its new size before applyMode puts it into effect; this also
        // covers going from one window size to another, where setFullscreen above is not called.
        ctx.window->windowedWidth = s.windowWidth;
        ctx.window->windowedHeight = s.windowHeight;
        ctx.window->applyMode();
    }
    saveSettings(ctx);
}

void MenuState::graphicsOptionsPage(GameContext& ctx) {
    const auto* rows = ctx.optionRows();
    // The rows and their values are asked for anew on each call, so the page falls back to the
    // video options if the row is gone or has nothing left to offer.
    if (!rows || graphicsRow_ < 0 || graphicsRow_ >= int(rows->size())) {
        page_ = PageVideoOptions;
        return;
    }
    const GraphicsOption& row = (*rows)[size_t(graphicsRow_)];
    const int count = int(rowValues(ctx, row).size());
    if (count == 0) {
        page_ = PageVideoOptions;
        return;
    }
    if (keys_.down) graphicsValue_ = graphicsValue_ < count - 1 ? graphicsValue_ + 1 : 0;
    else if (keys_.up) graphicsValue_ = graphicsValue_ <= 0 ? count - 1 : graphicsValue_ - 1;
    if (!keys_.confirm && !keys_.back) return;
    previousPage_ = PageGraphicsValues;
    page_ = PageVideoOptions;
    // Only confirm applies the value; back leaves with the row as it was.
    if (keys_.confirm) {
        rowApply(ctx, row, std::clamp(graphicsValue_, 0, count - 1));
        saveSettings(ctx);
    }
}

void MenuState::drawVideoOptionsTexts(GameContext& ctx) {
    const float a = textFade_;
    render::RenderWorld& world = *ctx.world;
    const Settings s = ctx.settings ? *ctx.settings : Settings{};
    const auto* rows = ctx.optionRows();
    const int n = rows ? int(rows->size()) : 0;
    const int last = n + 9;
    const GraphicsOption* detail = ctx.detailRow();
    const bool remaster = gaugeLook_;
    auto yOf = [&](int r) {
        // Row 1 has no place of its own because it is never shown. The table ends at row 8, and
        // graphicsY places the graphics rows.
        static const float classic[9] = {40, 0, 67, 120, 177, 234, 291, 348, 405};
        if (!remaster) return classic[r];
        int skipped = 0;
        for (int k = 1; k < r; ++k)
            if (videoRowSkipped(ctx, k)) ++skipped;
        // Closes the gaps left by skipped rows: with only row 1 skipped, row 3 lands at (3 - 1) *
        // 36 + 60 = 132.
        return float((r - skipped) * 36 + 60);
    };
    // The last fixed row that is drawn: contrast if the picture can be adjusted, else the detail
    // row if the build has one, else shadows. The graphics rows and the panel's end are measured
    // from it.
    const int lastFixed = !ctx.build().fixedPicture ? 8 : detail ? 3 : 6;
    auto graphicsY = [&](int i) { return remaster ? yOf(lastFixed) + 36 * float(i + 1) : 428.0f + 22 * float(i); };
    auto text = [&](std::string_view t, float x, float y, uint32_t colour) {
        drawText(world, fonts_[0], t, x, y, -5, colour, textMode_, -1, false);
    };
    auto green = [&](int row) { return rowColour(0, 1, 0, row == row_); };
    auto magenta = [&](int row) { return rowColour(1, 0, 1, row == row_); };
    const uint32_t red = packColour(a, 0, 0, 1);
    if (remaster) drawPanel(ctx, 60, yOf(0) - 30, 600, (n > 0 ? graphicsY(n - 1) : yOf(lastFixed)) + 14, a);

    // The video mode.
    text(tr(ctx, "menu.video_mode"), 80, yOf(0), green(0));
    const auto list = displayModes(ctx);
    const float modeX = remaster ? 330.0f : 430.0f;
    // While a mode is being chosen, the pending entry is drawn in red with a hint; otherwise the
    // mode in force is shown.
    if (page_ == PageVideoMode) {
        text(displayModeText(ctx, list, displayModeIndex_), modeX, yOf(0), red);
        drawCentredText(ctx, 3, tr(ctx, "menu.video_mode_hint"), 170, remaster ? 425.0f : 400.0f, -5, red);
    } else {
        const int current = currentDisplayMode(ctx, list);
        std::string mode = displayModeText(ctx, list, current);
        // The settings may hold a size the list lacks; it is then written out from the settings,
        // with the desktop's size standing in for a fullscreen size of 0.
        if (current < 0) {
            const DisplayMode desktop = ctx.window ? ctx.window->desktopSize() : DisplayMode{};
            mode = s.fullscreen ? fmt::format("{}X{}", s.fullscreenWidth > 0 ? s.fullscreenWidth : desktop.width,
                                              s.fullscreenHeight > 0 ? s.fullscreenHeight : desktop.height)
                                : fmt::format("{}X{}", s.windowWidth, s.windowHeight);
        }
        text(mode, modeX, yOf(0), magenta(0));
    }
    if (!videoRowSkipped(ctx, 2)) {
        text(tr(ctx, "menu.widescreen"), 80, yOf(2), green(2));
        text(tr(ctx, s.widescreen ? "menu.on" : "menu.off"), 330, yOf(2), magenta(2));
    }
    if (detail) {
        const auto values = rowValues(ctx, *detail);
        text(detail->label, 80, yOf(3), green(3));
        if (!values.empty()) {
            const std::string& v = values[size_t(std::clamp(rowCurrent(ctx, *detail), 0, int(values.size()) - 1))];
            if (remaster) drawOptionValue(ctx, 330, yOf(3), v, a, row_ == 3);
            else text(v, 330, yOf(3), magenta(3));
        }
    } else {
        static const char* const kLabels[4] = {"menu.texture_detail", "menu.atmosphere_detail", "menu.lights_detail",
                                               "menu.shadows_detail"};
        const int values[4] = {s.textureDetail, s.atmosphereDetail, s.lightsDetail, s.shadowsDetail};
        // The number of levels must match the range videoOptionsPage cycles through: atmosphere
        // runs from 0 to 4 and so has 5.
        const int levels[4] = {2, 5, 3, 2};
        for (int k = 0; k < 4; ++k) {
            const int r = 3 + k;
            text(tr(ctx, kLabels[k]), 80, yOf(r), green(r));
            if (remaster) drawOptionValue(ctx, 330, yOf(r), levelText(ctx, values[k], levels[k]), a, row_ == r);
        }
    }
    if (!ctx.build().fixedPicture) {
        text(tr(ctx, "menu.brightness"), 80, yOf(7), green(7));
        text(tr(ctx, "menu.contrast"), 80, yOf(8), green(8));
        if (remaster) {
            // Shown as 0 to 100 in steps of 5: brightness 0 gives 20000 / 2000 = 10, times 5 = 50.
            // Contrast is shown as a percentage, 1.25 as 125.
            drawOptionValue(ctx, 330, yOf(7), std::to_string(int(std::lround((s.brightness + 20000) / 2000)) * 5), a,
                            row_ == 7);
            drawOptionValue(ctx, 330, yOf(8), std::to_string(int(std::lround(s.contrast * 100))), a, row_ == 8);
        }
    }
    for (int i = 0; i < n; ++i) {
        const GraphicsOption& row = (*rows)[size_t(i)];
        const float y = graphicsY(i);
        text(row.label, 80, y, green(9 + i));
        const auto values = rowValues(ctx, row);
        if (values.empty()) continue;
        const int count = int(values.size());
        // The row whose spinner is open shows the pending value in red; the others show what is
        // applied. Both indices are clamped, since the list may have changed since they were
        // taken.
        if (page_ == PageGraphicsValues && graphicsRow_ == i)
            text(values[size_t(std::clamp(graphicsValue_, 0, count - 1))], 330, y, red);
        else text(values[size_t(std::clamp(rowCurrent(ctx, row), 0, count - 1))], 330, y, magenta(9 + i));
    }
    // Without gauges, back moves down with the graphics rows: three of them end at 428 + 44 = 472
    // and back goes to 66 + 430 = 496.
    const float backY = remaster ? 455.0f : n > 0 ? 22.0f * float(n) + 430 : 460.0f;
    drawCentredText(ctx, 1, tr(ctx, "menu.back"), italian(ctx) ? 220 : 273, backY, -5,
                    rowColour(0, 1, 1, row_ == last));
}

// ---- Music volume.

void MenuState::musicVolumePage(GameContext& ctx) {
    if (keys_.up) row_ = row_ <= 0 ? 1 : row_ - 1;
    else if (keys_.down) row_ = row_ <= 0 ? row_ + 1 : 0;
    if (keys_.back || (keys_.confirm && row_ == 1)) {
        leaveOptionPage(PageMusicVolume);
        return;
    }
    if (!keys_.confirm || !ctx.settings) return;
    Settings& s = *ctx.settings;
    // Remembered because volume 0 stops the music altogether: leaving 0 has to start the track
    // again, and setting a level alone is not relied on for that.
    const int before = s.musicVolume;
    // Rises to 10 and then returns to 0; the knob covers the ten steps in half a turn, 18 degrees
    // each.
    s.musicVolume = s.musicVolume < 10 ? s.musicVolume + 1 : 0;
    knobs_.setAngle(0, float(s.musicVolume) / 10 * kPi);
    if (before == 0 && s.musicVolume != 0) switchMusic(ctx, "Redorarava.mp3", true);
    if (ctx.audio) {
        if (s.musicVolume != 0) ctx.audio->setMusicLevel(s.musicVolume);
        else ctx.audio->stopMusic();
    }
    saveSettings(ctx);
}

void MenuState::drawMusicTexts(GameContext& ctx) {
    const float a = textFade_;
    const uint32_t label = rowColour(0, 1, 0, row_ == 0);
    const std::string& back = tr(ctx, "menu.back");
    // The gauge look writes the volume as a number, while the other look draws only the label and
    // leaves the value to the knob.
    if (gaugeLook_) {
        drawPanel(ctx, 60, 70, 600, 114, a);
        drawText(*ctx.world, fonts_[0], tr(ctx, "menu.music_volume"), 80, 100, -5, label, textMode_, -1, false);
        drawOptionValue(ctx, 330, 100, std::to_string(ctx.settings ? ctx.settings->musicVolume : 0), a, row_ == 0);
        drawCentredText(ctx, 1, back, italian(ctx) ? 220 : 273, 455, -5, rowColour(0, 1, 1, row_ == 1));
        return;
    }
    drawText(*ctx.world, fonts_[0], tr(ctx, "menu.music_volume"), 80, 100, -5, label, textMode_, -1, false);
    drawCentredText(ctx, 1, back, italian(ctx) ? 220 : 273, 450, -5, rowColour(0, 1, 1, row_ == 1));
}

} // namespace vorn::frontend
