#include "app/core/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;

TEST(Settings, DefaultsRoundTripAsSortedTwoBlankJsonWithoutFinalLineEnd) {
    TempDir dir;
    auto path = dir / "sub/settings.json";
    Settings s = defaultSettings();
    ASSERT_TRUE(saveSettings(s, path));
    std::string text = vorn::test::readFile(path);
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.rfind("{\n  \"atmosphereDetail\": 2,\n  \"brightness\": 0.0,\n", 0), 0u) << text;
    EXPECT_EQ(text.find("\"extra\""), std::string::npos); // an empty extra is left out
    // The keys stand in byte order.
    auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j.size(), 26u);
    size_t last = 0;
    for (const char* k : {"atmosphereDetail",
                          "brightness",
                          "checkUpdates",
                          "contrast",
                          "credits",
                          "difficulty",
                          "emulate16BitTextureAlpha",
                          "frameRateCap",
                          "fullscreen",
                          "fullscreenHeight",
                          "fullscreenWidth",
                          "language",
                          "lightsDetail",
                          "lives",
                          "musicVolume",
                          "renderPipeline",
                          "sendStats",
                          "shadowsDetail",
                          "statsId",
                          "textureDetail",
                          "updateChannel",
                          "violence",
                          "vsync",
                          "widescreen",
                          "windowHeight",
                          "windowWidth"}) {
        size_t at = text.find(std::string("\"") + k + "\"");
        ASSERT_NE(at, std::string::npos) << k;
        EXPECT_GT(at, last) << k;
        last = at;
    }
    for (auto& e : std::filesystem::directory_iterator(path.parent_path()))
        EXPECT_EQ(e.path().extension(), ".json") << "no temporary file is left: " << e.path();
}

TEST(Settings, ChangedValuesAndExtraSurviveARoundTrip) {
    TempDir dir;
    auto path = dir / "settings.json";
    Settings s;
    s.musicVolume = 4;
    s.brightness = 0.1f;
    s.fullscreen = true;
    s.language = "fr";
    s.renderPipeline = "modern";
    s.statsId = "é-ünïcode";
    s.extra.get()["modern"] = {{"detail", "max"}};
    ASSERT_TRUE(saveSettings(s, path));
    EXPECT_NE(vorn::test::readFile(path).find("é-ünïcode"), std::string::npos); // written unescaped
    Settings r;
    ASSERT_TRUE(loadSettings(r, path));
    EXPECT_EQ(r.musicVolume, 4);
    EXPECT_FLOAT_EQ(r.brightness, 0.1f);
    EXPECT_TRUE(r.fullscreen);
    EXPECT_EQ(r.language, "fr");
    EXPECT_EQ(r.renderPipeline, "modern");
    EXPECT_EQ(r.statsId, "é-ünïcode");
    EXPECT_EQ(r.extra.get()["modern"]["detail"], "max");
    EXPECT_TRUE(r.videoModeSaved);
}

TEST(Settings, ConversionTable) {
    struct Case {
        const char* json;
        bool ok;
        int musicVolume;
    } cases[] = {
        {R"({"musicVolume": 7.9})", true, 7},
        {R"({"musicVolume": 3})", true, 3},
        {R"({"musicVolume": true})", true, 1},
        {R"({"musicVolume": "5"})", false, 10},
        {R"({"fullscreen": 1})", false, 10},
        {R"({"language": 2})", false, 10},
        {R"({})", true, 9},
        {R"([1, 2])", true, 9},
        {R"({"musicVolume": 2} trailing)", false, 10},
        {R"(not json)", false, 10},
    };
    TempDir dir;
    for (const auto& c : cases) {
        auto path = dir.write("s.json", c.json);
        Settings s;
        s.musicVolume = 9;
        s.windowWidth = 111; // a value a failed read must reset
        LogCapture cap;
        EXPECT_EQ(loadSettings(s, path), c.ok) << c.json;
        EXPECT_EQ(s.musicVolume, c.musicVolume) << c.json;
        if (!c.ok) {
            EXPECT_EQ(s.windowWidth, 1280) << c.json;
            EXPECT_TRUE(cap.contains("settings: " + path.string() + " is invalid (")) << cap.all();
            EXPECT_TRUE(cap.contains("), using defaults")) << cap.all();
        }
    }
}

TEST(Settings, VideoModeSavedAndExtraRules) {
    TempDir dir;
    Settings s;
    ASSERT_TRUE(loadSettings(s, dir.write("a.json", R"({"fullscreenWidth": 0})")));
    EXPECT_TRUE(s.videoModeSaved);
    ASSERT_TRUE(loadSettings(s, dir.write("b.json", R"({"vsync": false})")));
    EXPECT_FALSE(s.videoModeSaved);
    s.extra.get()["keep"] = 1;
    ASSERT_TRUE(loadSettings(s, dir.write("c.json", R"({"extra": 5})")));
    EXPECT_EQ(s.extra.get()["keep"], 1);
    ASSERT_TRUE(loadSettings(s, dir.write("d.json", R"({"extra": {}, "unknown": 3})")));
    EXPECT_TRUE(s.extra.get().empty());
    auto out = dir / "e.json";
    ASSERT_TRUE(saveSettings(s, out));
    auto text = vorn::test::readFile(out);
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
}

TEST(Settings, MissingFileLeavesTheRecordAndLogsNothing) {
    TempDir dir;
    Settings s;
    s.lives = 9;
    LogCapture cap;
    EXPECT_FALSE(loadSettings(s, dir / "none.json"));
    EXPECT_EQ(s.lives, 9);
    EXPECT_TRUE(cap.lines().empty());
}

TEST(Settings, AFailedSaveKeepsTheOldFileAndSaysSo) {
    TempDir dir;
    auto blocker = dir.write("file", "x"); // a file where the folder should be
    LogCapture cap;
    EXPECT_FALSE(saveSettings(Settings{}, blocker / "settings.json"));
    EXPECT_TRUE(cap.contains("settings: ")) << cap.all();
    EXPECT_EQ(vorn::test::readFile(blocker), "x");

    auto path = dir.write("ok/" + std::string(250, 's'), "old"); // no temporary name fits beside it
    EXPECT_FALSE(saveSettings(Settings{}, path));
    EXPECT_EQ(vorn::test::readFile(path), "old");
}

TEST(Settings, CopiesAreDeep) {
    Settings a;
    a.extra.get()["modern"] = {{"x", 1}};
    Settings b = a;
    b.extra.get()["modern"]["x"] = 2;
    EXPECT_EQ(a.extra.get()["modern"]["x"], 1);
}

TEST(Settings, PathIsUnderTheConfigFolder) {
    vorn::test::ScopedEnv appdata("APPDATA", "/tmp/appdata-test");
    EXPECT_EQ(settingsPath("TheVornRemastered"),
              std::filesystem::path("/tmp/appdata-test/TheVornRemastered/settings.json"));
    vorn::test::ScopedEnv noAppdata("APPDATA", std::nullopt);
    vorn::test::ScopedEnv xdg("XDG_CONFIG_HOME", "/tmp/xdg");
    EXPECT_EQ(settingsPath("P"), std::filesystem::path("/tmp/xdg/P/settings.json"));
    vorn::test::ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
    vorn::test::ScopedEnv home("HOME", "/tmp/home");
    EXPECT_EQ(settingsPath("P"), std::filesystem::path("/tmp/home/.config/P/settings.json"));
}
