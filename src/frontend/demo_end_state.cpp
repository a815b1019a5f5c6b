/*
 * Runs a timed closing screen that leads back to the menu. Entering it sets up the fonts, resets
 * the clocks and reports the result. Each update advances the elapsed time, which opens the wait
 * for a key and, with autoplay, ends the screen without one. Rendering derives every fade from
 * that same time and writes the overlay, title and quads into the render world, so it changes no
 * state of its own.
 */
#include "frontend/demo_end_state.h"

#include <algorithm>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "frontend/menu_text.h"
#include "frontend/state_makers.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"
#include "update/stats_sender.h"

namespace vorn::frontend {
namespace {

constexpr const char* kDigitLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*?_@.-";

float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

const gl::Texture* texture(GameContext& ctx, const char* name) {
    return ctx.textures ? ctx.textures->get(name) : nullptr;
}

} // namespace

void drawCentredText(render::RenderWorld& world, const BitmapFont& font, std::string_view text, float y, float spacing,
                     uint32_t colour) {
    // Measured with the same spacing as it is drawn with, or the text would sit off centre.
    const float width = font.measure(text, spacing);
    drawText(world, font, text, 320 - width / 2, y, spacing, colour, 0, -1, false);
}

// Resets every timer and flag, so the same object can be entered again.
void DemoEndState::enter(GameContext& ctx) {
    const gl::Texture* text1 = texture(ctx, "text1.tga");
    small_.init(text1, kInfoLetters, 1.5f, 1.5f, 0, 0, 14, 17, 128, 128);
    big_.init(text1, kInfoLetters, 3, 3, 0, 0, 14, 17, 128, 128);
    digits_.init(texture(ctx, "panels1.tga"), kDigitLetters, 1, 1, 1, 25, 8, 12, 256, 256);
    autoplay_ = switches::on(Switch::Autoplay);
    elapsed_ = 0;
    keyWait_ = -1;
    leaving_ = false;
    const PlayerSlot& first = ctx.slots[0];
    logInfo("demo: the end ({} points){}", first.points, autoplay_ ? " (auto-advance)" : "");
    if (ctx.stats) ctx.stats->demoEnd(first.hero, first.points);
}

void DemoEndState::update(GameContext& ctx, float dt, float) {
    // Once the menu has been requested, further updates do nothing, so the request is made a
    // single time.
    if (leaving_) return;
    elapsed_ += dt;
    // The update that reaches kKeySeconds sets the wait to 0, and later ones add dt. Keys pressed
    // earlier are not looked at, since the check below needs a wait of at least 0.
    if (elapsed_ >= kKeySeconds) keyWait_ = keyWait_ < 0 ? 0 : keyWait_ + dt;
    const bool key = keyWait_ >= 0 && ctx.input && ctx.input->anyKeyPressed();
    if (key || (autoplay_ && elapsed_ >= kAutoSeconds)) {
        logInfo("demo: back to the menu");
        leaving_ = true;
        ctx.requestState(makeMenuState());
    }
}

void DemoEndState::render(GameContext& ctx) {
    if (!ctx.world) return;
    render::RenderWorld& world = *ctx.world;
    const float t = elapsed_;
    world.clearColor = {0, 0, 0, 1};

    // The story map with the chapter the demo reached, its path drawn whole.
    world.overlayState.chapter = std::max(chapterOfStage(currentStageId(ctx)), 0);
    world.overlayState.time = t + 10;
    world.overlayState.progress = 1;

    // The GAME OVER card with its label, over six seconds.
    world.gameOver = true;
    world.gameOverSecond = true;
    world.gameOverTime = t;
    world.titleSpeed = 6;
    // Divides by the same six seconds as titleSpeed: 3 seconds give 0.5, and after six it stays at
    // 1.
    world.titleProgress = clamp01(t / 6);
    if (ctx.settings) world.language = ctx.settings->language;

    // Quads from here on are tagged as title layer below; the key prompt is added after that and
    // keeps its own kind. The veil goes in first so that the texts come after it.
    const size_t first = world.quads.size();
    // The veil reaches past the 4:3 screen so that it covers wide windows too.
    world.quads.push_back(makeQuad(nullptr, -1000, 0, 1640, 480, 0, 0, 1, 1, packColour(0, 0, 0, 0.75f * clamp01(t)),
                                   gl::BlendMode::Alpha));
    const float f = clamp01(t);
    drawCentredText(world, big_, tr(ctx, "demo.game_over"), 150, 2, packColour(0.75f * f, 0.05f * f, 0.05f * f, 1));
    // The second text brightens from black between 2.2 and 2.8 seconds: at 2.5 it is at half
    // strength.
    const float g = clamp01((t - 2.2f) / 0.6f);
    drawCentredText(world, small_, tr(ctx, "demo.ends_here"), 250, 1, packColour(0.9f * g, 0.88f * g, 0.82f * g, 1));
    for (size_t i = first; i < world.quads.size(); ++i) world.quads[i].kind = QuadKind::TitleLayer;

    // The prompt blinks on the key wait's clock, so it cannot appear before keys are accepted.
    if (keyWait_ >= 0 && blinkOn(keyWait_))
        drawTextCentred(world, digits_, tr(ctx, "menu.press_any_key_to_continue"), 436);
}

} // namespace vorn::frontend
