// The pages from the title to a new game: title, main (play, quit, options), game type,
// number of players, the start of the game and the network page, with the demo's marks on
// the choices its edition does not offer.
#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "frontend/heroes.h"
#include "frontend/menu_state.h"
#include "frontend/menu_text.h"
#include "frontend/user_bindings.h"
#include "gl/texture.h"
#include "render/draw2d.h"
#include "render/localization.h"

namespace vorn::frontend {
namespace {

constexpr float kPi = 3.14159265358979f;

// Only moves the x of centred texts, whose Italian wording starts further left; without a
// localization the other positions are used.
bool italian(const GameContext& ctx) { return ctx.localization && ctx.localization->language == "it"; }

// Reports a level, not a press; titlePage compares it with the level of its previous call to find
// the moment a button goes down.
bool anyButtonHeld(const Input& input) {
    for (const PlayerInput& a : input.actions)
        if (a.superBlow || a.punch || a.kick || a.jump || a.backJump || a.run) return true;
    return false;
}

bool anyKeyboardKeyPressed(const Input& input) {
    for (int sc = 1; sc < 512; ++sc)
        if (input.keyPressed(sc)) return true;
    return false;
}

} // namespace

// The fade is multiplied into the colour while alpha stays 1. At textFade_ 1 a highlighted green
// row gets 1 and the others 0.5; at 0.5 they get 0.5 and 0.25.
uint32_t MenuState::rowColour(float r, float g, float b, bool highlighted) const {
    const float s = highlighted ? textFade_ : textFade_ / 2;
    return packColour(r * s, g * s, b * s, 1);
}

void MenuState::titlePage(GameContext& ctx) {
    const bool pressed =
        keys_.confirm || keys_.back || (ctx.input && (anyKeyboardKeyPressed(*ctx.input) || ctx.input->anyKeyPressed()));
    const bool held = ctx.input && anyButtonHeld(*ctx.input);
    bool moveOn = pressed;
    // A held button moves on only if it was up on the previous call, so heldAtTitle_ must be
    // updated before the early return below, on calls that stay here too.
    if (held && heldAtTitle_ == 0) moveOn = true;
    heldAtTitle_ = held ? 1 : 0;
    if (!moveOn) return;
    previousPage_ = PageTitle;
    page_ = PageMain;
    barIn(ItemMainBar);
    light_.setTargets(1.5f, kPi / 10);
}

void MenuState::mainPage(GameContext& ctx) {
    stepRows(ItemMainBar, 3);
    if (keys_.confirm) {
        previousPage_ = PageMain;
        // Row 0 leads to the game types, row 1 quits and the remaining row opens the options.
        if (row_ == 0) {
            page_ = PageGameType;
            barOut(ItemMainBar, true);
            barIn(ItemGameTypeBar);
        } else if (row_ == 1) {
            quit(ctx);
        } else {
            barOut(ItemMainBar, true);
            barIn(ItemOptionsBar);
            page_ = PageOptions;
        }
        row_ = 0;
    } else if (keys_.escape) {
        quit(ctx);
    }
}

// Reached by the quit row or by Escape; keys_.confirm is still set from this frame and tells the
// log which of the two it was.
void MenuState::quit(GameContext& ctx) {
    logInfo("menu: quit ({})", keys_.confirm ? "QUIT" : "Esc");
    saveSettings(ctx);
    ctx.requestNamed("credits:quit");
}

void MenuState::gameTypePage(GameContext& ctx) {
    stepRows(ItemGameTypeBar, 3);
    const bool back = keys_.back || (keys_.confirm && row_ == 2);
    // Must come before the plain row 1 branch below: in a demo without network play the choice is
    // refused here and the page stays as it is.
    if (keys_.confirm && row_ == 1 && ctx.edition().demo && !ctx.edition().network) {
        notAvailable("network game");
    } else if (keys_.confirm && row_ == 0) {
        previousPage_ = PageGameType;
        page_ = PagePlayers;
        row_ = 0;
        barOut(ItemGameTypeBar, false);
        barIn(ItemPlayersBar);
    } else if (keys_.confirm && row_ == 1) {
        previousPage_ = PageGameType;
        page_ = PageNetwork;
        row_ = 0;
        // Cleared on entry so that the message raised by an earlier visit to the network page is
        // not drawn again.
        networkUnavailable_ = false;
        barOut(ItemGameTypeBar, false);
        openDoors();
        textFade_ = 0;
        light_.setTargets(0.5f, 0.44879895f);
    } else if (back) {
        page_ = PageMain;
        row_ = 0;
        barOut(ItemGameTypeBar, false);
        barIn(ItemMainBar);
    }
}

// An edition with 0 or fewer players sets no limit of its own and gets playerLimit_, so no number
// row is refused. With 2, row 2 (three players) fails because 2 < 3.
int MenuState::demoPlayerLimit(GameContext& ctx) const {
    const int players = ctx.edition().players;
    return players <= 0 ? playerLimit_ : players;
}

void MenuState::playersPage(GameContext& ctx) {
    // Figures left over from the hero selection are dropped on the first call after they were
    // marked as leaving, before the rows are handled.
    if (figuresLeaving_) {
        figuresLeaving_ = false;
        dropFigures();
        figuresShown_ = false;
    }
    const int limit = playerLimit_;
    const int c = std::max(1, playersBar_.sides);
    // Maps a row to a side of the bar: number rows use their own index and the back row, whose
    // index is limit, takes the last side. With five sides and a limit of 2, row 2 sits on side 4.
    auto side = [&](int r) { return r < limit ? r : c - 1; };
    if (keys_.up) {
        const int n = row_ <= 0 ? limit : row_ - 1;
        // Adding c before the remainder keeps the count of sides non-negative, since % keeps the
        // sign in C++. With five sides and a limit of 4, going up from row 0 to row 4 gives (5 + 0
        // - 4) % 5 = 1 side backwards.
        animator_.turnBy(ItemPlayersBar, float((c + side(row_) - side(n)) % c) * (-2 * kPi / float(c)), 0, 0, 0.09f);
        row_ = n;
    } else if (keys_.down) {
        const int n = row_ < limit ? row_ + 1 : 0;
        animator_.turnBy(ItemPlayersBar, float((c + side(n) - side(row_)) % c) * (2 * kPi / float(c)), 0, 0, 0.09f);
        row_ = n;
    }
    const bool numberRow = row_ < limit;
    if (keys_.confirm && numberRow && ctx.edition().demo && demoPlayerLimit(ctx) < row_ + 1) {
        notAvailable(fmt::format("{} players", row_ + 1));
    } else if (keys_.confirm && numberRow) {
        players_ = row_ + 1;
        page_ = PageHeroSelection;
        // Players start on different heroes, each on the one with their own index, and none counts
        // as having chosen yet.
        for (int i = 0; i < players_; ++i) {
            heroChosen_[size_t(i)] = false;
            heroIndex_[size_t(i)] = i;
        }
        openHeroSelection(ctx);
        barOut(ItemPlayersBar, false);
        allDoorsOpen();
        figuresShown_ = true;
        textFade_ = 0;
        light_.setTargets(2.0f, kPi / 6);
        row_ = 0;
    } else if (keys_.back || keys_.confirm) {
        page_ = PageGameType;
        row_ = 0;
        barOut(ItemPlayersBar, true);
        barIn(ItemGameTypeBar);
    }
}

void MenuState::startPage(GameContext& ctx) {
    saveSettings(ctx);
    saveBindingsOrWarn(ctx);
    // Slots are reset as a whole first, so nothing from an earlier game survives in fields that
    // the loop below does not set.
    for (PlayerSlot& s : ctx.slots) s = PlayerSlot{};
    ctx.stageIndex = 0;
    ctx.players = players_;
    const Settings settings = ctx.settings ? *ctx.settings : Settings{};
    for (int k = 0; k < 4; ++k) {
        // All four slots are filled, but only the first players_ are active and use the chosen
        // hero; the rest take the hero of their own index.
        const int h = k < players_ ? heroIndex_[size_t(k)] : k;
        PlayerSlot& slot = ctx.slots[k];
        slot.hero = heroTable()[size_t(h)].name;
        slot.skin = skinNames_[size_t(k)][size_t(h)];
        slot.life = 100;
        slot.points = 0;
        slot.lives = settings.lives;
        slot.credits = settings.credits;
        slot.active = k < players_;
    }
    // Outside the demo, a key held while the game starts picks the stage: Num2 gives 1, the next
    // key code 2, and so on up to 8. The first one found wins, and with none held the stage stays
    // 0.
    int stage = 0;
    if (!ctx.edition().demo && ctx.input)
        for (int i = 0; i < 8; ++i)
            if (ctx.input->keyDown(int(Key::Num2) + i)) {
                stage = 1 + i;
                break;
            }
    startNewGame(ctx, stage);
}

void MenuState::networkPage(GameContext&) {
    if (keys_.up) row_ = row_ <= 0 ? 2 : row_ - 1;
    else if (keys_.down) row_ = row_ < 2 ? row_ + 1 : 0;
    // The first two rows only raise the message and stay on the page; the third row or back leaves
    // it.
    if (keys_.confirm && row_ < 2) {
        networkUnavailable_ = true;
    } else if (keys_.confirm || keys_.back) {
        previousPage_ = PageNetwork;
        page_ = PageGameType;
        closeDoors(ItemGameTypeBar);
    }
}

void MenuState::notAvailable(std::string_view text) {
    // Logs only when the last flash has run out, so repeated presses restart the flash without
    // filling the log.
    if (demoBlink_ <= 0) logInfo("menu: {} not available in the demo", text);
    demoBlink_ = 0.6f;
}

void MenuState::updateDemoMarks(GameContext& ctx, float dt) {
    if (!ctx.edition().demo) return;
    bool marked = false;
    if (page_ == PageGameType && row_ == 1 && !ctx.edition().network) {
        marked = true;
        markedItem_ = ItemGameTypeBar;
    } else if (page_ == PagePlayers && row_ < playerLimit_ && demoPlayerLimit(ctx) < row_ + 1) {
        marked = true;
        markedItem_ = ItemPlayersBar;
    }
    // Moves by 4 * dt towards 1 or 0, a full fade once dt has added up to 0.25. markedItem_ is
    // kept when the mark goes, so the fade-out still belongs to the bar that was marked.
    markFade_ = std::clamp(markFade_ + (marked ? 4 : -4) * dt, 0.0f, 1.0f);
    // The text waits until the bars have stopped moving and no transition runs, while the mark
    // itself fades in at once.
    const bool text = marked && !animator_.busy() && !transition_;
    demoTextFade_ = std::clamp(demoTextFade_ + (text ? 4 : -4) * dt, 0.0f, 1.0f);
    demoBlink_ = std::max(0.0f, demoBlink_ - dt);
}

void MenuState::titlePageText(GameContext& ctx) {
    render::RenderWorld& world = *ctx.world;
    if (title_ && title_->height > 0) {
        float w = ctx.window ? float(ctx.window->drawableWidth) : 640,
              h = ctx.window ? float(ctx.window->drawableHeight) : 480;
        // Keeps the divisions by the scale below away from zero when the window has no usable
        // size.
        if (w < 2) w = 1;
        if (h < 2) h = 1;
        const float ph = 0.024f * h, pw = ph * float(title_->width) / float(title_->height), margin = 0.022f * h;
        float x0 = w - margin - pw, y0 = h - margin - ph, x1 = w - margin, y1 = h - margin;
        // Turns window pixels into the 640x480 space, undoing the centred scaling. At 1920x1080
        // the scale is 2.25 and bx 240, so a right edge at 1896.24 becomes about 736: past 640, in
        // the side bar. The stretched branch gives about 632 instead.
        if (world.keepAspect) {
            const float s = std::min(w / 640, h / 480), bx = (w - 640 * s) / 2, by = (h - 480 * s) / 2;
            x0 = (x0 - bx) / s;
            x1 = (x1 - bx) / s;
            y0 = (y0 - by) / s;
            y1 = (y1 - by) / s;
        } else {
            x0 *= 640 / w;
            x1 *= 640 / w;
            y0 *= 480 / h;
            y1 *= 480 / h;
        }
        world.quads.push_back(
            makeQuad(title_, x0, y0, x1, y1, 0, 0, 1, 1, packColour(1, 1, 1, textFade_), gl::BlendMode::Alpha));
    }
    if (warmingOn_) {
        drawLoadingBar(world, panels_, digits_, warmProgress_, "LOADING", 1);
    } else if (titleBlink_ < 0.5f) {
        drawCentredText(ctx, 0, tr(ctx, "menu.press_any_key_to_start"), italian(ctx) ? 100 : 112, 400, -1, 0xFF00FFFFu);
    }
}

void MenuState::drawNetworkTexts(GameContext& ctx) {
    const float a = textFade_;
    drawCentredText(ctx, 0, tr(ctx, "menu.network_title"), 131, 50, -5, packColour(a, 0, 0, 1));
    drawCentredText(ctx, 0, tr(ctx, "menu.server"), 278, 200, -5, rowColour(1, 0, 1, row_ == 0));
    drawCentredText(ctx, 0, tr(ctx, "menu.client"), 278, 240, -5, rowColour(1, 0, 1, row_ == 1));
    if (networkUnavailable_) {
        const std::string& text = tr(ctx, "menu.network_unavailable");
        const BitmapFont& f = fonts_[3];
        // Without font metrics the width is estimated at 4.15 a character: 20 characters give a
        // half width of 41.5, so the text starts at 278.5.
        const float half = f.metrics ? f.measure(text, -5) / 2 : float(text.size()) / 2 * 4.15f;
        drawText(*ctx.world, f, text, 320 - half, 320, -5, packColour(a, a, 0.7f * a, 1), textMode_, -1, false);
    }
    drawCentredText(ctx, 1, tr(ctx, "menu.back"), italian(ctx) ? 220 : 273, 450, -5, rowColour(0, 1, 1, row_ == 2));
}

void MenuState::drawDemoText(GameContext& ctx) {
    if (!ctx.edition().demo || demoTextFade_ <= 0.01f) return;
    const std::string& text = tr(ctx, "menu.not_in_demo");
    const BitmapFont& f = fonts_[0];
    const float spacing = f.metrics ? -3.0f : -1.0f;
    const float e = textFade_ * demoTextFade_;
    // On for the upper half of each 0.2 of the remaining time, so the 0.6 set by notAvailable
    // gives about three flashes.
    const bool flash = demoBlink_ > 0 && std::fmod(demoBlink_, 0.2f) > 0.1f;
    const float r = flash ? 1.0f : 0.82f, g = flash ? 0.15f : 0.8f, b = flash ? 0.1f : 0.76f;
    // In text mode 3 the fade darkens the colour and alpha stays 1; in the other modes the colour
    // is kept and alpha carries the fade.
    const uint32_t colour = textMode_ == 3 ? packColour(r * e, g * e, b * e, 1) : packColour(r, g, b, e);
    drawText(*ctx.world, f, text, 320 - f.measure(text, spacing) / 2, 392, spacing, colour, textMode_, -1, false);
}

} // namespace vorn::frontend
