#pragma once
// JSON readers shared by every data-file reader. The lenient ones give the caller's
// default for a missing key or a value of another type; the strict ones (flags, text
// lists, float arrays, colour texts) throw, and the key trail names what they were reading.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"

namespace vorn {

using Json = nlohmann::json;

// The number under key when value is an object holding a number there, else def.
float jsonNumberOr(const Json& value, std::string_view key, float def);

// The integer of a JSON number or boolean, through double, truncated toward zero and
// held to the 32-bit range; any other value throws the JSON library's type error.
int32_t jsonInt(const Json& value);

// The integer under key when value is an object holding a number there (through double,
// truncated toward zero, held to the 32-bit range), else def. Booleans are not numbers.
int32_t jsonIntOr(const Json& value, std::string_view key, int32_t def);

// The text under key when value is an object holding a string there, else def.
std::string jsonStringOr(const Json& value, std::string_view key, std::string_view def);

// The object under key, or a shared empty object when value is no object, lacks the key
// or holds something other than an object there.
const Json& jsonChild(const Json& value, std::string_view key);

// A colour 0xAARRGGBB: a number gives its low 32 bits (a decimal truncated first); a
// string is hexadecimal after optional blanks and "0x" (throws std::invalid_argument
// "invalid stoul argument" when no digit begins it, std::out_of_range "stoul argument out
// of range" above 32 bits); anything else gives def.
// An ARGB colour written as hexadecimal digits ("FF808080", "0x10", leading blanks allowed;
// reading stops at the first other character): std::invalid_argument ("invalid stoul
// argument") without digits, std::out_of_range ("stoul argument out of range") above 32 bits.
uint32_t parseHexColour(const std::string& text);

uint32_t readColour(const Json& value, uint32_t def);

// Fills floats[0..count) from the array under key: a number element replaces its float,
// any other element leaves it; a missing key, null or an empty object leaves them all.
// Any other value throws the JSON library's type error.
void readFloatArray(const Json& value, std::string_view key, float* floats, size_t count);

// A flag: def when value is no object or lacks the key; a present value that is not true
// or false throws the JSON library's type error.
bool jsonFlagOr(const Json& value, std::string_view key, bool def);

// Strict readers of an object's members, for definitions whose errors must surface: the
// value must be an object (else the JSON library's type error); a missing key gives def;
// a present value must have the type asked (numbers also take booleans) and a failure names
// the key on the JsonKeyScope trail.
const Json* jsonMember(const Json& object, std::string_view key);
float jsonNumber(const Json& object, std::string_view key, float def);
int32_t jsonInteger(const Json& object, std::string_view key, int32_t def);
bool jsonFlag(const Json& object, std::string_view key, bool def);
std::string jsonText(const Json& object, std::string_view key, std::string_view def);
// A key that must be there: its value, else an error naming it.
const Json& jsonRequired(const Json& object, std::string_view key);
// A list: absent or null reads as an empty array; anything but an array is a type error.
const Json& jsonList(const Json& object, std::string_view key);

// A list of a data file held to a count, for a list whose every entry costs the game work
// while it runs: an array of more than most elements throws std::length_error "{what} has {n}
// entries, more than {most}" (what names the list); anything else passes unchecked.
void jsonHoldCount(const Json& list, std::string_view what, size_t most);

// A list of texts under key: missing or null gives an empty list, a single string a list
// of that string; every element must be a string (else the JSON library's type error).
std::vector<std::string> jsonTextList(const Json& value, std::string_view key);

// Readers that throw name the key they were reading: each scope adds one step (a key or
// an array index) to this thread's trail, and a scope left by an exception keeps the
// whole trail for the loader that catches it.
class JsonKeyScope {
public:
    explicit JsonKeyScope(std::string_view key);
    explicit JsonKeyScope(size_t index);
    ~JsonKeyScope();
    JsonKeyScope(const JsonKeyScope&) = delete;
    JsonKeyScope& operator=(const JsonKeyScope&) = delete;

private:
    int exceptions_;
};

// Forgets a trail kept by an earlier failure; call before a read.
void resetJsonKeyTrail();
// The trail ("checkpoints[2].camDist") of the scope an exception left first, then
// forgets it; empty when no scope was left by an exception.
std::string takeFailedJsonKey();

// readJsonFile for a data file whose failure is reported here: the error text missing
// (when not empty) for a file that cannot be opened, else "{area}: {file}: {reason}".
bool readDataFile(const std::filesystem::path& file, Json& out, std::string_view area, std::string_view missing);

// Logs the error "{area}: {file} at \"{key}\": {reason}" for a data file whose reader
// threw, the key taken from the trail (left out when there is none).
void logReadFailure(std::string_view area, const std::filesystem::path& file, std::string_view reason);

// Runs the reader of a parsed data file; when it throws, logs the failure as above and
// gives an empty result instead, so that bad data never ends the run.
template <class Read>
auto readLogged(std::string_view area, const std::filesystem::path& file, Read&& read) -> decltype(read()) {
    resetJsonKeyTrail();
    try {
        return read();
    } catch (const std::exception& e) {
        logReadFailure(area, file, e.what());
        return {};
    }
}

// The first three elements of an array of at least three numbers, else def.
Vec3 jsonVec3Or(const Json& value, const Vec3& def);

// The first three elements of an array of at least three numbers and its fourth number
// (1 when it has exactly three), else def.
std::array<float, 4> jsonVec4Or(const Json& value, const std::array<float, 4>& def);

// How deep a data file may nest its arrays and objects (the game's own files nest a few levels).
inline constexpr size_t kMaxJsonDepth = 512;

// Parses one JSON text (strict: no comments). False with the parser's message, or "nested
// deeper than 512 levels", in error; out is then untouched.
bool parseJsonText(std::string_view text, Json& out, std::string& error);

// Reads and parses a whole JSON file. False with a short reason in error ("cannot open" when
// nothing is there, "cannot be read (...)" for something that is no readable regular file,
// "nested deeper than 512 levels", or the parser's message) when it cannot be read or parsed;
// out is then untouched. A file of more than maxBytes is not read ("cannot be read (larger
// than N bytes)").
bool readJsonFile(const std::filesystem::path& path, Json& out, std::string& error, size_t maxBytes = SIZE_MAX);

} // namespace vorn
