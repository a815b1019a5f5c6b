#pragma once
// Reading the card and look files: typed keys with defaults, required keys, colours, strokes,
// drops and label blocks. A key of the wrong type or a required key that is missing throws
// CardFileError with the message the warning shows.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "frontend/cards/stage_titles.h"

namespace vorn::cards {

struct CardFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Json = nlohmann::json;

// The object under key, or an empty object when it is missing; an error when it is not one.
const Json& objectOr(const Json& parent, const char* key);
const Json& requiredKey(const Json& parent, const char* key);
float numberOr(const Json& parent, const char* key, float fallback);
bool boolOr(const Json& parent, const char* key, bool fallback);
// [x, y] (or more, the rest ignored); required.
Vec2f vec2Of(const Json& value, const char* what);
Vec4f vec4Of(const Json& value, const char* what);
// At least three numbers on 0..255; anything else gives none.
std::optional<Colour> colourOf(const Json& parent, const char* key);
TitleStroke readStroke(const Json& object);
std::vector<TitleDrop> readDrops(const Json& array);
TitleLabels readLabels(const Json& object);

// Parses a whole file; none when nothing is there. A file that cannot be read (something other
// than a regular file at the path) or parsed throws CardFileError.
std::optional<Json> readJsonFile(const std::filesystem::path& file);

} // namespace vorn::cards
