#pragma once
// What a front-end state reaches when a test drives it without a window: input, settings, the
// language table, the render world and the build's configuration, wired into one context.
#include "app/core/settings.h"
#include "app/device/input.h"
#include "app/game/app_config.h"
#include "app/game/game_context.h"
#include "render/localization.h"
#include "render/world/render_world.h"

namespace vorn::test {

struct StateContext {
    Input input;
    Settings settings;
    Localization lang;
    render::RenderWorld world;
    AppConfig config;
    GameContext ctx;

    StateContext() {
        ctx.input = &input;
        ctx.settings = &settings;
        ctx.localization = &lang;
        ctx.world = &world;
        ctx.config = &config;
    }
    // The successor the state asked for is the menu.
    bool askedForMenu() const { return ctx.nextState && std::string(ctx.nextState->name()) == "menu"; }
};

} // namespace vorn::test
