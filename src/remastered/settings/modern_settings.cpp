/*
 * Turns the player's "modern" JSON block into a plain settings record and writes single keys back
 * into that block. Reading is layered: record defaults, then the detail preset, then the block's
 * own keys, then the clamps, each layer overwriting the one before. The typed read overloads leave
 * a field alone when its key is missing or of the wrong type, which is what lets a lower layer
 * show through. Reading takes the settings as const and creates nothing, while the writers make
 * the block on demand.
 */
#include "remastered/settings/modern_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

// A value of the wrong type is reported once per key and value: the menu rows read the
// block every frame, and one mistyped key must not fill the log.
void warnOnce(const char* key, const json& value, const char* wanted, const std::string& kept) {
    // Shared by all callers in the process, hence the mutex; it is released before the log call.
    static std::mutex mutex;
    static std::set<std::string> warned;
    std::string text = value.dump();
    // The clipped text is also part of the set's key, so long values that agree in their first 37
    // characters count as one and are reported once.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    {
        std::lock_guard lock(mutex);
        if (!warned.insert(std::string(key) + '\n' + text).second) return;
    }
    logWarn("modern: the setting \"{}\" is {} where {} is wanted; it stays {}", key, text, wanted, kept);
}

// The JSON library's conversions: a number (or a switch) serves int and float fields, only
// a switch a bool field, only a text a text field.
void read(const json& block, const char* key, bool& field) {
    auto it = block.find(key);
    if (it == block.end()) return;
    if (it->is_boolean()) field = it->get<bool>();
    else warnOnce(key, *it, "true or false", field ? "true" : "false");
}

// Clamps in the wide type before narrowing, so a large number saturates instead of wrapping:
// 3000000000 becomes 2147483647. Fractions are cut toward zero, 2.9 giving 2.
void read(const json& block, const char* key, int& field) {
    auto it = block.find(key);
    if (it == block.end()) return;
    if (it->is_number_integer()) {
        const auto v = it->get<int64_t>();
        field = int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    } else if (it->is_number_unsigned()) {
        field = int(std::min<uint64_t>(it->get<uint64_t>(), uint64_t(std::numeric_limits<int>::max())));
    } else if (it->is_number_float()) {
        const double v = it->get<double>();
        // Converting a double outside int's range is undefined behaviour, so the clamp has to come
        // before the cast; a value that is not finite leaves the field as it was.
        if (std::isfinite(v)) field = int(std::clamp(v, double(std::numeric_limits<int>::min()), 2147483647.0));
    } else if (it->is_boolean()) {
        field = it->get<bool>() ? 1 : 0;
    } else {
        warnOnce(key, *it, "a number", fmt::format("{}", field));
    }
}

void read(const json& block, const char* key, float& field) {
    auto it = block.find(key);
    if (it == block.end()) return;
    // Any JSON number serves, whole or fractional, so 1 and 1.0 read the same; a switch becomes 1
    // or 0.
    if (it->is_number()) field = it->get<float>();
    else if (it->is_boolean()) field = it->get<bool>() ? 1.0f : 0.0f;
    else warnOnce(key, *it, "a number", fmt::format("{:g}", field));
}

void read(const json& block, const char* key, std::string& field) {
    auto it = block.find(key);
    if (it == block.end()) return;
    if (it->is_string()) field = it->get<std::string>();
    else warnOnce(key, *it, "a text", "\"" + field + "\"");
}

// Overwrites only what the level lowers and relies on the record still holding its defaults. "max"
// takes the last branch and returns before the shared lines at the end, which hold for "medium"
// and "min" alike.
void applyPreset(ModernSettings& s) {
    if (s.detail == "medium") {
        s.ssao = 1;
        s.lodScale = 0.75f;
        s.grassDensity = 0.7f;
        s.grassSegments = 3;
        s.grassFarSegments = 2;
    } else if (s.detail == "min") {
        s.ssao = 0;
        s.fogClouds = false;
        s.lensFlare = false;
        s.dof = false;
        s.smoke = false;
        s.lightCones = 0.0f;
        s.lodScale = 0.5f;
        s.lodSaveTris = 4000;
        s.lodMaxTris = 5000;
        s.grassDensity = 0.45f;
        s.grassSegments = 2;
        s.grassFarSegments = 1;
    } else {
        return;
    }
    s.parallax = false;
    s.ssr = false;
    s.shadows = 1;
}

// Each key is spelled like its field, and a field without a line here cannot be set from the
// block. "detail" and "detailAuto" are missing because the caller reads them before the preset,
// and the motion blur fields because they have no key.
void readKeys(const json& b, ModernSettings& s) {
    read(b, "shadows", s.shadows);
    read(b, "shadowCache", s.shadowCache);
    read(b, "shadowMoverShare", s.shadowMoverShare);
    read(b, "shadowProxy", s.shadowProxy);
    read(b, "shadowProxyRatio", s.shadowProxyRatio);
    read(b, "shadowProxyError", s.shadowProxyError);
    read(b, "depthPrepass", s.depthPrepass);
    read(b, "ssaoFromPrepass", s.ssaoFromPrepass);
    read(b, "vrs", s.vrs);
    read(b, "vrsThreshold", s.vrsThreshold);
    read(b, "ssao", s.ssao);
    read(b, "ssaoHalf", s.ssaoHalf);
    read(b, "renderScale", s.renderScale);
    read(b, "upscaleSharpness", s.upscaleSharpness);
    read(b, "upscaler", s.upscaler);
    read(b, "upscaleQuality", s.upscaleQuality);
    read(b, "upscaleLevel", s.upscaleLevel);
    read(b, "bloom", s.bloom);
    read(b, "fxaa", s.fxaa);
    read(b, "exposure", s.exposure);
    read(b, "lightScale", s.lightScale);
    read(b, "materials", s.materials);
    read(b, "materialMaxSize", s.materialMaxSize);
    read(b, "ssr", s.ssr);
    read(b, "aoVolume", s.aoVolume);
    read(b, "dirt", s.dirt);
    read(b, "aoStrength", s.aoStrength);
    read(b, "aoDirect", s.aoDirect);
    read(b, "wetness", s.wetness);
    read(b, "geometry", s.geometry);
    read(b, "lodScale", s.lodScale);
    read(b, "lodSaveTris", s.lodSaveTris);
    read(b, "lodMaxTris", s.lodMaxTris);
    read(b, "characterLod", s.characterLod);
    read(b, "characterLodError", s.characterLodError);
    read(b, "grassDensity", s.grassDensity);
    read(b, "grassSegments", s.grassSegments);
    read(b, "grassFarSegments", s.grassFarSegments);
    read(b, "culling", s.culling);
    read(b, "smoke", s.smoke);
    read(b, "trails", s.trails);
    read(b, "blood", s.blood);
    read(b, "hits", s.hits);
    read(b, "bloodAmount", s.bloodAmount);
    read(b, "bloodFollow", s.bloodFollow);
    read(b, "explosions", s.explosions);
    read(b, "rain", s.rain);
    read(b, "bump", s.bump);
    read(b, "parallax", s.parallax);
    read(b, "nightSky", s.nightSky);
    read(b, "roadLayer", s.roadLayer);
    read(b, "fogClouds", s.fogClouds);
    read(b, "fogCloudsScale", s.fogCloudsScale);
    read(b, "lightCones", s.lightCones);
    read(b, "lensFlare", s.lensFlare);
    read(b, "dof", s.dof);
    read(b, "dofStart", s.dofStart);
    read(b, "dofMinStart", s.dofMinStart);
    read(b, "dofBlur", s.dofBlur);
    read(b, "nightAmbient", s.nightAmbient);
    read(b, "nightFog", s.nightFog);
    read(b, "fogSky", s.fogSky);
    read(b, "nearFade", s.nearFade);
    read(b, "nearPlane", s.nearPlane);
    read(b, "tonemapper", s.tonemapper);
    read(b, "hdr", s.hdr);
    read(b, "hdrPaperWhite", s.hdrPaperWhite);
    read(b, "hdrPeak", s.hdrPeak);
    read(b, "hdrKnee", s.hdrKnee);
    read(b, "autoExposure", s.autoExposure);
    read(b, "exposureKey", s.exposureKey);
    read(b, "exposureStrength", s.exposureStrength);
    read(b, "exposureMin", s.exposureMin);
    read(b, "exposureMax", s.exposureMax);
    read(b, "grade", s.grade);
    read(b, "vignette", s.vignette);
    read(b, "grain", s.grain);
    read(b, "look", s.look);
    read(b, "lampTypes", s.lampTypes);
    read(b, "weathering", s.weathering);
}

// NaN fails every comparison, so a clamp must not let one through.
float clampFloat(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// Holds only the fields named here; the others keep whatever the block gave. A NaN lands on the
// lower bound, so a NaN hdrKnee becomes 0.05, and a grassSegments of 0 becomes 1.
void clampRanges(ModernSettings& s) {
    s.shadowMoverShare = clampFloat(s.shadowMoverShare, 0.0f, 0.5f);
    s.shadowProxyRatio = clampFloat(s.shadowProxyRatio, 0.01f, 1.0f);
    s.shadowProxyError = clampFloat(s.shadowProxyError, 0.1f, 100.0f);
    s.grassDensity = clampFloat(s.grassDensity, 0.05f, 1.0f);
    s.grassSegments = std::clamp(s.grassSegments, 1, 4);
    s.grassFarSegments = std::clamp(s.grassFarSegments, 1, 4);
    s.dofBlur = clampFloat(s.dofBlur, 0.0f, 24.0f);
    s.hdrPaperWhite = clampFloat(s.hdrPaperWhite, 0.0f, 1000.0f);
    s.hdrPeak = clampFloat(s.hdrPeak, 0.0f, 10000.0f);
    s.hdrKnee = clampFloat(s.hdrKnee, 0.05f, 0.95f);
    // Written as a negated comparison so that NaN is caught along with negative values: both -2
    // and NaN become 0. There is no upper bound.
    if (!(s.dofStart > 0.0f)) s.dofStart = 0.0f;
    if (!(s.dofMinStart > 0.0f)) s.dofMinStart = 0.0f;
}

// Indexing a missing "modern" yields a JSON null, which is no object and so is replaced by an
// empty one. If "extra" itself is no object, its former value is dropped. The reference points
// into the settings, so use it at once rather than keep it.
json& modernObject(Settings& settings) {
    json& extra = settings.extra.get();
    if (!extra.is_object()) extra = json::object();
    json& modern = extra["modern"];
    if (!modern.is_object()) modern = json::object();
    return modern;
}

const char* onOff(bool on) { return on ? "on" : "off"; }

} // namespace

ModernSettings readModernSettings(const Settings& settings) {
    ModernSettings s;
    // Taken before the early returns below, because it lives outside the block and must arrive
    // even when there is no block.
    s.frameRateCap = settings.frameRateCap;
    const json& extra = settings.extra.get();
    if (!extra.is_object()) return s;
    auto it = extra.find("modern");
    if (it == extra.end() || !it->is_object()) return s;
    const json& block = *it;

    read(block, "detail", s.detail);
    // An unknown level counts as "max", so the preset and later readers of the field meet only the
    // three known names.
    if (s.detail != "max" && s.detail != "medium" && s.detail != "min") s.detail = "max";
    read(block, "detailAuto", s.detailAuto);
    // The preset must run before the keys, or it would undo the player's own choices: "detail":
    // "min" with "ssr": true ends with reflections on and the rest of the preset in place.
    applyPreset(s);
    readKeys(block, s);
    // Last, so that it holds values from the preset and from the keys alike; the early returns
    // above can skip it because the defaults already lie in range.
    clampRanges(s);
    return s;
}

std::string describeDetail(const ModernSettings& s) {
    std::string tail;
    // Has no leading comma because it continues the "detail meshes" phrase that the tail is
    // attached to. The "min" preset reads "detail meshes x0.50 where a step saves 4000 triangles,
    // no level 0 over 5000 triangles, characters at level 1 (2 mm), grass x0.45 in 2/1 segments".
    if (s.lodSaveTris > 0) tail += fmt::format(" where a step saves {} triangles", s.lodSaveTris);
    if (s.lodMaxTris > 0) tail += fmt::format(", no level 0 over {} triangles", s.lodMaxTris);
    if (s.characterLod > 0) tail += fmt::format(", characters at level 1 ({:g} mm)", s.characterLodError);
    if (s.grassDensity < 1.0f || s.grassSegments < 4 || s.grassFarSegments < 4)
        tail += fmt::format(", grass x{:.2f} in {}/{} segments", s.grassDensity, s.grassSegments, s.grassFarSegments);
    return fmt::format("shadows {}, ssao {}, reflections {}, fog banks {}, depth of field {}, flares {}, beams {}, "
                       "volumetric smoke {}, parallax {}, detail meshes x{:.2f}{}",
                       s.shadows, s.ssao, onOff(s.ssr), onOff(s.fogClouds), onOff(s.dof), onOff(s.lensFlare),
                       s.lightCones, onOff(s.smoke), onOff(s.parallax), s.lodScale, tail);
}

// Text must arrive as a std::string: a bare character pointer would pick the bool overload, since
// pointer to bool is a built-in conversion and wins over constructing a string.
void setModernKey(Settings& settings, const char* key, const std::string& text) { modernObject(settings)[key] = text; }
void setModernKey(Settings& settings, const char* key, bool value) { modernObject(settings)[key] = value; }
// Erasing an absent key does nothing. Once a key is gone, the next read falls back to the preset's
// value or the default.
void removeModernKey(Settings& settings, const char* key) { modernObject(settings).erase(key); }

} // namespace vorn::remastered
