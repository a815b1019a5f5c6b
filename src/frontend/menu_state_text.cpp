// The menu's own text drawing: every text takes the menu's text mode (additive while a page
// transition or an item animation runs).
#include <algorithm>

#include "app/game/game_context.h"
#include "frontend/menu_state.h"
#include "frontend/menu_text.h"
#include "render/draw2d.h"
#include "render/localization.h"

namespace vorn::frontend {

// With a font that has metrics, x is ignored and the line is centred on the 640-wide screen;
// otherwise the caller's x stands. The alpha byte is forced to opaque, so a fade must already be
// in the colour's channels.
void MenuState::drawCentredText(GameContext& ctx, int font, std::string_view text, float x, float y, float spacing,
                                uint32_t colour) {
    if (!ctx.world) return;
    const BitmapFont& f = fonts_[size_t(font)];
    if (f.metrics) x = 320 - f.measure(text, spacing) / 2;
    drawText(*ctx.world, f, text, x, y, spacing, colour | 0xFF000000u, textMode_, -1, false);
}

void MenuState::drawOptionValue(GameContext& ctx, float x, float y, std::string_view text, float level, bool selected) {
    if (!ctx.world) return;
    // The level dims the colour and alpha stays 1: level 0.5 gives 0.5 on the selected row and
    // 0.31 on another.
    const float f = std::clamp(level, 0.0f, 1.0f) * (selected ? 1.0f : 0.62f);
    drawText(*ctx.world, fonts_[0], text, x, y, -5, packColour(f, 0, f, 1), textMode_, -1, false);
}

void MenuState::drawPanel(GameContext& ctx, float x0, float y0, float x1, float y1, float alpha) {
    if (!ctx.world) return;
    // The count taken before the call marks where the panel's own quads begin, so only those
    // become panes and earlier ones keep their kind.
    const size_t from = ctx.world->quads.size();
    vorn::drawPanel(*ctx.world, menuUi_, x0, y0, x1, y1, alpha);
    for (size_t i = from; i < ctx.world->quads.size(); ++i) ctx.world->quads[i].kind = QuadKind::Pane;
}

std::string MenuState::levelText(GameContext& ctx, int value, int levels) {
    const std::string_view key = levelKey(value, levels);
    // Level counts outside 2 to 5 have no wording, so the plain number is shown.
    if (key.empty()) return std::to_string(value);
    return ctx.localization ? ctx.localization->text(key) : std::string(key);
}

void MenuState::drawFittedLine(GameContext& ctx, int font, std::string_view text, float y, uint32_t colour,
                               float spacing) {
    if (!ctx.world) return;
    // Fitting comes before measuring because it can change the length, as when one accented letter
    // becomes a capital and an apostrophe.
    const std::string fitted = fitToFont(text, kMenuLetters);
    const BitmapFont& f = fonts_[size_t(font)];
    drawText(*ctx.world, f, fitted, 320 - f.measure(fitted, spacing) / 2, y, spacing, colour, textMode_, -1, false);
}

void MenuState::drawButtonLabel(GameContext& ctx, std::string_view text, float centreX, float y, bool selected,
                                float fade, bool premultiplied) {
    if (!ctx.world) return;
    const float width = fonts_[0].measure(text, -3);
    const float c = selected ? 1.0f : 0.45f;
    // Premultiplied puts the fade into the colour: an unselected label at fade 0.5 gets 0.225 with
    // alpha 1, otherwise 0.45 with alpha 0.5.
    const uint32_t colour = premultiplied ? packColour(0, c * fade, c * fade, 1) : packColour(0, c, c, fade);
    drawText(*ctx.world, fonts_[0], text, centreX - width / 2, y, -3, colour, textMode_, -1, false);
}

} // namespace vorn::frontend
