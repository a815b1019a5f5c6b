#pragma once
// The player's own bindings file, "input.json" beside the settings file.
#include <filesystem>

namespace vorn {

struct GameContext;

std::filesystem::path userBindingsPath(const GameContext& ctx);

// Reads the user's file over the bindings in the context's input. A missing file changes
// nothing; a file that cannot be read as bindings is reported and leaves the bindings as
// they were before (the file itself is not touched).
void loadUserBindings(GameContext& ctx);

// Writes the context's bindings to the user's file (making its folder) through a ".tmp"
// file; false when it cannot be written (the old file then stays as it was).
bool saveUserBindings(GameContext& ctx);

} // namespace vorn
