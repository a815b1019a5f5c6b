/*
 * Reads typed values out of parsed JSON and loads JSON files with errors reported as text. Lenient
 * readers test the type before converting; strict ones go through jsonMember and convert inside a
 * JsonKeyScope. The scopes push steps on a per-thread trail, and the innermost one unwound by an
 * exception saves that trail as text. logReadFailure later takes the text, so a loader must reset
 * the trail before a read and take it after a failure.
 */
#include "app/core/json_util.h"

#include <cctype>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/file_read.h"
#include "app/core/log.h"

namespace vorn {

float jsonNumberOr(const Json& value, std::string_view key, float def) {
    if (!value.is_object()) return def;
    auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return def;
    return it->get<float>();
}

int32_t jsonInt(const Json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    double d = std::trunc(value.get<double>());
    // The bounds are tested before the cast, because converting an out-of-range double to int32_t
    // is undefined. So 3e9 gives 2147483647, while -2.7 has already become -2.
    if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(d);
}

int32_t jsonIntOr(const Json& value, std::string_view key, int32_t def) {
    if (!value.is_object()) return def;
    auto it = value.find(key);
    // is_number is false for booleans, so jsonInt's boolean case is never reached from here.
    if (it == value.end() || !it->is_number()) return def;
    return jsonInt(*it);
}

std::string jsonStringOr(const Json& value, std::string_view key, std::string_view def) {
    if (value.is_object()) {
        auto it = value.find(key);
        if (it != value.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(def);
}

const Json& jsonChild(const Json& value, std::string_view key) {
    // Static because a reference to it is returned. It also lets lookups be chained: a missing
    // outer object simply makes the inner lookup find nothing.
    static const Json empty = Json::object();
    if (!value.is_object()) return empty;
    auto it = value.find(key);
    if (it == value.end() || !it->is_object()) return empty;
    return *it;
}

// Follows the rules of stoul in base 16 with a fixed 32-bit limit. "-1" gives 0xFFFFFFFF, because
// a minus sign wraps the value modulo 2^32.
uint32_t parseHexColour(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The prefix is skipped only when a hex digit follows it. In "0xg" the 0 is read as the number
    // and reading stops at the x, giving 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    if (i >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i])))
        throw std::invalid_argument("invalid stoul argument");
    uint64_t v = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        char c = text[i];
        int digit = c <= '9' ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        v = v * 16 + uint64_t(digit);
        // Checked after each digit, so v is at most 32 bits wide before the next multiplication
        // and the 64-bit arithmetic cannot overflow, however long the text is.
        if (v > 0xFFFFFFFFull) throw std::out_of_range("stoul argument out of range");
    }
    return negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
}

uint32_t readColour(const Json& value, uint32_t def) {
    // Tested before is_number_integer, which is also true for unsigned values. A negative integer
    // then wraps in the next case: -1 gives 0xFFFFFFFF.
    if (value.is_number_unsigned()) return uint32_t(value.get<uint64_t>());
    if (value.is_number_integer()) return uint32_t(value.get<int64_t>());
    if (value.is_number_float()) {
        // The negated comparison also sends NaN to def. The detour through int64_t keeps negative
        // values defined: -1.5 truncates to -1 and gives 0xFFFFFFFF.
        double d = std::trunc(value.get<double>());
        // Beyond 64 bits nothing sensible is left of the low word.
        if (!(std::fabs(d) < 9.2e18)) return def;
        return uint32_t(int64_t(d));
    }
    if (value.is_string()) return parseHexColour(value.get<std::string>());
    return def;
}

void readFloatArray(const Json& value, std::string_view key, float* floats, size_t count) {
    if (!value.is_object()) return;
    auto it = value.find(key);
    if (it == value.end() || it->is_null() || (it->is_object() && it->empty())) return;
    if (!it->is_array())
        throw Json::type_error::create(
            305, std::string("cannot use operator[] with a numeric argument with ") + it->type_name(), &*it);
    // Stops at the shorter of the two lengths. With count 3, the array [1, "x"] sets floats[0] and
    // leaves floats[1] and floats[2] as the caller had them.
    for (size_t i = 0; i < count && i < it->size(); ++i)
        if ((*it)[i].is_number()) floats[i] = (*it)[i].get<float>();
}

bool jsonFlagOr(const Json& value, std::string_view key, bool def) {
    if (!value.is_object()) return def;
    auto it = value.find(key);
    if (it == value.end()) return def;
    // Opened only once the key is found, so that a failed conversion on the next line is reported
    // under this key.
    JsonKeyScope scope(key);
    return it->get<bool>();
}

// The pointer refers into object, so it is valid only while object lives and is not changed. Null
// means the key is absent; a key holding null gives a pointer to that null value.
const Json* jsonMember(const Json& object, std::string_view key) {
    if (!object.is_object())
        throw Json::type_error::create(306, std::string("cannot use value() with ") + object.type_name(), &object);
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

float jsonNumber(const Json& object, std::string_view key, float def) {
    const Json* v = jsonMember(object, key);
    if (!v) return def;
    JsonKeyScope scope(key);
    return v->get<float>();
}

int32_t jsonInteger(const Json& object, std::string_view key, int32_t def) {
    const Json* v = jsonMember(object, key);
    if (!v) return def;
    JsonKeyScope scope(key);
    return jsonInt(*v);
}

bool jsonFlag(const Json& object, std::string_view key, bool def) {
    const Json* v = jsonMember(object, key);
    if (!v) return def;
    JsonKeyScope scope(key);
    return v->get<bool>();
}

std::string jsonText(const Json& object, std::string_view key, std::string_view def) {
    const Json* v = jsonMember(object, key);
    if (!v) return std::string(def);
    JsonKeyScope scope(key);
    return v->get<std::string>();
}

const Json& jsonRequired(const Json& object, std::string_view key) {
    const Json* v = jsonMember(object, key);
    if (!v) {
        // The scope exists only to be unwound by the throw below, which puts the missing key on
        // the trail.
        JsonKeyScope scope(key);
        throw std::runtime_error("a required key is missing");
    }
    return *v;
}

const Json& jsonList(const Json& object, std::string_view key) {
    static const Json empty = Json::array();
    const Json* v = jsonMember(object, key);
    if (!v || v->is_null()) return empty;
    if (!v->is_array()) {
        JsonKeyScope scope(key);
        throw Json::type_error::create(302, std::string("type must be array, but is ") + v->type_name(), v);
    }
    return *v;
}

void jsonHoldCount(const Json& list, std::string_view what, size_t most) {
    if (list.is_array() && list.size() > most)
        throw std::length_error(fmt::format("{} has {} entries, more than {}", what, list.size(), most));
}

std::vector<std::string> jsonTextList(const Json& value, std::string_view key) {
    std::vector<std::string> list;
    if (!value.is_object()) return list;
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) return list;
    JsonKeyScope scope(key);
    if (!it->is_array()) {
        list.push_back(it->get<std::string>());
        return list;
    }
    list.reserve(it->size());
    for (size_t i = 0; i < it->size(); ++i) {
        // Nested inside the key's scope, so a bad second element of "names" is reported as
        // names[1].
        JsonKeyScope element(i);
        list.push_back((*it)[i].get<std::string>());
    }
    return list;
}

namespace {

// One step of the trail. The key is a view, not a copy, so its text must outlive the scope that
// pushed it.
struct KeyStep {
    std::string_view key;
    size_t index = 0;
    bool isIndex = false;
};

// The open steps, plus the rendered trail of the first failure. While recorded is set, later
// failures do not replace it.
struct KeyTrail {
    std::vector<KeyStep> steps;
    std::string failed;
    bool recorded = false;
};

// One trail per thread, so loaders on different threads do not mix their keys.
KeyTrail& keyTrail() {
    thread_local KeyTrail trail;
    return trail;
}

std::string renderTrail(const std::vector<KeyStep>& steps) {
    std::string text;
    for (const KeyStep& s : steps) {
        if (s.isIndex) {
            text += '[';
            text += std::to_string(s.index);
            text += ']';
        } else {
            // The dot goes only between steps: "a", 2, "b" renders as a[2].b, with none before the
            // first key.
            if (!text.empty()) text += '.';
            text += s.key;
        }
    }
    return text;
}

} // namespace

// Remembers how many exceptions were already in flight, so that a scope opened during unwinding is
// not mistaken for one that failed itself.
JsonKeyScope::JsonKeyScope(std::string_view key) : exceptions_(std::uncaught_exceptions()) {
    keyTrail().steps.push_back({key, 0, false});
}

JsonKeyScope::JsonKeyScope(size_t index) : exceptions_(std::uncaught_exceptions()) {
    keyTrail().steps.push_back({{}, index, true});
}

// A higher count than at construction means an exception is leaving this scope. The innermost
// scope is destroyed first, while the outer steps are still on the trail, so it sees the full
// path; recorded stops the outer scopes from overwriting it with shorter ones.
JsonKeyScope::~JsonKeyScope() {
    KeyTrail& trail = keyTrail();
    if (std::uncaught_exceptions() > exceptions_ && !trail.recorded) {
        trail.recorded = true;
        // Rendering allocates and may throw, and an exception escaping a destructor would end the
        // program. The key is then left empty, and the log line goes out without it.
        try {
            trail.failed = renderTrail(trail.steps);
        } catch (...) {
            trail.failed.clear();
        }
    }
    // Runs on normal exit too, so scopes must close in the reverse order of opening, as local
    // variables do.
    trail.steps.pop_back();
}

void resetJsonKeyTrail() {
    KeyTrail& trail = keyTrail();
    trail.recorded = false;
    trail.failed.clear();
}

std::string takeFailedJsonKey() {
    KeyTrail& trail = keyTrail();
    std::string key = trail.recorded ? std::move(trail.failed) : std::string();
    trail.recorded = false;
    // A moved-from string has no specified content, so it is cleared explicitly.
    trail.failed.clear();
    return key;
}

bool readDataFile(const std::filesystem::path& file, Json& out, std::string_view area, std::string_view missing) {
    std::string why;
    if (readJsonFile(file, out, why)) return true;
    // Matches the exact text readJsonFile sets for a missing file, so the two must change
    // together. With missing empty, an absent file returns false without a log line.
    if (why != "cannot open") logError("{}: {}: {}", area, file.string(), why);
    else if (!missing.empty()) logError("{}", missing);
    return false;
}

void logReadFailure(std::string_view area, const std::filesystem::path& file, std::string_view reason) {
    std::string key = takeFailedJsonKey();
    if (key.empty()) logError("{}: {}: {}", area, file.string(), reason);
    else logError("{}: {} at \"{}\": {}", area, file.string(), key, reason);
}

// Checks only the first n elements; extra ones are allowed and may be of other types.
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
    if (!leadingNumbers(value, 3)) return def;
    std::array<float, 4> r{value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), 1.0f};
    if (value.size() > 3) {
        // A fourth element that is no number rejects the whole array: [1, 2, 3, "x"] gives def,
        // while [1, 2, 3] gets 1 as its fourth value.
        if (!value[3].is_number()) return def;
        r[3] = value[3].get<float>();
    }
    return r;
}

namespace {

// Whether a JSON text nests arrays and objects deeper than the limit (brackets inside strings
// do not count). Copies and the other walks of a parsed value recurse once per level, so a
// file nested tens of thousands deep would end the run on the stack.
bool nestsDeeperThan(std::string_view text, size_t limit) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Fails on the first bracket past the limit: with limit 2, "[[[" returns true at the
            // third.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Stray closing brackets cannot take the unsigned depth below zero; the parser reports
            // them afterwards.
            --depth;
        }
    }
    return false;
}

} // namespace

bool parseJsonText(std::string_view text, Json& out, std::string& error) {
    // Done on the raw text, before a deeply nested value can be built.
    if (nestsDeeperThan(text, kMaxJsonDepth)) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    try {
        // Parsed into a local first, so out keeps its old value when parsing throws.
        Json parsed = Json::parse(text);
        out = std::move(parsed);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool readJsonFile(const std::filesystem::path& path, Json& out, std::string& error, size_t maxBytes) {
    std::string text, why;
    // Only a successful read goes on to the parser; the other results return early with out
    // untouched.
    switch (readRegularFile(path, text, why, maxBytes)) {
    case FileRead::Read: break;
    case FileRead::Missing: error = "cannot open"; return false;
    case FileRead::Unreadable: error = "cannot be read (" + why + ")"; return false;
    }
    return parseJsonText(text, out, error);
}

} // namespace vorn
