/*
 * Turns the edition, the command-line switches and the asset roots into the one AppConfig that
 * describes this build. The roots come from the data folder beside the executable or, failing
 * that, from a development folder fixed at compile time. Edition differences are applied first,
 * because later steps copy or test the fields they set. Build-time macros supply the update and
 * statistics settings, and hooks and an extra state are attached at the end.
 */
#include "app/build_config.h"

#include <system_error>

#include "app/game/game_state.h"
#include "app/hooks.h"
#include "platform/paths.h"
#include "remastered/pipeline/modern_rows.h"
#include "remastered/upscale/menu_rows.h"

#ifndef VORN_DEV_DATA_DIR
#define VORN_DEV_DATA_DIR ""
#endif
#ifndef VORN_UPDATE_SERVER
#define VORN_UPDATE_SERVER ""
#endif
#ifndef VORN_UPDATE_KEYS
#define VORN_UPDATE_KEYS ""
#endif
#ifndef VORN_STATS_ENDPOINT
#define VORN_STATS_ENDPOINT ""
#endif
#ifndef VORN_STATS_SITE
#define VORN_STATS_SITE ""
#endif

namespace vorn {
namespace fs = std::filesystem;

// Arguments that match nothing are ignored, and the last of two opposing switches wins: --dlss
// --no-dlss leaves dlssAllowed false.
EntrySwitches readEntrySwitches(int argc, const char* const* argv) {
    EntrySwitches s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--upscaler-options") s.upscalerOptions = true;
        else if (a == "--dlss") s.dlssAllowed = true;
        else if (a == "--no-dlss") s.dlssAllowed = false;
    }
    return s;
}

fs::path executableFolder() { return platform::executableFile().parent_path(); }

AssetRoots findEditionRoots(const fs::path& exeFolder, const AssetRoots& fallback) {
    fs::path data = exeFolder / "data";
    fs::path classic = data / "TheVorn" / "assets";
    fs::path remaster = data / "TheVornRemastered" / "assets";
    std::error_code e1, e2;
    // Both trees must be there; with only one, the fallback replaces the pair, so roots from two
    // places are never mixed. The error_code overloads make a failed lookup count as absent
    // instead of throwing.
    if (fs::exists(classic, e1) && fs::exists(remaster, e2)) return {classic, remaster};
    return fallback;
}

AssetRoots fallbackRoots() {
    fs::path dev = VORN_DEV_DATA_DIR;
    // Joining onto an empty path would give the relative TheVorn/assets, which would be looked up
    // from the working directory; empty roots are returned instead.
    if (dev.empty()) return {};
    return {dev / "TheVorn" / "assets", dev / "TheVornRemastered" / "assets"};
}

static std::vector<CreditLine> buildCredits() {
    return {
        {"credits.remastering", 30, 1},
        {"credits.quillon", 100, 2},
        {"credits.original", 100, 0},
        {"credits.design_coding_graphics_sfx", 30, 1},
        {"credits.quillon", 55, 2},
        {"credits.coding_graphics", 30, 1},
        {"credits.pardew", 55, 2},
        {"credits.artworks", 30, 1},
        {"credits.semlo", 55, 2},
        {"credits.music", 30, 1},
        {"credits.trinvale", 100, 2},
        {"credits.published_by", 30, 1},
        {"credits.harnoxinteractive", 100, 2},
        {"credits.visit", 55, 1},
        {"credits.site", 110, 2},
        {"credits.a_game_by", 20, 0},
    };
}

AppConfig buildAppConfig(Edition edition, const EntrySwitches& switches, const AssetRoots& roots) {
    AppConfig c;
    c.productFolder = "TheVornRemastered";
    c.windowTitle = "The Vorn Remastered";
    c.maxPlayers = 4;
    // Must stay ahead of the update settings, which copy productFolder, and of
    // installPipelineHooks, which is given the demo flag. Any other edition keeps the values above
    // and the defaults of AppConfig.
    if (edition == Edition::Demo) {
        c.productFolder = "TheVornRemasteredDemo";
        c.windowTitle = "The Vorn Remastered - Demo";
        c.maxPlayers = 2;
        c.edition.demo = true;
        c.edition.max = true;
        c.edition.alfred = true;
        c.edition.bruce = false;
        c.edition.lisa = false;
        c.edition.players = 1;
        c.edition.network = false;
        c.edition.endsAfter = "stage1b";
        c.edition.movesBefore = "stage1";
    }
    // The release channel and the statistics endpoint are the build's (CMake's VORN_UPDATE_SERVER,
    // VORN_UPDATE_KEYS, VORN_STATS_ENDPOINT and VORN_STATS_SITE): without a server and a key the
    // updater stays off, without an endpoint and a site nothing is sent.
    c.update.product = c.productFolder;
    c.update.baseUrl = VORN_UPDATE_SERVER;
    // Splits the list at its commas and drops empty pieces. For "a,,b" the first pass keeps a and
    // leaves ",b", the second finds an empty key and leaves "b", and the third finds no comma,
    // keeps b and empties the string, which ends the loop.
    for (std::string keys = VORN_UPDATE_KEYS; !keys.empty();) {
        const size_t comma = keys.find(',');
        if (std::string key = keys.substr(0, comma); !key.empty()) c.update.keys.push_back(key);
        keys = comma == std::string::npos ? std::string() : keys.substr(comma + 1);
    }
    c.stats.endpoint = VORN_STATS_ENDPOINT;
    c.stats.siteId = VORN_STATS_SITE;
    c.stats.host = "thevorn.example";
    c.classicRoot = roots.classic;
    c.remasterRoot = roots.remaster;
    c.credits = buildCredits();
    c.titlePicture = "title_copyright.png";
    // Needs remasterRoot set already; omisc becomes ui/fonts/omisc.json below it.
    for (const char* name : {"omisc", "text1", "panels1"})
        c.fontFiles.push_back(c.remasterRoot / "ui" / "fonts" / (std::string(name) + ".json"));
    c.corpsesStay = true;
    c.gameplay = remasterGameplay();
    c.detailRow = remastered::detailMenuRow();
    // The switch picks between the full and the simple upscaler rows. The order of the pushes is
    // the order in optionRows: upscaler, frame rate, HDR.
    std::vector<GraphicsOption> rows =
        switches.upscalerOptions ? remastered::upscale::menuRows() : remastered::upscale::simpleMenuRows();
    rows.push_back(frameRateRow());
    rows.push_back(remastered::hdrMenuRow());
    // A row the build cannot offer comes back without a label; the menu would show it blank.
    for (auto& r : rows)
        if (!r.label.empty()) c.optionRows.push_back(std::move(r));
    c.monitorModes = true;
    c.fullscreenFirst = true;
    // The same text as the key registered with extraStates below; a change to one needs the other.
    c.windowedStates = {"lighting:"};
    c.widescreenOnly = true;
    c.fixedPicture = true;
    c.gateDoorTravel = 1.5f;
    c.menuPanels = true;
    c.adjustDefaults = useModernPipeline;
    c.firstRunDisplay = firstRunVideoMode;
    installPipelineHooks(c, /*classicAllowed=*/!c.edition.demo);
    // The lambda outlives this function, so it captures its own copy of the path and not a
    // reference to the local config.
    fs::path remaster = c.remasterRoot;
    c.extraStates.add("lighting:", [remaster](GameContext& ctx, const std::string& stage) {
        return makeLightingEditorState(remaster, ctx, stage);
    });
    return c;
}

} // namespace vorn
