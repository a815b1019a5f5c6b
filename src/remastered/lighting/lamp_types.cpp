/*
 * Turns a JSON file of lamp types, flickers and stage lamps into flat StageLamp records and works
 * out their flicker while frames run. loadLampTypes picks the file and the on state,
 * readLampTypesFile reads it, and parseLampTypes resolves type and flicker names, so later lookups
 * need none. Reading errors travel as exceptions up to parseLampTypes, which turns them into its
 * result's error text. The flicker is computed from lamp and time alone, so nothing has to be
 * stored between frames.
 */
#include "remastered/lighting/lamp_types.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/file_read.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/lighting/stage_lamps.h"

namespace vorn::remastered {
namespace {

using json = nlohmann::json;

struct LampType {
    Vec3 colour;
    float intensity = 1;
};

struct LampFlicker {
    float low = 1, every = 1, chance = 0, length = 0, step = 0.1f;
};

// A number that must be one, and a finite float: a colour or a time that is not would reach
// the lights' block.
float finiteNumber(const json& value, const std::string& what) {
    const double v = value.get<double>(); // the library's type error for anything but a number
    // Written as a negated test so that NaN, for which the comparison is false, is refused too.
    // The check is made on the double because a value such as 1e39 lies outside a float's range.
    if (!(std::abs(v) <= double(std::numeric_limits<float>::max())))
        throw std::runtime_error(what + " is not a finite number");
    return float(v);
}

float numberOr(const json& object, const char* key, float def, const std::string& where) {
    const auto it = object.find(key);
    return it == object.end() ? def : finiteNumber(*it, where + " \"" + key + "\"");
}

Vec3 vec3Of(const json& value, const std::string& what) {
    if (!value.is_array() || value.size() < 3) throw std::runtime_error(what + " is not an array of 3 numbers");
    return {finiteNumber(value[0], what), finiteNumber(value[1], what), finiteNumber(value[2], what)};
}

// A lamp's place: an array of three numbers (the library's type error for any other element);
// onTheMap turns false when one lies beyond the map's reach or past a float's range.
Vec3 placeOf(const json& value, const std::string& what, bool& onTheMap) {
    if (!value.is_array() || value.size() < 3) throw std::runtime_error(what + " is not an array of 3 numbers");
    double v[3];
    for (size_t i = 0; i < 3; ++i) v[i] = value[i].get<double>();
    // The flag is only ever cleared here, so readLamp can pass the same one for the lamp and its
    // sprite and test it once at the end.
    if (!std::all_of(std::begin(v), std::end(v), [](double d) { return std::fabs(d) <= double(kMapReach); })) {
        onTheMap = false;
        return {};
    }
    return {float(v[0]), float(v[1]), float(v[2])};
}

// The member as an object; an empty one when it is missing, the library's type error when it
// is something else.
const json& objectMember(const json& root, const char* key) {
    // Static, because a reference to it is returned and must outlive the call.
    static const json empty = json::object();
    const auto it = root.find(key);
    if (it == root.end()) return empty;
    if (!it->is_object()) throw json::type_error::create(302, std::string("\"") + key + "\" is not an object", &*it);
    return *it;
}

// A lamp with no type, an unknown type or no place is skipped quietly, whereas a malformed value
// throws and ends the reading of the whole file. The added count rises only for lamps that were
// stored.
void readLamp(const json& e, const std::string& stage, const std::map<std::string, LampType>& types,
              const std::map<std::string, LampFlicker>& flickers, std::vector<StageLamp>& list, size_t& added) {
    const std::string where = "a lamp of " + stage;
    const auto type = e.find("type");
    if (type == e.end()) return;
    const auto t = types.find(type->get<std::string>());
    if (t == types.end()) return;
    const auto at = e.find("at");
    if (at == e.end()) return;
    if (list.size() >= kMaxStageLamps)
        throw std::runtime_error(fmt::format("{} has more than {} lamps", stage, kMaxStageLamps));
    StageLamp lamp;
    bool onTheMap = true;
    lamp.at = placeOf(*at, where + " \"at\"", onTheMap);
    if (const auto light = e.find("light"); light != e.end()) lamp.light = jsonInt(*light);
    if (const auto sprite = e.find("sprite"); sprite != e.end() && sprite->is_array()) {
        lamp.sprite = placeOf(*sprite, where + " \"sprite\"", onTheMap);
        lamp.hasSprite = true;
    }
    lamp.halo = std::max(0.0f, numberOr(e, "halo", 1, where));
    // The type's and flicker's values are copied into the lamp because the maps that hold them
    // last only as long as the parse.
    lamp.colour = t->second.colour;
    lamp.intensity = t->second.intensity;
    if (const auto flicker = e.find("flicker"); flicker != e.end()) {
        const auto f = flickers.find(flicker->get<std::string>());
        // An unknown flicker name is no error: the lamp is kept without a flicker.
        if (f != flickers.end()) {
            lamp.hasFlicker = true;
            lamp.low = f->second.low;
            lamp.every = f->second.every;
            lamp.chance = f->second.chance;
            lamp.length = f->second.length;
            lamp.step = f->second.step;
        }
    }
    // A lamp off the map could only recolour a light that stands nowhere: it is left out, as
    // lamps.json's are, and the file read on.
    if (!onTheMap) {
        logWarn("modern: lamp_types.json: stage {}: a lamp off the map is left out", stage);
        return;
    }
    list.push_back(lamp);
    ++added;
}

// Shifts and multiplications spread the input's bits over the word, so neighbouring periods or
// steps give values that look unrelated. The same input gives the same output, which makes the
// flicker repeatable.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Uses the low 24 bits, which a float holds exactly, so the result is at least 0 and strictly
// below 1. A chance of 1 therefore passes in every period and a chance of 0 in none.
float unitOf(uint32_t h) { return float(h & 0xffffffu) * (1.0f / 16777216.0f); }

} // namespace

std::span<const StageLamp> LampTypes::lampsOf(std::string_view stage) const {
    if (!on) return {};
    const auto it = stages.find(stage);
    // The span looks into the stage's own vector, so it must not be used after that vector changes
    // or the LampTypes is gone.
    return it == stages.end() ? std::span<const StageLamp>() : std::span<const StageLamp>(it->second);
}

// Types and flickers are read before the stages because lamps refer to them by name. Stages go
// straight into out, so lamps read before an error remain there.
LampTypesRead parseLampTypes(std::string_view text, LampTypes& out) {
    LampTypesRead r;
    r.opened = true;
    try {
        const json root = json::parse(text);
        if (!root.is_object()) throw json::type_error::create(302, "the file is not an object", &root);
        std::map<std::string, LampType> types;
        for (const auto& [name, value] : objectMember(root, "types").items()) {
            const std::string where = "type \"" + name + "\"";
            if (!value.is_object()) throw std::runtime_error(where + " is not an object");
            const auto colour = value.find("color");
            if (colour == value.end()) throw std::runtime_error(where + " has no \"color\"");
            LampType t;
            t.colour = vec3Of(*colour, where + " \"color\"");
            t.intensity = std::max(0.0f, numberOr(value, "intensity", 1, where));
            types[name] = t;
        }
        std::map<std::string, LampFlicker> flickers;
        for (const auto& [name, value] : objectMember(root, "flickers").items()) {
            const std::string where = "flicker \"" + name + "\"";
            if (!value.is_object()) throw std::runtime_error(where + " is not an object");
            LampFlicker f;
            f.low = numberOr(value, "low", 1, where);
            // This floor and the one for step keep the divisions in flickerLevel away from zero.
            f.every = std::max(0.05f, numberOr(value, "every", 1, where));
            f.chance = numberOr(value, "chance", 0, where);
            f.length = numberOr(value, "length", 0, where);
            f.step = std::max(0.01f, numberOr(value, "step", 0.1f, where));
            flickers[name] = f;
        }
        for (const auto& [stage, value] : objectMember(root, "stages").items()) {
            std::vector<StageLamp>& list = out.stages[stage];
            auto one = [&](const json& e) {
                if (e.is_object()) readLamp(e, stage, types, flickers, list, r.lamps);
            };
            // Iterating over a JSON object yields its member values, so a stage may list its lamps
            // in an array or under names. Entries that are not objects are ignored.
            if (value.is_array() || value.is_object())
                for (const json& e : value) one(e);
            else one(value);
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    return r;
}

LampTypesRead readLampTypesFile(const std::filesystem::path& file, LampTypes& out) {
    std::string text, why;
    switch (readRegularFile(file, text, why)) {
    case FileRead::Read: return parseLampTypes(text, out);
    case FileRead::Missing: return {};
    case FileRead::Unreadable: break;
    }
    // There but not readable (a pipe, a device, a folder): said as the other files say it.
    LampTypesRead r;
    r.opened = true;
    r.error = "cannot be read (" + why + ")";
    return r;
}

LampTypes loadLampTypes(const std::filesystem::path& assetRoot, bool setting) {
    LampTypes t;
    const char* v = switches::text(Switch::LampTypes);
    const bool given = v && *v;
    // An unset or empty switch leaves the choice to the setting; "0" turns the types off, "1"
    // turns them on with the usual file, and other text turns them on and is taken as the file's
    // path. With "0" the file is still read, but lampsOf answers nothing.
    t.on = !given ? setting : std::strcmp(v, "0") != 0;
    const bool named = given && std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0;
    const std::filesystem::path file = named ? std::filesystem::path(v) : assetRoot / "lamp_types.json";
    const LampTypesRead r = readLampTypesFile(file, t);
    if (!r.opened) return t;
    if (!r.error.empty()) {
        logWarn("modern: lamp_types.json: {}", r.error);
        return t;
    }
    logInfo("modern: lamp types: {} lights on {} stages{}", r.lamps, t.stages.size(),
            t.on ? "" : " (VORN_LAMP_TYPES=0: off)");
    return t;
}

// Time is cut into periods of length every, and a hash decides whether a period flickers, in its
// first length seconds only. With every 2, length 0.5, step 0.25 and time 4.375, the period is 2,
// the offset 0.375 is inside the length, and step 17 picks low or full.
float flickerLevel(const StageLamp& lamp, float time) {
    if (!lamp.hasFlicker) return 1;
    const float t = std::max(0.0f, time);
    const uint32_t id = uint32_t(lamp.light);
    const float every = std::max(lamp.every, 0.05f), step = std::max(lamp.step, 0.01f);
    // Going through int64_t lets a large quotient wrap into 32 bits; a direct conversion of a
    // float beyond that range would be undefined.
    const uint32_t period = uint32_t(int64_t(t / every));
    // The lamp's id is part of the hash, so lamps with different ids do not flicker in unison.
    if (unitOf(mix((id * 97u) ^ (period * 0x9e3779b1u))) >= lamp.chance) return 1;
    if (t - float(period) * every > lamp.length) return 1;
    const uint32_t k = uint32_t(int64_t(t / step));
    // An even draw between low and 1, held for one step because k stays the same throughout it.
    return unitOf(mix((k * 40503u) ^ (id * 7919u) ^ 0x9e3779b9u)) < 0.5f ? lamp.low : 1.0f;
}

const StageLamp* lampEntryAt(std::span<const StageLamp> lamps, const Vec3& point) {
    for (const StageLamp& l : lamps) {
        if (!l.hasSprite) continue;
        const Vec3 d = l.sprite - point;
        // A squared distance below 0.0001 means within 0.01 units. The first match wins, and the
        // pointer is valid only as long as the storage behind the span.
        if (dot(d, d) < 0.0001f) return &l;
    }
    return nullptr;
}

} // namespace vorn::remastered
