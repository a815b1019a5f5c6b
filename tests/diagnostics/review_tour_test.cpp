// The review tour's file and its order of frames: which files are read as tours and which
// are refused with the warning, the frames each (stop, view) pair takes, which frame is saved
// and where, the object-id frame, "done.json" and the exit code when a file is not written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "diagnostics/review_tour.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::diagnostics;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// The value OUT is filled in by withOut(). "settle" is left out on purpose, so tests built on this
// text also run with its default.
const char* const kTwoStops = R"({"stops": [{"eye": [0, 2, 5], "target": [0, 1, 0]},
                                            {"eye": [4, 2, 0], "target": [0, 1, 0]}],
                                   "views": [0, 29], "out": "OUT", "warmup": 2})";

// The search is case-sensitive, so it passes over the key "out" and lands on the value OUT. The
// text must contain OUT: otherwise find() gives npos and replace() throws. The folder is pasted in
// unescaped, so it must hold no quote or backslash.
std::string withOut(std::string text, const std::string& out) { return text.replace(text.find("OUT"), 3, out); }

} // namespace

TEST(ReviewTour, AGoodFileStartsATour) {
    TempDir dir;
    LogCapture log;
    ReviewTour tour;
    {
        // The override lives only in this block, so the checks below see what load() stored in the
        // tour.
        SwitchOverride file(Switch::Tour, dir.write("tour.json", withOut(kTwoStops, "shots")).c_str());
        tour.load();
    }
    EXPECT_TRUE(tour.active);
    ASSERT_EQ(tour.stops.size(), 2u);
    EXPECT_FLOAT_EQ(tour.stops[1].eye.x, 4);
    EXPECT_FLOAT_EQ(tour.stops[0].target.y, 1);
    EXPECT_EQ(tour.views, (std::vector<int>{0, 29}));
    EXPECT_EQ(tour.outDir, "shots");
    EXPECT_EQ(tour.warmup, 2);
    // From here on the file is silent, so these are defaults: 10 frames for the first view of a
    // stop, 3 for each further view, and fog on.
    EXPECT_EQ(tour.settle, 10);
    EXPECT_EQ(tour.viewSettle, 3);
    EXPECT_TRUE(tour.fog);
    EXPECT_TRUE(log.contains("modern: review tour: 2 stops x 2 views into shots"));
}

TEST(ReviewTour, NoVariableNoTour) {
    SwitchOverride none(Switch::Tour, nullptr);
    ReviewTour tour;
    tour.load();
    EXPECT_FALSE(tour.active);
}

TEST(ReviewTour, TheFilesKeysAndTheirDefaults) {
    struct Case {
        std::vector<int> views;
        int warmup, settle;
        bool fog;
    };
    // The keys stand without their outer braces so that each row can append its own.
    const std::string stop = R"("stops": [{"eye": [0, 1, 2], "target": [0, 0, 0]}], "out": "o")";
    // A single number for "views" counts as a list of one, and fractions are cut, not rounded: 1.7
    // gives 1 and 29.9 gives 29. Numbers beyond int stop at its limits, so 1e12 becomes
    // 2147483647. A negative settle is kept as written when the file is loaded.
    const std::pair<std::string, Case> table[] = {
        {"{" + stop + "}", {{0}, 240, 10, true}},
        {"{" + stop + R"(, "views": 29})", {{29}, 240, 10, true}},
        {"{" + stop + R"(, "views": [1.7, 3, 29.9]})", {{1, 3, 29}, 240, 10, true}},
        {"{" + stop + R"(, "warmup": 0, "settle": -2, "fog": false})", {{0}, 0, -2, false}},
        {"{" + stop + R"(, "views": [1e12, -1e12], "warmup": 1e12, "settle": -1e12})",
         {{2147483647, -2147483647 - 1}, 2147483647, -2147483647 - 1, true}},
    };
    TempDir dir;
    for (const auto& [text, want] : table) {
        ReviewTour tour;
        tour.loadFile(dir.write("t.json", text).string());
        EXPECT_TRUE(tour.active) << text;
        EXPECT_EQ(tour.views, want.views) << text;
        EXPECT_EQ(tour.warmup, want.warmup) << text;
        EXPECT_EQ(tour.settle, want.settle) << text;
        EXPECT_EQ(tour.fog, want.fog) << text;
    }
}

TEST(ReviewTour, ABadFileIsAWarningAndNoTour) {
    TempDir dir;
    // Each text fails for one reason: a string among the views, an eye of two numbers, no target,
    // no "out", a number for "out", no stops, an array at the top, and JSON that breaks off.
    const char* const bad[] = {
        R"({"stops": [{"eye": [0, 1, 2], "target": [0, 0, 0]}], "out": "o", "views": [0, "29"]})",
        R"({"stops": [{"eye": [0, 1], "target": [0, 0, 0]}], "out": "o"})",
        R"({"stops": [{"eye": [0, 1, 2]}], "out": "o"})",
        R"({"stops": [{"eye": [0, 1, 2], "target": [0, 0, 0]}]})",
        R"({"stops": [{"eye": [0, 1, 2], "target": [0, 0, 0]}], "out": 3})",
        R"({"out": "o"})",
        R"([{"eye": [0, 1, 2], "target": [0, 0, 0]}])",
        R"({"stops": [)",
    };
    for (const char* text : bad) {
        // A new log for each text, so that a warning from an earlier one cannot satisfy the check.
        LogCapture log;
        const std::string path = dir.write("bad.json", text).string();
        ReviewTour tour;
        tour.loadFile(path);
        EXPECT_FALSE(tour.active) << text;
        // Only the prefix with the path is compared; the reason after the colon is left open.
        EXPECT_TRUE(log.contains("modern: VORN_TOUR " + path + ": ")) << text;
    }
    LogCapture log;
    ReviewTour tour;
    tour.loadFile((dir / "missing.json").string());
    EXPECT_FALSE(tour.active);
    EXPECT_TRUE(log.contains("modern: VORN_TOUR " + (dir / "missing.json").string() + ": "));
    // A pipe that nobody writes to is refused at once, not waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0644), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that opened the
    // path before looking at its type would hang the test here instead of failing it.
    tour.loadFile((dir / "pipe.json").string());
    EXPECT_FALSE(tour.active);
    EXPECT_TRUE(
        log.contains("modern: VORN_TOUR " + (dir / "pipe.json").string() + ": cannot be read (not a regular file)"))
        << log.all();
}

TEST(ReviewTour, EmptyStopsAreReportedAndNeverStart) {
    TempDir dir;
    LogCapture log;
    ReviewTour tour;
    tour.loadFile(dir.write("t.json", R"({"stops": [], "out": "o"})").string());
    EXPECT_FALSE(tour.active);
    // The summary is logged even though the tour does not start. The one view is the default list,
    // {0}.
    EXPECT_TRUE(log.contains("modern: review tour: 0 stops x 1 views into o"));
    TourFrame f;
    // A tour that is not active answers Skip, not Done, even when the frame has mesh instances.
    EXPECT_EQ(tour.next(true, f), ReviewTour::Step::Skip);
}

TEST(ReviewTour, EveryViewOfAStopSettlesThenTheNextStop) {
    TempDir dir;
    ReviewTour tour;
    tour.loadFile(dir.write("t.json", withOut(kTwoStops, "shots")).string());
    ASSERT_TRUE(tour.active);
    TourFrame f;
    // Frames without mesh instances are not counted; then two frames of warm-up.
    EXPECT_EQ(tour.next(false, f), ReviewTour::Step::Skip);
    // This is the first of the two warm-up frames. The false after it counts for nothing, and the
    // next true is the second, so the loop below begins with the first Draw.
    EXPECT_EQ(tour.next(true, f), ReviewTour::Step::Skip);
    EXPECT_EQ(tour.next(false, f), ReviewTour::Step::Skip);
    EXPECT_EQ(tour.next(true, f), ReviewTour::Step::Skip);
    struct Seen {
        int stop, view;
        bool newStop, last, ids;
    };
    std::vector<Seen> frames;
    std::vector<std::string> saved, idFiles;
    // The limit ends the loop if Done never comes; the frame count below then fails.
    for (int guard = 0; guard < 100; ++guard) {
        const ReviewTour::Step step = tour.next(true, f);
        if (step == ReviewTour::Step::Done) break;
        ASSERT_EQ(step, ReviewTour::Step::Draw);
        frames.push_back({f.stop, f.view, f.newStop, f.last, f.captureIds});
        if (f.last && f.view != 29) saved.push_back(f.picturePath);
        if (f.captureIds) idFiles.push_back(f.idPath);
        // Each Draw is answered by one drawn() before next() is asked again.
        tour.drawn();
    }
    // Per stop: 10 frames of view 0, 3 of view 29.
    ASSERT_EQ(frames.size(), 26u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // A stop takes 10 + 3 = 13 frames. Frame 22 is stop 1 at position 9, the last of view 0;
        // frame 25 is position 12, the last of view 29 and the one that captures the ids.
        const size_t at = i % 13;
        EXPECT_EQ(frames[i].stop, int(i / 13)) << i;
        EXPECT_EQ(frames[i].view, at < 10 ? 0 : 29) << i;
        EXPECT_EQ(frames[i].newStop, at == 0) << i;
        EXPECT_EQ(frames[i].last, at == 9 || at == 12) << i;
        EXPECT_EQ(frames[i].ids, at == 12) << i;
    }
    EXPECT_EQ(saved, (std::vector<std::string>{"shots/stop000_v00.png", "shots/stop001_v00.png"}));
    EXPECT_EQ(idFiles, (std::vector<std::string>{"shots/stop000.json", "shots/stop001.json"}));
    // Done stays done.
    EXPECT_EQ(tour.next(true, f), ReviewTour::Step::Done);
}

TEST(ReviewTour, ASettleOfZeroGivesTheFirstViewOneFrame) {
    TempDir dir;
    ReviewTour tour;
    tour.loadFile(dir.write("t.json", R"({"stops": [{"eye": [0, 1, 2], "target": [0, 0, 0]}], "out": "o",
                                          "views": [5, 0], "warmup": 0, "settle": 0})")
                      .string());
    TourFrame f;
    int frames = 0, firstView = 0;
    // With a warm-up of 0 the first call already draws. The views run in the file's order, so 5
    // comes before 0.
    while (tour.next(true, f) == ReviewTour::Step::Draw && frames < 50) {
        ++frames;
        if (f.view == 5) ++firstView;
        tour.drawn();
    }
    EXPECT_EQ(firstView, 1);
    EXPECT_EQ(frames, 4); // one, then three for the further view
}

TEST(ReviewTour, DoneJsonAndTheExitCode) {
    TempDir dir;
    ReviewTour tour;
    tour.loadFile(dir.write("t.json", withOut(kTwoStops, dir.path().string())).string());
    // No frame has been drawn: the 2 in done.json is the number of stops loaded.
    EXPECT_TRUE(tour.writeDone());
    EXPECT_EQ(vorn::test::readFile(dir / "done.json"), "{\"stops\": 2}\n");
    EXPECT_EQ(tour.exitCode(), 0);

    // A folder that is not there: nothing written, and the run does not end as a success.
    ReviewTour lost;
    lost.loadFile(dir.write("t2.json", withOut(kTwoStops, (dir / "none").string())).string());
    // writeDone() does not create the missing folder, and its failure is what the exit code
    // reports afterwards.
    EXPECT_FALSE(lost.writeDone());
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    EXPECT_NE(lost.exitCode(), 0);
}
