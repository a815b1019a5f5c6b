#include "app/core/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/file_read.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "platform/paths.h"

namespace vorn {
namespace {

using nlohmann::json;

// The library's own conversions: numbers and bools into numbers, only bools into bools,
// only strings into strings; anything else raises its type error. A number beyond what
// the member can hold is held to its range (a cast would be undefined) with a warning.
void readValue(const json& v, const char* key, int& member) {
    member = jsonInt(v);
    if (!v.is_number()) return;
    const double d = std::trunc(v.get<double>());
    if (d < -2147483648.0 || d > 2147483647.0)
        logWarn("settings: \"{}\" {} is out of range, read as {}", key, v.dump(), member);
}

void readValue(const json& v, const char* key, float& member) {
    if (!v.is_number()) {
        member = v.get<float>(); // a bool, or the type error
        return;
    }
    constexpr double kMost = std::numeric_limits<float>::max();
    const double d = v.get<double>();
    member = float(std::clamp(d, -kMost, kMost));
    if (std::fabs(d) > kMost) logWarn("settings: \"{}\" {} is out of range, read as {}", key, v.dump(), member);
}

template <class T>
void readValue(const json& v, const char*, T& member) {
    member = v.get<T>();
}

template <class T>
void readKey(const json& root, const char* key, T& member) {
    auto it = root.find(key);
    if (it != root.end()) readValue(*it, key, member);
}

void holdToRange(const std::filesystem::path& path, const char* key, int& member, int least, int most) {
    const int held = std::clamp(member, least, most);
    if (held == member) return;
    logWarn("settings: {} \"{}\" {} is outside {}..{}, read as {}", path.string(), key, member, least, most, held);
    member = held;
}

// "extra" is kept and written back whole, so what it may hold is bounded: values nested
// deeper than kExtraDepth levels, and members beyond kExtraBytes (compact JSON, in the
// order of their keys), are dropped when the file is read.
constexpr int kExtraDepth = 16;
constexpr size_t kExtraBytes = 64 * 1024;

// Drops the containers found below depthLeft more levels; returns how many were dropped.
size_t dropDeeper(json& value, int depthLeft) {
    size_t dropped = 0;
    if (!value.is_structured()) return 0;
    for (auto it = value.begin(); it != value.end();) {
        if (it->is_structured() && depthLeft <= 1) {
            it = value.erase(it);
            ++dropped;
            continue;
        }
        dropped += dropDeeper(*it, depthLeft - 1);
        ++it;
    }
    return dropped;
}

void boundExtra(json& extra, const std::filesystem::path& path) {
    if (size_t deep = dropDeeper(extra, kExtraDepth))
        logWarn("settings: {} \"extra\" nests deeper than {} levels: {} values below that dropped", path.string(),
                kExtraDepth, deep);
    size_t bytes = 2, dropped = 0;
    std::string first;
    for (auto it = extra.begin(); it != extra.end();) {
        const size_t size =
            it.key().size() + 4 + it.value().dump(-1, ' ', false, json::error_handler_t::replace).size();
        if (bytes + size <= kExtraBytes) {
            bytes += size;
            ++it;
            continue;
        }
        if (dropped++ == 0) first = it.key().substr(0, 64);
        it = extra.erase(it);
    }
    if (dropped > 0)
        logWarn("settings: {} \"extra\" holds more than {} bytes: {} members dropped, the first \"{}\"", path.string(),
                kExtraBytes, dropped, first);
}

} // namespace

Settings defaultSettings() { return Settings{}; }

int startingLives(const Settings& s) { return std::clamp(s.lives, kFewestLives, kMostLives); }
int startingCredits(const Settings& s) { return std::clamp(s.credits, 0, kMostCredits); }

std::filesystem::path settingsPath(const std::string& productFolder) {
    return platform::userConfigFolder() / productFolder / "settings.json";
}

bool loadSettings(Settings& s, const std::filesystem::path& path) {
    return readSettingsFile(s, path) == SettingsFile::Loaded;
}

SettingsFile readSettingsFile(Settings& s, const std::filesystem::path& path) {
    std::string text, why;
    switch (readRegularFile(path, text, why)) {
    case FileRead::Read: break;
    case FileRead::Missing: return SettingsFile::Missing;
    case FileRead::Unreadable:
        logWarn("settings: {} cannot be read ({}): defaults for this run, the file is left as it is", path.string(),
                why);
        return SettingsFile::Unreadable;
    }
    // A file that holds no settings this run can read: a warning and the defaults, and the
    // start goes on as a first run's.
    auto invalid = [&](const std::string& reason) {
        logWarn("settings: {} is invalid ({}), using defaults", path.string(), reason);
        s = defaultSettings();
        return SettingsFile::Invalid;
    };
    try {
        json root = json::parse(text);
        text = std::string();
        // Every setting is a key of one object: any other JSON value (a list, a number, a
        // text, null) holds none of them, and is no file that this game wrote.
        if (!root.is_object()) {
            const std::string kind = root.type_name();
            const char* article = root.is_null() ? "" : kind[0] == 'a' ? "an " : "a ";
            return invalid("its root is " + (article + kind) + ", not an object");
        }
        readKey(root, "difficulty", s.difficulty);
        readKey(root, "lives", s.lives);
        readKey(root, "credits", s.credits);
        readKey(root, "violence", s.violence);
        readKey(root, "textureDetail", s.textureDetail);
        readKey(root, "atmosphereDetail", s.atmosphereDetail);
        readKey(root, "lightsDetail", s.lightsDetail);
        readKey(root, "shadowsDetail", s.shadowsDetail);
        readKey(root, "brightness", s.brightness);
        readKey(root, "contrast", s.contrast);
        readKey(root, "musicVolume", s.musicVolume);
        readKey(root, "windowWidth", s.windowWidth);
        readKey(root, "windowHeight", s.windowHeight);
        readKey(root, "fullscreen", s.fullscreen);
        readKey(root, "fullscreenWidth", s.fullscreenWidth);
        readKey(root, "fullscreenHeight", s.fullscreenHeight);
        readKey(root, "vsync", s.vsync);
        readKey(root, "frameRateCap", s.frameRateCap);
        readKey(root, "language", s.language);
        readKey(root, "renderPipeline", s.renderPipeline);
        readKey(root, "widescreen", s.widescreen);
        readKey(root, "emulate16BitTextureAlpha", s.emulate16BitTextureAlpha);
        readKey(root, "checkUpdates", s.checkUpdates);
        readKey(root, "updateChannel", s.updateChannel);
        readKey(root, "sendStats", s.sendStats);
        readKey(root, "statsId", s.statsId);
        if (auto it = root.find("extra"); it != root.end() && it->is_object()) {
            boundExtra(*it, path);
            s.extra.get() = std::move(*it);
        }
        s.videoModeSaved = root.contains("fullscreenWidth");
        holdToRange(path, "lives", s.lives, kFewestLives, kMostLives);
        holdToRange(path, "credits", s.credits, 0, kMostCredits);
        return SettingsFile::Loaded;
    } catch (const std::exception& e) {
        return invalid(e.what());
    }
}

bool saveSettings(const Settings& s, const std::filesystem::path& path) {
    json o = json::object();
    o["difficulty"] = s.difficulty;
    o["lives"] = s.lives;
    o["credits"] = s.credits;
    o["violence"] = s.violence;
    o["textureDetail"] = s.textureDetail;
    o["atmosphereDetail"] = s.atmosphereDetail;
    o["lightsDetail"] = s.lightsDetail;
    o["shadowsDetail"] = s.shadowsDetail;
    o["brightness"] = double(s.brightness);
    o["contrast"] = double(s.contrast);
    o["musicVolume"] = s.musicVolume;
    o["windowWidth"] = s.windowWidth;
    o["windowHeight"] = s.windowHeight;
    o["fullscreen"] = s.fullscreen;
    o["fullscreenWidth"] = s.fullscreenWidth;
    o["fullscreenHeight"] = s.fullscreenHeight;
    o["vsync"] = s.vsync;
    o["frameRateCap"] = s.frameRateCap;
    o["language"] = s.language;
    o["renderPipeline"] = s.renderPipeline;
    o["widescreen"] = s.widescreen;
    o["emulate16BitTextureAlpha"] = s.emulate16BitTextureAlpha;
    o["checkUpdates"] = s.checkUpdates;
    o["updateChannel"] = s.updateChannel;
    o["sendStats"] = s.sendStats;
    o["statsId"] = s.statsId;
    const json& extra = s.extra.get();
    if (!extra.is_null() && !(extra.is_object() && extra.empty()) && !(extra.is_array() && extra.empty()))
        o["extra"] = extra;

    std::string error;
    if (!writeFileAtomically(path, o.dump(2, ' ', false, json::error_handler_t::replace), error)) {
        logWarn("settings: {} not written ({})", path.string(), error);
        return false;
    }
    return true;
}

} // namespace vorn
