#pragma once
// The front end's music: one track at a time, none while the music volume is 0.
#include <string_view>

namespace vorn {
struct GameContext;
}

namespace vorn::frontend {

// Stops the current music; then, unless the settings' music volume is 0, sets the music
// level from it and streams the named track ("audio/music").
void switchMusic(GameContext& ctx, std::string_view name, bool loop);

} // namespace vorn::frontend
