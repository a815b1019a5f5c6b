// The intro driven frame by frame without a window, on the generated asset trees: the logo,
// the remaster's clips or the 2001 story pictures and hero videos, skipping, and the clip list
// read from video/intro.json.
#include "frontend/intro_state.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/asset_locator.h"
#include "frontend/state_context.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

constexpr float kDt = 1.0f / 60;

struct Intro : ::testing::Test, test::StateContext {
    AssetLocator assets;
    IntroState intro;
    LogCapture log;
    TempDir dir;

    void SetUp() override {
        ASSERT_TRUE(assets.init(test::sampleData() / "TheVorn" / "assets"));
        assets.overrideRoot = test::sampleData() / "TheVornRemastered" / "assets";
        lang.load(assets.root / "lang", "en");
        ctx.assets = &assets;
        ctx.menuAhead.step = 3; // the menu's work ahead has its own tests
    }
    void frame(float dt = kDt) {
        intro.update(ctx, dt, dt / 0.0125f);
        input.keysPrev = input.keys;
        world.clear();
        intro.render(ctx);
    }
    // Frames until the intro asks for its successor; the seconds they took.
    float runToEnd(float limit) {
        float t = 0;
        while (!ctx.nextState && t < limit) {
            frame();
            t += kDt;
        }
        return t;
    }
    void press(Key k) {
        input.keys[size_t(k)] = 1;
        frame();
        input.keys[size_t(k)] = 0;
    }
};

} // namespace

TEST_F(Intro, TheLogoThenTheRemastersClipsThenTheMenu) {
    intro.enter(ctx);
    ASSERT_EQ(intro.clips().size(), 2u);
    const float t = runToEnd(30);
    EXPECT_TRUE(askedForMenu());
    EXPECT_EQ(intro.phase(), IntroPhase::Finished);
    EXPECT_TRUE(log.contains("intro: 2 clips after the logo"));
    EXPECT_TRUE(log.contains("music intro_music.mp3, voices on"));
    EXPECT_TRUE(log.contains("intro: clip 1 clip1 (1.00 s)"));
    EXPECT_TRUE(log.contains("intro: clip 2 clip2 (1.00 s)"));
    EXPECT_FALSE(log.contains("did not open"));
    // Three seconds of waiting, a second of logo, two clips of a second each.
    EXPECT_NEAR(t, 6.0f, 0.25f);
    // Every frame of the three 25-frame videos reached the frame texture once.
    EXPECT_GE(intro.uploads(), 72);
    EXPECT_LE(intro.uploads(), 78);
}

TEST_F(Intro, WhileTheStartWaitsTheLogosFirstPictureStandsAndTheLogoThenPlaysFromIt) {
    intro.enter(ctx);
    // One picture of the logo decoded at enter: the first frame already shows it, still.
    EXPECT_EQ(intro.uploads(), 1);
    frame();
    EXPECT_EQ(intro.phase(), IntroPhase::Waiting);
    ASSERT_EQ(world.quads.size(), 1u);
    EXPECT_EQ(world.quads[0].colour[0], 0xFFFFFFFFu);
    for (int i = 0; i < 150; ++i) frame();
    EXPECT_EQ(intro.phase(), IntroPhase::Waiting);
    EXPECT_EQ(world.quads.size(), 1u);
    EXPECT_EQ(intro.uploads(), 1) << "the picture stands while the start waits";
    // Past the three seconds the logo plays on from that picture: every one of its 25 frames
    // reaches the texture once.
    while (intro.phase() == IntroPhase::Waiting) frame();
    EXPECT_EQ(intro.phase(), IntroPhase::Logo);
    while (intro.phase() == IntroPhase::Logo) {
        frame();
        if (intro.phase() == IntroPhase::Logo) {
            EXPECT_EQ(world.quads.size(), 1u);
        }
    }
    EXPECT_GE(intro.uploads(), 24);
    EXPECT_LE(intro.uploads(), 26);
}

TEST_F(Intro, WithoutTheRemastersTreeThe2001IntroTellsItsStoryAndShowsTheHeroes) {
    assets.overrideRoot.clear();
    intro.enter(ctx);
    EXPECT_TRUE(intro.clips().empty());
    float t = 0;
    while (intro.phase() != IntroPhase::Story && t < 10) {
        frame();
        t += kDt;
    }
    ASSERT_EQ(intro.phase(), IntroPhase::Story);
    // The wait, the logo and the three frames of choosing.
    EXPECT_NEAR(t, 4.0f + 3 * kDt, 0.1f);
    // The caption types a letter each time 0.07 s have passed since the last one: every fifth
    // frame at 60 frames a second.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(intro.typedCharacters(), 12);
    int heroesSeen = 0, lastHero = -1;
    while (!ctx.nextState && t < 120) {
        frame();
        t += kDt;
        if (intro.phase() == IntroPhase::HeroVideo && intro.hero() != lastHero) {
            lastHero = intro.hero();
            ++heroesSeen;
        }
    }
    EXPECT_TRUE(askedForMenu());
    EXPECT_EQ(heroesSeen, 4);
    EXPECT_EQ(intro.storyPicture(), 9);
    // Nine pictures of 7.1 s, four hero videos of 0.4 s with their pictures of 4.2 s.
    EXPECT_NEAR(t, 4.0f + 9 * 7.1f + 4 * (0.4f + 4.2f), 1.0f);
}

TEST_F(Intro, ReturnEscapeAndPauseSkipToTheMenuButTheKeypadsEnterDoesNot) {
    struct Case {
        Key key;
        const char* line;
    };
    for (const Case& c :
         {Case{Key::Escape, "intro: skipped (Esc or a pad's PAUSE)"}, Case{Key::Return, "intro: skipped (Enter)"}}) {
        SCOPED_TRACE(c.line);
        IntroState fresh;
        ctx.nextState.reset();
        fresh.enter(ctx);
        for (int i = 0; i < 200; ++i) fresh.update(ctx, kDt, 1);
        ASSERT_EQ(fresh.phase(), IntroPhase::Logo);
        input.keys[size_t(Key::KeypadEnter)] = 1;
        fresh.update(ctx, kDt, 1);
        input.keysPrev = input.keys;
        input.keys[size_t(Key::KeypadEnter)] = 0;
        EXPECT_FALSE(ctx.nextState);
        input.keys[size_t(c.key)] = 1;
        fresh.update(ctx, kDt, 1);
        input.keysPrev = input.keys;
        input.keys[size_t(c.key)] = 0;
        input.keysPrev = input.keys;
        EXPECT_TRUE(askedForMenu());
        EXPECT_TRUE(log.contains(c.line));
        fresh.exit(ctx);
    }
}

TEST_F(Intro, AClipsOvershootStartsTheNextClipThatFarIn) {
    intro.enter(ctx);
    ASSERT_TRUE(intro.startClip(ctx, 0, 0));
    ASSERT_TRUE(intro.updateClips(ctx, 0.5f));
    ASSERT_TRUE(intro.updateClips(ctx, 0.53f));
    EXPECT_EQ(intro.currentClip(), 1);
    EXPECT_NEAR(intro.clipTime(), 0.03, 1e-4);
    EXPECT_TRUE(intro.updateClips(ctx, 0.5f));
    EXPECT_FALSE(intro.updateClips(ctx, 0.5f)); // the last clip is over
}

TEST_F(Intro, TheClipListIsReadWithItsDefaultsOrRefusedWhole) {
    struct Case {
        const char* text;
        size_t clips;
        bool warned;
        std::array<float, 3> background;
        bool voices;
    };
    const Case cases[] = {
        {R"({"clips": []})", 0, false, {0, 0, 0}, true},
        {R"({"clips": [{"video": "clip1"}], "background": [1, 0]})", 1, false, {0, 0, 0}, true},
        {R"({"clips": [{"video": "clip1"}], "background": [1, true, 0.5], "voices": false})",
         1,
         false,
         {1, 1, 0.5f},
         false},
        {R"({"music": "m.mp3"})", 0, true, {0, 0, 0}, true},
        {R"([1, 2])", 0, true, {0, 0, 0}, true},
        {R"({"clips": [3]})", 0, true, {0, 0, 0}, true},
        {R"({"clips": [{"video": 5}]})", 0, true, {0, 0, 0}, true},
        {R"({"clips": [], "background": [1, "red", 0]})", 0, true, {0, 0, 0}, true},
        {R"({"clips": [], "voices": "yes"})", 0, true, {0, 0, 0}, true},
        {R"({"clips": [)", 0, true, {0, 0, 0}, true},
    };
    assets.overrideRoot = dir.path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        dir.write("video/intro.json", c.text);
        LogCapture lines;
        IntroState fresh;
        fresh.readIntroJson(ctx);
        EXPECT_EQ(fresh.clips().size(), c.clips);
        EXPECT_EQ(lines.contains("unreadable"), c.warned) << lines.all();
        EXPECT_EQ(lines.contains("): the 2001 intro"), c.warned);
        if (!c.warned) {
            EXPECT_EQ(fresh.background(), c.background);
            EXPECT_EQ(fresh.voices(), c.voices);
        }
    }
}

// A name that climbs out of its folder, or that the file system cannot take (a file name of
// 256 bytes), is refused with a warning naming the file and the key: a clip whose video is
// refused is left out, a refused sound or music is not played, and the other clips play.
TEST_F(Intro, ClipNamesThatClimbOutOfTheirFolderOrAreTooLongAreRefused) {
    assets.overrideRoot = dir.path();
    const std::string tooLong(256, 'a');
    const auto file = dir.write("video/intro.json", R"({"clips": [{"video": "../../etc/clip", "sound": "/etc/passwd"},
        {"video": ")" + tooLong + R"("}, {"video": "clip1", "sound": ")" +
                                                        tooLong + R"(.wav"}],
        "music": "../m.mp3"})");
    intro.readIntroJson(ctx);
    ASSERT_EQ(intro.clips().size(), 1u);
    EXPECT_EQ(intro.clips()[0].video, "clip1");
    EXPECT_EQ(intro.clips()[0].sound, "");
    EXPECT_EQ(intro.music(), "");
    const std::string at = "[WARN ] assets: intro " + file.string() + " ";
    EXPECT_TRUE(log.contains(at + "\"clips\"[0].\"video\" refused: \"../../etc/clip\" is absolute or climbs out"))
        << log.all();
    EXPECT_TRUE(log.contains(at + "\"clips\"[0].\"sound\" refused: \"/etc/passwd\"")) << log.all();
    EXPECT_TRUE(log.contains(at + "\"clips\"[1].\"video\" refused: \"" + tooLong.substr(0, 32) +
                             "...\" (256 bytes) is longer than a file name may be"))
        << log.all();
    EXPECT_TRUE(log.contains(at + "\"clips\"[2].\"sound\" refused: ")) << log.all();
    EXPECT_TRUE(log.contains(at + "\"music\" refused: \"../m.mp3\"")) << log.all();
    EXPECT_TRUE(log.contains("intro: 1 clips after the logo")) << log.all();
}
