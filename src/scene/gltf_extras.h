#pragma once
// Readers of the extras that the converted 2001 models carry in their glTF objects.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/core/math.h"

namespace vorn::scene {

// The extras text parsed when it is a JSON object; an empty object for no text, text that
// does not parse, or a value of another kind. Never fails.
nlohmann::json parseExtras(const std::string& text);

// An unsigned number gives its low 32 bits; a text is read as a hexadecimal number (an
// optional "0x" accepted) and throws std::invalid_argument when it is none or
// std::out_of_range when it does not fit 32 bits; anything else gives def.
uint32_t readColourValue(const nlohmann::json& value, uint32_t def);

// The array of exactly three numbers under key, mirrored in Z; (0, 0, 0) otherwise.
Vec3 readJsonVec3(const nlohmann::json& object, std::string_view key);

} // namespace vorn::scene
