// The cards' timelines and placement, without GL: when a card draws at all, what it draws
// with at the edges of its timeline, and the GAME OVER grade's progress.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/cards/game_over_screen.h"
#include "frontend/cards/stage_titles.h"

using namespace vorn::cards;

namespace {

SwipeTitle swipeCard() {
    SwipeTitle c;
    c.name = "stage1";
    c.canvas = {512, 160};
    c.origin = {256, 80};
    c.refHeight = 640;
    c.bandStroke = {{256, 74}, 4, 440};
    c.label.languages = {"en", "it"};
    c.label.wipes = {{176, 336}, {180, 300}};
    return c;
}

HitsTitle hitsCard() {
    HitsTitle c;
    c.name = "stage1";
    c.canvas = {512, 160};
    c.origin = {256, 80};
    c.refHeight = 640;
    c.letters = {{{100, 70}, {80, 40, 120, 100}, 4}, {{150, 70}, {130, 40, 170, 100}, 7}};
    return c;
}

TitleFields atFrame(float frame, float seconds = 6.4f) {
    TitleFields f;
    f.seconds = seconds;
    f.progress = frame / (30 * seconds);
    return f;
}

} // namespace

TEST(CardEasing, BothCurvesRunFromZeroToOneAndClamp) {
    for (float k : {3.0f, 4.0f, 4.5f}) {
        EXPECT_NEAR(easeIn(0, k), 0, 1e-6);
        EXPECT_NEAR(easeIn(1, k), 1, 1e-6);
        EXPECT_NEAR(easeOut(0, k), 0, 1e-6);
        EXPECT_NEAR(easeOut(1, k), 1, 1e-6);
        EXPECT_NEAR(easeIn(-2, k), 0, 1e-6);
        EXPECT_NEAR(easeOut(7, k), 1, 1e-6);
        // Ease-in starts slowly, ease-out quickly.
        EXPECT_LT(easeIn(0.5f, k), 0.5f);
        EXPECT_GT(easeOut(0.5f, k), 0.5f);
    }
}

// The swipe card of the default look (192 frames): the band starts at frame 6, the exit at
// 160, and nothing is drawn after frame 176.
TEST(SwipeTimeline, TheEdgesOfTheDefaultCard) {
    const SwipeTitle card = swipeCard();
    const SwipeLook look;
    struct Case {
        float frame;
        bool drawn;
    } cases[] = {{0, false}, {5.9f, false}, {6, true}, {100, true}, {176, true}, {176.2f, false}, {191, false}};
    for (const Case& c : cases)
        EXPECT_EQ(swipeFrame(card, look, atFrame(c.frame), 1280, 720).has_value(), c.drawn) << c.frame;
    EXPECT_FALSE(swipeFrame(card, look, TitleFields{}, 1280, 720)) << "progress below 0";
    EXPECT_FALSE(swipeFrame(card, look, atFrame(50), 0, 720));
    EXPECT_FALSE(swipeFrame(card, look, atFrame(50), 1280, 0));
}

TEST(SwipeTimeline, TheClocksOfBandSprayLabelAndExit) {
    const SwipeTitle card = swipeCard();
    const SwipeLook look;
    const auto start = swipeFrame(card, look, atFrame(6), 1280, 720);
    ASSERT_TRUE(start);
    EXPECT_NEAR(start->head, 0, 1e-6);
    EXPECT_LT(start->kf, 0) << "the spray's clock starts at frame 16";
    EXPECT_FALSE(start->labelOn);
    const auto swept = swipeFrame(card, look, atFrame(19), 1280, 720);
    EXPECT_NEAR(swept->head, 1, 1e-6);
    EXPECT_NEAR(swept->kf, 3, 1e-4);
    const auto label = swipeFrame(card, look, atFrame(20), 1280, 720);
    EXPECT_TRUE(label->labelOn);
    EXPECT_NEAR(label->labelIn, 176, 1e-3) << "the wipe starts at its from";
    EXPECT_NEAR(label->tickHead, 0, 1e-6);
    EXPECT_NEAR(swipeFrame(card, look, atFrame(23), 1280, 720)->tickHead, 1, 1e-6);
    // The drift passes zero halfway between the sweep's end and the exit.
    EXPECT_NEAR(swipeFrame(card, look, atFrame(89.5f), 1280, 720)->drift[0], 0, 1e-3);
    const auto exit = swipeFrame(card, look, atFrame(168), 1280, 720);
    EXPECT_NEAR(exit->ke, 8, 1e-3);
    EXPECT_GT(exit->tail, 0);
    EXPECT_NEAR(exit->wipeOut, 1, 1e-6);
    EXPECT_GE(exit->kf, 0);
    EXPECT_LT(swipeFrame(card, look, atFrame(172), 1280, 720)->kf, 0) << "the spray vanishes at frame 172";
}

TEST(SwipeTimeline, HeldCardsNeverExit) {
    const SwipeTitle card = swipeCard();
    SwipeLook held;
    held.hold = true;
    const auto late = swipeFrame(card, held, atFrame(191), 1280, 720);
    ASSERT_TRUE(late);
    EXPECT_LT(late->ke, -1e8);
    EXPECT_EQ(late->tail, 0);

    // Held by the world: the GAME OVER's clock, even with no title progress; the label and
    // its tick only when the world asks for them.
    TitleFields over;
    over.gameOver = true;
    over.gameOverSeconds = 30.0f;
    const auto gameOver = swipeFrame(card, SwipeLook{}, over, 1280, 720);
    ASSERT_TRUE(gameOver);
    EXPECT_TRUE(gameOver->heldByWorld);
    EXPECT_NEAR(gameOver->t, 900, 1e-3);
    EXPECT_FALSE(gameOver->labelOn);
    over.gameOverLabel = true;
    EXPECT_TRUE(swipeFrame(card, SwipeLook{}, over, 1280, 720)->labelOn);
    over.gameOverSeconds = 0.1f; // frame 3: the band has not started
    EXPECT_FALSE(swipeFrame(card, SwipeLook{}, over, 1280, 720));
}

// The hits card (192 frames): the exit begins at 160, the halves slide from 163 over 12
// frames, and nothing is drawn after frame 177.
TEST(HitsTimeline, TheEdgesOfTheDefaultCard) {
    const HitsTitle card = hitsCard();
    const HitsLook look;
    struct Case {
        float frame;
        bool drawn;
    } cases[] = {{0, true}, {159, true}, {177, true}, {177.2f, false}, {191, false}};
    for (const Case& c : cases)
        EXPECT_EQ(hitsFrame(card, look, atFrame(c.frame), 1280, 720).has_value(), c.drawn) << c.frame;
    EXPECT_FALSE(hitsFrame(card, look, TitleFields{}, 1280, 720));
    const auto cut = hitsFrame(card, look, atFrame(162), 1280, 720);
    EXPECT_LT(cut->breakUp, -1) << "no break-up before three frames of exit";
    EXPECT_EQ(cut->slideEase, 0);
    const auto sliding = hitsFrame(card, look, atFrame(175), 1280, 720);
    EXPECT_NEAR(sliding->slideEase, 1, 1e-6);
    EXPECT_NEAR(sliding->breakUp, 1.1f * 12 / 14 - 0.05f, 1e-5);
}

TEST(HitsTimeline, ShakeUnderlineAndLabel) {
    HitsTitle card = hitsCard();
    card.underlineAt = 10;
    const HitsLook look;
    // No letter has landed a whole frame before frame 5: no jolt.
    const auto early = hitsFrame(card, look, atFrame(4.5f), 1280, 720);
    EXPECT_EQ(early->shake[0], 0);
    EXPECT_EQ(early->shake[1], 0);
    EXPECT_EQ(early->head, -1);
    EXPECT_FALSE(early->labelOn);
    // The first letter's jolt at its full strength one frame after it lands.
    const auto jolt = hitsFrame(card, look, atFrame(5), 1280, 720);
    EXPECT_NEAR(jolt->shake[0], 5, 1e-4);
    EXPECT_NEAR(jolt->shake[1], 5 * std::sin(1.0f), 1e-4);
    const auto under = hitsFrame(card, look, atFrame(15), 1280, 720);
    EXPECT_NEAR(under->head, 1, 1e-6);
    EXPECT_TRUE(under->labelOn);
    EXPECT_NEAR(under->zoom, 1 + 7 * look.zoom, 1e-6) << "the zoom starts two frames before the underline";
    card.letters.clear();
    const auto none = hitsFrame(card, look, atFrame(50), 1280, 720);
    EXPECT_EQ(none->shake[0], 0);
}

TEST(CardPlacement, SizedByTheHeightAndShrunkOnlyWhenTooWide) {
    // fitWidth 0: only the height counts, even on a narrow window.
    const CardPlacement tall = placeCard({512, 160}, {256, 80}, 640, 0, 0.84f, 0.42f, 0, 200, 720);
    EXPECT_NEAR(tall.px, 720.0f / 640, 1e-6);
    // Too wide for 84 % of the width: px shrinks so the card fits.
    const CardPlacement narrow = placeCard({512, 160}, {256, 80}, 640, 512, 0.84f, 0.42f, 0, 400, 720);
    EXPECT_NEAR(narrow.px * 512, 400 * 0.84f, 1e-3);
    const CardPlacement wide = placeCard({512, 160}, {256, 80}, 640, 512, 0.84f, 0.42f, 0, 1280, 720);
    EXPECT_NEAR(wide.px, 720.0f / 640, 1e-6);
    EXPECT_NEAR(wide.centre[0], 640, 1e-6);
    EXPECT_NEAR(wide.centre[1], 720 * 0.42f, 1e-4);
    // The scissor: the canvas around the centre, grown by 4 px, whole pixels, on the screen.
    EXPECT_EQ(wide.scissor[0], int(640 - 256 * wide.px - 4));
    EXPECT_EQ(wide.scissor[2], int(640 + 256 * wide.px + 4 + 1));
    EXPECT_EQ(tall.scissor[0], 0);
    EXPECT_EQ(tall.scissor[2], 200);
    // A card placed off the screen is empty.
    EXPECT_TRUE(placeCard({512, 160}, {2000, 80}, 640, 0, 0.84f, 0.42f, 0, 400, 720).empty());
}

TEST(CardDrops, InFlightOnlyDuringTheirFlightAndAtMostSixtyFour) {
    std::vector<TitleDrop> drops;
    for (int i = 0; i < 70; ++i) drops.push_back({{float(i), 0}, {1, 0}, 10, 4, 5, float(i % 2)});
    const DropsInFlight at0 = dropsInFlight(drops, 0);
    EXPECT_EQ(at0.count, 35) << "the drops starting at frame 1 are not yet in flight";
    const DropsInFlight at1 = dropsInFlight(drops, 1);
    EXPECT_EQ(at1.count, 64);
    EXPECT_NEAR(at1.segments[63][0], 63 - 10 * std::pow(1 - 0.35f / 6, 2.0f), 1e-4) << "the first 64 in card order";
    EXPECT_EQ(dropsInFlight(drops, 6).count, 0) << "every drop has landed";
    EXPECT_NEAR(at1.halfWidths[0], 1.6f, 1e-6);
    // The segment ends where the drop lands once its flight is over.
    const DropsInFlight last = dropsInFlight({{{10, 20}, {0, 1}, 30, 1, 4, 0}}, 3.9f);
    EXPECT_NEAR(last.segments[0][3], 20 - 30 * std::pow(1 - 4.9f / 5, 2.0f), 1e-4);
    EXPECT_NEAR(last.halfWidths[0], 0.5f, 1e-6) << "at least one px wide";
}

TEST(CardLabels, TheLanguageChoosesTheChannelAndTheWipe) {
    TitleLabels l;
    l.languages = {"en", "it", "en"};
    l.wipes = {{1, 2}, {3, 4}, {5, 6}};
    EXPECT_EQ(l.index("it"), 1);
    EXPECT_EQ(l.index("en"), 2) << "the last of equals";
    EXPECT_EQ(l.index("de"), 0) << "an unknown language: the first";
    EXPECT_EQ(l.wipe(1), std::make_pair(3.0f, 4.0f));
    EXPECT_EQ(l.wipe(7), std::make_pair(0.0f, 0.0f));
}

TEST(CardStroke, PositionAlongTheAxis) {
    const TitleStroke flat{{100, 50}, 0, 40};
    EXPECT_NEAR(flat.along(80, 50), 0, 1e-4) << "the tail";
    EXPECT_NEAR(flat.along(120, 70), 40, 1e-4) << "the head, whatever the distance across";
    // A positive angle runs up to the right with y pointing down.
    const TitleStroke up{{0, 0}, 90, 0};
    EXPECT_NEAR(up.along(0, -10), 10, 1e-4);
}

TEST(GameOverGrade, ProgressZoomAndBlurRadius) {
    const GameOverLook look;
    const GameOverGrade first = gameOverGrade(look, 0, 1920, 1080);
    EXPECT_EQ(first.u, 0);
    EXPECT_EQ(first.zoomFactor, 1);
    EXPECT_EQ(first.blur, 0);
    const GameOverGrade in = gameOverGrade(look, 1, 1920, 1080);
    EXPECT_NEAR(in.u, 1, 1e-6);
    EXPECT_NEAR(in.blur, 22, 1e-4);
    EXPECT_NEAR(in.blur4, 5.5f, 1e-4);
    EXPECT_NEAR(gameOverGrade(look, 0.5f, 1920, 1080).u, 0.5f, 1e-6);
    EXPECT_NEAR(gameOverGrade(look, 7, 1920, 1080).zoomFactor, 1.035f, 1e-6);
    EXPECT_NEAR(gameOverGrade(look, 60, 1920, 1080).zoomFactor, 1.035f, 1e-6);
    // The radius follows the height, so the look is the same at every size.
    EXPECT_NEAR(gameOverGrade(look, 1, 3840, 2160).blur, 44, 1e-4);
    const GameOverGrade thin = gameOverGrade(look, 1, 1, 7);
    EXPECT_EQ(thin.quarterWidth, 1);
    EXPECT_EQ(thin.quarterHeight, 1);
    const GameOverGrade odd = gameOverGrade(look, 1, 1283, 721);
    EXPECT_EQ(odd.quarterWidth, 320);
    EXPECT_EQ(odd.quarterHeight, 180);
}
