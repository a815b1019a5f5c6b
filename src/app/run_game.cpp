/*
 * Brings the process up in a fixed order: log, file trace and crash handlers first, so that the
 * later steps can report, then a staged update, then the game. An update that is installed and
 * hands over to a new process ends this one with 0 before any GameApp exists. Otherwise the
 * update's outcome travels into the launch options. The argument list prepared for that hand-over
 * also serves a restart that the game itself asks for.
 */
#include "app/run_game.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game_app.h"
#include "app/start_states.h"
#include "diagnostics/crash.h"
#include "diagnostics/file_trace.h"
#include "update/outcome.h"
#include "update/relaunch.h"

namespace vorn {

int runGame(int argc, const char* const* argv, const AppConfig& config) {
    std::string logName = config.productFolder + ".log";
    for (char& c : logName) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool relaunched = false;
    // openLog needs this flag, so the arguments are scanned here, long before parseCommandLine
    // sees them.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--update-wait") relaunched = true;
    openLog(logName.c_str(), relaunched);
    installFileTrace();
    // Drops the four characters of ".log", so "vorn.log" gives "vorn.dmp".
    installCrashHandlers(logName.substr(0, logName.size() - 4) + ".dmp");

    if (switches::integer(Switch::CrashTest, 0) != 0) {
        logInfo("VORN_CRASH_TEST: crashing on purpose");
        volatile int* zero = nullptr;
        *zero = 1;
    }

    std::vector<std::string> kept = update::argumentsExcept(argc, argv, "--update-wait", 1);
    update::UpdateOutcome outcome;
    if (config.update.complete()) {
        unsigned long waitPid = 0;
        // Starts at 2 because argv[i] is the value and argv[i - 1] the switch. A switch given last
        // has no value and leaves waitPid at 0; of several, the last one wins.
        for (int i = 2; i < argc; ++i)
            if (std::string(argv[i - 1]) == "--update-wait") waitPid = std::strtoul(argv[i], nullptr, 10);
        std::filesystem::path installDir = update::updateInstallDir();
        if (!installDir.empty()) {
            outcome = update::applyReadyUpdate(installDir, config.update, waitPid);
            // When the new process can't be started, control falls through and this run goes on
            // into the game.
            if (outcome.state == 1) {
                logInfo("update: {} installed: the new executable starts", outcome.version);
                if (update::restartForUpdate(update::executablePath(), kept, true)) return 0;
            }
        }
    }

    try {
        LaunchOptions options = parseCommandLine(argc, argv);
        options.updateOutcome = outcome;
        // The configuration's own states are asked first, and a null from them leads to the start
        // states. The factory holds config by reference, so config has to outlive app.run.
        StateFactory factory = [&config](GameContext& ctx, const std::string& name) -> std::unique_ptr<GameState> {
            if (auto s = config.extraStates.make(ctx, name)) return s;
            return makeStartState(ctx, name);
        };
        GameApp app;
        int result = app.run(options, factory, config);
        // Reached only when run returns normally. A "--state" among the arguments is kept, so the
        // new process starts there again; without one it starts in the menu. The exit code is the
        // finished run's, whether or not the restart worked.
        if (app.restart) {
            std::vector<std::string> args = kept;
            if (std::find(args.begin(), args.end(), "--state") == args.end()) {
                args.push_back("--state");
                args.push_back("menu");
            }
            update::restartForUpdate(update::executablePath(), args, true);
        }
        return result;
    } catch (const std::exception& e) {
        logError("fatal: {}", e.what());
        return 2;
    }
}

} // namespace vorn
