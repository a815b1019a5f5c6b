#pragma once
// The player's settings ("settings.json"), one member per key.
#include <filesystem>
#include <string>

#include "app/core/json_box.h"

namespace vorn {

struct Settings {
    int difficulty = 1;
    int lives = 3;
    int credits = 2;
    int violence = 3;
    int textureDetail = 1;
    int atmosphereDetail = 2;
    int lightsDetail = 2;
    int shadowsDetail = 1;
    float brightness = 0.0f;
    float contrast = 1.0f;
    int musicVolume = 10;
    int windowWidth = 1280;
    int windowHeight = 960;
    bool fullscreen = false;
    int fullscreenWidth = 0; // 0 x 0: the desktop's own size
    int fullscreenHeight = 0;
    bool vsync = true;
    int frameRateCap = 0; // 0: no cap
    std::string language = "en";
    std::string renderPipeline = "classic";
    bool widescreen = true;
    bool emulate16BitTextureAlpha = true;
    bool checkUpdates = true;
    std::string updateChannel = "stable";
    bool sendStats = true;
    std::string statsId;
    JsonBox extra; // free object for other parts of the game ("modern" lives here)

    // Not a key: whether the file read held "fullscreenWidth" (a video mode was saved).
    bool videoModeSaved = false;
};

Settings defaultSettings();

// The lives and continues a game may start with: at least one life, no negative continues,
// and no more than the menu's highest (9). The file's values are read into these ranges.
inline constexpr int kFewestLives = 1, kMostLives = 9, kMostCredits = 9;
// The record's lives and continues held to those ranges, for a game that starts from them.
int startingLives(const Settings& settings);
int startingCredits(const Settings& settings);

// The settings file of a product: the user's configuration folder / product / "settings.json".
std::filesystem::path settingsPath(const std::string& productFolder);

// Reads the file over the record. False when it cannot be opened (nothing logged, record
// untouched) or is invalid (a warning, and the record reset to the defaults).
bool loadSettings(Settings& settings, const std::filesystem::path& path);

// What reading the settings file found.
enum class SettingsFile {
    Loaded,
    Missing,    // nothing at the path: the record untouched, nothing logged
    Unreadable, // something there that cannot be read (a folder, a device, no permission):
                // the record untouched, a warning; the writer leaves such a file alone
    Invalid,    // not JSON, JSON but no object, or a value of the wrong type: a warning, the
                // record reset to the defaults
};

// loadSettings, telling the three failures apart. Besides the conversions: a number beyond
// its member's range is held to it, "lives" to 1..9 and "credits" to 0..9, and "extra" to
// a bounded depth and size (each with a warning).
SettingsFile readSettingsFile(Settings& settings, const std::filesystem::path& path);

// Writes all keys, sorted, two-blank indentation, no final line end. The file is written
// beside the old one and then renamed over it, so a failed write never leaves a half file.
// False (and a warning) when the folder cannot be made or the file cannot be written.
bool saveSettings(const Settings& settings, const std::filesystem::path& path);

} // namespace vorn
