/*
 * Reads numbers, vectors and whole files from JSON without letting a wrong shape throw. The
 * readers check the types before they convert, and the two vector readers share one check of the
 * leading elements; the file reader turns the parser's exceptions into an error text.
 */
#include "app/base/json_util.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace vorn {

float jsonNumberOr(const Json& value, std::string_view key, float def) {
    if (!value.is_object()) return def;
    auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return def;
    return it->get<float>();
}

static bool leadingNumbers(const Json& value, size_t n) {
    if (!value.is_array() || value.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (!value[i].is_number()) return false;
    return true;
}

Vec3 jsonVec3Or(const Json& value, const Vec3& def) {
    if (!leadingNumbers(value, 3)) return def;
    return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
}

std::array<float, 4> jsonVec4Or(const Json& value, const std::array<float, 4>& def) {
    // Three is enough here: [1, 2, 3] gives 1, 2, 3, 1. A fourth element that is not a number
    // rejects the whole array, and a fifth is ignored.
    if (!leadingNumbers(value, 3)) return def;
    std::array<float, 4> r{value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), 1.0f};
    if (value.size() > 3) {
        if (!value[3].is_number()) return def;
        r[3] = value[3].get<float>();
    }
    return r;
}

bool readJsonFile(const std::filesystem::path& path, Json& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open";
        return false;
    }
    try {
        // Parsed into a local first, so an exception leaves the caller's value as it was.
        Json parsed = Json::parse(in);
        out = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace vorn
