/*
 * Checks how command-line words become LaunchOptions and which warnings a bad screenshot frame
 * list logs. Words are read from left to right; an option takes the words after it as its values
 * whatever they look like, and unknown words are passed over.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace vorn;

namespace {
// Takes the list by value, so the program name can go in front, where argv[0] has it.
LaunchOptions parse(std::vector<const char*> args) {
    args.insert(args.begin(), "vorn");
    return parseCommandLine(int(args.size()), args.data());
}
} // namespace

TEST(CommandLine, OptionsAndTheirValues) {
    auto o = parse({"--assets", "/a", "--settings", "s.json", "--state", "menu", "--pipeline", "classic",
                    "--fullscreen", "--windowed", "--unknown", "x"});
    EXPECT_EQ(o.assets, "/a");
    EXPECT_EQ(o.settings, "s.json");
    EXPECT_EQ(o.state, "menu");
    EXPECT_EQ(o.pipeline, "classic");
    // The two flags are kept apart: neither clears the other.
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.windowed);
}

TEST(CommandLine, LaterValuesWinAndValuesMayLookLikeOptions) {
    // The second --state takes "--windowed" as its value, so the flag of that name stays off.
    auto o = parse({"--state", "a", "--state", "--windowed"});
    EXPECT_EQ(o.state, "--windowed");
    EXPECT_FALSE(o.windowed);
}

TEST(CommandLine, AnOptionWithoutItsValuesDoesNothing) {
    EXPECT_EQ(parse({"--state"}).state, "");
    // --screenshot needs a file and a frame list; with only one of them neither is stored.
    auto o = parse({"--screenshot", "shot.png"});
    EXPECT_EQ(o.screenshotFile, "");
    EXPECT_EQ(o.lastScreenshotFrame, 0);
    auto w = parse({"--update-wait", "123", "--state", "menu"});
    EXPECT_EQ(w.state, "menu");
}

// The last number goes to lastScreenshotFrame and the ones before it to screenshotFrames. Empty
// pieces are dropped, so "10,,20," gives {10} and 20; of "7x" the leading digits count, and "abc"
// reads as 0.
TEST(CommandLine, ScreenshotFrameLists) {
    struct Case {
        const char* list;
        std::vector<int> frames;
        int last;
    } cases[] = {
        {"100,200,300", {100, 200}, 300}, {"50", {}, 50}, {",,", {}, 0}, {"10,,20,", {10}, 20}, {"7x,abc,9", {7, 0}, 9},
    };
    for (const auto& c : cases) {
        auto o = parse({"--screenshot", "shot.png", c.list});
        EXPECT_EQ(o.screenshotFile, "shot.png") << c.list;
        EXPECT_EQ(o.screenshotFrames, c.frames) << c.list;
        EXPECT_EQ(o.lastScreenshotFrame, c.last) << c.list;
    }
}

TEST(CommandLine, ABadScreenshotFrameListIsNamedInAWarning) {
    struct Case {
        const char* list;
        // "0" earns two warnings, one for the number and one for the missing last frame; "7x,20"
        // only one, since 20 is a good last frame.
        std::vector<const char*> warnings; // in order; empty: none
    } cases[] = {
        {"100,200,300", {}},
        {"0", {"\"0\" is no frame number above 0 (read as 0)", "no last frame above 0"}},
        {"-5", {"\"-5\" is no frame number above 0 (read as -5)", "no last frame above 0"}},
        {"abc", {"\"abc\" is no frame number above 0 (read as 0)", "no last frame above 0"}},
        {"99999999999999", {"\"99999999999999\" is beyond the frames a run counts (read as 2147483647)"}},
        {"", {"no last frame above 0"}},
        {",,", {"no last frame above 0"}},
        {"7x,20", {"\"7x\" is no frame number above 0 (read as 7)"}},
    };
    for (const auto& c : cases) {
        vorn::test::LogCapture cap;
        parse({"--screenshot", "shot.png", c.list});
        const auto lines = cap.lines();
        // An assertion, since the loop below indexes the warnings by the number of logged lines.
        ASSERT_EQ(lines.size(), c.warnings.size()) << c.list << "\n" << cap.all();
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(std::string("[WARN ] screenshot: --screenshot shot.png ") + c.list + ": "),
                      std::string::npos)
                << lines[i];
            EXPECT_NE(lines[i].find(c.warnings[i]), std::string::npos) << lines[i];
        }
    }
}
