/*
 * Loads language files from a temporary folder and checks three things together: the returned
 * flag, the table that lookups then use, and the captured log lines. A lookup never fails, since a
 * key without a text comes back as itself, and a load that fails still leaves an object that
 * answers that way.
 */
#include "render/localization.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::TempDir;

TEST(Localization, LoadsStringsAndAnswersMissingKeysWithThemselvesWarnedOnce) {
    TempDir dir;
    dir.write("en.json", R"({"strings": {"menu.start": "START", "menu.quit": "QUIT"}, "other": 1})");
    dir.write("fr.json", R"({"strings": {"menu.start": "COMMENCER", "menu.only_fr": "SEUL"}})");
    Localization loc;
    // Created before the first load so that the load's own log line is captured.
    LogCapture cap;
    ASSERT_TRUE(loc.load(dir.path(), "en"));
    EXPECT_TRUE(cap.contains("[info ] localization: en (2 strings)"));
    EXPECT_EQ(loc.text("menu.start"), "START");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loc.text("menu.only_fr"), "menu.only_fr");
    EXPECT_EQ(cap.count("localization: missing 'menu.only_fr' (en)"), 1);
    // A load replaces the table rather than merging into it: the French-only key resolves now and
    // is missing again once English is reloaded.
    ASSERT_TRUE(loc.load(dir.path(), "fr"));
    EXPECT_EQ(loc.text("menu.only_fr"), "SEUL");
    ASSERT_TRUE(loc.load(dir.path(), "en"));
    EXPECT_EQ(loc.text("menu.only_fr"), "menu.only_fr");
    // Still one after the reload, so the memory of keys already warned about outlives a change of
    // language.
    EXPECT_EQ(cap.count("missing 'menu.only_fr'"), 1);
}

TEST(Localization, MissingFileEmptyStringsAndBadValues) {
    TempDir dir;
    Localization loc;
    LogCapture cap;
    EXPECT_FALSE(loc.load(dir.path(), "de"));
    EXPECT_TRUE(cap.contains("[WARN ] localization: " + (dir / "de.json").string() + " not found"));
    EXPECT_EQ(loc.text("x"), "x");
    dir.write("empty.json", R"({"strings": {}})");
    // An empty table counts as a successful load, unlike the missing file above.
    EXPECT_TRUE(loc.load(dir.path(), "empty"));
    EXPECT_TRUE(cap.contains("localization: empty (0 strings)"));
    dir.write("num.json", R"({"strings": {"a": "A", "b": 5}})");
    // A text that is not a string is left out, named by its file and key; the others stay.
    EXPECT_TRUE(loc.load(dir.path(), "num"));
    // The name passed to load is kept even though one entry was left out.
    EXPECT_EQ(loc.language, "num");
    EXPECT_EQ(loc.text("a"), "A");
    EXPECT_EQ(loc.text("b"), "b");
    EXPECT_TRUE(cap.contains("[WARN ] localization: " + (dir / "num.json").string() +
                             " at \"strings\".\"b\": type must be string, but is number"))
        << cap.all();
}

// A broken language file, or something other than a file in its place, is a warning naming
// it: the table is empty (every key shows as itself) and the run goes on.
TEST(Localization, ABrokenOrUnreadableFileIsAWarningNamingIt) {
    TempDir dir;
    dir.write("cut.json", R"({"strings": {"a": "A")");
    dir.write("list.json", R"(["a", "b"])");
    // The top level is an array too, yet the expected reason is the depth, so the nesting limit,
    // somewhere below 600, is reported ahead of the check for an object.
    dir.write("deep.json", std::string(600, '[') + std::string(600, ']'));
    std::filesystem::create_directories(dir / "folder.json");
    // Opening a FIFO for reading normally blocks until a writer appears, so a load that simply
    // opened the path would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0644), 0); // nobody writes: must not wait
    const struct {
        const char* language;
        const char* why;
    } cases[] = {
        {"cut", "parse error"},         {"list", "not a JSON object"},
        {"deep", "nested deeper than"}, {"folder", "a folder, not a file"},
        {"pipe", "not a regular file"},
    };
    for (const auto& c : cases) {
        // A fresh object and capture for each case, so a warning from an earlier file cannot
        // satisfy a later check.
        Localization loc;
        // Seeded so that the empty table below proves a failed load clears old entries instead of
        // leaving them in place.
        loc.strings["kept"] = "no";
        LogCapture cap;
        EXPECT_FALSE(loc.load(dir.path(), c.language)) << c.language;
        EXPECT_TRUE(loc.strings.empty()) << c.language;
        EXPECT_EQ(loc.text("menu.start"), "menu.start");
        const std::string file = (dir / (std::string(c.language) + ".json")).string();
        EXPECT_TRUE(cap.contains("[WARN ] localization: " + file + ": ")) << cap.all();
        EXPECT_TRUE(cap.contains(c.why)) << cap.all();
    }
}
