/*
 * Loads and saves the player's own bindings; both directions take the path from one function, so a
 * saved file is the one looked for at the next load.
 */
#include "frontend/user_bindings.h"

#include <exception>
#include <system_error>

#include "app/core/log.h"
#include "app/device/bindings.h"
#include "app/device/input.h"
#include "app/game/game_context.h"

namespace vorn {

std::filesystem::path userBindingsPath(const GameContext& ctx) { return ctx.settingsPath.parent_path() / "input.json"; }

void loadUserBindings(GameContext& ctx) {
    if (!ctx.input) return;
    std::filesystem::path path = userBindingsPath(ctx);
    std::error_code ec;
    // This overload does not throw: a lookup that fails answers false and counts as a missing
    // file, which matters as the try begins further down.
    if (!std::filesystem::exists(path, ec)) return;
    // A file that fails half-way must not leave some players with its bindings.
    auto before = ctx.input->bindings;
    try {
        if (loadBindings(*ctx.input, path)) logInfo("input: user bindings {}", path.string());
    } catch (const std::exception& e) {
        ctx.input->bindings = before;
        logWarn("{}; the bindings stay as they were", e.what());
    }
}

bool saveUserBindings(GameContext& ctx) { return ctx.input && saveBindings(*ctx.input, userBindingsPath(ctx)); }

} // namespace vorn
