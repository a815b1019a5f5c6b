#include "render/localization.h"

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
    LogCapture cap;
    ASSERT_TRUE(loc.load(dir.path(), "en"));
    EXPECT_TRUE(cap.contains("[info ] localization: en (2 strings)"));
    EXPECT_EQ(loc.text("menu.start"), "START");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loc.text("menu.only_fr"), "menu.only_fr");
    EXPECT_EQ(cap.count("localization: missing 'menu.only_fr' (en)"), 1);
    ASSERT_TRUE(loc.load(dir.path(), "fr"));
    EXPECT_EQ(loc.text("menu.only_fr"), "SEUL");
    ASSERT_TRUE(loc.load(dir.path(), "en"));
    EXPECT_EQ(loc.text("menu.only_fr"), "menu.only_fr");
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
    EXPECT_TRUE(loc.load(dir.path(), "empty"));
    EXPECT_TRUE(cap.contains("localization: empty (0 strings)"));
    dir.write("num.json", R"({"strings": {"a": "A", "b": 5}})");
    try {
        loc.load(dir.path(), "num");
        FAIL() << "a number as text must stop the load";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("type must be string, but is number"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("num.json"), std::string::npos) << e.what();
    }
    EXPECT_EQ(loc.language, "num");
}
