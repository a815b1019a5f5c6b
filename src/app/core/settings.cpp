#include "app/core/settings.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "platform/paths.h"

namespace vorn {
namespace {

using nlohmann::json;

// The library's own conversions: numbers and bools into numbers, only bools into bools,
// only strings into strings; anything else raises its type error.
template <class T>
void readKey(const json& root, const char* key, T& member) {
    auto it = root.find(key);
    if (it != root.end()) member = it->get<T>();
}

} // namespace

Settings defaultSettings() { return Settings{}; }

std::filesystem::path settingsPath(const std::string& productFolder) {
    return platform::userConfigFolder() / productFolder / "settings.json";
}

bool loadSettings(Settings& s, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    try {
        json root = json::parse(in);
        if (!root.is_object()) {
            s.videoModeSaved = false;
            return true;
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
        if (auto it = root.find("extra"); it != root.end() && it->is_object()) s.extra = JsonBox(*it);
        s.videoModeSaved = root.contains("fullscreenWidth");
        return true;
    } catch (const std::exception& e) {
        logWarn("settings: {} is invalid ({}), using defaults", path.string(), e.what());
        s = defaultSettings();
        return false;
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
