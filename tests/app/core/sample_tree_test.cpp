// The generated sample tree beside the executables, read the way the game reads it.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/shared_files.h"
#include "support/test_support.h"

using namespace vorn;
namespace fs = std::filesystem;

namespace {
// The test build's own output folder, so the generated tree must exist before these tests run.
const fs::path kData = fs::path(VORN_BINARY_DIR) / "bin" / "data";
const fs::path kClassic = kData / "TheVorn" / "assets";
const fs::path kRemaster = kData / "TheVornRemastered" / "assets";

// A failed read is recorded with its path and reason but does not stop the caller, because EXPECT
// is not fatal.
Json readJson(const fs::path& p) {
    Json j;
    std::string error;
    EXPECT_TRUE(readJsonFile(p, j, error)) << p << ": " << error;
    return j;
}
} // namespace

TEST(SampleTree, TheLocatorFindsTexturesOriginalsUpscaledCopiesAndOverrides) {
    AssetLocator loc;
    ASSERT_TRUE(loc.init(kClassic));
    // Set after init, which indexes the classic tree; the lookups below show which calls consult
    // this root.
    loc.overrideRoot = kRemaster;
    for (const auto& name : loc.textureNames()) {
        auto p = loc.resolveTexture(name);
        ASSERT_TRUE(p.has_value()) << name;
        EXPECT_TRUE(fs::exists(*p)) << *p;
    }
    // The index maps the name a model asks for to a file with another extension: a .tga name is
    // served by a .png.
    EXPECT_EQ(*loc.texturePath("text1.tga"), kClassic / "textures" / "original" / "text1.png");
    EXPECT_TRUE(loc.hasHiresTexture("floor.bmp"));
    // Case is ignored, and the upscaled copy wins where there is one.
    EXPECT_EQ(*loc.texturePath("Floor.BMP"), kClassic / "textures" / "hires" / "floor.png");
    // The remaster's own panels atlas is found first; its 2001 twin stays in the index.
    EXPECT_EQ(*loc.texturePath("panels1.tga"), kRemaster / "textures" / "panels1.tga");
    // Unlike texturePath, resolveTexture goes by the index and passes over the override root.
    EXPECT_EQ(*loc.resolveTexture("panels1.tga"), kClassic / "textures" / "original" / "panels1.png");
    EXPECT_TRUE(fs::exists(loc.modelPath("stages", "stage1.mme")));
    EXPECT_TRUE(fs::exists(loc.modelPath("characters", "max.skn")));
    EXPECT_NE(loc.modelPath("x", "powerups.x"), loc.modelPathIn("x", "powerups.x"));
    EXPECT_TRUE(fs::exists(loc.modelPathIn("x", "powerups.x")));
    // Missing music is accepted on a machine without ffmpeg at that path.
    EXPECT_TRUE(fs::exists(loc.musicPath("waiting.mp3")) || !fs::exists("/usr/bin/ffmpeg"));
}

TEST(SampleTree, TheSharedTableServesTheRemastersSoundFromTheClassicCopy) {
    // The table is shared by the whole process and has to be loaded before the lookups that rely
    // on it.
    loadSharedFiles(kData);
    const fs::path dropped = kRemaster / "audio" / "sfx" / "hblow1.wav";
    EXPECT_FALSE(fs::exists(dropped));
    // True although nothing is on disk there, because fileExists follows the table.
    EXPECT_TRUE(fileExists(dropped));
    EXPECT_TRUE(fs::exists(redirectToShared(dropped)));
    AssetLocator loc;
    ASSERT_TRUE(loc.init(kClassic));
    loc.overrideRoot = kRemaster;
    // The answer is the remaster's own path, not the shared copy, so whoever opens it has to go
    // through redirectToShared.
    EXPECT_EQ(loc.soundPath("HBlow1.wav"), dropped);
    // Drops the table so that later tests do not see these redirects.
    loadSharedFiles({});
}

TEST(SampleTree, LanguageBindingsAndFontMetricsHaveTheirFormats) {
    const Json lang = readJson(kClassic / "lang" / "en.json");
    ASSERT_TRUE(lang["strings"].is_object());
    for (auto& [key, value] : lang["strings"].items()) EXPECT_TRUE(value.is_string()) << key;
    EXPECT_TRUE(lang["strings"].contains("menu.press_any_key_to_continue"));
    EXPECT_TRUE(lang["strings"].contains("credits.a_game_by"));

    const Json bindings = readJson(kClassic / "gamedata" / "input_default.json");
    EXPECT_EQ(bindings["version"], 2);
    // Fatal on purpose: players 0 and 3 are indexed below.
    ASSERT_EQ(bindings["players"].size(), 4u);
    const Json& first = bindings["players"][0];
    for (const char* key : {"up", "down", "right", "left", "superBlow", "punch", "kick", "jump", "backJump", "run"})
        EXPECT_TRUE(first["keyboard"][key].is_string()) << key;
    EXPECT_EQ(first["keyboard"]["up"], "Up");
    // Named pad buttons are stored as text, raw ones as numbers.
    EXPECT_EQ(first["padButtons"]["pause"], "start");
    EXPECT_EQ(first["rawPadButtons"]["superBlow"], 2);
    // The fourth player has no keyboard keys, but the entry must be present as null: operator[] on
    // a const Json may not be used with a missing key.
    EXPECT_TRUE(bindings["players"][3]["keyboard"]["up"].is_null());

    for (const char* font : {"text1", "panels1"}) {
        const Json metrics = readJson(kRemaster / "ui" / "fonts" / (std::string(font) + ".json"));
        EXPECT_EQ(metrics["atlas"], std::string(font) + ".tga");
        ASSERT_TRUE(metrics["advance"].is_object());
        EXPECT_GT(metrics["advance"]["A"].get<float>(), 0);
        // The size counts bytes, so keys are single ASCII characters; an accented letter takes two
        // bytes in UTF-8 and would fail.
        for (auto& [key, value] : metrics["advance"].items()) EXPECT_EQ(key.size(), 1u);
    }
}
