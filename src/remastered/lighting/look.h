#pragma once
// The two records of a stage's lighting: the Look that a lighting track animates along the
// route, and the LookExtras that a track gives once for the whole stage; how they are made
// from the settings and the world's fog, read from a JSON look block over a base (with the
// ranges that reading keeps), written back as JSON, and blended.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vorn::remastered {

struct ModernSettings;

// The world's distance fog: on or off, its colour and its start and end (eye depth).
struct WorldFog {
    bool on = false;
    float color[3] = {0, 0, 0};
    float start = 0;
    float end = 0;
};

struct Look {
    float ambient = 1;
    float ambientColor[3] = {1, 1, 1};
    float lights = 1;
    float cameraLight = 1;
    float exposure = 1;
    float exposureKey = 0.045f;
    float exposureStrength = 0.4f;
    float exposureMin = 0.7f;
    float exposureMax = 1.7f;
    float bloom = 0.35f;
    float vignette = 0.22f;
    float grain = 0;
    float look = 1;
    float flare = 0;
    float flareSize = 1;
    float flareStreak = 1;
    float flareGhosts = 1;
    float clouds = 1;
    float cloudsCoverage = 1;
    float cloudsHeight = 1;
    float cloudsLight = 1;
    float cloudsSpeed = 1;
    float skyBrightness = 1;
    float skyContrast = 1;
    float fogStart = 0;
    float fogEnd = 0;
    float fogColor[3] = {0.3f, 0.3f, 0.3f};
    float dofStart = 8;
    float dofMinStart = 10;
    float dofBlur = 6;

    // The 34 floats in field order (colours component by component).
    static constexpr size_t kFloats = 34;
    float* floats() { return reinterpret_cast<float*>(this); }
    const float* floats() const { return reinterpret_cast<const float*>(this); }

    // The defaults with exposure, automatic exposure, vignette, grain and depth of field
    // taken from the settings' keys of the same names.
    static Look fromSettings(const ModernSettings& settings);
    // Fog start and end become the world's while its fog is on, else 0; the colour is
    // always the world's.
    void applyWorldFog(const WorldFog& fog);

    bool operator==(const Look&) const = default;
};

struct LookExtras {
    float ssao = 1.6f;
    float ssaoDirect = 0.55f;
    float ssaoRadius = 1.4f;
    float dirt = 1;
    float dirtCorner = 8;
    float dirtContact = 1;
    float dirtContactRadius = 0.25f;
    float leaks = 1;
    float splash = 1;
    float rust = 1;
    float nearPlane = 0.5f;
    float nearFade = 1.5f;

    static constexpr size_t kFloats = 12;
    float* floats() { return reinterpret_cast<float*>(this); }
    const float* floats() const { return reinterpret_cast<const float*>(this); }

    static LookExtras fromSettings(const ModernSettings& settings);

    bool operator==(const LookExtras&) const = default;
};

// Both records are read and written as their floats in field order.
static_assert(sizeof(Look) == Look::kFloats * sizeof(float));
static_assert(sizeof(LookExtras) == LookExtras::kFloats * sizeof(float));

// Reads a look block over a base: a block that is not an object gives the base; each key
// present replaces its field (numbers and booleans convert, any other value throws the JSON
// library's type error and nothing is applied), a colour only as an array of exactly three
// numbers; the values read keep their field's range, fields left alone keep the base's.
//
// A number that no look can use is not taken: one past a float's range, or, for a field
// without a range of its own, beyond what it can mean (a factor or a colour beyond 1000
// either way, a distance beyond 1e6). Its field keeps the base's value, and each such key is
// told in refused ("\"exposure\" 3.4e+38 is beyond 1000 either way"), when given.
Look readLook(const nlohmann::json& block, const Look& base, std::vector<std::string>* refused = nullptr);
LookExtras readLookExtras(const nlohmann::json& block, const LookExtras& base,
                          std::vector<std::string>* refused = nullptr);

// Objects with every key of the record: numbers, the colours as arrays of three.
nlohmann::json writeLook(const Look& look);
nlohmann::json writeLookExtras(const LookExtras& extras);

// a + (b - a) * t for every float, t not clamped.
Look lerpLook(const Look& a, const Look& b, float t);

// A look block read once and laid over many looks later: the fields the block gives, with
// their values as read (ranges kept), for both records.
struct LookOverlay {
    Look look;
    LookExtras extras;
    uint64_t lookSet = 0;   // one bit per float of Look
    uint32_t extrasSet = 0; // one bit per float of LookExtras

    // The block's keys of both records; throws and refuses as readLook does. Not an object:
    // empty.
    static LookOverlay read(const nlohmann::json& block);
    bool empty() const { return lookSet == 0 && extrasSet == 0; }
    void applyTo(Look& look) const;
    void applyTo(LookExtras& extras) const;
};

} // namespace vorn::remastered
