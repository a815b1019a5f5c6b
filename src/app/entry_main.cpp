/*
 * Gathers asset folders and command-line switches into one AppConfig and hands it to runGame,
 * whose result it returns.
 */
#include "app/build_config.h"

#include "app/run_game.h"
#include "remastered/upscale/upscaler_kind.h"

namespace vorn {

int entryMain(int argc, const char* const* argv, Edition edition) {
    AssetRoots roots = findEditionRoots(executableFolder(), fallbackRoots());
    EntrySwitches switches = readEntrySwitches(argc, argv);
    // Set before runGame, so it holds from the start.
    remastered::upscale::setDlssAllowed(switches.dlssAllowed);
    AppConfig config = buildAppConfig(edition, switches, roots);
    return runGame(argc, argv, config);
}

} // namespace vorn
