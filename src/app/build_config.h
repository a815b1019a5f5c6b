#pragma once
// The program entry's choices: which edition, where its data lies, and its own switches.
#include <filesystem>

#include "app/game/app_config.h"

namespace vorn {

enum class Edition { Demo, Full };

// The switches the entry reads itself; every other argument is left to runGame.
struct EntrySwitches {
    bool upscalerOptions = false; // "--upscaler-options": the full upscaler rows
    bool dlssAllowed = true;      // the later of "--dlss" and "--no-dlss" decides
};
EntrySwitches readEntrySwitches(int argc, const char* const* argv);

// The folder that holds the running executable.
std::filesystem::path executableFolder();

struct AssetRoots {
    std::filesystem::path classic;
    std::filesystem::path remaster;
};
// data/TheVorn/assets and data/TheVornRemastered/assets under the folder when both exist,
// else both fallbacks.
AssetRoots findEditionRoots(const std::filesystem::path& exeFolder, const AssetRoots& fallback);
// The developers' own data beside the build, used when the executable's folder has none.
AssetRoots fallbackRoots();

AppConfig buildAppConfig(Edition edition, const EntrySwitches& switches, const AssetRoots& roots);

// The whole entry: roots, switches, configuration, runGame.
int entryMain(int argc, const char* const* argv, Edition edition);

} // namespace vorn
