/*
 * Typed readers over parsed JSON that turn a wrong shape into a CardFileError naming the key. The
 * small readers look up one key or convert one value, and the stroke, drop and label readers are
 * built from them. Optional keys fall back just when they are absent; colourOf is the lenient
 * exception and gives none for a bad value.
 */
#include "frontend/cards/card_json.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/json_util.h"

namespace vorn::cards {

namespace {

// Static, because objectOr hands out a reference that must outlive the call.
const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

float numberAt(const Json& v, const char* what) {
    if (!v.is_number()) throw CardFileError(fmt::format("\"{}\" must be a number", what));
    return v.get<float>();
}

} // namespace

// The result refers into parent or to the shared empty object, so parent must outlive it. Calls
// can be nested: a missing outer object yields an empty one, in which the inner key is missing
// too.
const Json& objectOr(const Json& parent, const char* key) {
    auto it = parent.find(key);
    if (it == parent.end()) return emptyObject();
    if (!it->is_object()) throw CardFileError(fmt::format("\"{}\" must be an object", key));
    return *it;
}

// A key that holds null counts as present; its type is left to the caller to check.
const Json& requiredKey(const Json& parent, const char* key) {
    auto it = parent.find(key);
    if (it == parent.end()) throw CardFileError(fmt::format("\"{}\" is missing", key));
    return *it;
}

// The fallback stands in for a missing key, not for a bad value: null or "3" under the key throws.
float numberOr(const Json& parent, const char* key, float fallback) {
    auto it = parent.find(key);
    return it == parent.end() ? fallback : numberAt(*it, key);
}

bool boolOr(const Json& parent, const char* key, bool fallback) {
    auto it = parent.find(key);
    if (it == parent.end()) return fallback;
    if (!it->is_boolean()) throw CardFileError(fmt::format("\"{}\" must be true or false", key));
    return it->get<bool>();
}

// Elements past the first N are ignored: [1, 2, 3] read with N = 2 gives {1, 2}, while [1] throws.
template <size_t N>
static std::array<float, N> numbersOf(const Json& value, const char* what) {
    if (!value.is_array() || value.size() < N)
        throw CardFileError(fmt::format("\"{}\" must be an array of {} numbers", what, N));
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = numberAt(value[i], what);
    return out;
}

Vec2f vec2Of(const Json& value, const char* what) { return numbersOf<2>(value, what); }
Vec4f vec4Of(const Json& value, const char* what) { return numbersOf<4>(value, what); }

std::optional<Colour> colourOf(const Json& parent, const char* key) {
    auto it = parent.find(key);
    if (it == parent.end() || !it->is_array() || it->size() < 3) return std::nullopt;
    Colour c{};
    for (size_t i = 0; i < 3; ++i) {
        if (!(*it)[i].is_number()) return std::nullopt;
        c[i] = (*it)[i].get<float>();
    }
    return c;
}

TitleStroke readStroke(const Json& object) {
    // Checked first because find() on a non-object finds nothing, and the error would then wrongly
    // say that "c" is missing.
    if (!object.is_object()) throw CardFileError("a stroke must be an object");
    TitleStroke s;
    s.c = vec2Of(requiredKey(object, "c"), "c");
    s.angle = numberOr(object, "angle", 0);
    s.length = numberOr(object, "length", 0);
    return s;
}

std::vector<TitleDrop> readDrops(const Json& array) {
    if (!array.is_array()) throw CardFileError("\"drops\" must be an array");
    std::vector<TitleDrop> drops;
    drops.reserve(array.size());
    for (const Json& d : array) {
        // Each drop is a flat list of eight numbers: two pairs, then four single values. One bad
        // drop throws and discards the whole list.
        const auto n = numbersOf<8>(d, "drops");
        drops.push_back({{n[0], n[1]}, {n[2], n[3]}, n[4], n[5], n[6], n[7]});
    }
    return drops;
}

TitleLabels readLabels(const Json& object) {
    if (!object.is_object()) throw CardFileError("\"labels\" must be an object");
    TitleLabels l;
    const Json& languages = requiredKey(object, "languages");
    if (!languages.is_array()) throw CardFileError("\"languages\" must be an array");
    // Without languages there is nothing to wipe, so "wipe" may be left out; "rect" below is
    // required either way.
    if (!languages.empty()) {
        const Json& wipe = requiredKey(object, "wipe");
        if (!wipe.is_object()) throw CardFileError("\"wipe\" must be an object");
        for (const Json& name : languages) {
            if (!name.is_string()) throw CardFileError("\"languages\" must hold strings");
            const std::string language = name.get<std::string>();
            // Every listed language needs its own pair under "wipe", and the error names the
            // language. Both vectors grow together, so wipes[i] belongs to languages[i].
            const Vec2f w = vec2Of(requiredKey(wipe, language.c_str()), language.c_str());
            l.languages.push_back(language);
            l.wipes.emplace_back(w[0], w[1]);
        }
    }
    l.rect = vec4Of(requiredKey(object, "rect"), "rect");
    l.soft = numberOr(object, "soft", 10);
    return l;
}

std::optional<Json> readJsonFile(const std::filesystem::path& file) {
    Json doc;
    std::string error;
    // The vorn:: is needed: inside this namespace the plain name finds this one-argument function
    // and hides the other.
    if (vorn::readJsonFile(file, doc, error)) return doc;
    // The exact text tells a file that isn't there from a broken one, so it has to stay equal to
    // the text the reader in vorn sets.
    if (error == "cannot open") return std::nullopt;
    // Something there that is no readable file (a folder, a pipe), or a parse error.
    throw CardFileError(error);
}

} // namespace vorn::cards
