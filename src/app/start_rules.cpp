/*
 * Works out what the command line and the configuration mean for one run, in functions that change
 * nothing but the settings passed to putBackOverrides.
 */
#include "app/start_rules.h"

#include <fmt/core.h>

#include "app/core/settings.h"
#include "app/game/app_config.h"
#include "app/launch_options.h"

namespace vorn {

bool heldInWindow(const LaunchOptions& options, const AppConfig& config) {
    if (options.windowed) return true;
    if (options.state.empty()) return false;
    // An empty prefix is skipped because every state name begins with it.
    for (const std::string& prefix : config.windowedStates)
        if (!prefix.empty() && options.state.rfind(prefix, 0) == 0) return true;
    return false;
}

void putBackOverrides(Settings& settings, const RunOverrides& o) {
    // A pipeline that differs from the one made at start-up was chosen during the run, so it is
    // kept.
    if (o.pipelineGiven && settings.renderPipeline == o.startPipeline) settings.renderPipeline = o.savedPipeline;
    // A switch to windowed during the run stays; a switch to fullscreen stays too.
    if (o.fullscreenGiven) settings.fullscreen = settings.fullscreen ? o.savedFullscreen : false;
    // In a forced window, "off" at the end isn't taken as a choice, so the saved flag decides;
    // "on" is kept.
    if (o.forcedWindowed) settings.fullscreen = settings.fullscreen || o.savedFullscreen;
}

std::string demoEditionLine(const EditionLimits& e, int maxPlayers) {
    if (!e.demo) return {};
    auto dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
    // A player limit of 0 shows maxPlayers instead.
    return fmt::format("demo: heroes {}{}{}{}, {} players, network {}, ends after {}, moves before {}",
                       e.max ? "M" : "-", e.alfred ? "A" : "-", e.bruce ? "B" : "-", e.lisa ? "L" : "-",
                       e.players > 0 ? e.players : maxPlayers, e.network ? "on" : "off", dash(e.endsAfter),
                       dash(e.movesBefore));
}

GameplayChanges gameplayInEffect(const GameplayChanges& configured, bool noChanges, const char* offList) {
    GameplayChanges g = noChanges ? GameplayChanges{} : configured;
    if (offList) {
        // Commas around both list and key make the match exact: "a,bc" becomes ",a,bc,", in which
        // ",b," isn't found. Spaces aren't trimmed, so " bc" doesn't match the key "bc".
        const std::string list = "," + std::string(offList) + ",";
        for (const GameplaySwitch& s : gameplaySwitches(g))
            if (list.find("," + std::string(s.key) + ",") != std::string::npos) turnGameplaySwitchOff(g, s.key);
    }
    return g;
}

} // namespace vorn
