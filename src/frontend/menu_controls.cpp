// The controls: whose controls to change (page 7), that player's eleven actions with their
// key and pad button (page 8), and the capture of a new key or button (page 11). A key taken
// is taken from every other action of every player; a button from the player's other actions.
#include <cctype>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/device/bindings.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "frontend/key_names.h"
#include "frontend/menu_state.h"
#include "frontend/menu_text.h"
#include "frontend/user_bindings.h"
#include "render/draw2d.h"
#include "render/localization.h"

namespace vorn::frontend {
namespace {

// Row numbers double as action numbers: rows 0 to 10 are the actions in the order of the two
// tables below, and row 11, one past the last, is BACK.
constexpr int kActions = 11;
constexpr int kPause = 10;
constexpr int kListBack = 11;
const char* const kActionNames[kActions] = {"up",   "down", "right",    "left", "superblow", "punch",
                                            "kick", "jump", "backjump", "run",  "pause"};
const char* const kActionLabels[kActions] = {"menu.up",        "menu.down",  "menu.right", "menu.left",
                                             "menu.superblow", "menu.punch", "menu.kick",  "menu.jump",
                                             "menu.backjump",  "menu.run",   "menu.pause"};
// The four directions show these fixed stick labels, because pad buttons can be chosen from action
// 4 on only.
const char* const kStickLabels[4] = {"menu.joy_up", "menu.joy_down", "menu.joy_right", "menu.joy_left"};

// Controller buttons that are never bound on a mapped controller: back, guide and the d-pad
// (start only for pause).
constexpr int kPadBack = 4, kPadGuide = 5, kPadStart = 6;
bool reservedButton(int b, bool pause) {
    return b == kPadBack || b == kPadGuide || (b >= 11 && b <= 14) || (b == kPadStart && !pause);
}

// Keys that run the menu and the game's own functions.
bool reservedKey(int sc) { return sc == 40 || sc == 41 || sc == 66 || sc == 69 || sc == 88; }

} // namespace

// Code 0 is the value a binding holds when its key was taken away, so it reads "NONE". The listed
// codes have fixed names; the others are built from scancodeName below.
std::string keyDisplayName(int sc) {
    switch (sc) {
    case 0: return "NONE";
    case 42: return "BACK";
    case 43: return "TAB";
    case 44: return "SPACE";
    case 57: return "CAPITAL";
    case 73: return "INSERT";
    case 74: return "HOME";
    case 76: return "DELETE";
    case 77: return "END";
    case 79: return "KB RIGHT";
    case 80: return "KB LEFT";
    case 81: return "KB DOWN";
    case 82: return "KB UP";
    case 84: return "DIVIDE";
    case 85: return "MULTIPLY";
    case 86: return "SUBTRACT";
    case 87: return "ADD";
    case 224: return "LCONTROL";
    case 225: return "LSHIFT";
    case 226: return "LMENU";
    case 228: return "RCONTROL";
    case 229: return "RSHIFT";
    case 230: return "RMENU";
    default: break;
    }
    std::string name = scancodeName(sc);
    // Notes whether a letter, digit, "." or "'" was kept. A name of "[" alone would turn into one
    // blank and draw nothing, so it comes back as "NONE".
    bool inked = false;
    for (char& c : name) {
        // The character functions need a non-negative value; a plain char above 127 may be
        // negative, which is undefined for them.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '.' || c == '\'') {
            c = char(std::toupper(u));
            inked = true;
        } else {
            c = ' ';
        }
    }
    return inked ? name : "NONE";
}

// Without an input device nothing is written or logged. A failed write is only logged: the changed
// binding stays in force in memory.
void MenuState::saveBindingsOrWarn(GameContext& ctx) {
    if (ctx.input && !saveUserBindings(ctx)) logWarn("menu: cannot write {}", userBindingsPath(ctx).string());
}

// With playerLimit_ at 4 there are 5 rows, BACK being row 4; down from row 4 wraps to 0 and up
// from row 0 wraps to 4.
void MenuState::controlsPlayerPage(GameContext& ctx) {
    const int rows = playerLimit_ + 1; // the players, then BACK
    if (keys_.up) {
        row_ = row_ <= 0 ? rows - 1 : row_ - 1;
        entryStep(ItemControlsBar, controlsBar_.sides, false);
    } else if (keys_.down) {
        row_ = row_ >= rows - 1 ? 0 : row_ + 1;
        entryStep(ItemControlsBar, controlsBar_.sides, true);
    }
    if (keys_.back || (keys_.confirm && row_ == rows - 1)) {
        backToOptionsFromControls();
    } else if (keys_.confirm) {
        previousPage_ = page_;
        // The row is the player's index, so it must be stored and logged before row_ is reset to 0
        // for the list page.
        controlsPlayer_ = row_;
        page_ = PageControlsList;
        logInfo("menu: player {} controls", row_ + 1);
        // The list stands behind the doors.
        barOut(ItemControlsBar, true);
        openDoors();
        row_ = 0;
    }
    (void)ctx;
}

void MenuState::controlsListPage(GameContext& ctx) {
    if (keys_.up) row_ = row_ <= 0 ? kListBack : row_ - 1;
    else if (keys_.down) row_ = row_ >= kListBack ? 0 : row_ + 1;
    const int player = controlsPlayer_;
    if (keys_.back || (keys_.confirm && row_ == kListBack)) {
        logInfo("menu: player {} controls closed", player + 1);
        previousPage_ = PageControlsList;
        page_ = PageControlsPlayer;
        closeDoors(ItemControlsBar);
        return;
    }
    if (!keys_.confirm || !ctx.input) return;
    // Pause takes no keyboard key, so without a pad the capture page would have nothing to accept
    // and could only be left by Escape.
    if (row_ == kPause && !ctx.input->hasPad(player)) {
        logInfo("menu: player {} pause: no pad", player + 1);
        return;
    }
    previousPage_ = page_;
    page_ = PageKeyCapture;
    control_ = row_;
    // Whatever is down now, such as the key that confirmed this row, is marked as held. The
    // capture page ignores a marked key or button until it has seen it released, so the confirming
    // press does not become the new binding.
    for (int sc = 0; sc < 512; ++sc) captureKeys_[size_t(sc)] = ctx.input->keyDown(sc) ? 1 : 0;
    for (int b = 0; b < 32; ++b) capturePads_[size_t(b)] = ctx.input->padButtonDown(player, b) ? 1 : 0;
    logInfo("menu: player {} {}: press a key", player + 1, kActionNames[control_]);
}

// Runs each frame until something is taken or the capture is cancelled. The order decides ties:
// Escape first, then the pad's back button, then pad buttons, then keys, so a button and a key
// pressed in the same frame give the button.
void MenuState::keyCapturePage(GameContext& ctx) {
    if (keys_.escape) {
        finishCapture(ctx, "left as it was");
        return;
    }
    if (!ctx.input) return;
    Input& input = *ctx.input;
    const int player = controlsPlayer_, action = control_;
    // The reserved button numbers apply to mapped controllers only; on a raw pad any button can be
    // taken.
    const bool mapped = input.hasPad(player) && !input.isRawPad(player);
    if (mapped) {
        // Back is tracked here as well as in the loop below, because that loop is skipped for the
        // four directions. A back button already held on arrival has to be let go before it can
        // cancel.
        if (!input.padButtonDown(player, kPadBack)) capturePads_[kPadBack] = 0;
        else if (!capturePads_[kPadBack]) {
            finishCapture(ctx, "left as it was");
            return;
        }
    }
    // The pad's button slots start at action 4: punch is action 5 and uses slot 1, pause is action
    // 10 and uses slot 6.
    if (action >= 4 && input.hasPad(player)) {
        // The held marks were filled for 32 buttons only, so a pad reporting more is cut to that
        // number.
        const int count = std::min(input.padButtonCount(player), 32);
        int taken = -1;
        for (int b = 0; b < count; ++b) {
            if (!input.padButtonDown(player, b)) {
                capturePads_[size_t(b)] = 0;
                continue;
            }
            if (capturePads_[size_t(b)] || (mapped && reservedButton(b, action == kPause))) continue;
            if (taken < 0) taken = b;
        }
        if (taken >= 0) {
            auto& map = input.padButtonMap(player);
            const size_t slot = size_t(action - 4);
            // One button serves one action of this player. If punch (slot 1) takes the button kick
            // had in slot 2, slot 2 becomes -1, no button. Other players' maps are left alone,
            // each having its own pad.
            for (size_t k = 0; k < map.size(); ++k)
                if (k != slot && map[k] == taken) map[k] = -1;
            map[slot] = taken;
            saveBindingsOrWarn(ctx);
            finishCapture(ctx, input.isRawPad(player) ? fmt::format("pad raw {}", taken)
                                                      : "pad " + padButtonJsonName(taken));
            return;
        }
    }
    // Must stand after the pad part: pause may get a new button, but its key stays ESC, as the
    // list shows it.
    if (action == kPause) return;
    int taken = -1;
    // Starts at 1 because 0 means no key. When several new keys go down in one frame, the lowest
    // code wins.
    for (int sc = 1; sc < 512; ++sc) {
        if (!input.keyDown(sc)) {
            captureKeys_[size_t(sc)] = 0;
            continue;
        }
        if (captureKeys_[size_t(sc)] || reservedKey(sc)) continue;
        if (taken < 0) taken = sc;
    }
    if (taken < 0) return;
    // The key leaves every other action that holds it, of every player.
    for (int p = 0; p < kInputPlayers; ++p)
        for (int k = 0; k < KeyActionCount; ++k) {
            // The players share one keyboard, so the search covers all of them. If player 1's kick
            // takes the key of player 2's jump, that jump is left with 0 and shows "NONE" until it
            // is bound again.
            int& key = input.bindings[size_t(p)].keyboard[size_t(k)];
            if (key != taken || (p == player && k == action)) continue;
            key = 0;
            logInfo("menu: player {} {}: none (its key taken)", p + 1, kActionNames[k]);
        }
    input.bindings[size_t(player)].keyboard[size_t(action)] = taken;
    saveBindingsOrWarn(ctx);
    finishCapture(ctx, "key " + scancodeName(taken));
}

// Common way out of the capture, whether something was bound or not; the text only goes to the
// log. row_ is not touched, so the list comes back on the same action.
void MenuState::finishCapture(GameContext&, const std::string& text) {
    logInfo("menu: player {} {}: {}", controlsPlayer_ + 1, kActionNames[control_], text);
    page_ = PageControlsList;
    keys_.holdAll();
}

void MenuState::drawControlsTexts(GameContext& ctx) {
    const float a = textFade_;
    render::RenderWorld& world = *ctx.world;
    const int player = controlsPlayer_;
    // The title's x for each player; the mask below keeps the index within these four entries.
    static const float kTitleX[4] = {43, 43, 13, 28};
    drawCentredText(ctx, 2, tr(ctx, fmt::format("menu.controls_title_{}", player + 1)), kTitleX[player & 3], 40, -5,
                    packColour(a, 0, 0, 1));
    drawText(world, fonts_[0], tr(ctx, "menu.keyboard"), 300, 90, -5, packColour(a, 0, 0, 1), textMode_, -1, false);
    drawText(world, fonts_[0], tr(ctx, "menu.joypad"), 450, 90, -5, packColour(a, 0, 0, 1), textMode_, -1, false);
    const PlayerBindings none;
    // Binds to one of two lasting objects without copying, so the page can be drawn with no input
    // device.
    const PlayerBindings& b = ctx.input ? ctx.input->bindings[size_t(player)] : none;
    for (int j = 0; j < kActions; ++j) {
        const float y = 120 + 27 * float(j);
        // The chosen row is drawn at the full fade value and the others at half: with textFade_ at
        // 0.8 they get 0.8 and 0.4.
        const float c = j == row_ ? a : 0.5f * a;
        drawText(world, fonts_[1], tr(ctx, kActionLabels[j]), 20, y, -5, packColour(0, c, 0, 1), textMode_, -1, false);
        // Pause shows ESC whatever its keyboard entry holds, in keeping with the capture, which
        // never writes that entry.
        const std::string key = j == kPause ? "ESC" : keyDisplayName(b.keyboard[size_t(j)]);
        drawText(world, fonts_[0], key, 300, y, -5, packColour(c, 0, c, 1), textMode_, -1, false);
        std::string pad;
        if (j < 4) pad = tr(ctx, kStickLabels[j]);
        else if (ctx.input) pad = padButtonName(*ctx.input, player, ctx.input->padButtonMap(player)[size_t(j - 4)]);
        drawText(world, fonts_[0], pad, 450, y, -5, packColour(c, 0, c, 1), textMode_, -1, false);
    }
    const float back = row_ == kListBack ? a : 0.5f * a;
    const bool it = ctx.localization && ctx.localization->language == "it";
    drawCentredText(ctx, 1, tr(ctx, "menu.back"), it ? 220 : 273, 460, -5, packColour(0, back, back, 1));
}

} // namespace vorn::frontend
