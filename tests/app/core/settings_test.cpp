/*
 * Checks how a settings record travels to JSON on disk and back. Each case works in its own
 * temporary folder: it writes a file or saves a record, loads it, and compares the members, the
 * result and the captured log lines. The loads tell four outcomes apart: a missing or unreadable
 * file leaves the record alone, an invalid one resets it to defaults, and a valid one overwrites
 * the members it names. The later cases cover the limits on numbers and on the free-form extra
 * part, and saves that meet odd files or links.
 */
#include "app/core/settings.h"

#include <limits>
#include <sys/stat.h>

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
    // The folder "sub" is not made here, so the save has to create missing parent folders itself.
    ASSERT_TRUE(saveSettings(s, path));
    std::string text = vorn::test::readFile(path);
    EXPECT_NE(text.back(), '\n');
    // rfind with start 0 can match at offset 0 alone, so this is a prefix test of the first two
    // members and their indentation.
    EXPECT_EQ(text.rfind("{\n  \"atmosphereDetail\": 2,\n  \"brightness\": 0.0,\n", 0), 0u) << text;
    EXPECT_EQ(text.find("\"extra\""), std::string::npos); // an empty extra is left out
    // The keys stand in byte order.
    auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j.size(), 26u);
    // Zero is a valid start because offset 0 holds the opening brace; the first key's quote stands
    // at offset 4, after the brace, the line break and two blanks.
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
        // The quotes belong to the search text: without the closing one, "fullscreen" would also
        // match the start of "fullscreenHeight". With the 26 members counted above, finding these
        // 26 names proves that the file holds no others.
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
    // A braced list of pairs that begin with a string becomes a JSON object, so this stores
    // {"detail": "max"} under "modern".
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
    // The saved file carries the fullscreen size, and its presence is what sets this flag on
    // loading.
    EXPECT_TRUE(r.videoModeSaved);
}

// A musicVolume of 9 is set before each load and 10 is the default, so the expected number tells
// what happened: 9 means that the key was absent and the member kept, 10 that the file was refused
// and the record reset. Numbers are cut toward zero (7.9 gives 7) and true counts as 1, but a
// string for a number, or a number for a boolean or a string, makes the whole file invalid.
TEST(Settings, ConversionTable) {
    struct Case {
        const char* json;
        bool ok;
        int musicVolume;
        const char* says = ""; // in the warning, besides the path
    } cases[] = {
        {R"({"musicVolume": 7.9})", true, 7},
        {R"({"musicVolume": 3})", true, 3},
        {R"({"musicVolume": true})", true, 1},
        {R"({"musicVolume": "5"})", false, 10},
        {R"({"fullscreen": 1})", false, 10},
        {R"({"language": 2})", false, 10},
        {R"({})", true, 9},
        // JSON that is no object holds no settings: as invalid as a cut file.
        {R"([1, 2, 3])", false, 10, "(its root is an array, not an object)"},
        {R"(42)", false, 10, "(its root is a number, not an object)"},
        {R"("x")", false, 10, "(its root is a string, not an object)"},
        {R"(null)", false, 10, "(its root is null, not an object)"},
        {R"(true)", false, 10, "(its root is a boolean, not an object)"},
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
            // 1280 is the default width. Seeing it in place of 111 shows that a refusal resets the
            // whole record, not just the member that was wrong.
            EXPECT_EQ(s.windowWidth, 1280) << c.json;
            EXPECT_TRUE(cap.contains("settings: " + path.string() + " is invalid (")) << cap.all();
            EXPECT_TRUE(cap.contains("), using defaults")) << cap.all();
            EXPECT_TRUE(cap.contains(c.says)) << cap.all();
        }
    }
}

TEST(Settings, VideoModeSavedAndExtraRules) {
    TempDir dir;
    Settings s;
    // The presence of the key decides, not its value: a width of 0 still counts as a saved video
    // mode.
    ASSERT_TRUE(loadSettings(s, dir.write("a.json", R"({"fullscreenWidth": 0})")));
    EXPECT_TRUE(s.videoModeSaved);
    ASSERT_TRUE(loadSettings(s, dir.write("b.json", R"({"vsync": false})")));
    // The same record is loaded again, so the flag must be cleared by a file without a video mode
    // and not stay true from the load before.
    EXPECT_FALSE(s.videoModeSaved);
    s.extra.get()["keep"] = 1;
    // An "extra" that is no object is passed over without failing the load, so the member set by
    // hand survives.
    ASSERT_TRUE(loadSettings(s, dir.write("c.json", R"({"extra": 5})")));
    EXPECT_EQ(s.extra.get()["keep"], 1);
    ASSERT_TRUE(loadSettings(s, dir.write("d.json", R"({"extra": {}, "unknown": 3})")));
    // An empty object is a valid value and replaces the old content, unlike the 5 above.
    EXPECT_TRUE(s.extra.get().empty());
    auto out = dir / "e.json";
    ASSERT_TRUE(saveSettings(s, out));
    auto text = vorn::test::readFile(out);
    // Unknown keys outside "extra" are not carried along: they are gone after a load and a save.
    EXPECT_EQ(text.find("unknown"), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
}

// A first start has no file yet, so this false comes without a warning and without the reset that
// an invalid file causes.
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

    // Common file systems allow 255 bytes in a name, so 250 leave too little room for a suffix.
    // The save must then fail and not fall back to writing over the old file in place, where an
    // interruption would lose both versions.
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

// The variables are tried in the order APPDATA, XDG_CONFIG_HOME, HOME, and just the last gets
// ".config" added. Each step must unset the variable before it, or that one would still win.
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

TEST(Settings, ADeepExtraIsCutAtItsDepthLimitAndTheRestIsKept) {
    TempDir dir;
    // 50,000 levels in a 300 KB file: written back whole it would take gigabytes.
    std::string deep;
    // Each level costs 6 bytes here, but indented output puts 2 more blanks before each deeper
    // line. Level n needs about 2n blanks on its opening and again on its closing line, which adds
    // up to some 5 GB for 50,000 levels.
    for (int i = 0; i < 50000; ++i) deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 50000; ++i) deep += "}";
    auto path =
        dir.write("s.json", R"({"musicVolume": 4, "extra": {"modern": {"detail": "min"}, "deep": )" + deep + "}}");
    Settings s;
    LogCapture cap;
    ASSERT_TRUE(loadSettings(s, path));
    // The count is of values cut off, not of levels lost: everything below the limit hangs on a
    // single member, hence 1.
    EXPECT_TRUE(cap.contains("\"extra\" nests deeper than 16 levels: 1 values below that dropped")) << cap.all();
    EXPECT_EQ(s.musicVolume, 4);
    EXPECT_EQ(s.extra.get()["modern"]["detail"], "min");
    // "extra" and the first 15 levels of "deep" below it are kept.
    const nlohmann::json* level = &s.extra.get()["deep"];
    // "deep" itself counts as 1, so 14 steps down through "a" give 15; together with "extra" that
    // makes the 16 levels of the limit.
    int depth = 1;
    while (level->is_object() && level->contains("a")) {
        level = &(*level)["a"];
        ++depth;
    }
    EXPECT_EQ(depth, 15);
    auto out = dir / "out.json";
    ASSERT_TRUE(saveSettings(s, out));
    EXPECT_LT(std::filesystem::file_size(out), 4096u);
}

// The members are tried one by one: "aaa" comes first in key order and is too large by itself, yet
// "modern" behind it still fits and is kept. Stopping at the first misfit would lose it.
TEST(Settings, AnExtraAboveItsSizeLimitDropsTheMembersThatDoNotFit) {
    TempDir dir;
    nlohmann::json doc = {{"lives", 4}, {"extra", {{"aaa", std::string(70000, 'x')}, {"modern", {{"detail", "max"}}}}}};
    auto path = dir.write("s.json", doc.dump());
    Settings s;
    LogCapture cap;
    ASSERT_TRUE(loadSettings(s, path));
    EXPECT_TRUE(cap.contains("\"extra\" holds more than 65536 bytes: 1 members dropped, the first \"aaa\""))
        << cap.all();
    EXPECT_FALSE(s.extra.get().contains("aaa"));
    EXPECT_EQ(s.extra.get()["modern"]["detail"], "max");
    EXPECT_EQ(s.lives, 4);
}

// Values outside the member's type are held to its nearest limit and the load still succeeds. The
// fraction is cut before the range is judged, so 2147483647.9 becomes 2147483647 without a
// warning. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int
// literal.
TEST(Settings, NumbersBeyondTheirMembersAreHeldToTheRange) {
    struct Case {
        const char* json;
        int windowWidth;
        float brightness;
        bool warned;
    } cases[] = {
        {R"({"windowWidth": 1e300})", 2147483647, 0.0f, true},
        {R"({"windowWidth": -1e300})", -2147483647 - 1, 0.0f, true},
        {R"({"windowWidth": 18446744073709551615})", 2147483647, 0.0f, true},
        {R"({"windowWidth": 2147483647.9})", 2147483647, 0.0f, false},
        {R"({"brightness": 1e300})", 1280, std::numeric_limits<float>::max(), true},
        {R"({"brightness": -1e300})", 1280, -std::numeric_limits<float>::max(), true},
        {R"({"windowWidth": 800, "brightness": 0.5})", 800, 0.5f, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        Settings s;
        LogCapture cap;
        ASSERT_TRUE(loadSettings(s, dir.write("s.json", c.json))) << c.json;
        EXPECT_EQ(s.windowWidth, c.windowWidth) << c.json;
        EXPECT_EQ(s.brightness, c.brightness) << c.json;
        EXPECT_EQ(cap.contains("is out of range, read as"), c.warned) << c.json << cap.all();
    }
}

// Lives are held to 1 to 9 and credits to 0 to 9, with one warning for each corrected member. A
// lives value of -5 therefore gives 1 and one line, while the absent credits stay at their default
// of 2.
TEST(Settings, LivesAndCreditsAreReadIntoTheRangesAGameStartsWith) {
    struct Case {
        const char* json;
        int lives, credits;
        int warnings;
    } cases[] = {
        {R"({"lives": 0, "credits": -1})", 1, 0, 2},   {R"({"lives": -5})", 1, 2, 1},
        {R"({"lives": 100, "credits": 50})", 9, 9, 2}, {R"({"lives": 4, "credits": 0})", 4, 0, 0},
        {R"({"lives": 9, "credits": 9})", 9, 9, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        Settings s;
        LogCapture cap;
        auto path = dir.write("s.json", c.json);
        ASSERT_TRUE(loadSettings(s, path)) << c.json;
        EXPECT_EQ(s.lives, c.lives) << c.json;
        EXPECT_EQ(s.credits, c.credits) << c.json;
        // The quote after the path begins a member's name, so lines about the file as a whole are
        // not counted.
        EXPECT_EQ(cap.count("settings: " + path.string() + " \""), c.warnings) << c.json << cap.all();
    }
}

TEST(Settings, AFileThatIsThereButCannotBeReadIsReportedAndLeftAlone) {
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.json");
    // Opening a pipe for reading blocks until somebody writes to it, so the reader has to look at
    // the file type before it opens the path.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0644), 0);
    // The two links point at each other, so following either one never arrives at a file.
    std::filesystem::create_symlink(dir / "loop2.json", dir / "loop1.json");
    std::filesystem::create_symlink(dir / "loop1.json", dir / "loop2.json");
    for (const char* name : {"folder.json", "pipe.json", "loop1.json"}) {
        const auto path = dir / name;
        Settings s;
        s.lives = 4;
        LogCapture cap;
        EXPECT_EQ(readSettingsFile(s, path), SettingsFile::Unreadable) << name;
        // Unlike an invalid file, an unreadable one does not reset the record.
        EXPECT_EQ(s.lives, 4) << name;
        EXPECT_TRUE(cap.contains("settings: " + path.string() + " cannot be read (")) << cap.all();
        EXPECT_FALSE(saveSettings(s, path)) << name;
        // symlink_status looks at the link itself; following loop1.json would fail. A regular file
        // here would mean that the save had replaced the folder, pipe or link.
        EXPECT_NE(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::regular) << name;
    }
    Settings s;
    EXPECT_EQ(readSettingsFile(s, dir / "none.json"), SettingsFile::Missing);
    EXPECT_EQ(readSettingsFile(s, dir.write("bad.json", "{")), SettingsFile::Invalid);
    EXPECT_EQ(readSettingsFile(s, dir.write("good.json", "{}")), SettingsFile::Loaded);
}

TEST(Settings, ASaveThroughALinkUpdatesItsTarget) {
    TempDir dir;
    auto target = dir.write("dotfiles/settings.json", R"({"musicVolume": 3})");
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_symlink(target, dir / "config/settings.json");
    Settings s;
    ASSERT_TRUE(loadSettings(s, dir / "config/settings.json"));
    s.musicVolume = 6;
    // Renaming a new file onto the link's own path would replace the link and leave the target at
    // 3, so the save must resolve the link first.
    ASSERT_TRUE(saveSettings(s, dir / "config/settings.json"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "config/settings.json"));
    EXPECT_EQ(nlohmann::json::parse(vorn::test::readFile(target))["musicVolume"], 6);
}
