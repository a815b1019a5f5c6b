#pragma once
// Lenient JSON readers shared by every data-file reader: a missing key or a value of
// another type gives the caller's default instead of an exception.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/base/math.h"

namespace vorn {

using Json = nlohmann::json;

// The number under key when value is an object holding a number there, else def.
float jsonNumberOr(const Json& value, std::string_view key, float def);

// The first three elements of an array of at least three numbers, else def.
Vec3 jsonVec3Or(const Json& value, const Vec3& def);

// The first three elements of an array of at least three numbers and its fourth number
// (1 when it has exactly three), else def.
std::array<float, 4> jsonVec4Or(const Json& value, const std::array<float, 4>& def);

// Reads and parses a whole JSON file. False with a short reason in error ("cannot open",
// or the parser's message) when it cannot be read or parsed; out is then untouched.
bool readJsonFile(const std::filesystem::path& path, Json& out, std::string& error);

} // namespace vorn
