// The menu's text helpers, the front end's state makers and the update prompt's link.
#include "frontend/menu_text.h"

#include <gtest/gtest.h>

#include "app/game/game_context.h"
#include "frontend/key_names.h"
#include "frontend/state_makers.h"
#include "frontend/update_link.h"
#include "render/bitmap_font.h"
#include "render/localization.h"
#include "support/test_support.h"
#include "update/updater.h"

using namespace vorn;
using namespace vorn::frontend;

// Checks the front end's small helpers by calling them directly, without a window. The text
// helpers are given fixed input and compared with the exact string they return. The state makers
// are watched through one quit flag that outlives the states, so the order of the calls in that
// test matters. The update prompt is checked in two halves: the link must copy the updater's
// fields into a view and write answers back, and promptWanted must decide from such a view alone.
TEST(FitToFont, MakesCapitalsOfTheLettersAndMarksAccentedVowels) {
    // The sharp s case splits its literal because a hex escape takes every hex digit after it: an
    // e written straight after 9F would become part of the escape.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"citt\xC3\xA0-\xC3\xA8", "CITTA' E'"},                               // grave a, a hyphen, grave e
        {"\xC3\x80\xC3\x89\xC3\x88\xC3\x8C\xC3\x92\xC3\x99", "A'E'E'I'O'U'"}, // the capitals too
        {"stra\xC3\x9F"
         "e",
         "STRAE"},                // a sharp s is dropped
        {"a\tb\nc!d", "A B\nCD"}, // a tab a blank, a newline kept, ! dropped
        {"\xE2\x82\xAC 5", " 5"}, // a three-byte sign is dropped
        {"end\xC3", "END"},       // a lead byte at the end
    };
    for (const Case& c : cases) EXPECT_EQ(fitToFont(c.in, kMenuLetters), c.out) << c.in;
    EXPECT_EQ(fitToFont("why? yes!", kInfoLetters), "WHY? YES!") << "the info font has ? and !";
}

TEST(WrapText, FillsLinesUpToTheWidth) {
    BitmapFont font; // monospaced: 10 a letter with spacing 0
    font.init(nullptr, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 1, 0, 0, 10, 10, 256, 256);
    using Lines = std::vector<std::string>;
    // An empty line inside the text is kept as an empty entry, while a wholly empty text gives no
    // lines at all.
    EXPECT_EQ(wrapText("A\n\nB", font, 0, 100), (Lines{"A", "", "B"}));
    EXPECT_EQ(wrapText("AAA BBB CCC", font, 0, 70), (Lines{"AAA BBB", "CCC"}));
    // "AAA BBB" is seven characters with its blank, so 70 wide: it fits a width of exactly 70 and
    // breaks at 69.
    EXPECT_EQ(wrapText("AAA BBB CCC", font, 0, 69), (Lines{"AAA", "BBB", "CCC"}));
    // A word wider than the line (12 letters, 120 against 50) gets its own line and is not cut.
    EXPECT_EQ(wrapText("A VERYLONGWORD B", font, 0, 50), (Lines{"A", "VERYLONGWORD", "B"}));
    EXPECT_EQ(wrapText("", font, 0, 50), Lines{});
    // Five characters of 10 - 5 make 25, which just fits; without the spacing they would need 50
    // and break.
    EXPECT_EQ(wrapText("AB CD", font, -5, 25), (Lines{"AB CD"})) << "the spacing counts";
}

TEST(MegabytesText, OneDecimalBelowTen) {
    // Zero bytes still show as 0.1, the smallest text.
    EXPECT_EQ(megabytesText(0), "0.1");
    EXPECT_EQ(megabytesText(1048576 * 3 / 2), "1.5");
    EXPECT_EQ(megabytesText(10485760), "10");
    // The form is chosen before rounding: one byte under 10 MiB still takes a decimal, which
    // rounds up to 10.0.
    EXPECT_EQ(megabytesText(10485760 - 1), "10.0");
    // 600000 bytes are about 0.57 MiB, so 250.57 rounds to 251.
    EXPECT_EQ(megabytesText(uint64_t(1048576) * 250 + 600000), "251");
}

// The level is clamped into the count first: 7 of 3 gives the top name, -1 of 2 the bottom one.
// Counts outside 2 to 5 give an empty key.
TEST(LevelKey, NamesTwoToFiveLevels) {
    EXPECT_EQ(levelKey(7, 3), "menu.level_high");
    EXPECT_EQ(levelKey(-1, 2), "menu.level_low");
    EXPECT_EQ(levelKey(0, 4), "menu.off");
    EXPECT_EQ(levelKey(4, 5), "menu.level_maximum");
    EXPECT_EQ(levelKey(2, 6), "");
    EXPECT_EQ(levelKey(1, 1), "");
}

TEST(LanguageTextWith, ReplacesEachPlaceholderWithoutSearchingWhatItPutIn) {
    Localization lang;
    lang.strings = {{"a", "{v} and {v}"}, {"b", "{a} of {b}"}, {"plain", "PLAIN"}, {"c", "{v}"}};
    GameContext ctx;
    ctx.localization = &lang;
    EXPECT_EQ(languageTextWith(ctx, "a", "1.2", "", ""), "1.2 and 1.2");
    EXPECT_EQ(languageTextWith(ctx, "b", "", "3.5", "40"), "3.5 of 40");
    EXPECT_EQ(languageTextWith(ctx, "plain", "x", "y", "z"), "PLAIN");
    // The placeholders are filled in a fixed order, so a value put in for {v} can itself hold an
    // {a} that the next pass fills.
    EXPECT_EQ(languageTextWith(ctx, "c", "{a}", "no", ""), "no") << "{v} first, then {a}";
    EXPECT_EQ(languageTextWith(ctx, "a", "{v}", "", ""), "{v} and {v}") << "a value is not searched again";
}

TEST(KeyDisplayName, TheGamesOwnNamesAndThePlatformsInCapitals) {
    struct Case {
        int scancode;
        const char* name;
    } cases[] = {{0, "NONE"},      {225, "LSHIFT"}, {82, "KB UP"}, {44, "SPACE"}, {230, "RMENU"},
                 {93, "KEYPAD 5"}, {20, "Q"},       {55, "."},     {511, "NONE"}};
    for (const Case& c : cases) EXPECT_EQ(keyDisplayName(c.scancode), c.name) << c.scancode;
}

TEST(StateMakers, TheMenusClearTheQuitFlagAndQuitCreditsSetIt) {
    GameContext ctx;
    setQuitAfterCredits(true);
    auto menu = makeMenuState();
    ASSERT_TRUE(menu);
    EXPECT_STREQ(menu->name(), "menu");
    EXPECT_FALSE(quitAfterCredits());
    test::LogCapture log;
    // The returned state is dropped at once; making it is enough to set the flag.
    makeQuitCredits(ctx);
    EXPECT_TRUE(quitAfterCredits());
    auto graphics = makeGraphicsMenuState(ctx);
    ASSERT_TRUE(graphics);
    EXPECT_STREQ(graphics->name(), "menu");
    EXPECT_FALSE(quitAfterCredits()) << "entering the menu after QUIT's credits clears it";
}

TEST(StateMakers, TheStorysChapterIsClamped) {
    EXPECT_EQ(storyChapter(-3), 0);
    EXPECT_EQ(storyChapter(9), 5);
    EXPECT_EQ(storyChapter(2), 2);
}

TEST(UpdaterLink, ShowsTheUpdatersStatusAndPassesTheAnswersOn) {
    test::TempDir dir;
    update::Updater updater(UpdateSource{}, dir.path(), "stable", "en");
    updater.setStartOutcome({OutcomeInstalled, "1.4", "1.3", ""});
    const auto link = linkToUpdater(updater);
    UpdateView v = link->view();
    EXPECT_EQ(v.state, 0);
    EXPECT_EQ(v.startOutcome, OutcomeInstalled);
    EXPECT_EQ(v.version, "1.4") << "the version the start installed";
    EXPECT_FALSE(v.restartDismissed);
    EXPECT_FALSE(promptWanted(v));
    // The answer lands in the updater itself, so a view taken earlier goes stale and a new one
    // must be fetched.
    link->dismissRestart();
    EXPECT_TRUE(updater.restartLater);
    EXPECT_TRUE(link->view().restartDismissed);
    link->chooseLater();
    EXPECT_TRUE(updater.laterChosen);
    EXPECT_TRUE(link->view().chosen);
}

// Each state looks at its own flag: the offer at chosen, the finished download at
// restartDismissed. A running download prompts for nothing, even with restartDismissed cleared.
TEST(PromptWanted, AnUnansweredOfferOrAReadyDownloadNotDeclined) {
    UpdateView v;
    v.state = UpdateAvailable;
    EXPECT_TRUE(promptWanted(v));
    v.chosen = true;
    EXPECT_FALSE(promptWanted(v));
    v.state = UpdateReady;
    EXPECT_TRUE(promptWanted(v)) << "the choice of the offer does not answer the restart";
    v.restartDismissed = true;
    EXPECT_FALSE(promptWanted(v));
    v.state = UpdateDownloading;
    v.restartDismissed = false;
    EXPECT_FALSE(promptWanted(v));
}
