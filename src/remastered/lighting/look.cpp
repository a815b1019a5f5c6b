#include "remastered/lighting/look.h"

#include <algorithm>
#include <limits>
#include <span>

#include <nlohmann/json.hpp>

#include "remastered/settings/look_reach.h"
#include "remastered/settings/modern_settings.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

// What reading keeps of a value: all of it, at least 0, or a range (limits included).
enum class Keep { All, AtLeastZero, Range };

// One key of a look block: its first float in the record, how many floats it holds (3 for a
// colour), the range that reading keeps, and how far a value may lie from 0 to be taken.
struct LookKey {
    const char* name;
    size_t slot;
    size_t count;
    Keep keep;
    float lo, hi;
    double reach = kLookFactorReach;
};

constexpr LookKey kLookKeys[] = {
    {"ambient", 0, 1, Keep::All, 0, 0},
    {"ambientColor", 1, 3, Keep::All, 0, 0},
    {"lights", 4, 1, Keep::All, 0, 0},
    {"cameraLight", 5, 1, Keep::All, 0, 0},
    {"exposure", 6, 1, Keep::All, 0, 0},
    {"exposureKey", 7, 1, Keep::All, 0, 0},
    {"exposureStrength", 8, 1, Keep::All, 0, 0},
    {"exposureMin", 9, 1, Keep::All, 0, 0},
    {"exposureMax", 10, 1, Keep::All, 0, 0},
    {"bloom", 11, 1, Keep::All, 0, 0},
    {"vignette", 12, 1, Keep::All, 0, 0},
    {"grain", 13, 1, Keep::All, 0, 0},
    {"look", 14, 1, Keep::Range, 0, 1},
    {"flare", 15, 1, Keep::All, 0, 0},
    {"flareSize", 16, 1, Keep::All, 0, 0},
    {"flareStreak", 17, 1, Keep::All, 0, 0},
    {"flareGhosts", 18, 1, Keep::All, 0, 0},
    {"clouds", 19, 1, Keep::All, 0, 0},
    {"cloudsCoverage", 20, 1, Keep::All, 0, 0},
    {"cloudsHeight", 21, 1, Keep::All, 0, 0},
    {"cloudsLight", 22, 1, Keep::All, 0, 0},
    {"cloudsSpeed", 23, 1, Keep::All, 0, 0},
    {"skyBrightness", 24, 1, Keep::All, 0, 0},
    {"skyContrast", 25, 1, Keep::All, 0, 0},
    {"fogStart", 26, 1, Keep::All, 0, 0, kLookDistanceReach},
    {"fogEnd", 27, 1, Keep::All, 0, 0, kLookDistanceReach},
    {"fogColor", 28, 3, Keep::All, 0, 0},
    {"dofStart", 31, 1, Keep::AtLeastZero, 0, 0, kLookDistanceReach},
    {"dofMinStart", 32, 1, Keep::AtLeastZero, 0, 0, kLookDistanceReach},
    {"dofBlur", 33, 1, Keep::Range, 0, 24},
};

constexpr LookKey kExtrasKeys[] = {
    {"ssao", 0, 1, Keep::AtLeastZero, 0, 0},
    {"ssaoDirect", 1, 1, Keep::Range, 0, 1},
    {"ssaoRadius", 2, 1, Keep::Range, 0.05f, 10},
    {"dirt", 3, 1, Keep::AtLeastZero, 0, 0},
    {"dirtCorner", 4, 1, Keep::Range, 0.5f, 20},
    {"dirtContact", 5, 1, Keep::AtLeastZero, 0, 0},
    {"dirtContactRadius", 6, 1, Keep::Range, 0.02f, 0.45f},
    {"leaks", 7, 1, Keep::AtLeastZero, 0, 0},
    {"splash", 8, 1, Keep::AtLeastZero, 0, 0},
    {"rust", 9, 1, Keep::AtLeastZero, 0, 0},
    {"nearPlane", 10, 1, Keep::Range, 0.05f, 1.5f},
    {"nearFade", 11, 1, Keep::Range, 0, 10},
};

// The keys must cover every float of their record once, in order.
constexpr bool coversInOrder(std::span<const LookKey> keys, size_t floats) {
    size_t next = 0;
    for (const LookKey& k : keys) {
        if (k.slot != next) return false;
        next += k.count;
    }
    return next == floats;
}
static_assert(coversInOrder(kLookKeys, Look::kFloats));
static_assert(coversInOrder(kExtrasKeys, LookExtras::kFloats));

float kept(const LookKey& k, float v) {
    switch (k.keep) {
    case Keep::AtLeastZero: return v < 0 ? 0.0f : v;
    case Keep::Range: return std::clamp(v, k.lo, k.hi);
    case Keep::All: break;
    }
    return v;
}

// A value as the JSON library's typed lookup reads it into a float (a boolean is 0 or 1; any
// other value but a number throws its type error), kept wide enough to tell a number past a
// float's range.
double numberOf(const json& v) { return v.is_boolean() ? (v.get<bool>() ? 1.0 : 0.0) : v.get<double>(); }

// A value as a float when a look can use it. A field with a range of its own takes any
// finite number (the range then holds it); the others only one within their reach.
bool usable(const LookKey& k, double v) {
    return lookValueWithin(v, k.keep == Keep::Range ? double(std::numeric_limits<float>::max()) : k.reach);
}

std::string refusal(const LookKey& k, double v) { return lookValueRefusal(k.name, v, k.reach); }

// Reads the block's keys of one record into floats, setting a bit per float read. The
// values are read first and stored only when the whole block has been read, so that a type
// error leaves nothing half applied. A key is a number, or for a colour an array of three; a
// key with a value no look can use is left out whole and told in refused.
template <class Mask>
void readKeys(const json& block, std::span<const LookKey> keys, float* floats, Mask& set,
              std::vector<std::string>* refused) {
    if (!block.is_object()) return;
    for (const LookKey& k : keys) {
        const auto it = block.find(k.name);
        if (it == block.end()) continue;
        const bool single = k.count == 1;
        if (!single && (!it->is_array() || it->size() != k.count)) continue;
        double v[3] = {};
        bool all = true;
        for (size_t c = 0; c < k.count; ++c) {
            v[c] = numberOf(single ? *it : (*it)[c]);
            if (all && !usable(k, v[c])) {
                if (refused) refused->push_back(refusal(k, v[c]));
                all = false;
            }
        }
        if (!all) continue;
        for (size_t c = 0; c < k.count; ++c) {
            floats[k.slot + c] = kept(k, float(v[c]));
            set |= Mask(1) << (k.slot + c);
        }
    }
}

template <class Mask>
void applySet(float* to, const float* from, size_t count, Mask set) {
    for (size_t i = 0; i < count; ++i)
        if (set & (Mask(1) << i)) to[i] = from[i];
}

json writeKeys(std::span<const LookKey> keys, const float* floats) {
    json out = json::object();
    for (const LookKey& k : keys) {
        if (k.count == 1) {
            out[k.name] = double(floats[k.slot]);
            continue;
        }
        json colour = json::array();
        for (size_t c = 0; c < k.count; ++c) colour.push_back(double(floats[k.slot + c]));
        out[k.name] = std::move(colour);
    }
    return out;
}

} // namespace

Look Look::fromSettings(const ModernSettings& s) {
    Look l;
    l.exposure = s.exposure;
    l.exposureKey = s.exposureKey;
    l.exposureStrength = s.exposureStrength;
    l.exposureMin = s.exposureMin;
    l.exposureMax = s.exposureMax;
    l.vignette = s.vignette;
    l.grain = s.grain;
    l.dofStart = s.dofStart;
    l.dofMinStart = s.dofMinStart;
    l.dofBlur = s.dofBlur;
    return l;
}

void Look::applyWorldFog(const WorldFog& fog) {
    fogStart = fog.on ? fog.start : 0.0f;
    fogEnd = fog.on ? fog.end : 0.0f;
    std::copy(fog.color, fog.color + 3, fogColor);
}

LookExtras LookExtras::fromSettings(const ModernSettings& s) {
    LookExtras e;
    e.ssao = s.aoStrength;
    e.ssaoDirect = s.aoDirect;
    e.nearPlane = s.nearPlane;
    e.nearFade = s.nearFade;
    return e;
}

Look readLook(const json& block, const Look& base, std::vector<std::string>* refused) {
    Look read;
    uint64_t set = 0;
    readKeys(block, kLookKeys, read.floats(), set, refused);
    Look out = base;
    applySet(out.floats(), read.floats(), Look::kFloats, set);
    return out;
}

LookExtras readLookExtras(const json& block, const LookExtras& base, std::vector<std::string>* refused) {
    LookExtras read;
    uint32_t set = 0;
    readKeys(block, kExtrasKeys, read.floats(), set, refused);
    LookExtras out = base;
    applySet(out.floats(), read.floats(), LookExtras::kFloats, set);
    return out;
}

json writeLook(const Look& look) { return writeKeys(kLookKeys, look.floats()); }

json writeLookExtras(const LookExtras& extras) { return writeKeys(kExtrasKeys, extras.floats()); }

Look lerpLook(const Look& a, const Look& b, float t) {
    Look out;
    const float* fa = a.floats();
    const float* fb = b.floats();
    float* f = out.floats();
    for (size_t i = 0; i < Look::kFloats; ++i) f[i] = fa[i] + (fb[i] - fa[i]) * t;
    return out;
}

LookOverlay LookOverlay::read(const json& block) {
    LookOverlay o;
    readKeys(block, kLookKeys, o.look.floats(), o.lookSet, nullptr);
    readKeys(block, kExtrasKeys, o.extras.floats(), o.extrasSet, nullptr);
    return o;
}

void LookOverlay::applyTo(Look& l) const { applySet(l.floats(), look.floats(), Look::kFloats, lookSet); }

void LookOverlay::applyTo(LookExtras& e) const {
    applySet(e.floats(), extras.floats(), LookExtras::kFloats, extrasSet);
}

} // namespace vorn::remastered
