#pragma once
// The key and pad bindings files ("input_default.json" shipped, "input.json" the player's):
// reading with the migration of old files, writing, and the names of pad buttons in the
// files and on screen.
#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vorn {

class Input;

// Reads a bindings file into the input's bindings; players and keys the file does not name
// keep theirs. False (with a warning) only when the file cannot be opened. A file that is no
// JSON, or whose root, "players", a player, "keyboard" or "joystickButtons" has the wrong
// type, throws std::runtime_error with a message that names the file; the players read
// before the fault keep what was read.
bool loadBindings(Input& input, const std::filesystem::path& path);

// Writes all four players' bindings (version 2, one blank of indentation, sorted keys)
// through a ".tmp" file; false with a warning when the file cannot be written.
bool saveBindings(const Input& input, const std::filesystem::path& path);

// When the three bindings all still hold oldDefault they become newDefault (logged).
bool migrateBinding(int player, std::span<int, 3> current, const std::array<int, 3>& oldDefault,
                    const std::array<int, 3>& newDefault, std::string_view label);

// SDL's controller button names, with "lefttrigger" 21 and "righttrigger" 22; -1 when unknown.
int padButtonFromName(std::string_view name);
// The inverse: the file's name of a code, empty for codes without one.
std::string padButtonJsonName(int code);
// The name shown on the controls pages for a player's pad (its controller family), a raw
// pad's "BUTTON n", or "NONE".
std::string padButtonName(const Input& input, int player, int code);
// The name of a controller code 0..22 in the family of an SDL controller type; "NONE" outside.
std::string padButtonNameForType(int controllerType, int code);

nlohmann::json scancodeToJson(int scancode);
// The platform's name of a keyboard scancode ("Left Shift", "Keypad 5"); empty when it has none.
std::string scancodeName(int scancode);
int scancodeFromJson(const nlohmann::json& value);

} // namespace vorn
