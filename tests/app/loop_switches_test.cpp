/*
 * Checks the rules behind the run's switches and frame counters: which frames are drawn or saved,
 * which state ends the run, when the pipeline cycle and the minimize steps fall due, whether a
 * load waits for a key, and which frame rate cap holds. The tests hand the switch text straight to
 * the constructors and functions, so they set no environment variable and need no window or GL
 * context. QuitOnList, FrameRateCap and nextShotName carry state from one call to the next, so the
 * order of calls in their tests is part of what is checked.
 */
#include "app/loop_switches.h"

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/launch_options.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;

namespace {

LaunchOptions shots(const std::string& file, std::vector<int> frames, int last) {
    LaunchOptions o;
    o.screenshotFile = file;
    o.screenshotFrames = std::move(frames);
    o.lastScreenshotFrame = last;
    return o;
}

} // namespace

TEST(ScreenshotSchedule, ListedFramesGetNumberedFilesAndTheLastTheFileItself) {
    ScreenshotSchedule s(shots("out/shots/a.png", {10, 20}, 30), nullptr);
    EXPECT_TRUE(s.named());
    // The two listed frames plus the last one.
    EXPECT_EQ(s.shotCount(), 3);
    EXPECT_TRUE(s.listedShotsAt(9).empty());
    EXPECT_EQ(s.listedShotsAt(10), (std::vector<std::filesystem::path>{"out/shots/a_10.png"}));
    EXPECT_EQ(s.listedShotsAt(20), (std::vector<std::filesystem::path>{"out/shots/a_20.png"}));
    // The last frame is not among the listed shots: a caller that asked only listedShotsAt would
    // miss the final picture and must ask isLast too.
    EXPECT_TRUE(s.listedShotsAt(30).empty());
    EXPECT_FALSE(s.isLast(20));
    EXPECT_TRUE(s.isLast(30));
    EXPECT_EQ(s.file(), std::filesystem::path("out/shots/a.png"));
    for (int n = 1; n <= 30; ++n) EXPECT_TRUE(s.drawn(n)); // every frame drawn without the switch
}

TEST(ScreenshotSchedule, DrawBeforeShotDrawsOnlyTheFramesUpToEachShot) {
    LogCapture log;
    ScreenshotSchedule s(shots("a.png", {10, 20}, 30), "3");
    s.logDrawBefore();
    EXPECT_TRUE(log.contains("VORN_DRAW_BEFORE_SHOT: only the 3 frames up to each of the 3 screenshots drawn"));
    std::vector<int> drawn;
    for (int n = 1; n <= 30; ++n)
        if (s.drawn(n)) drawn.push_back(n);
    // Each span ends on its shot and counts it: 3 frames up to 10 are 8, 9 and 10. The last shot
    // gets its span like the listed ones, hence 28 to 30.
    EXPECT_EQ(drawn, (std::vector<int>{8, 9, 10, 18, 19, 20, 28, 29, 30}));
}

TEST(ScreenshotSchedule, DrawBeforeShotCountsOnlyWithAFileAndNeverBelowZero) {
    EXPECT_EQ(ScreenshotSchedule(shots("", {}, 0), "3").drawBefore(), 0);
    EXPECT_EQ(ScreenshotSchedule(shots("a.png", {}, 5), "-4").drawBefore(), 0);
    EXPECT_EQ(ScreenshotSchedule(shots("a.png", {}, 5), "x").drawBefore(), 0);
    ScreenshotSchedule none(shots("", {}, 0), nullptr);
    EXPECT_FALSE(none.named());
    // Frame 0 equals the stored last frame here, yet without a file name there is no last shot.
    EXPECT_FALSE(none.isLast(0));
    EXPECT_EQ(none.shotCount(), 0);
}

TEST(ScreenshotSchedule, NumberedNamesKeepTheExtensionFromTheLastDot) {
    struct Case {
        const char* file;
        const char* out;
    } cases[] = {
        {"a.png", "a_7.png"},           {"dir/a.b.png", "dir/a.b_7.png"},
        {"noext", "noext_7"},           {".png", ".png_7"}, // its only dot is the first character: no extension
        {"dir.x/shot", "dir.x/shot_7"},
    };
    // Only a dot in the file name itself can start the extension, so the one in "dir.x/shot" is
    // passed over and the number goes at the end.
    for (const auto& c : cases) EXPECT_EQ(numberedShotPath(c.file, 7), std::filesystem::path(c.out)) << c.file;
}

TEST(QuitOnList, NamesWithCountsEndTheRunWhicheverComesFirst) {
    LogCapture log;
    QuitOnList q(std::string("stage@2,menu"));
    EXPECT_TRUE(q.active());
    EXPECT_FALSE(q.entered("stage"));
    EXPECT_FALSE(q.entered("story"));
    // The second entry into "stage" meets its count of 2; the "story" in between neither adds to
    // the count nor resets it.
    EXPECT_TRUE(q.entered("stage"));
    EXPECT_TRUE(log.contains("VORN_QUIT_ON: quitting on state stage (#2)"));

    // A new list, because the counts live in the object. A name without a count ends the run on
    // its first entry, here before "stage" was entered at all.
    QuitOnList m(std::string("stage@2,menu"));
    EXPECT_TRUE(m.entered("menu"));
    EXPECT_TRUE(log.contains("VORN_QUIT_ON: quitting on state menu (#1)"));
}

TEST(QuitOnList, CountsThatAreNoNumberReadAsZeroAndNamesAreExact) {
    QuitOnList q(std::string("Menu,credits@x,,"));
    EXPECT_FALSE(q.entered("menu"));
    // "x" reads as 0, so the first entry already reaches the count.
    EXPECT_TRUE(q.entered("credits"));
    QuitOnList off(std::nullopt);
    EXPECT_FALSE(off.active());
    EXPECT_FALSE(off.entered("menu"));
}

TEST(PipelineCycle, DueEveryCycleCountedFrames) {
    // Frame 0 is a multiple of every cycle but must not trigger a change at the very start.
    EXPECT_FALSE(pipelineCycleDue(100, 0));
    EXPECT_FALSE(pipelineCycleDue(100, 99));
    EXPECT_TRUE(pipelineCycleDue(100, 100));
    EXPECT_TRUE(pipelineCycleDue(100, 300));
    // A cycle of zero or less switches the feature off; a bare remainder by 0 would be undefined.
    EXPECT_FALSE(pipelineCycleDue(0, 100));
    EXPECT_FALSE(pipelineCycleDue(-5, 100));
}

TEST(MinimizeTest, Steps) {
    MinimizeTest m(50);
    EXPECT_EQ(m.stepAt(49), MinimizeTest::Step::None);
    EXPECT_EQ(m.stepAt(50), MinimizeTest::Step::Minimize);
    // The steps lie at fixed distances from the start frame: restore 60 frames later (50 + 60 =
    // 110), report 90 later (50 + 90 = 140). The frames tested next to them give None, so a caller
    // has to ask on every frame.
    EXPECT_EQ(m.stepAt(110), MinimizeTest::Step::Restore);
    EXPECT_EQ(m.stepAt(140), MinimizeTest::Step::Report);
    EXPECT_EQ(m.stepAt(141), MinimizeTest::Step::None);
    EXPECT_EQ(MinimizeTest(0).stepAt(0), MinimizeTest::Step::None);
}

TEST(LoadWaits, FromTheSwitchAndTheRun) {
    struct Case {
        const char* value;
        bool screenshot, quitList;
        bool waitForKey, forceWait;
    } cases[] = {
        {nullptr, false, false, true, false}, {nullptr, true, false, false, false},
        {nullptr, false, true, false, false}, {"1", true, true, true, true},
        {"0", false, false, false, false},    {"zero", false, false, false, false}, // reads as 0
    };
    // Unset, the load waits unless a screenshot or a quit list is in use. A set value overrides
    // both: "1" waits and forces it even with the two present, "0" does not wait even with
    // neither.
    for (const auto& c : cases) {
        LoadWaits w = LoadWaits::from(c.value, c.screenshot, c.quitList);
        EXPECT_EQ(w.waitForKey, c.waitForKey) << (c.value ? c.value : "unset");
        EXPECT_EQ(w.forceWait, c.forceWait) << (c.value ? c.value : "unset");
    }
}

TEST(FrameRateCap, LogsOnlyWhenTheCapChanges) {
    LogCapture log;
    Settings s;
    FrameRateCap cap(false);
    EXPECT_EQ(cap.capFor(s), 0);
    EXPECT_FALSE(log.contains("frame rate:")); // never capped: nothing said
    s.frameRateCap = 90;
    EXPECT_EQ(cap.capFor(s), 90);
    // The second call with the same cap returns it again but adds no line, which the count of 1
    // below proves.
    EXPECT_EQ(cap.capFor(s), 90);
    EXPECT_EQ(log.count("frame rate: capped at 90 fps"), 1);
    s.frameRateCap = 0;
    EXPECT_EQ(cap.capFor(s), 0);
    EXPECT_TRUE(log.contains("frame rate: no cap"));

    FrameRateCap recording(true);
    // The settings ask for no cap at this point, so the 60 comes from the recording flag alone.
    EXPECT_EQ(recording.capFor(s), 60);
    EXPECT_TRUE(log.contains("frame rate: capped at 60 fps"));
}

TEST(ShotNames, NumberedThroughTheProcess) {
    std::string a = nextShotName();
    std::string b = nextShotName();
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a.substr(0, 4), "shot");
    // The counter is shared by the whole process and other tests may have moved it, so the two
    // names are compared with each other, not with a fixed number.
    EXPECT_EQ(std::stoi(b.substr(4, 3)), std::stoi(a.substr(4, 3)) + 1);
    EXPECT_EQ(b.substr(7), ".png");
}
