/*
 * Checks the moves page, a picture that fills the window and waits for a key: its placement, fade
 * and prompt, its choice by language from moves.json, and how the key waits end. The frame tests
 * call drawMovesPageFrame with a texture that has only a size and read the quads it adds to a
 * RenderWorld, so they need no GL context. The loading and waiting tests run in the GL fixture,
 * against the sample tree or a temporary one. Their input is either VORN_KEYS, whose presses are
 * counted in input updates and not in time, or an SDL quit event.
 */
#include "app/moves_pages.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/app_run.h"
#include "app/core/asset_locator.h"
#include "app/core/settings.h"
#include "app/device/input.h"
#include "app/loading_screen.h"
#include "gl/texture.h"
#include "render/bitmap_font.h"
#include "render/localization.h"
#include "render/world/render_world.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A page of that size that exists only on the CPU side (no GL object).
void givePage(MovesPages& p, int width, int height) {
    p.page = std::make_unique<gl::Texture>();
    p.page->width = width;
    p.page->height = height;
}

// The opacity sits in the top byte of the packed colour: 0x80 there gives 128 / 255, about 0.5.
// Only the first corner is read.
float alphaOf(const Quad2D& q) { return float(q.colour[0] >> 24) / 255.0f; }

} // namespace

// The quad covers the whole window in virtual pixels; the picture fills it, cropped evenly
// on the sides that overflow.
TEST(MovesPageFrame, ThePictureFillsTheWindowCroppedEvenly) {
    struct Case {
        const char* what;
        int pictureW, pictureH, windowW, windowH;
        float x0, y0, x1, y1, u0, v0, u1, v1;
    };
    // Half the share of a 16:9 picture's width that a square window shows: 0.5 / 1.778 = 0.28125,
    // so u runs from 0.21875 to 0.78125.
    const float wideHalf = 0.5f * 1.0f / (1600.0f / 900.0f);
    // Virtual space is 640x480, centred and extended on the longer side. A 1280x720 window has
    // scale 720 / 480 = 1.5 and is 853.33 wide, so x runs from -106.67 to 746.67. A 4:3 picture
    // that wide is 640 high; 160 of that is too much, 80 at each end, and 80 / 640 = 0.125 is the
    // v cut. The square window is 640 high in the same way, from -80 to 560.
    const Case cases[] = {
        {"4:3 on 16:9: top and bottom cut", 640, 480, 1280, 720, -320.0f / 3, 0, 2240.0f / 3, 480, 0, 0.125f, 1,
         0.875f},
        {"16:9 on a square: the sides cut", 1600, 900, 600, 600, 0, -80, 640, 560, 0.5f - wideHalf, 0, 0.5f + wideHalf,
         1},
        {"4:3 on 4:3: nothing cut", 512, 384, 640, 480, 0, 0, 640, 480, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovesPages pages;
        givePage(pages, c.pictureW, c.pictureH);
        BitmapFont font;
        render::RenderWorld world;
        drawMovesPageFrame(pages, world, c.windowW, c.windowH, 0.0f, font, "");
        // At time 0 the page is still fully transparent, but its quad is added all the same, and
        // the empty font is enough since no prompt is due.
        ASSERT_EQ(world.quads.size(), 1u);
        const Quad2D& q = world.quads[0];
        EXPECT_EQ(q.texture, pages.page.get());
        EXPECT_EQ(q.blend, gl::BlendMode::Alpha);
        // Corners 0 and 2 are diagonal opposites, so these eight values fix the whole rectangle
        // and its part of the picture.
        const float got[8] = {q.pos[0].x, q.pos[0].y, q.pos[2].x, q.pos[2].y,
                              q.uv[0].x,  q.uv[0].y,  q.uv[2].x,  q.uv[2].y};
        const float want[8] = {c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1};
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << "value " << i;
    }
}

TEST(MovesPageFrame, FadeInAndTheBlinkingPromptAfterItsTime) {
    MovesPages pages;
    givePage(pages, 640, 480);
    gl::Texture atlas;
    atlas.width = atlas.height = 256;
    BitmapFont font;
    initLoadingFont(font, &atlas);
    struct Case {
        float t;
        float alpha;
        bool prompt;
    };
    // The times sit around the default limits: 0.175 s is half of a 0.35 s linear fade, and 0.59
    // and 0.6 s lie on either side of the prompt's first frame. The prompt is gone at 1.2 s and
    // back by 1.61 s.
    for (const Case& c :
         {Case{0.0f, 0.0f, false}, Case{0.175f, 0.5f, false}, Case{0.59f, 1.0f, false}, Case{0.6f, 1.0f, true},
          Case{1.2f, 1.0f, false} /* the blink is off */, Case{1.61f, 1.0f, true}}) {
        SCOPED_TRACE(c.t);
        render::RenderWorld world;
        drawMovesPageFrame(pages, world, 640, 480, c.t, font, "PRESS ANY KEY");
        ASSERT_GE(world.quads.size(), 1u);
        EXPECT_NEAR(alphaOf(world.quads[0]), c.alpha, 0.01f);
        EXPECT_EQ(world.quads.size() > 1, c.prompt);
        // The prompt has to be the last quad added, after the page.
        if (c.prompt) {
            EXPECT_EQ(world.quads.back().kind, QuadKind::CentredText); // centred text
        }
    }
    pages.fadeIn = 0; // shown at full opacity from its first frame
    render::RenderWorld world;
    // Time 0 with a fade of 0 would be 0 / 0 in a plain division, and the resulting NaN would fail
    // the check below.
    drawMovesPageFrame(pages, world, 640, 480, 0.0f, font, "");
    EXPECT_NEAR(alphaOf(world.quads[0]), 1.0f, 1e-6);
    MovesPages none;
    // The time is past the prompt's and a text is given, so the unchanged count shows that the
    // prompt is left out along with the page. The world still holds the quad of the call before.
    drawMovesPageFrame(none, world, 640, 480, 1.0f, font, "X");
    EXPECT_EQ(world.quads.size(), 1u); // nothing without a page
}

namespace {

// Each test gets a temporary directory of its own that stands in for the remaster tree, with the
// same ui/moves layout.
class MovesPagesGl : public vorn::test::GlTest {
protected:
    // Puts a real picture under the given name, so that a load which fails does so because of
    // moves.json and not the image data. It also creates the folder.
    fs::path writePicture(const std::string& name) {
        fs::path to = dir / "ui" / "moves" / name;
        fs::create_directories(to.parent_path());
        fs::copy_file(vorn::test::sampleRemasterRoot() / "ui" / "moves" / "moves_en.png", to,
                      fs::copy_options::overwrite_existing);
        return to;
    }
    void writeMoves(const std::string& json) { dir.write("ui/moves/moves.json", json); }
    TempDir dir;
};

} // namespace

TEST_F(MovesPagesGl, TheSamplePageLoads) {
    MovesPages pages;
    LogCapture log;
    ASSERT_TRUE(loadMovesPages(pages, vorn::test::sampleRemasterRoot(), "en"));
    ASSERT_TRUE(pages.page);
    EXPECT_EQ(pages.page->name, "ui/moves/moves_en.png");
    // Multiplied crosswise to keep the ratio in whole numbers, with no rounding.
    EXPECT_EQ(pages.page->width * 3, pages.page->height * 4); // a 4:3 picture
    EXPECT_TRUE(log.contains("[info ] moves: page moves_en.png ("));
}

TEST_F(MovesPagesGl, FilesThatGiveNoPage) {
    writePicture("page_en.png");
    struct Case {
        const char* what;
        const char* json; // null: no moves.json
        const char* language;
        bool loads;
        const char* line; // expected warning; null: none at all
    };
    // The language's own entry comes first, then "en", and an empty entry counts as missing.
    // Having no file or no fitting entry is normal and stays silent; broken JSON, a wrong type or
    // a picture that cannot be read gives a warning. In both cases the load returns false and
    // holds no page.
    const Case cases[] = {
        {"no file", nullptr, "en", false, nullptr},
        {"only en", R"({"pages": {"en": "page_en.png"}, "fadeIn": 0, "promptY": 400})", "de", true, nullptr},
        {"an empty entry falls back to en", R"({"pages": {"de": "", "en": "page_en.png"}})", "de", true, nullptr},
        {"neither", R"({"pages": {"fr": "page_en.png"}})", "de", false, nullptr},
        {"no pages", R"({"fadeIn": 1})", "en", false, nullptr},
        {"broken", R"({"pages": )", "en", false, "[WARN ] moves: moves.json: "},
        {"pages not an object", R"({"pages": ["page_en.png"]})", "en", false, "[WARN ] moves: moves.json: "},
        {"an entry not text", R"({"pages": {"en": 7}})", "en", false, "[WARN ] moves: moves.json: "},
        {"a picture that is not there", R"({"pages": {"en": "gone.png"}})", "en", false, "not readable"},
        {"a name that leaves the folder", R"({"pages": {"en": "../../page.png"}})", "en", false, "[WARN ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of the previous case must not leak into one that expects none. Removing a file
        // that is not there is no error, so the first round passes too.
        fs::remove(dir / "ui" / "moves" / "moves.json");
        if (c.json) writeMoves(c.json);
        MovesPages pages;
        LogCapture log;
        EXPECT_EQ(loadMovesPages(pages, dir.path(), c.language), c.loads);
        EXPECT_EQ(bool(pages.page), c.loads);
        if (c.line) EXPECT_TRUE(log.contains(c.line)) << log.all();
        else EXPECT_FALSE(log.contains("[WARN ]")) << log.all();
    }
    writeMoves(R"({"pages": {"en": "page_en.png"}, "fadeIn": 0, "promptAfter": 1.5, "promptY": 400})");
    MovesPages pages;
    ASSERT_TRUE(loadMovesPages(pages, dir.path(), "en"));
    EXPECT_FLOAT_EQ(pages.fadeIn, 0.0f);
    EXPECT_FLOAT_EQ(pages.promptAfter, 1.5f);
    EXPECT_FLOAT_EQ(pages.promptY, 400.0f);
    EXPECT_FALSE(loadMovesPages(pages, fs::path(), "en")); // no remaster tree
    EXPECT_FALSE(pages.page);                              // the page held before is dropped
}

TEST_F(MovesPagesGl, APressBeforeThePromptTimeIsIgnored) {
    // Update 2 is a few milliseconds in, update 150 at least 0.75 s.
    ScopedEnv keys("VORN_KEYS", std::string("2:Return:2,150:Return:2"));
    Input input;
    AssetLocator assets;
    assets.overrideRoot = vorn::test::sampleRemasterRoot();
    Settings settings;
    Localization localization;
    LoadingScreen screen(window(), nullptr);
    BitmapFont font;
    MovesPages pages;
    LogCapture log;
    const auto t0 = std::chrono::steady_clock::now();
    // The screen was never started, so the wait has to work without its drawing thread.
    ASSERT_TRUE(showMovesPages(pages, assets, settings, localization, screen, font, window(), input));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // Taking the press at update 2 would end the wait within milliseconds. The bound lies above
    // the default prompt time of 0.6 s and a little under the 0.75 s expected for update 150, to
    // leave room for timing.
    EXPECT_GE(ms, 700);
    // The key ends the wait but not the page phase, which lasts until stop().
    EXPECT_TRUE(screen.movesPhase);
    EXPECT_TRUE(bool(screen.movesDrawer));
    EXPECT_TRUE(log.contains("[info ] moves: shown, waiting for a key"));
    EXPECT_TRUE(log.contains("[info ] moves: a key after"));
    screen.stop(); // the page phase ends with the loading screen; the page stays loaded
    EXPECT_FALSE(screen.movesPhase);
    EXPECT_FALSE(bool(screen.movesDrawer));
    EXPECT_TRUE(pages.page);
}

TEST_F(MovesPagesGl, NoPageStartsTheStageAtOnce) {
    Input input;
    AssetLocator assets; // no remaster tree
    Settings settings;
    Localization localization;
    LoadingScreen screen(window(), nullptr);
    BitmapFont font;
    MovesPages pages;
    // True means the stage may start, so having no page to show counts as success.
    EXPECT_TRUE(showMovesPages(pages, assets, settings, localization, screen, font, window(), input));
    EXPECT_FALSE(screen.movesPhase);
}

TEST_F(MovesPagesGl, ClosingTheWindowEndsTheKeyWait) {
    Input input;
    LoadingScreen screen(window(), nullptr);
    screen.chapter = 2;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Queued before the call because the wait blocks and no key is scripted: this event is what
    // ends it. SDL copies the event, so the local one may go.
    SDL_PushEvent(&quit);
    LogCapture log;
    // False tells the caller that the window was closed and the stage must not start.
    EXPECT_FALSE(waitKeyAfterLoading(screen, window(), input));
    EXPECT_TRUE(screen.promptPhase);
    EXPECT_TRUE(log.contains("[info ] loading: done, waiting for a key (chapter 2)"));
    EXPECT_FALSE(log.contains("the stage starts"));
}

TEST_F(MovesPagesGl, AKeyHeldFromBeforeDoesNotEndTheWait) {
    // Held from update 1 to 40, then pressed anew at update 80.
    ScopedEnv keys("VORN_KEYS", std::string("1:Space:40,80:Space:2"));
    Input input;
    LoadingScreen screen(window(), nullptr);
    // Without this update the wait itself would see the key go down and take it for a new press.
    input.update(); // the key is down before the wait begins
    ASSERT_TRUE(input.keyDown(SDL_SCANCODE_SPACE));
    EXPECT_TRUE(waitKeyAfterLoading(screen, window(), input));
    // The new press covers updates 80 and 81, so 82 is the first with the key up again: the wait
    // must outlast both the old hold and the release of the new press.
    EXPECT_GE(input.updateCount, 82);
}
