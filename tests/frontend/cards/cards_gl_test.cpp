// The cards on a real GL context with the generated sample cards: loading, hot reload and
// bad input, the pictures at moments of their timelines against reviewed references, and
// the GAME OVER grade.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/core/switches.h"
#include "frontend/cards/game_over_screen.h"
#include "frontend/cards/stage_titles.h"
#include "gl/framebuffer.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::cards;
using namespace vorn::test;
namespace fs = std::filesystem;

namespace {

// Seconds on a clock that only the tests move. It is shared by all tests of this file, so SetUp()
// puts it back to 100.
double g_now = 100;
double testClock() { return g_now; }

constexpr int kW = 640, kH = 360;

// Rewrites a file and moves its last-write time on, so that the change is seen even within
// the file system's time resolution.
void rewrite(const fs::path& file, const std::string& text) {
    // The step is taken from the file's own old time, not from now, so two rewrites in quick
    // succession still give two different times: t + 2 s, then t + 4 s. A file that does not exist
    // yet starts from the present.
    const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::clock::now();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    // This must follow the write: the temporary stream is closed at the end of the statement
    // above, so no late flush can set the time back to now.
    fs::last_write_time(file, before + std::chrono::seconds(2));
}

// Each test works on its own copy of the sample cards, which it may rewrite or delete, and draws
// into an off-screen target of 640x360. Files are edited in dir_, never in sampleData().
class CardsGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        const fs::path ui = sampleData() / "TheVornRemastered" / "assets" / "ui";
        ASSERT_TRUE(fs::exists(ui / "stage_titles" / "swipe" / "stage1.json")) << "the generated sample cards";
        fs::copy(ui / "stage_titles", dir_ / "stage_titles", fs::copy_options::recursive);
        fs::copy(ui / "game_over", dir_ / "game_over", fs::copy_options::recursive);
        g_now = 100;
        ASSERT_TRUE(target_.ensure(kW, kH, GL_RGBA8, false));
    }
    void TearDown() override {
        // The target goes first, in the reverse order of SetUp(), while GL calls can still be
        // made.
        target_.release();
        GlTest::TearDown();
    }
    // Every call gives a new object that holds no card yet, so files changed beforehand are seen
    // by its first load() without moving the clock. The check of the shaders is an EXPECT because
    // an ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<StageTitles> titles() {
        auto t = std::make_unique<StageTitles>(dir_ / "stage_titles", "stage_titles.json");
        t->clock = testClock;
        EXPECT_TRUE(t->buildShaders());
        return t;
    }
    // The card drawn over a clear frame, read back.
    Picture drawn(StageTitles& t, const TitleFields& f) {
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glViewport(0, 0, kW, kH);
        // The alpha is cleared to 0 as well: the tests take any pixel with alpha above 0 as drawn
        // by the card.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        t.draw(f, kW, kH);
        return readFramebuffer(kW, kH);
    }
    void compareWithReference(const Picture& picture, const std::string& name) {
        const fs::path shots = fs::path(VORN_BINARY_DIR) / "screenshots";
        // Written before anything is compared, so the picture is there to look at when the
        // comparison fails.
        writePicture(shots / (name + ".png"), picture);
        const fs::path reference =
            fs::path(VORN_SOURCE_DIR) / "tests" / "frontend" / "cards" / "reference" / (name + ".png");
        if (switches::set(Switch::UpdateReference)) {
            ASSERT_TRUE(writePicture(reference, picture));
            // The skip returns from this helper only. The calling test goes on, so one run with
            // the switch writes all the references of a test.
            GTEST_SKIP() << "wrote " << reference;
        }
        Picture want;
        ASSERT_TRUE(readPicture(reference, want))
            << "no reference " << reference << " (VORN_UPDATE_REFERENCE writes it)";
        std::string why;
        EXPECT_TRUE(picturesMatch(picture, want, 6, 0.003, &why)) << name << ": " << why;
    }
    // This replaces the whole file, so any looks the sample file sets are gone too. A test that
    // needs them must edit "style" alone.
    void hitsStyle() { rewrite(dir_ / "stage_titles" / "stage_titles.json", R"({"style": "hits"})"); }

    TempDir dir_;
    gl::Framebuffer target_;
};

// 6.4 s at 30 frames a second are 192 frames, so frame 60 is a progress of 0.3125.
TitleFields atFrame(float frame) {
    TitleFields f;
    f.seconds = 6.4f;
    f.progress = frame / 192;
    f.language = "en";
    return f;
}

// The alpha is every fourth byte, starting at index 3.
size_t coveredPixels(const Picture& p) {
    size_t n = 0;
    for (size_t i = 3; i < p.rgba.size(); i += 4) n += p.rgba[i] > 0;
    return n;
}

} // namespace

TEST_F(CardsGl, SwipeCardAtThreeMomentsOfItsTimeline) {
    auto t = titles();
    ASSERT_TRUE(t->load("stage1"));
    EXPECT_EQ(t->style(), StageTitles::Swipe);
    // By the default timeline the band sweeps from frame 6 to 19 and the exit begins at 160, so
    // the three moments fall within the sweep, between the two, and within the exit.
    compareWithReference(drawn(*t, atFrame(12)), "swipe_sweeping");
    compareWithReference(drawn(*t, atFrame(60)), "swipe_steady");
    compareWithReference(drawn(*t, atFrame(168)), "swipe_exit");
}

TEST_F(CardsGl, HitsCardAtThreeMomentsOfItsTimeline) {
    hitsStyle();
    auto t = titles();
    ASSERT_TRUE(t->load("stage1"));
    EXPECT_EQ(t->style(), StageTitles::Hits);
    compareWithReference(drawn(*t, atFrame(12)), "hits_landing");
    compareWithReference(drawn(*t, atFrame(100)), "hits_steady");
    // By the default timeline the halves begin to slide at frame 163, so they are three frames
    // apart here.
    compareWithReference(drawn(*t, atFrame(166)), "hits_cut");
}

// Both styles draw only inside their scissor, and nothing once their exit is over.
TEST_F(CardsGl, NothingOutsideTheScissorOrAfterTheExit) {
    for (int style = 0; style < 2; ++style) {
        if (style == 1) hitsStyle();
        auto t = titles();
        ASSERT_TRUE(t->load("stage1"));
        const float px = float(kH) / 640;
        // At this height px is 360 / 640 = 0.5625, so half the canvas is 144 pixels. With 60
        // pixels of margin, left is 320 - 144 - 60 = 116 and right is 524.
        const int left = int(kW / 2.0f - 256 * px) - 60, right = int(kW / 2.0f + 256 * px) + 60;
        const Picture mid = drawn(*t, atFrame(60));
        // Without this, a card that drew nothing would pass the check for empty columns below.
        EXPECT_GT(coveredPixels(mid), 1000u) << style;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (x < left || x > right) {
                    ASSERT_EQ(mid.at(x, y)[3], 0) << style << " at " << x << "," << y;
                }
        // Frame 178 lies just past the last drawn frame of both default timelines, 176 for the
        // swipe and 177 for the hits.
        EXPECT_EQ(coveredPixels(drawn(*t, atFrame(178))), 0u) << style;
        EXPECT_EQ(coveredPixels(drawn(*t, TitleFields{})), 0u) << style << ": progress below 0";
        EXPECT_EQ(coveredPixels(drawn(*t, atFrame(191))), 0u) << style;
    }
}

// A stage begins with its GO! sign at the top of the screen (down to 0.32 of the height at its
// largest) and its heroes walking in through the middle: the sample cards, in both styles and
// all through their time, keep to the lower half.
TEST_F(CardsGl, TheSampleCardsKeepClearOfTheGoSignAndTheHeroes) {
    for (int style = 0; style < 2; ++style) {
        if (style == 1) {
            // The sample file's own looks with the other style chosen.
            const fs::path file = dir_ / "stage_titles" / "stage_titles.json";
            // Parsed and written back rather than replaced as in hitsStyle(), because the looks in
            // the file take part in placing the card.
            nlohmann::json j = nlohmann::json::parse(readFile(file));
            j["style"] = "hits";
            rewrite(file, j.dump());
        }
        auto t = titles();
        ASSERT_TRUE(t->load("stage1"));
        for (int frame = 4; frame < 178; frame += 12) {
            const Picture p = drawn(*t, atFrame(float(frame)));
            // Row 0 is the top of the picture. A frame in which nothing is drawn leaves this at kH
            // and passes, as at frame 4, before the band of the default swipe starts.
            int highest = kH;
            for (int y = 0; y < kH && highest == kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (p.at(x, y)[3] > 0) {
                        highest = y;
                        break;
                    }
            EXPECT_GE(highest, kH / 2) << "style " << style << ", frame " << frame;
        }
    }
}

TEST_F(CardsGl, ThreeDSwitchAndForcedStyle) {
    {
        // The variable is set before the object is made and stays set through load(). The card's
        // files are all there, so the refusal comes from the switch alone.
        ScopedEnv off("VORN_STAGE_TITLE", "3d");
        auto t = titles();
        EXPECT_FALSE(t->load("stage1"));
    }
    {
        ScopedEnv hits("VORN_STAGE_TITLE", "hits");
        auto t = titles();
        ASSERT_TRUE(t->load("stage1"));
        EXPECT_EQ(t->style(), StageTitles::Hits) << "the switch wins over the look file's swipe";
    }
}

TEST_F(CardsGl, NamesStayInsideTheCardFolder) {
    LogCapture log;
    auto t = titles();
    for (const char* name : {"../stage_titles/swipe/stage1", "/etc/passwd", "swipe/../../x"})
        EXPECT_FALSE(t->load(name)) << name;
    // Three names are refused but only one warning is logged.
    EXPECT_EQ(log.count("refused: not a plain name"), 1) << "warned once";
    EXPECT_FALSE(t->load(""));
    // A refused name does not get in the way of a good one that follows, even with the clock
    // standing still.
    EXPECT_TRUE(t->load("stage1"));
}

TEST_F(CardsGl, AnEditedCardIsDrawnAnewAndABrokenEditKeepsTheOld) {
    LogCapture log;
    auto t = titles();
    ASSERT_TRUE(t->load("stage1"));
    const fs::path card = dir_ / "stage_titles" / "swipe" / "stage1.json";
    std::string text = readFile(card);
    const std::string before = "\"length\": 440";
    // If the sample's text changes, the test stops here; replace() with npos would throw.
    ASSERT_NE(text.find(before), std::string::npos);
    text.replace(text.find(before), before.size(), "\"length\": 300");
    rewrite(card, text);
    // The card was read at 100.0. At 100.4 the edit is not looked for yet; at 100.6 the half
    // second is over and the file is read again.
    g_now += 0.4;
    EXPECT_TRUE(t->load("stage1"));
    EXPECT_EQ(t->swipe().bandStroke.length, 440) << "not looked at again within half a second";
    g_now += 0.2;
    EXPECT_TRUE(t->load("stage1"));
    EXPECT_EQ(t->swipe().bandStroke.length, 300) << "read again within 0.6 s";

    rewrite(card, "{\"canvas\": [512, 160], \"origin\": ");
    // Each step passes the half second, so the broken file is due for a look every time. load()
    // still answers true because the earlier card is kept, and the warning is not repeated.
    for (int i = 0; i < 4; ++i) {
        g_now += 0.6;
        EXPECT_TRUE(t->load("stage1")) << "the card held stays";
    }
    EXPECT_EQ(t->swipe().bandStroke.length, 300);
    EXPECT_EQ(log.count("stage title: " + card.string()), 1) << "the broken edit warned about once";
    rewrite(card, text);
    g_now += 0.6;
    EXPECT_TRUE(t->load("stage1"));
    EXPECT_EQ(log.count("stage title: " + card.string()), 1);
}

TEST_F(CardsGl, AMissingCardIsRetriedOnlyOnceItsFileAppears) {
    auto t = titles();
    const fs::path card = dir_ / "stage_titles" / "swipe" / "stage2.json";
    EXPECT_FALSE(t->load("stage2"));
    g_now += 0.6;
    EXPECT_FALSE(t->load("stage2"));
    // The card's files appear: stage1's under the new name.
    for (const char* suffix : {"_band.png", "_spray.png", "_labels.png"})
        fs::copy_file(dir_ / "stage_titles" / "swipe" / (std::string("stage1") + suffix),
                      dir_ / "stage_titles" / "swipe" / (std::string("stage2") + suffix));
    rewrite(card, readFile(dir_ / "stage_titles" / "swipe" / "stage1.json"));
    // The files are complete now, but the clock has not moved since the last failed look.
    EXPECT_FALSE(t->load("stage2")) << "not before the next check";
    g_now += 0.6;
    EXPECT_TRUE(t->load("stage2"));
}

TEST_F(CardsGl, BrokenCardsAndLooksWarnAndLoadNothing) {
    // The cases break at different depths: the JSON itself, a missing key, a key of the wrong
    // type, a language listed without its wipe, and a drop with 3 numbers instead of 8.
    struct Case {
        const char* what;
        std::string json;
        const char* warning;
    } cases[] = {
        {"not json", "{", "stage title: "},
        {"no canvas", R"({"origin": [1, 1]})", "\"canvas\" is missing"},
        {"canvas of text", R"({"canvas": "big", "origin": [1, 1]})", "\"canvas\" must be an array"},
        {"a language without its wipe",
         R"({"canvas": [512, 160], "origin": [256, 80], "band": {"c": [1, 1]}, "tick": {"c": [1, 1]}, "drops": [],
             "labels": {"languages": ["en"], "wipe": {}, "rect": [0, 0, 1, 1]}})",
         "\"en\" is missing"},
        {"a short drop",
         R"({"canvas": [512, 160], "origin": [256, 80], "band": {"c": [1, 1]}, "tick": {"c": [1, 1]},
             "drops": [[1, 2, 3]], "labels": {"languages": [], "rect": [0, 0, 1, 1]}})",
         "\"drops\" must be an array of 8 numbers"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        rewrite(dir_ / "stage_titles" / "swipe" / "stage1.json", c.json);
        // The object must be new for each case. One that had loaded a good card would keep it
        // through the broken edit and answer true.
        auto t = titles();
        EXPECT_FALSE(t->load("stage1")) << c.what;
        // A card that fails part of the way leaves nothing behind in the object.
        EXPECT_TRUE(t->swipe().name.empty()) << c.what;
        EXPECT_EQ(log.count(c.warning), 1) << c.what << "\n" << log.all();
    }
    // A look of the wrong type: warned about once, the looks stay as they were.
    LogCapture log;
    rewrite(dir_ / "stage_titles" / "stage_titles.json", R"({"swipe": {"look": {"centerY": "high"}}})");
    auto t = titles();
    // The result is not checked: stage1.json is still the broken one from the last case. The look
    // file is read all the same, and counting its own message keeps the card's warnings out of the
    // result.
    t->load("stage1");
    g_now += 0.6;
    t->load("stage1");
    EXPECT_EQ(log.count("\"centerY\" must be a number"), 1);
    EXPECT_FLOAT_EQ(t->swipeLook().centerY, 0.42f);
}

TEST_F(CardsGl, TheLookFileTunesBothStylesAndDerivesColours) {
    rewrite(
        dir_ / "stage_titles" / "stage_titles.json",
        R"({"swipe": {"look": {"cream": [10, 20, 30], "hold": true}}, "hits": {"look": {"slide": 90, "red": [1, 2]}}})");
    auto t = titles();
    ASSERT_TRUE(t->load("stage1"));
    const SwipeLook& s = t->swipeLook();
    // "cream" alone sets three colours of the swipe look: band, spray and label.
    EXPECT_EQ(s.band, (Colour{10, 20, 30}));
    EXPECT_EQ(s.spray, (Colour{10, 20, 30}));
    EXPECT_EQ(s.label, (Colour{10, 20, 30}));
    EXPECT_EQ(s.name, (Colour{12, 13, 16})) << "the name stays ink";
    EXPECT_EQ(s.tick, (Colour{172, 30, 38})) << "the tick stays red";
    EXPECT_TRUE(s.hold);
    // The bad "red" beside it does not stop "slide" from being taken. The hits look is read even
    // though the file names no style.
    EXPECT_EQ(t->hitsLook().slide, 90);
    EXPECT_EQ(t->hitsLook().red, (Colour{172, 30, 38})) << "a colour of two numbers keeps its default";
    // Deleting the look file changes nothing.
    fs::remove(dir_ / "stage_titles" / "stage_titles.json");
    g_now += 0.6;
    EXPECT_TRUE(t->load("stage1"));
    EXPECT_TRUE(t->swipeLook().hold);
}

TEST_F(CardsGl, TheInkMapMustBeSixteenBitsAndTheCanvasSize) {
    hitsStyle();
    const fs::path hits = dir_ / "stage_titles" / "hits";
    {
        // An 8-bit picture in the ink map's place.
        fs::copy_file(hits / "stage1_masks.png", hits / "stage1_ink.png", fs::copy_options::overwrite_existing);
        LogCapture log;
        auto t = titles();
        // Only the bit depth is meant to fail here; the masks picture stands in because it has 8
        // bits per channel.
        EXPECT_FALSE(t->load("stage1"));
        EXPECT_EQ(log.count("16 bits per channel expected"), 1) << log.all();
    }
    // The good ink map must be back before the next block, or the bit depth would be refused again
    // and the size never compared.
    fs::copy_file(sampleData() / "TheVornRemastered" / "assets" / "ui" / "stage_titles" / "hits" / "stage1_ink.png",
                  hits / "stage1_ink.png", fs::copy_options::overwrite_existing);
    {
        // A card whose canvas is not the ink map's size.
        std::string text = readFile(hits / "stage1.json");
        // The line breaks and spaces are part of the search, so it depends on how the sample JSON
        // is laid out. If that changes, the assertion prints the start of the file.
        const std::string canvas = "\"canvas\": [\n    512,\n    160\n  ]";
        ASSERT_NE(text.find(canvas), std::string::npos) << text.substr(0, 200);
        text.replace(text.find(canvas), canvas.size(), "\"canvas\": [1024, 160]");
        rewrite(hits / "stage1.json", text);
        LogCapture log;
        auto t = titles();
        EXPECT_FALSE(t->load("stage1"));
        EXPECT_EQ(log.count("512x160 does not match the canvas 1024x160"), 1) << log.all();
    }
    gl::Texture ink;
    EXPECT_FALSE(loadInkTexture(ink, hits / "missing_ink.png"));
    // A failed load leaves no texture name behind.
    EXPECT_EQ(ink.id, 0u);
}

TEST_F(CardsGl, GameOverAtItsFirstFrameLeavesThePictureAsItWas) {
    GameOverScreen screen(dir_ / "game_over");
    screen.setClock(testClock);
    ASSERT_TRUE(screen.buildShaders());
    ASSERT_TRUE(screen.load());
    // A picture with detail: a checker of coloured squares.
    Picture input;
    input.width = kW;
    input.height = kH;
    input.rgba.resize(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &input.rgba[(size_t(y) * kW + size_t(x)) * 4];
            // Red changes in squares of 16 pixels, green grows to the right and blue downwards, so
            // a shift, a flip or swapped channels would all show. Pixel (16, 0) is an odd square:
            // red 220, green 16 * 255 / 640 = 6, blue 0.
            const bool on = ((x / 16) + (y / 16)) % 2;
            p[0] = uint8_t(on ? 220 : 30);
            p[1] = uint8_t((x * 255) / kW);
            p[2] = uint8_t((y * 255) / kH);
            p[3] = 255;
        }
    // Puts the input picture into the target as the finished frame, lets the screen grade it there
    // for the given second of the GAME OVER, and reads the result back with the top row first, as
    // in the input.
    auto graded = [&](float seconds) {
        gl::Texture source;
        source.create(kW, kH, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, input.rgba.data(), {});
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glViewport(0, 0, kW, kH);
        // Rows go up from the bottom in GL: draw the picture upside down by a blit.
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source.id, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target_.fbo);
        // The target rectangle runs from kH down to 0, which turns the rows over: the first row
        // uploaded, the bottom one to GL, ends up at the top.
        glBlitFramebuffer(0, 0, kW, kH, 0, kH, kW, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Binds the target for reading and drawing at once, so the temporary framebuffer is no
        // longer bound when it is deleted.
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        glDeleteFramebuffers(1, &fbo);
        TitleFields f;
        f.gameOver = true;
        f.gameOverSeconds = seconds;
        screen.draw(f, kW, kH);
        // Bound again so that the read does not depend on the binding draw() leaves.
        glBindFramebuffer(GL_FRAMEBUFFER, target_.fbo);
        return readFramebuffer(kW, kH);
    };
    const Picture first = graded(0);
    const PictureDifference same = comparePictures(first, input, 1);
    EXPECT_TRUE(same.sameSize);
    EXPECT_EQ(same.differing, 0u) << "largest difference " << same.largest;
    // Two seconds in: red, blurred and darker, most of all in the corners.
    const Picture later = graded(2);
    EXPECT_GT(comparePictures(later, input, 8).differing, size_t(kW) * kH / 2);
    const uint8_t* corner = later.at(2, 2);
    const uint8_t* centre = later.at(kW / 2, kH * 3 / 4);
    // The sums of the three channels stand for brightness, so the corner must come out darker than
    // a point on the middle column.
    EXPECT_LT(int(corner[0]) + corner[1] + corner[2], int(centre[0]) + centre[1] + centre[2]);
    EXPECT_GT(centre[0], centre[1]) << "the red ramp";
    EXPECT_GT(centre[0], centre[2]);
    compareWithReference(later, "game_over_graded");
}

TEST_F(CardsGl, GameOverLookKeepsItsStopsUnlessThereAreFive) {
    GameOverScreen screen(dir_ / "game_over");
    const fs::path file = dir_ / "game_over" / "game_over.json";
    rewrite(
        file,
        R"({"background": {"blur": 11, "red": [[0, [1, 1, 1]], [1, [2, 2, 2]]]}, "swipe": {"look": {"centerY": 0.5}}})");
    // Called directly, so no clock has to move between the edits. The two stops are dropped, but
    // blur and centerY from the same file are taken.
    screen.readGameOverLook();
    EXPECT_EQ(screen.look().blur, 11);
    EXPECT_FLOAT_EQ(screen.look().centerY, 0.5f);
    EXPECT_EQ(screen.look().red[1].colour, (Colour{34, 3, 5})) << "four or two entries: the default stops";
    rewrite(
        file,
        R"({"background": {"red": [[0, [9, 9, 9]], [0.2, [1, 1, 1]], [0.4, [1, 1, 1]], [0.6, [1, 1, 1]], [1, [5, 6, 7]]]}})");
    screen.readGameOverLook();
    // The file no longer names blur, so it returns to its default of 22 rather than keeping the 11
    // read before.
    EXPECT_EQ(screen.look().blur, 22) << "every key starts from its default";
    EXPECT_EQ(screen.look().red[0].colour, (Colour{9, 9, 9}));
    EXPECT_FLOAT_EQ(screen.look().red[4].at, 1);
    LogCapture log;
    rewrite(file, R"({"background": {"blur": "wide"}})");
    screen.readGameOverLook();
    EXPECT_EQ(log.count("game over: " + file.string()), 1);
    // A missing key falls back to its default, but a file with a value of the wrong type is
    // dropped as a whole: the five stops read before are still there.
    EXPECT_EQ(screen.look().red[0].colour, (Colour{9, 9, 9})) << "the previous look stays";
}
