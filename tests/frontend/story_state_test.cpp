// The story and credits screens without a window: the extra-life rule and the points tally,
// the phases of each chapter, skipping, the auto-advance, the credits roll's timing and lines,
// where the state hands over, and the review shots.
#include "frontend/story_state.h"

#include <gtest/gtest.h>

#include "app/core/asset_locator.h"
#include "app/core/switches.h"
#include "app/game/fake_states.h"
#include "frontend/state_context.h"
#include "frontend/state_makers.h"
#include "gl/texture_cache.h"
#include "render/world/render_world.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;
using vorn::test::LogCapture;

namespace {

// Steps the points tally and the story state by hand, one call per frame of a sixtieth of a
// second, and checks what they leave behind. The tally tests work on bare player slots. The story
// tests wire a context, enter a state and then repeat update and render, reading the phase, the
// quads in the render world, the log and the successor the state asked for. That successor comes
// from recording makers, so its name tells where the flow went. The quit flag is shared by all
// states, so tests that depend on it set it themselves.
constexpr float kDt = 1.0f / 60;

// A life is due when the points pass or exactly reach a multiple of 300000. 100000 + 600000 passes
// both 300000 and 600000 and still gives one life; 300000 + 299999 stops at 599999 and gives none.
struct LifeCase {
    int from, add;
    int livesGained;
};

class ExtraLife : public ::testing::TestWithParam<LifeCase> {};

TEST_P(ExtraLife, OneLifeAtMostWhenANewMultipleIsReached) {
    const LifeCase c = GetParam();
    PlayerSlot slot;
    slot.points = c.from;
    slot.lives = 2;
    addPoints(slot, c.add);
    EXPECT_EQ(slot.points, c.from + c.add);
    EXPECT_EQ(slot.lives, 2 + c.livesGained);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtraLife,
                         ::testing::Values(LifeCase{290000, 40000, 1}, LifeCase{310000, 270000, 0},
                                           LifeCase{590000, 20000, 1}, LifeCase{100000, 600000, 1},
                                           LifeCase{450000, 0, 0}, LifeCase{0, 300000, 1}, LifeCase{299999, 0, 0},
                                           LifeCase{300000, 299999, 0}));

// The slots start with full life, worth a life bonus of 15000 at 150 points for each unit of life.
struct Tally : ::testing::Test {
    PlayerSlot slots[4];
    PointsTally tally;
    void SetUp() override {
        for (PlayerSlot& s : slots) {
            s.life = 100;
            s.lives = 3;
        }
    }
    // Frames until the step changes; the count of frames it took.
    int framesUntilStepChanges(bool confirm = false) {
        const int step = tally.step;
        int frames = 0;
        // The cap keeps a count that never ends from hanging the test.
        while (tally.step == step && frames < 100000) {
            tally.advance(slots, kDt, confirm);
            ++frames;
        }
        return frames;
    }
};

TEST_F(Tally, TwoPlayersCountAStageBonusOf40000InEightSecondsAndFinishTogether) {
    slots[0].points = 1000;
    slots[1].points = 250000;
    tally.begin(slots, 2, 40000);
    // begin pays the stage bonus into the slot at once; shown keeps the old figure and climbs
    // towards it, so the screen lags behind the real points.
    EXPECT_EQ(tally.shown[0], 1000);
    EXPECT_EQ(slots[0].points, 41000);
    EXPECT_EQ(tally.lifeBonus[1], 15000);
    const int frames = framesUntilStepChanges();
    // The count runs at 5000 points a second for each player: 40000 take 8 s, which is 480 frames.
    // One frame of tolerance covers rounding of the float sums.
    EXPECT_NEAR(frames, 480, 1);
    EXPECT_EQ(tally.step, 1);
    EXPECT_EQ(tally.shown[0], 41000);
    EXPECT_EQ(tally.shown[1], 290000);
    EXPECT_EQ(tally.bonusLeft, 0);
    // The life bonus went into the points at once: slot 1 crossed 300000 with it.
    EXPECT_EQ(slots[0].points, 56000);
    EXPECT_EQ(slots[1].points, 305000);
    EXPECT_EQ(slots[1].lives, 4);
    // 15000 points take three seconds.
    EXPECT_NEAR(framesUntilStepChanges(), 180, 1);
    EXPECT_EQ(tally.step, 2);
    EXPECT_EQ(tally.shown[1], 305000);
    EXPECT_EQ(tally.lifeBonus[1], 0);
}

TEST_F(Tally, ConfirmEndsTheStageCountAtOnceAndAddsTheLifeBonusOnce) {
    slots[0].points = 290000;
    slots[0].life = 40;
    tally.begin(slots, 1, 50000);
    // The extra life comes with the payment in begin, before anything has been counted on the
    // screen.
    EXPECT_EQ(slots[0].lives, 4) << "the stage bonus crossed 300000";
    tally.advance(slots, kDt, false);
    tally.advance(slots, kDt, true);
    EXPECT_EQ(tally.step, 1);
    EXPECT_EQ(tally.shown[0], 340000);
    // The end of the stage step pays the life bonus, 40 x 150 = 6000, on top of 340000. No
    // multiple of 300000 lies between, so the lives stay at 4.
    EXPECT_EQ(slots[0].points, 346000);
    EXPECT_EQ(slots[0].lives, 4);
    // advance returns true from the call that finishes the life step, the end of the whole count.
    EXPECT_TRUE(tally.advance(slots, kDt, true));
    EXPECT_EQ(tally.step, 2);
    EXPECT_EQ(tally.shown[0], 346000);
}

TEST_F(Tally, ConfirmInTheFrameTheCountEndsByItselfAddsTheLifeBonusOnce) {
    slots[0].points = 0;
    // A frame counts 5000 / 60 = 83.3 points, so this bonus runs out in the very call that also
    // carries the confirm. Handling both ends would pay 15000 twice or skip the life step.
    tally.begin(slots, 1, 83); // one frame's worth of points
    tally.advance(slots, kDt, true);
    EXPECT_EQ(tally.step, 1);
    EXPECT_EQ(slots[0].points, 83 + 15000);
}

TEST_F(Tally, WithoutPlayersTheStageStepWaitsForConfirmAndTheLifeStepEndsAtOnce) {
    tally.begin(slots, 0, 40000);
    // With no player there is nothing to count down, and some 16 seconds of frames do not move the
    // step.
    for (int i = 0; i < 1000; ++i) tally.advance(slots, kDt, false);
    EXPECT_EQ(tally.step, 0);
    tally.advance(slots, kDt, true);
    EXPECT_EQ(tally.step, 1);
    EXPECT_TRUE(tally.advance(slots, kDt, false));
    EXPECT_EQ(tally.step, 2);
}

// Wires a story state to a context without textures or a map model. start replaces the state of an
// earlier start, while the context, with its points, life and log, carries over.
struct Story : ::testing::Test, test::StateContext {
    LogCapture log;
    std::unique_ptr<StoryState> story;

    void SetUp() override {
        test::installRecordingMakers(ctx);
        lang.strings["story.chapter1_1"] = "THE FIRST CAPTION IS LONG ENOUGH FOR A SHOT.";
        lang.strings["story.chapter1_2"] = "SHORT ONE.";
        lang.strings["story.stage_3"] = "THE MARKET";
        lang.strings["story.completed"] = " CLEARED";
        lang.strings["story.next_stage_3"] = "THE OLD TOWN";
        ctx.players = 1;
        ctx.slots[0].points = 1000;
        // A life of 60 is worth 9000 points and is below the full 100, so a refill on leaving can
        // be seen.
        ctx.slots[0].life = 60;
        ctx.slots[0].hero = "max";
        ctx.stageIndex = 6;
        settings.musicVolume = 0;
    }
    void start(int mode) {
        story = std::make_unique<StoryState>(mode);
        story->enter(ctx);
    }
    void frame(bool confirm = false, float dt = kDt) {
        input.keys[size_t(Key::Return)] = confirm ? 1 : 0;
        // The last argument is the same time in ticks of 12.5 ms: a sixtieth of a second is 1.33
        // ticks.
        story->update(ctx, dt, dt / 0.0125f);
        // The keys are copied after the update, so a key going down counts as new for one frame.
        // Copied before it, no press would be seen.
        input.keysPrev = input.keys;
        // Cleared before drawing, so the quads the tests count belong to this frame alone.
        world.clear();
        story->render(ctx);
    }
    // Frames until the phase differs from the one in force (or the state asked for a successor).
    int framesInPhase(int limit = 100000) {
        const int phase = story->phase();
        int n = 0;
        // A state may ask for a successor or quit without changing its phase, so both end the loop
        // as well.
        while (story->phase() == phase && !ctx.nextState && !ctx.quit && n < limit) {
            frame();
            ++n;
        }
        return n;
    }
    // A press of Return, and the frame on which it is let go.
    void press() {
        // The second frame releases Return; without it the next press would look like a held key
        // and be ignored.
        frame(true);
        frame();
    }
    std::string asked() const { return ctx.nextState ? ctx.nextState->name() : std::string(); }
    size_t quadsOfKind(QuadKind kind) const {
        size_t n = 0;
        for (const Quad2D& q : world.quads) n += q.kind == kind;
        return n;
    }
};

TEST_F(Story, ChaptersWithoutPicturesStartOnTheMap) {
    for (int mode : {0, 3, 4}) {
        start(mode);
        EXPECT_EQ(story->phase(), StoryState::MapScreen) << mode;
        EXPECT_EQ(story->pictureCount(), 0);
        EXPECT_TRUE(log.contains("story: chapter " + std::to_string(mode) + " (0 images)"));
        EXPECT_TRUE(log.contains("story: map.glb missing"))
            << "no model in this context: a warning, the screen goes on";
    }
}

TEST_F(Story, ChapterOneShowsThreePicturesThenTheMap) {
    start(1);
    EXPECT_EQ(story->phase(), StoryState::Pictures);
    EXPECT_EQ(story->pictureCount(), 3);
    EXPECT_EQ(story->pictureName(), "inter01.bmp");
    // Each picture takes its 12 s fade.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(story->pictureIndex(), k);
        while (story->pictureIndex() == k && story->phase() == StoryState::Pictures) frame();
    }
    EXPECT_EQ(story->phase(), StoryState::MapScreen);
    EXPECT_TRUE(story->mapMade());
}

TEST_F(Story, CaptionsAreTypedOneLetterEachSeventyMilliseconds) {
    start(1);
    for (int i = 0; i < 60; ++i) frame();
    // 1 s at 60 frames: a letter every fifth frame (each 0.0833 s).
    EXPECT_EQ(story->typedChars(), 12);
    // "THE FIRST CA": ten letters drawn, the blanks take none.
    size_t letters = 0;
    for (const Quad2D& q : world.quads) letters += q.glyph;
    EXPECT_EQ(letters, 10u);
}

TEST_F(Story, ChapterFivePlaysItsPicturesAndThenTheCreditsNotTheMap) {
    start(5);
    EXPECT_EQ(story->pictureCount(), 4);
    // The phase stays the same from picture to picture, so one call runs through all four.
    framesInPhase(); // 4 x 12 s
    EXPECT_EQ(story->phase(), StoryState::Credits);
    EXPECT_FALSE(story->mapMade());
    EXPECT_FLOAT_EQ(story->creditsY(), 500);
}

TEST_F(Story, ConfirmOnAPictureOfChapterFiveEndsTheStateThroughTheFlow) {
    start(5);
    // 800 frames are 13.3 s, past the first picture's 12 s and well inside the second.
    for (int i = 0; i < 800; ++i) frame(); // on the second picture
    ASSERT_EQ(story->pictureIndex(), 1);
    frame(true);
    EXPECT_EQ(story->phase(), StoryState::Finished);
    EXPECT_EQ(asked(), "menu") << "the last chapter leads to the menu";
    EXPECT_FALSE(story->mapMade());
}

TEST_F(Story, ConfirmOnAPictureOfAnotherChapterGoesToTheMap) {
    start(2);
    frame();
    // One confirm on the first picture passes over the remaining ones too.
    frame(true);
    EXPECT_EQ(story->phase(), StoryState::MapScreen);
    EXPECT_FALSE(ctx.nextState);
}

TEST_F(Story, AKeyHeldFromTheScreenBeforeDoesNotSkipTheFirstPicture) {
    // Return is down in both key sets, which means held and not newly pressed. The update below is
    // called directly because frame would write the key itself.
    input.keys[size_t(Key::Return)] = 1;
    input.keysPrev = input.keys;
    start(1);
    story->update(ctx, kDt, 1); // still held
    EXPECT_EQ(story->phase(), StoryState::Pictures);
    frame(false);
    frame(true); // pressed anew
    EXPECT_EQ(story->phase(), StoryState::MapScreen);
}

TEST_F(Story, AutoplayWithFourStepsAdvancesAThirtyMillisecondFrameByATenthOfASecond) {
    // The overrides must be in place before start, since enter already logs the auto-advance.
    SwitchOverride autoplay(Switch::Autoplay, "1");
    SwitchOverride steps(Switch::SimSteps, "4");
    start(StoryState::kCreditsMode);
    EXPECT_TRUE(log.contains("story: chapter 6 (0 images) (auto-advance)"));
    story->update(ctx, 0.03f, 2.4f);
    // Four steps of 0.03 s would be 0.12 s, but the frame is capped at 0.1 s. That is 8 ticks of
    // 0.6 pixels, so the roll moves from 500 to 495.2.
    EXPECT_FLOAT_EQ(story->creditsY(), 500 - 0.6f * 8);
}

// In the classic pipeline the map screen's lines stand over the map's blocks and its grey
// ground: each line (the heading, the counts, the next stage and the prompt) has a dark box
// of its own under it. The modern pipeline's story map makes its own boxes.
TEST_F(Story, TheClassicMapScreenPutsEachLineOnADarkBox) {
    start(4);
    ASSERT_EQ(story->phase(), StoryState::MapScreen);
    press(); // the stage bonus at once
    press(); // the life bonus: the count is done
    frame();
    ASSERT_EQ(story->tally().step, 2);
    auto boxes = [&] {
        std::vector<const Quad2D*> out;
        for (const Quad2D& q : world.quads)
            if (!q.texture && !q.glyph && q.colour[0] == 0xCC000000u) out.push_back(&q);
        return out;
    };
    // Every letter lies on a box drawn before it.
    size_t letters = 0;
    for (size_t i = 0; i < world.quads.size(); ++i) {
        const Quad2D& q = world.quads[i];
        if (!q.glyph) continue;
        ++letters;
        bool backed = false;
        // Searching just the quads before the letter matters: a box drawn later would cover it.
        // Corner 0 is the top left and corner 2 the bottom right, so the whole letter must lie
        // inside one box.
        for (size_t j = 0; j < i && !backed; ++j) {
            const Quad2D& b = world.quads[j];
            backed = !b.texture && !b.glyph && b.pos[0].x <= q.pos[0].x && b.pos[0].y <= q.pos[0].y &&
                     b.pos[2].x >= q.pos[2].x && b.pos[2].y >= q.pos[2].y;
        }
        EXPECT_TRUE(backed) << "letter " << i << " at " << q.pos[0].x << "," << q.pos[0].y;
    }
    // Guards the loop above, which would pass on a screen without letters.
    EXPECT_GT(letters, 20u);
    EXPECT_GE(boxes().size(), 4u) << "the heading, the points, the next stage and its name";

    // Drawn again without an update, so the pipeline flag is the one thing that differs from the
    // frame before.
    world.clear();
    world.modern = true;
    story->render(ctx);
    EXPECT_TRUE(boxes().empty()) << "the modern story map boxes its lines itself";
    world.modern = false;
}

TEST_F(Story, TheMapScreenCountsSlidesAndFinishesByItselfUnderAutoplay) {
    SwitchOverride autoplay(Switch::Autoplay, "1");
    start(2);
    // The confirm leaves the pictures, and the stage bonus of 60000 is in the points as soon as
    // the map opens: 1000 + 60000.
    frame(true);
    ASSERT_EQ(story->phase(), StoryState::MapScreen);
    EXPECT_EQ(story->title(), "THE MARKET CLEARED");
    EXPECT_EQ(story->nextStageName(), "THE OLD TOWN");
    EXPECT_EQ(ctx.slots[0].points, 61000);
    // A district's state is 1 while it is the current one and 2 once it is done; the end of the
    // count moves the mark from district 2 to 3.
    EXPECT_EQ(story->districtState(2), 1);
    EXPECT_TRUE(story->districtShown(2));
    EXPECT_FALSE(story->districtShown(3));
    EXPECT_EQ(world.overlayState.chapter, 2);
    EXPECT_GT(quadsOfKind(QuadKind::StoryText), 0u);

    framesInPhase(); // the count, the hold and the slide
    EXPECT_EQ(story->tally().step, 2);
    EXPECT_EQ(story->districtState(2), 2);
    EXPECT_EQ(story->districtState(3), 1);
    EXPECT_TRUE(story->districtShown(3));
    EXPECT_FLOAT_EQ(story->slide(), 640);
    EXPECT_EQ(asked(), "stage:stage4") << "the flow goes on with the stage after stage3c";
    EXPECT_EQ(ctx.slots[0].points, 61000 + 9000);
    const Vec3 end = chapterView(2).eyeEnd;
    EXPECT_NEAR(story->eye().x, end.x, 1.0f) << "the camera glided on";
}

TEST_F(Story, TheHeadingSlidesRightAtTwoHundredFortyPixelsASecondAfterTwoSeconds) {
    start(0);
    press();     // ends the count
    // Return is let go by the first frame of the loop below, so no frame of the hold is lost
    // before the counting starts.
    frame(true); // ends the life bonus
    ASSERT_EQ(story->tally().step, 2);
    int held = 0;
    while (story->slide() == 0 && held < 1000) {
        frame();
        ++held;
    }
    // The tolerance of two and a half frames allows for the frame that ends the count and the one
    // in which the slide first shows.
    EXPECT_NEAR(held * kDt, 2.0f, 2.5f * kDt);
    const float from = story->slide();
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NEAR(story->slide() - from, 240, 0.5f);
    EXPECT_FALSE(ctx.nextState) << "without autoplay the screen waits for a key";
    frame(true);
    EXPECT_EQ(asked(), "stage:stage4");
}

TEST_F(Story, WithTheContinuePromptAnyKeyLeavesTheFinishedMap) {
    ctx.gameplay.continuePrompt = true;
    lang.strings["menu.press_any_key_to_continue"] = "PRESS ANY KEY";
    start(3);
    press();
    press();
    ASSERT_EQ(story->tally().step, 2);
    frame();
    EXPECT_FALSE(ctx.nextState);
    // frame writes Return and no other key, so Space is set here and reaches the update as a new
    // press.
    input.keys[size_t(Key::Space)] = 1;
    frame();
    EXPECT_EQ(asked(), "stage:stage4");
}

TEST_F(Story, ChapterFourEndsWithDistrictFiveCurrentAndItsArrowsShown) {
    start(4);
    press();
    frame(true);
    EXPECT_EQ(story->tally().step, 2);
    EXPECT_EQ(story->districtState(4), 2);
    EXPECT_EQ(story->districtState(5), 1);
    EXPECT_TRUE(story->districtShown(5));
}

// The refill depends on the map having been opened, not on the count being over: chapter 3 starts
// on the map and is left at once, yet the life goes to 100.
TEST_F(Story, LeavingAfterTheMapRefillsTheLifeButNotFromThePicturesOrTheCredits) {
    start(1);
    frame();
    story->exit(ctx);
    EXPECT_EQ(ctx.slots[0].life, 60);
    start(StoryState::kCreditsMode);
    story->exit(ctx);
    EXPECT_EQ(ctx.slots[0].life, 60);
    start(3);
    story->exit(ctx);
    EXPECT_EQ(ctx.slots[0].life, 100);
}

TEST_F(Story, TheBuiltInCreditsRollFortyFiveSecondsAndEndBackInTheMenu) {
    EXPECT_FLOAT_EQ(creditsHeight(ctx), 1360);
    start(StoryState::kCreditsMode);
    EXPECT_STREQ(story->name(), "credits");
    setQuitAfterCredits(false);
    int frames = framesInPhase();
    EXPECT_EQ(story->phase(), StoryState::Finished);
    // The roll starts at 500 and ends 300 past the list's height: 500 + 1360 + 300 = 2160 pixels
    // at 48 a second make 45 s.
    EXPECT_NEAR(frames * kDt, 45.0f, 0.05f);
    // Finished is reached one frame before the successor is asked for when the roll runs out by
    // itself.
    EXPECT_FALSE(ctx.nextState);
    frame();
    EXPECT_EQ(asked(), "menu");
    EXPECT_FALSE(ctx.quit);
}

TEST_F(Story, CreditsAfterQuitCloseTheGame) {
    setQuitAfterCredits(true);
    start(StoryState::kCreditsMode);
    frame();
    frame(true);
    EXPECT_TRUE(ctx.quit);
    EXPECT_FALSE(ctx.nextState);
    EXPECT_TRUE(log.contains("story: the credits are over - the game closes"));
    // The flag outlives this test, so it is put back for whichever runs next.
    setQuitAfterCredits(false);
}

TEST_F(Story, ACreditLineIsDrawnOnlyStrictlyInsideTheScreenBand) {
    lang.strings["credits.only"] = "ONE LINE";
    config.credits = {{"credits.only", 40, 1}};
    // The list's height is the 20 above its first line plus this entry's 40; the logo follows at
    // that height.
    EXPECT_FLOAT_EQ(creditsHeight(ctx), 60);
    start(StoryState::kCreditsMode);
    // The line stands at 20 + creditsY: 520 at the start, below the band.
    frame();
    EXPECT_EQ(quadsOfKind(QuadKind::CreditRole), 0u);
    while (story->creditsY() + 20 >= 500) frame();
    EXPECT_EQ(quadsOfKind(QuadKind::CreditRole), 7u) << "ONE LINE has seven letters";
    // The roll stops with the logo (60 down the list) in the middle of the screen, 112 from
    // the top: the line stays above it, at 72, to the end.
    while (story->phase() == StoryState::Credits) {
        frame();
        if (story->phase() == StoryState::Credits) {
            EXPECT_EQ(quadsOfKind(QuadKind::CreditRole), 7u) << story->creditsY();
        }
    }
    // creditsY runs on below zero to time the end, while the shown position stops at 52: the logo
    // at 52 + 60 = 112 and the line at 52 + 20 = 72.
    EXPECT_FLOAT_EQ(creditsShownY(ctx, story->creditsY()), 112 - 60);
    EXPECT_LE(story->creditsY(), -(60 + 300));
    // A frame moves the roll by 0.8 pixels, so it ends less than one pixel past the limit.
    EXPECT_GT(story->creditsY(), -(60 + 300) - 1);
}

TEST_F(Story, AnEmptyConfiguredListFallsBackToTheBuiltInOne) {
    config.credits.clear();
    EXPECT_EQ(creditLines(ctx).size(), 30u);
    EXPECT_EQ(creditLines(ctx).front().key, "credits.staff");
    config.credits = {{"credits.x", 10, 0}};
    // A configured list replaces the built-in one completely, even with a single entry whose key
    // has no text.
    EXPECT_EQ(creditLines(ctx).size(), 1u);
}

TEST_F(Story, ReviewShotsWaitForThirtyLettersOfTheCaption) {
    const std::string folder = testing::TempDir() + "story_shots";
    SwitchOverride shots(Switch::Shots, folder.c_str());
    start(1);
    int shotFrame = -1;
    // The limit is 1500 frames, 25 s, a little more than the 24 s of two pictures.
    for (int i = 0; i < 12.5f * 60 * 2 && story->pictureIndex() < 2; ++i) {
        frame();
        if (!ctx.shotRequest.empty()) {
            EXPECT_NE(ctx.shotRequest.find("_story1_image1.png"), std::string::npos) << ctx.shotRequest;
            EXPECT_EQ(shotFrame, -1) << "one shot per picture";
            EXPECT_GE(story->typedChars(), 30);
            shotFrame = i;
            // Emptied by hand so that a second request for the same picture would be noticed.
            ctx.shotRequest.clear();
        }
    }
    EXPECT_GE(shotFrame, 0);
    EXPECT_EQ(story->pictureIndex(), 2) << "the second caption is too short for its shot";
}

TEST_F(Story, PictureNamesThatLeaveTheTextureFoldersAreRefused) {
    AssetLocator locator;
    gl::TextureCache textures(locator);
    ctx.textures = &textures;
    for (const char* bad : {"../inter01.bmp", "/etc/inter01.bmp", "x/../../inter01.bmp"}) {
        // A refused name and a missing file both give null, so the log line is what tells them
        // apart.
        EXPECT_EQ(storyTexture(ctx, bad), nullptr);
        EXPECT_TRUE(log.contains(std::string("assets: story picture refused: \"") + bad)) << bad;
    }
    EXPECT_EQ(storyTexture(ctx, "inter01.bmp"), nullptr) << "no such file here";
    EXPECT_FALSE(log.contains("refused: \"inter01.bmp"));
    // The cache is a local that dies before the fixture's context, which must not keep pointing at
    // it.
    ctx.textures = nullptr;
}

TEST_F(Story, StateMakersGiveTheStoryAndTheCredits) {
    auto credits = makeCreditsState(ctx);
    ASSERT_TRUE(credits);
    EXPECT_STREQ(credits->name(), "credits");
    auto chapter = makeStoryState(ctx, 9);
    ASSERT_TRUE(chapter);
    EXPECT_STREQ(chapter->name(), "story");
    EXPECT_EQ(static_cast<StoryState&>(*chapter).mode(), 5);
    EXPECT_TRUE(log.contains("[WARN ] story: there is no chapter 9 (0 to 5): chapter 5 instead")) << log.all();
    // The made state is a temporary that lives to the end of this statement, long enough to read
    // its mode.
    EXPECT_EQ(static_cast<StoryState&>(*makeStoryState(ctx, -2)).mode(), 0);
    EXPECT_TRUE(log.contains("story: there is no chapter -2 (0 to 5): chapter 0 instead"));
    // A fresh capture is needed because the first one already holds both warnings.
    LogCapture quiet;
    makeStoryState(ctx, 5);
    makeStoryState(ctx, 0);
    EXPECT_FALSE(quiet.contains("story: there is no chapter")) << "a chapter in range says nothing";
}

} // namespace
