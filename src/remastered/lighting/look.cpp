#include "remastered/lighting/look.h"

#include <algorithm>
#include <span>

#include <nlohmann/json.hpp>

#include "remastered/settings/modern_settings.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

// What reading keeps of a value: all of it, at least 0, or a range (limits included).
enum class Keep { All, AtLeastZero, Range };

// One key of a look block: its first float in the record, how many floats it holds (3 for a
// colour) and the range that reading keeps.
struct LookKey {
    const char* name;
    size_t slot;
    size_t count;
    Keep keep;
    float lo, hi;
};

constexpr LookKey kLookKeys[] = {
    {"ambient", 0, 1, Keep::All, 0, 0},          {"ambientColor", 1, 3, Keep::All, 0, 0},
    {"lights", 4, 1, Keep::All, 0, 0},           {"cameraLight", 5, 1, Keep::All, 0, 0},
    {"exposure", 6, 1, Keep::All, 0, 0},         {"exposureKey", 7, 1, Keep::All, 0, 0},
    {"exposureStrength", 8, 1, Keep::All, 0, 0}, {"exposureMin", 9, 1, Keep::All, 0, 0},
    {"exposureMax", 10, 1, Keep::All, 0, 0},     {"bloom", 11, 1, Keep::All, 0, 0},
    {"vignette", 12, 1, Keep::All, 0, 0},        {"grain", 13, 1, Keep::All, 0, 0},
    {"look", 14, 1, Keep::Range, 0, 1},          {"flare", 15, 1, Keep::All, 0, 0},
    {"flareSize", 16, 1, Keep::All, 0, 0},       {"flareStreak", 17, 1, Keep::All, 0, 0},
    {"flareGhosts", 18, 1, Keep::All, 0, 0},     {"clouds", 19, 1, Keep::All, 0, 0},
    {"cloudsCoverage", 20, 1, Keep::All, 0, 0},  {"cloudsHeight", 21, 1, Keep::All, 0, 0},
    {"cloudsLight", 22, 1, Keep::All, 0, 0},     {"cloudsSpeed", 23, 1, Keep::All, 0, 0},
    {"skyBrightness", 24, 1, Keep::All, 0, 0},   {"skyContrast", 25, 1, Keep::All, 0, 0},
    {"fogStart", 26, 1, Keep::All, 0, 0},        {"fogEnd", 27, 1, Keep::All, 0, 0},
    {"fogColor", 28, 3, Keep::All, 0, 0},        {"dofStart", 31, 1, Keep::AtLeastZero, 0, 0},
    {"dofMinStart", 32, 1, Keep::AtLeastZero, 0, 0}, {"dofBlur", 33, 1, Keep::Range, 0, 24},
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

// Reads the block's keys of one record into floats, setting a bit per float read. The
// values are read first and stored only when the whole block has been read, so that a type
// error leaves nothing half applied.
template <class Mask>
void readKeys(const json& block, std::span<const LookKey> keys, float* floats, Mask& set) {
    if (!block.is_object()) return;
    for (const LookKey& k : keys) {
        const auto it = block.find(k.name);
        if (it == block.end()) continue;
        if (k.count == 1) {
            floats[k.slot] = kept(k, it->get<float>());
            set |= Mask(1) << k.slot;
            continue;
        }
        if (!it->is_array() || it->size() != k.count) continue;
        for (size_t c = 0; c < k.count; ++c) {
            floats[k.slot + c] = kept(k, (*it)[c].get<float>());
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

Look readLook(const json& block, const Look& base) {
    Look read;
    uint64_t set = 0;
    readKeys(block, kLookKeys, read.floats(), set);
    Look out = base;
    applySet(out.floats(), read.floats(), Look::kFloats, set);
    return out;
}

LookExtras readLookExtras(const json& block, const LookExtras& base) {
    LookExtras read;
    uint32_t set = 0;
    readKeys(block, kExtrasKeys, read.floats(), set);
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
    readKeys(block, kLookKeys, o.look.floats(), o.lookSet);
    readKeys(block, kExtrasKeys, o.extras.floats(), o.extrasSet);
    return o;
}

void LookOverlay::applyTo(Look& l) const { applySet(l.floats(), look.floats(), Look::kFloats, lookSet); }

void LookOverlay::applyTo(LookExtras& e) const {
    applySet(e.floats(), extras.floats(), LookExtras::kFloats, extrasSet);
}

} // namespace vorn::remastered
