/*
 * Changes the front end's track in one call, taking volume and file path from the context each
 * time.
 */
#include "frontend/music.h"

#include <string>

#include "app/core/asset_locator.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"

namespace vorn::frontend {

void switchMusic(GameContext& ctx, std::string_view name, bool loop) {
    if (!ctx.audio) return;
    // Stopping comes before the volume check, so a call at volume 0 still silences the old track.
    ctx.audio->stopMusic();
    if (!ctx.settings || ctx.settings->musicVolume == 0 || !ctx.assets) return;
    ctx.audio->setMusicLevel(ctx.settings->musicVolume);
    ctx.audio->playMusic(ctx.assets->musicPath(std::string(name)), loop);
}

} // namespace vorn::frontend
