/*
 * Carries the key and pad bindings between the JSON files and the input's tables, and gives pad
 * codes their names. Loading goes player by player: keyboard, padButtons and rawPadButtons come
 * first, an old joystickButtons list then overrides both pad tables, and last a file of version 1
 * has its old defaults moved. Saving writes names for keys and controller buttons, numbers for raw
 * buttons and null for unbound entries. A controller code is SDL's button number or one of two
 * trigger codes, while a raw code is the joystick's own button index.
 */
#include "app/device/bindings.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <SDL_gamecontroller.h>
#include <SDL_keyboard.h>
#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "app/device/input.h"

namespace vorn {
namespace {

using nlohmann::json;

// Indexed by the key action values, on loading as on saving, so a name moved here would tie its
// key to another action.
constexpr const char* kKeyboardKeys[KeyActionCount] = {"up",    "down", "right", "left",     "superBlow",
                                                       "punch", "kick", "jump",  "backJump", "run"};
constexpr const char* kPadKeys[PadActionCount] = {"superBlow", "punch", "kick", "jump", "backJump", "run", "pause"};
// Works only while "pause" stays last in kPadKeys: the old joystickButtons list is read over the
// first six names.
constexpr int kButtonNames = 6; // the pad keys without "pause"

// The controller code of an old-format joystick button number.
int controllerCodeOfOldButton(int button) {
    // Old button 4 becomes 9, the left shoulder, and old button 10 becomes 5, the guide button.
    // Numbers outside 0..10, -1 among them, give -1, unbound.
    static constexpr int table[] = {0, 1, 2, 3, 9, 10, 4, 6, 7, 8, 5};
    return button >= 0 && button < 11 ? table[button] : -1;
}

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
    throw std::runtime_error("input: bindings file " + path.string() + ": " + what);
}

// Accepts the integers 0..31 and turns everything else, null and 5.0 included, into -1. The range
// is checked at 64 bits before narrowing: 4294967297 cut to an int first could pass as button 1.
int rawButtonOf(const json& v) {
    if (!v.is_number_integer()) return -1;
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= 31 ? v.get<int>() : -1;
    int64_t n = v.get<int64_t>();
    return n >= 0 && n <= 31 ? static_cast<int>(n) : -1;
}

// On-screen names indexed by controller code: SDL's button numbers 0..20, then the left and right
// trigger at 21 and 22.
struct Family {
    const char* names[kPadCodeCount];
};

constexpr Family kDefaultFamily = {{"A",         "B",         "X",          "Y",     "BACK",     "GUIDE",
                                    "START",     "LS",        "RS",         "LB",    "RB",       "DPAD UP",
                                    "DPAD DOWN", "DPAD LEFT", "DPAD RIGHT", "SHARE", "PADDLE 1", "PADDLE 2",
                                    "PADDLE 3",  "PADDLE 4",  "TOUCHPAD",   "LT",    "RT"}};
constexpr Family kPlayStationFamily = {{"CROSS",     "CIRCLE",    "SQUARE",     "TRIANGLE", "SHARE",    "PS",
                                        "OPTIONS",   "L3",        "R3",         "L1",       "R1",       "DPAD UP",
                                        "DPAD DOWN", "DPAD LEFT", "DPAD RIGHT", "MIC",      "PADDLE 1", "PADDLE 2",
                                        "PADDLE 3",  "PADDLE 4",  "TOUCHPAD",   "L2",       "R2"}};
constexpr Family kNintendoFamily = {{"A",         "B",         "X",          "Y",       "MINUS",    "HOME",
                                     "PLUS",      "LS",        "RS",         "L",       "R",        "DPAD UP",
                                     "DPAD DOWN", "DPAD LEFT", "DPAD RIGHT", "CAPTURE", "PADDLE 1", "PADDLE 2",
                                     "PADDLE 3",  "PADDLE 4",  "TOUCHPAD",   "ZL",      "ZR"}};

} // namespace

// SDL counts the triggers as axes, so its button lookup does not know them; they are compared
// first. An unknown name falls through to SDL's -1, the same value that marks an unbound entry.
int padButtonFromName(std::string_view name) {
    std::string n(name);
    const char* lt = SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    const char* rt = SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    if (lt && n == lt) return kPadLeftTrigger;
    if (rt && n == rt) return kPadRightTrigger;
    return SDL_GameControllerGetButtonFromString(n.c_str());
}

std::string padButtonJsonName(int code) {
    const char* s = nullptr;
    if (code == kPadLeftTrigger) s = SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    else if (code == kPadRightTrigger) s = SDL_GameControllerGetStringForAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    else if (code >= 0 && code < SDL_CONTROLLER_BUTTON_MAX)
        s = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
    return s ? s : "";
}

// The PlayStation table holds the PS4's words; the PS3 and PS5 cases replace only the codes whose
// label differs, such as 4: SHARE, SELECT or CREATE.
std::string padButtonNameForType(int type, int code) {
    if (code < 0 || code >= kPadCodeCount) return "NONE";
    switch (type) {
    case SDL_CONTROLLER_TYPE_PS3:
        if (code == 4) return "SELECT";
        if (code == 6) return "START";
        return kPlayStationFamily.names[code];
    case SDL_CONTROLLER_TYPE_PS5:
        if (code == 4) return "CREATE";
        return kPlayStationFamily.names[code];
    case SDL_CONTROLLER_TYPE_PS4: return kPlayStationFamily.names[code];
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return kNintendoFamily.names[code];
    default: return kDefaultFamily.names[code];
    }
}

std::string padButtonName(const Input& input, int player, int code) {
    // Raw buttons are shown counted from one, so code 0 reads "BUTTON 1". A player without a pad
    // gets the default family's names.
    if (input.isRawPad(player)) return code < 0 ? "NONE" : "BUTTON " + std::to_string(code + 1);
    int type = SDL_CONTROLLER_TYPE_UNKNOWN;
    if (input.hasPad(player)) type = SDL_GameControllerGetType(input.pads[player].controller);
    return padButtonNameForType(type, code);
}

json scancodeToJson(int scancode) {
    // Scancode 0 means unbound and becomes null, which scancodeFromJson reads back as 0.
    if (scancode == 0) return nullptr;
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
}

std::string scancodeName(int scancode) {
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES) return {};
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    return name ? name : "";
}

int scancodeFromJson(const json& value) {
    if (!value.is_string()) return 0;
    return SDL_GetScancodeFromName(value.get_ref<const std::string&>().c_str());
}

bool migrateBinding(int player, std::span<int, 3> current, const std::array<int, 3>& oldDefault,
                    const std::array<int, 3>& newDefault, std::string_view label) {
    // One differing entry is enough to keep all three, so a row the player has changed is never
    // half migrated.
    for (int i = 0; i < 3; ++i)
        if (current[i] != oldDefault[i]) return false;
    for (int i = 0; i < 3; ++i) current[i] = newDefault[i];
    logInfo("input: player {}'s {} moved to the 2026-12-12 defaults", player + 1, label);
    return true;
}

bool loadBindings(Input& input, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        logWarn("input: bindings file missing: {}", path.string());
        return false;
    }
    json root;
    try {
        root = json::parse(in);
    } catch (const json::exception& e) {
        fail(path, e.what());
    }
    // A file holding just null counts as read and changes nothing, as does one without "players"
    // below.
    if (root.is_null()) return true;
    if (!root.is_object()) fail(path, "the root is not an object");

    // Decides whether the migration at the end of each player runs. The signed and unsigned forms
    // are compared apart, so a huge unsigned version is not taken for a negative one.
    bool oldVersion = true; // a file without an integer "version" counts as version 1
    if (auto v = root.find("version"); v != root.end() && v->is_number_integer())
        oldVersion = v->is_number_unsigned() ? v->get<uint64_t>() <= 1 : v->get<int64_t>() <= 1;

    auto players = root.find("players");
    if (players == root.end() || players->is_null()) return true;
    if (!players->is_array()) fail(path, "\"players\" is not an array");

    for (size_t i = 0; i < players->size() && i < kInputPlayers; ++i) {
        const json& entry = (*players)[i];
        const int p = static_cast<int>(i);
        if (!entry.is_object()) fail(path, "player " + std::to_string(p + 1) + " is not an object");
        PlayerBindings& b = input.bindings[p];

        if (auto kb = entry.find("keyboard"); kb != entry.end()) {
            if (!kb->is_object()) fail(path, "player " + std::to_string(p + 1) + "'s \"keyboard\" is not an object");
            // A keyboard object sets the whole row: an action it lacks becomes 0, unbound. In
            // padButtons and rawPadButtons below, a missing action keeps the binding it had.
            for (int k = 0; k < KeyActionCount; ++k) {
                auto v = kb->find(kKeyboardKeys[k]);
                b.keyboard[k] = v == kb->end() ? 0 : scancodeFromJson(*v);
                // Warns only for a text that names no key. Null and the empty text also give 0,
                // but they are how an unbound or nameless key is saved.
                if (v != kb->end() && v->is_string() && b.keyboard[k] == 0 && !v->get_ref<const std::string&>().empty())
                    logWarn("input: {}: player {} {}: no key named '{}', left unbound", path.string(), p + 1,
                            kKeyboardKeys[k], v->get_ref<const std::string&>());
            }
        }

        if (auto pb = entry.find("padButtons"); pb != entry.end() && pb->is_object()) {
            for (int k = 0; k < PadActionCount; ++k) {
                auto v = pb->find(kPadKeys[k]);
                if (v == pb->end()) continue;
                b.pad[k] = v->is_string() ? padButtonFromName(v->get_ref<const std::string&>()) : -1;
                if (v->is_string() && b.pad[k] < 0)
                    logWarn("input: {}: player {} {}: no pad button named '{}', left unbound", path.string(), p + 1,
                            kPadKeys[k], v->get_ref<const std::string&>());
            }
        }

        if (auto rb = entry.find("rawPadButtons"); rb != entry.end() && rb->is_object()) {
            for (int k = 0; k < PadActionCount; ++k)
                if (auto v = rb->find(kPadKeys[k]); v != rb->end()) b.raw[k] = rawButtonOf(*v);
        }

        // Runs after the two newer blocks, so its six entries win over theirs; "pause" is left as
        // it was.
        if (auto jb = entry.find("joystickButtons"); jb != entry.end()) {
            if (!jb->is_object())
                fail(path, "player " + std::to_string(p + 1) + "'s \"joystickButtons\" is not an object");
            int values[kButtonNames];
            for (int k = 0; k < kButtonNames; ++k) {
                auto v = jb->find(kPadKeys[k]);
                // A missing name stands for the button of its own position: without "jump", the
                // fourth name, values[3] is 3.
                values[k] = v == jb->end() ? k : rawButtonOf(*v);
            }
            static constexpr int kLeftAlone[kButtonNames] = {-1, 5, 2, -1, -1, -1};
            // This exact list is not taken over; the pad tables keep what the blocks above gave
            // them.
            if (std::equal(values, values + kButtonNames, kLeftAlone)) continue;
            for (int k = 0; k < kButtonNames; ++k) {
                // The old number is kept as it is for raw pads and translated for controllers: 4
                // gives raw 4 and controller code 9.
                b.raw[k] = values[k];
                b.pad[k] = controllerCodeOfOldButton(values[k]);
            }
        }

        // Must follow the joystickButtons block, whose result can be the old default too. An empty
        // joystickButtons object in an old file gives 0 1 2 in both tables, and both then become 2
        // 0 1: the first action moves from A to X, the second from B to A, the third from X to B.
        if (oldVersion) {
            migrateBinding(p, std::span<int, 3>(b.pad.data(), 3), {0, 1, 2}, {2, 0, 1}, "pad buttons (A B X -> X A B)");
            migrateBinding(p, std::span<int, 3>(b.raw.data(), 3), {0, 1, 2}, {2, 0, 1},
                           "raw pad buttons (0 1 2 -> 2 0 1)");
        }
    }
    return true;
}

bool saveBindings(const Input& input, const std::filesystem::path& path) {
    json doc;
    // Version 2 keeps loadBindings from migrating the file again, so a player who chooses 0 1 2 on
    // purpose keeps it.
    doc["version"] = 2;
    json buttons = json::array();
    for (int k = 0; k < kButtonNames; ++k) buttons.push_back(kPadKeys[k]);
    doc["buttons"] = buttons;
    json players = json::array();
    for (int p = 0; p < kInputPlayers; ++p) {
        const PlayerBindings& b = input.bindings[p];
        json keyboard = json::object();
        for (int k = 0; k < KeyActionCount; ++k) keyboard[kKeyboardKeys[k]] = scancodeToJson(b.keyboard[k]);
        json pad = json::object();
        json raw = json::object();
        for (int k = 0; k < PadActionCount; ++k) {
            std::string name = padButtonJsonName(b.pad[k]);
            // Null for an unbound entry is read back as -1 in both tables, and without a warning,
            // since only texts are reported.
            pad[kPadKeys[k]] = name.empty() ? json(nullptr) : json(name);
            raw[kPadKeys[k]] = b.raw[k] < 0 ? json(nullptr) : json(b.raw[k]);
        }
        players.push_back({{"keyboard", keyboard}, {"padButtons", pad}, {"rawPadButtons", raw}});
    }
    doc["players"] = players;
    std::string error;
    if (!writeFileAtomically(path, doc.dump(1), error)) {
        logWarn("input: cannot write the bindings file {} ({})", path.string(), error);
        return false;
    }
    return true;
}

} // namespace vorn
