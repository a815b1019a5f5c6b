// The language table, the default input bindings and the shared-files table.
#include <string>

#include <nlohmann/json.hpp>

#include "assetgen/assetgen.h"
#include "assetgen/menu.h"

namespace vorn::assetgen {
namespace {

// Builds JSON values in memory and hands them to the output helpers, with writeTextTables as the
// only entry point. The English strings start from the credits written here and take in the menu,
// intro and story strings, while the Italian ones are merged separately from two of the same
// sources. The bindings are put together from four calls to one per-player builder, so every
// player entry has the same shape.
nlohmann::json englishStrings() {
    nlohmann::json strings = {
        {"credits.a_game_by", "A GAME BY"},
        {"credits.remastering", "REMASTERING"},
        {"credits.quillon", "QUILLON"},
        {"credits.original", "THE ORIGINAL GAME"},
        {"credits.design_coding_graphics_sfx", "DESIGN, CODING, GRAPHICS AND SOUND"},
        {"credits.coding_graphics", "CODING AND GRAPHICS"},
        {"credits.pardew", "PARDEW"},
        {"credits.artworks", "ARTWORKS"},
        {"credits.semlo", "SEMLO"},
        {"credits.music", "MUSIC"},
        {"credits.trinvale", "TRINVALE"},
        {"credits.published_by", "PUBLISHED BY"},
        {"credits.harnoxinteractive", "HARNOX INTERACTIVE"},
        {"credits.visit", "VISIT"},
        {"credits.site", "WWW.EXAMPLE.ORG"},
    };
    // update overwrites keys that already exist, so if two sources share a key the later call
    // wins.
    strings.update(menuStrings(false));
    strings.update(introStrings(false));
    strings.update(storyStrings());
    return strings;
}

// One player's bindings in the bindings file's format: keyboard keys by SDL's scancode
// names, controller buttons by SDL's names, raw joystick buttons by number.
nlohmann::json player(const char* const keys[10], bool pads) {
    // The callers' key arrays are matched to these names by position, so both must keep this
    // order: index 5 is punch, which gives "F" for the second player.
    static const char* const keyNames[10] = {"up",    "down", "right", "left",     "superBlow",
                                             "punch", "kick", "jump",  "backJump", "run"};
    // These three arrays run in parallel: index 6 ties pause to "start" and raw button 7.
    // Reordering one alone would silently remap buttons.
    static const char* const buttons[7] = {"superBlow", "punch", "kick", "jump", "backJump", "run", "pause"};
    static const char* const padNames[7] = {"x", "a", "b", "y", "leftshoulder", "rightshoulder", "start"};
    static const int rawNumbers[7] = {2, 0, 1, 3, 4, 5, 7};
    nlohmann::json keyboard = nlohmann::json::object(), pad = nlohmann::json::object(), raw = nlohmann::json::object();
    // A null keys pointer still writes all ten actions, each with a JSON null, so the object keeps
    // its full set of names.
    for (int i = 0; i < 10; ++i) keyboard[keyNames[i]] = keys ? nlohmann::json(keys[i]) : nlohmann::json(nullptr);
    for (int i = 0; i < 7; ++i) {
        pad[buttons[i]] = pads ? nlohmann::json(padNames[i]) : nlohmann::json(nullptr);
        raw[buttons[i]] = pads ? nlohmann::json(rawNumbers[i]) : nlohmann::json(nullptr);
    }
    return {{"keyboard", keyboard}, {"padButtons", pad}, {"rawPadButtons", raw}};
}

nlohmann::json defaultBindings() {
    static const char* const first[10] = {"Up",        "Down",     "Right", "Left", "Left Shift",
                                          "Left Ctrl", "Left Alt", "Space", "Z",    "X"};
    static const char* const second[10] = {"W", "S", "D", "A", "Q", "F", "G", "R", "E", "T"};
    nlohmann::json players = nlohmann::json::array();
    players.push_back(player(first, true));
    players.push_back(player(second, true));
    // The third and fourth players get no keyboard keys, only the same controller buttons as the
    // first two.
    players.push_back(player(nullptr, true));
    players.push_back(player(nullptr, true));
    // This list holds the six actions without pause, which appears only in the two pad tables.
    return {
        {"version", 2}, {"buttons", {"superBlow", "punch", "kick", "jump", "backJump", "run"}}, {"players", players}};
}

} // namespace

void writeTextTables(Output& out) {
    writeJson(out, out.classic / "lang" / "en.json", {{"strings", englishStrings()}});
    // Italian: the menu's texts, for the language row.
    nlohmann::json italian = menuStrings(true);
    // The credits and story strings are not merged here, so this table covers fewer sources than
    // the English one.
    italian.update(introStrings(true));
    writeJson(out, out.classic / "lang" / "it.json", {{"strings", italian}});
    writeJson(out, out.classic / "gamedata" / "input_default.json", defaultBindings());
    // The remaster's copy of this sound is the classic one: stored once, named here.
    writeFile(out, out.data / "SHARED.txt",
              "# dropped path<TAB>the stored copy, both relative to this folder\n"
              "TheVornRemastered/assets/audio/sfx/hblow1.wav\tTheVorn/assets/audio/sfx/hblow1.wav\n");
}

} // namespace vorn::assetgen
