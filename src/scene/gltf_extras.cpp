/*
 * Parses extras text into a JSON object and reads colours and vectors out of such objects, with a
 * fallback for absent values.
 */
#include "scene/gltf_extras.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "scene/model.h"

namespace vorn::scene {

nlohmann::json parseExtras(const std::string& text) {
    if (text.empty()) return nlohmann::json::object();
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return nlohmann::json::object();
    return value;
}

uint32_t readColourValue(const nlohmann::json& value, uint32_t def) {
    if (value.is_number_unsigned()) return uint32_t(value.get<uint64_t>() & 0xFFFFFFFFu);
    // Its "invalid stoul argument" and "stoul argument out of range" reach the caller.
    if (value.is_string()) return parseHexColour(value.get<std::string>());
    // Negative and fractional numbers end here too: the parser stores only non-negative integers
    // as unsigned.
    return def;
}

Vec3 readJsonVec3(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 3) return {};
    return flipZ({(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()});
}

} // namespace vorn::scene
