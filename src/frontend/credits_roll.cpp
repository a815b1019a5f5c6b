// The credits roll: the lines of the credits scroll up over black, the maker's logo under them,
// until the logo stands in the middle of the screen, where it stays to the roll's end.
#include <algorithm>
#include <numeric>

#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "frontend/menu_text.h"
#include "frontend/story_state.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"

namespace vorn::frontend {
namespace {

// Each entry holds a text key, the distance down to the next line and a style. The last distance
// therefore sets the space above the logo. The list is built once, so the returned reference stays
// valid.
const std::vector<CreditLine>& builtInCredits() {
    static const std::vector<CreditLine> lines = {
        {"credits.staff", 100, 0},
        {"credits.game_designer", 30, 1},
        {"credits.quillon", 55, 2},
        {"credits.main_game_coder", 30, 1},
        {"credits.quillon", 55, 2},
        {"credits.game_coder", 30, 1},
        {"credits.pardew", 55, 2},
        {"credits.engine_coder", 30, 1},
        {"credits.pardew", 55, 2},
        {"credits.main_graphics", 30, 1},
        {"credits.quillon", 55, 2},
        {"credits.graphics", 30, 1},
        {"credits.pardew", 55, 2},
        {"credits.artworks", 30, 1},
        {"credits.semlo", 55, 2},
        {"credits.musics", 30, 1},
        {"credits.trinvale", 55, 2},
        {"credits.sfxs", 30, 1},
        {"credits.quillon", 55, 2},
        {"credits.business_manager", 30, 1},
        {"credits.roskel", 55, 2},
        {"credits.thanks_to", 30, 0},
        {"credits.thanks_plimtorra", 30, 1},
        {"credits.thanks_fans", 30, 1},
        {"credits.thanks_velmit", 30, 1},
        {"credits.thanks_voices", 30, 1},
        {"credits.thanks_storyboard", 55, 1},
        {"credits.visit", 55, 1},
        {"credits.site", 110, 2},
        {"credits.a_game_by", 20, 0},
    };
    return lines;
}

// Any style other than 0 or 1 counts as a name.
QuadKind creditKind(int style) {
    return style == 0 ? QuadKind::CreditHeading : style == 1 ? QuadKind::CreditRole : QuadKind::CreditName;
}

} // namespace

// A configured list replaces the built-in one as a whole. Height and drawing both take their lines
// from here, so the stopping point fits the lines shown.
const std::vector<CreditLine>& creditLines(const GameContext& ctx) {
    const std::vector<CreditLine>& configured = ctx.build().credits;
    return configured.empty() ? builtInCredits() : configured;
}

// The sum starts at 20 because drawCredits puts its first line there; the two must change
// together. The result is the logo's top within the roll: the built-in advances add up to 1340,
// which gives 1360.
float creditsHeight(const GameContext& ctx) {
    const auto& lines = creditLines(ctx);
    return std::accumulate(lines.begin(), lines.end(), 20.0f,
                           [](float sum, const CreditLine& line) { return sum + line.advance; });
}

float creditsShownY(const GameContext& ctx, float creditsY) {
    // The logo, 256 high, stands at the list's height under the roll's top.
    constexpr float kLogoMiddleTop = (480 - 256) / 2;
    // Stops the roll once the logo's top reaches 112. For the built-in list the limit is 112 -
    // 1360 = -1248, and a lower creditsY changes nothing more.
    return std::max(creditsY, kLogoMiddleTop - creditsHeight(ctx));
}

void StoryState::drawCredits(GameContext& ctx) {
    render::RenderWorld& world = *ctx.world;
    const float shown = creditsShownY(ctx, creditsY_);
    float y = 20;
    for (const CreditLine& line : creditLines(ctx)) {
        const float at = y + shown;
        if (at > -40 && at < 500) {
            const std::string& text = tr(ctx, line.key);
            // Half the text's width, for centring on 320. Without a font atlas it is estimated at
            // 7 units a byte, so 10 bytes give 70.
            const float w = captionFont_.atlas ? captionFont_.measure(text, 0) / 2 : float(text.size()) * 7;
            const size_t first = world.quads.size();
            drawText(world, captionFont_, text, 320 - w - slide_, at, 0, 0xFFFFFFFFu, 0, -1, false);
            // Tags just the quads this line added, from the count taken before drawText.
            for (size_t i = first; i < world.quads.size(); ++i) world.quads[i].kind = creditKind(line.style);
        }
        // Lines outside the screen are skipped but still advance y, otherwise the later lines and
        // the logo would jump.
        y += line.advance;
    }
    // Without its picture the logo would be a white block: it is left out.
    if (logo_)
        world.quads.push_back(
            makeQuad(logo_, 192, y + shown, 448, y + shown + 256, 0, 0, 1, 1, 0xFFFFFFFFu, gl::BlendMode::Opaque));
}

} // namespace vorn::frontend
