// The menu driven frame by frame through its keys, without a window or asset trees: its pages,
// the settings and bindings files its rows write, and the update prompt against a fake updater.
#include "frontend/menu_state.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/settings.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "frontend/menu_driver.h"
#include "frontend/update_link.h"
#include "frontend/user_bindings.h"
#include "render/localization.h"
#include "render/world/render_world.h"
#include "support/picture.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

// The turns expected of the players bar and the knobs are written in radians as fractions of 2 *
// kPi.
constexpr float kPi = 3.14159265358979f;
// Turns a count of frame() calls into seconds. It has to equal the step frame() takes when called
// without an argument, or the measured pause is wrong.
constexpr float kDt = 1.0f / 60;

// Stands in for the updater with plain memory: a test writes v, the menu reads it back through
// view(), and each answer the menu gives is counted. The answers also change v as far as the
// prompt depends on it, so a later frame sees the offer as answered.
struct FakeUpdates : UpdateLink {
    UpdateView v;
    int downloads = 0, laters = 0, dismissals = 0, starts = 0;
    std::string language;
    UpdateView view() const override { return v; }
    void chooseDownload() override {
        ++downloads;
        // Download and later both mark the offer as chosen. Without this the next view() would
        // still describe an open offer, and the prompt would keep the main page's keys.
        v.chosen = true;
    }
    void chooseLater() override {
        ++laters;
        v.chosen = true;
    }
    void dismissRestart() override {
        ++dismissals;
        // Kept apart from chosen, because a finished download is put off through this flag and not
        // through chooseLater().
        v.restartDismissed = true;
    }
    void setLanguage(const std::string& l) override { language = l; }
    void start() override { ++starts; }
};

// The fixture of the menu's tests. MenuDriver supplies the context, input, settings and menu. The
// temporary folder keeps written files away from real settings, and the captured log lets a test
// check messages that leave no other trace.
struct Menu : ::testing::Test, test::MenuDriver {
    TempDir dir;
    LogCapture log;

    void SetUp() override {
        // Set before the menu is entered, so that its saves land in the temporary folder. The
        // bindings file goes to the same folder as this path, as the blocked-folder test of the
        // controls shows.
        ctx.settingsPath = dir / "TheVorn/settings.json";
        lang.language = "en";
        config.menuPanels = false;
    }
    void start(bool graphics = false) {
        startMenu(graphics);
        // Keys pressed during warm-up are ignored, so a test that went on from here too early
        // would lose its first presses. A failed ASSERT leaves only this helper, not the test that
        // called it.
        ASSERT_FALSE(menu->warming());
    }
    void enter() { key(Key::Return); }
    // On the hero selection: each player punches at the hero of their own number.
    void choose(int players) {
        for (int p = 0; p < players; ++p) press(p, &PlayerInput::punch);
    }
    void down() { key(Key::Down); }
    void up() { key(Key::Up); }
    void esc() { key(Key::Escape); }
    // Parses the file afresh on each call, so a check against it proves what reached the disk and
    // not what the settings hold in memory. A missing or empty file makes parse() throw, which
    // fails the test.
    nlohmann::json savedSettings() {
        std::ifstream in(ctx.settingsPath);
        return nlohmann::json::parse(in);
    }
    // From the title into the options hub's page of that row.
    void toOptions(int row) {
        // Expects the title page with the main page's bar on its first row. Main's rows begin with
        // the game, then quit, then options, hence two steps down. In the hub, row 0 is the game
        // options, 1 video, 2 music volume and 3 controls.
        enter(); // title -> main
        down();
        down();
        enter(); // options hub
        for (int i = 0; i < row; ++i) down();
        enter();
    }
};

} // namespace

TEST_F(Menu, WarmsThenWaitsOnItsTitle) {
    // Built and entered by hand, because start() returns only after the warm-up and the warming
    // state could not be seen.
    menu = std::make_unique<MenuState>(false);
    menu->enter(ctx);
    EXPECT_TRUE(menu->warming());
    input.keys[size_t(Key::Return)] = 1;
    frame();
    EXPECT_EQ(menu->page(), PageTitle) << "no input while it warms";
    input.keys[size_t(Key::Return)] = 0;
    // The key is up before these frames run. That the title is still there afterwards shows the
    // press was dropped and not kept for later.
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_FALSE(menu->warming());
    EXPECT_TRUE(log.contains("menu: ready "));
    EXPECT_EQ(menu->page(), PageTitle);
    enter();
    EXPECT_EQ(menu->page(), PageMain);
}

TEST_F(Menu, APadButtonHeldFromBeforeDoesNotLeaveTheTitle) {
    // Set before start(), so the first frame the menu sees already has the button down. Only a
    // change from up to down may count as a press, otherwise the confirm that closed the previous
    // screen would also skip the title.
    input.actions[1].punch = 1; // held since the screen before
    start();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(menu->page(), PageTitle);
    input.actions[1].punch = 0;
    frame();
    EXPECT_EQ(menu->page(), PageTitle);
    input.actions[1].punch = 1;
    frame();
    EXPECT_EQ(menu->page(), PageMain);
}

// Steps of 0.01 s make the frame counts read as hundredths of a second: 50 shown frames are half a
// second and 25 hidden ones a quarter. The margin of 2 absorbs a step falling on either side of a
// change.
TEST_F(Menu, TheTitlePromptShowsHalfASecondAndHidesAQuarter) {
    start();
    auto promptShown = [&] {
        // The prompt is the only text of the title page once it has warmed.
        for (const Quad2D& q : world.quads)
            if (q.glyph) return true;
        return false;
    };
    // Its blink started at enter; run to the start of a cycle.
    for (int i = 0; i < 200 && promptShown(); ++i) frame(0.01f);
    // The loop before this one runs out whatever is left of a shown stretch, and this one runs
    // through the hidden stretch after it. Counting then begins on the first shown frame and not
    // somewhere inside a stretch.
    for (int i = 0; i < 200 && !promptShown(); ++i) frame(0.01f);
    int shown = 0, hidden = 0;
    while (promptShown()) {
        frame(0.01f);
        ++shown;
    }
    while (!promptShown()) {
        frame(0.01f);
        ++hidden;
    }
    EXPECT_NEAR(shown, 50, 2);
    EXPECT_NEAR(hidden, 25, 2);
}

TEST_F(Menu, WithoutWidescreenTheProjectionIsFourByThree) {
    start();
    // Changed after start() to show that the projection follows the setting on the next frame,
    // without entering the menu again.
    settings.widescreen = false;
    frame();
    // The 0.75 is height over width, 3 / 4. The angle stays written as 0.785375: kPi / 4 is
    // 0.785398, and EXPECT_FLOAT_EQ allows a difference of only four units in the last place.
    const Mat4 want = perspective(0.785375f, 0.75f, 1.5f, 140);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(world.camera.projection[i], want[i]) << i;
    EXPECT_EQ(world.lights.size(), 1u);
    EXPECT_EQ(world.lights[0].type, render::LightType::Spot);
}

TEST_F(Menu, EscapeOnTheMainPageQuitsAndAPadsBackDoesNot) {
    start();
    enter();
    // Kick is the pad's back button. It is held for one frame and released, and settle() lets any
    // reaction run out before the log and the quit flag are checked.
    input.actions[0].kick = 1;
    frame();
    input.actions[0].kick = 0;
    settle();
    EXPECT_FALSE(log.contains("menu: quit"));
    EXPECT_FALSE(ctx.quit);
    esc();
    EXPECT_TRUE(log.contains("[info ] menu: quit (Esc)"));
    EXPECT_TRUE(std::filesystem::exists(ctx.settingsPath)) << "the settings are saved on quitting";
    EXPECT_TRUE(ctx.quit) << "no credits state in this context: the run ends";
}

// The log names the way out in brackets, QUIT for the row and Esc for the key, so this check
// cannot be met by the escape path.
TEST_F(Menu, QuitFromItsRowSaysQuit) {
    start();
    enter();
    down();
    enter();
    EXPECT_TRUE(log.contains("[info ] menu: quit (QUIT)"));
}

// The five sides are 72 degrees apart. Players 1 to 3 take the first three and back takes the
// last, so row 3 lies on side 4: from three players to back is two sides, and from back on to one
// player is one. The target angle keeps adding up past a full turn, so the bar turns the short way
// instead of spinning back.
TEST_F(Menu, ThePlayersBarTurnsBySidesToItsBackRow) {
    config.maxPlayers = 3; // three number rows and back on the five sides
    start();
    enter();
    enter(); // game type
    enter(); // players
    ASSERT_EQ(menu->page(), PagePlayers);
    down();
    down();
    // Read while the bar is on three players. All the later differences count from here, which is
    // why the second step down expects three sides in total and the step up takes it back to two.
    const float before = menu->animator().item(ItemPlayersBar).target[0];
    down(); // from three players to back: two sides
    EXPECT_NEAR(menu->animator().item(ItemPlayersBar).target[0] - before, 2 * (2 * kPi / 5), 1e-5f);
    EXPECT_EQ(menu->row(), 3);
    down(); // back to one player: one side
    EXPECT_NEAR(menu->animator().item(ItemPlayersBar).target[0] - before, 3 * (2 * kPi / 5), 1e-5f);
    up(); // and up again from one player to back
    EXPECT_NEAR(menu->animator().item(ItemPlayersBar).target[0] - before, 2 * (2 * kPi / 5), 1e-5f);
}

TEST_F(Menu, TheDemoRefusesTwoPlayersOncePerBlink) {
    config.edition.demo = true;
    config.edition.players = 1;
    // Two number rows exist although the edition allows one player, so the second row can be
    // reached and has to be refused when confirmed.
    config.maxPlayers = 2;
    start();
    enter();
    enter();
    enter(); // players
    down();
    enter();
    // A second confirm while the refusal still blinks must not log again. The 60 frames further
    // down outlast the blink, after which the same confirm is refused and logged anew.
    enter();
    EXPECT_EQ(log.count("menu: 2 players not available in the demo"), 1) << log.all();
    EXPECT_EQ(menu->page(), PagePlayers);
    for (int i = 0; i < 60; ++i) frame();
    enter();
    EXPECT_EQ(log.count("menu: 2 players not available in the demo"), 2);
}

// The refusal happens on the game type page itself: the network page is never opened, so the page
// is unchanged after the confirm.
TEST_F(Menu, TheDemoRefusesTheNetworkGame) {
    config.edition.demo = true;
    config.edition.network = false;
    start();
    enter();
    enter();
    down();
    enter();
    EXPECT_TRUE(log.contains("menu: network game not available in the demo"));
    EXPECT_EQ(menu->page(), PageGameType);
}

TEST_F(Menu, ServerShowsTheNetworkIsUnavailableUntilThePageIsLeft) {
    start();
    enter();
    enter();
    down();
    enter();
    ASSERT_EQ(menu->page(), PageNetwork);
    // Checked on arrival as well, so that the notice is known to come from confirming the server
    // row and not from opening the page.
    EXPECT_FALSE(menu->networkUnavailable());
    enter();
    EXPECT_TRUE(menu->networkUnavailable());
    esc();
    EXPECT_EQ(menu->page(), PageGameType);
}

TEST_F(Menu, ANewGameTakesTheHeroesAndStartsTheFirstStage) {
    // Lives and credits are set before the game starts, because the player slots are filled from
    // the settings at that moment.
    settings.lives = 4;
    settings.credits = 1;
    start();
    enter();
    enter();
    enter();
    down();
    enter(); // two players
    choose(2);
    // The menu passes through the pause page by itself. The limit of 200 frames ends the wait if
    // it never does, and the ASSERT after it then reports the page.
    for (int i = 0; i < 200 && menu->page() != PageStart; ++i) frame();
    ASSERT_EQ(menu->page(), PageStart) << "the pause after the selection leads to the start";
    // Reaching the start page does not yet start anything; it takes one more frame there for the
    // game to begin and the slots to be filled.
    frame();
    EXPECT_TRUE(log.contains("flow: new game (2 players) at stage1")) << log.all();
    EXPECT_EQ(ctx.players, 2);
    EXPECT_EQ(ctx.slots[0].hero, "max");
    EXPECT_EQ(ctx.slots[1].hero, "alfred");
    EXPECT_EQ(ctx.slots[1].skin, "alfred.bmp");
    EXPECT_EQ(ctx.slots[1].lives, 4);
    EXPECT_EQ(ctx.slots[1].credits, 1);
    EXPECT_EQ(ctx.slots[1].life, 100);
    EXPECT_TRUE(ctx.slots[1].active);
    EXPECT_FALSE(ctx.slots[2].active);
    // A slot nobody plays still carries a hero name. The active flag, not an empty name, is what
    // tells the players apart from the rest.
    EXPECT_EQ(ctx.slots[3].hero, "lisa");
    EXPECT_TRUE(std::filesystem::exists(userBindingsPath(ctx))) << "the bindings are saved too";
}

TEST_F(Menu, TheSelectionsPauseLastsAboutThreeQuartersOfASecond) {
    start();
    enter();
    enter();
    enter();
    enter(); // one player
    input.actions[0].punch = 1;
    int frames = 0;
    // Waits for the pause to begin. If it never does, this loop stops at 1000, the counting loop
    // below is not entered, and the 0 frames fail the check against 0.75.
    while (menu->page() != PageSelectionDone && frames < 1000) {
        frame();
        ++frames;
    }
    frames = 0;
    while (menu->page() == PageSelectionDone && frames < 1000) {
        frame();
        ++frames;
    }
    // At 60 frames a second 0.75 s is 45 frames, and the margin of 0.05 s allows three frames
    // either way.
    EXPECT_NEAR(frames * kDt, 0.75f, 0.05f);
}

TEST_F(Menu, AHeldDigitChoosesTheFirstStageOutsideTheDemo) {
    for (bool demo : {false, true}) {
        config.edition.demo = demo;
        // -1 marks that no stage has been chosen yet. It is put back for each pass, since
        // otherwise the second pass would end its wait at once on the first one's result.
        ctx.stageIndex = -1;
        start();
        enter();
        enter();
        enter();
        enter(); // one player
        choose(1);
        // Held through the whole pause after the selection, because the digit counts only while it
        // is down when the game starts. Stages are counted from 0, so digit 4 gives index 3, while
        // the demo ignores it and gives 0.
        input.keys[size_t(Key::Num4)] = 1;
        for (int i = 0; i < 300 && ctx.stageIndex < 0; ++i) frame();
        input.keys[size_t(Key::Num4)] = 0;
        EXPECT_EQ(ctx.stageIndex, demo ? 0 : 3) << "demo " << demo;
    }
}

TEST_F(Menu, GameOptionsCycleAndSaveEachChange) {
    start();
    toOptions(0);
    ASSERT_EQ(menu->page(), PageGameOptions);
    down(); // lives
    // Lives start at 3 and run from 1 to 4, so three confirms give 4, then wrap to 1, then 2. The
    // file is read after each one, which shows that every change is saved at once and not on
    // leaving the page.
    for (int want : {4, 1, 2}) {
        enter();
        EXPECT_EQ(settings.lives, want);
        EXPECT_EQ(savedSettings()["lives"], want);
    }
    // With 2 lives the knob stands on the second of its four positions, one quarter turn from the
    // first.
    EXPECT_NEAR(menu->knobs().knobs()[1].angle, 2 * kPi / 4, 1e-6f);
    up(); // difficulty
    enter();
    EXPECT_EQ(settings.difficulty, 2);
    enter();
    // Difficulty has the three values 0 to 2, so the confirm after 2 wraps to 0.
    EXPECT_EQ(settings.difficulty, 0);
}

TEST_F(Menu, TheLanguageRowGoesBetweenItalianAndEnglish) {
    lang.strings["menu.back"] = "BACK";
    std::filesystem::create_directories(dir / "assets/lang");
    std::ofstream(dir / "assets/lang/it.json") << R"({"strings": {"menu.back": "INDIETRO"}})";
    std::ofstream(dir / "assets/lang/en.json") << R"({"strings": {"menu.back": "BACK"}})";
    AssetLocator assets;
    assets.root = dir / "assets";
    ctx.assets = &assets;
    // The menu takes ownership through the unique_ptr below. The raw pointer is kept only to look
    // at the fake and must not be deleted here.
    FakeUpdates* fake = new FakeUpdates;
    // Neither of the two languages the row offers. The first confirm then goes to Italian, and
    // from there the row alternates.
    settings.language = "fr";
    start();
    menu->useUpdateLink(ctx, std::unique_ptr<UpdateLink>(fake));
    toOptions(0);
    for (int i = 0; i < 4; ++i) down();
    for (const char* want : {"it", "en", "it"}) {
        enter();
        EXPECT_EQ(settings.language, want);
        // One confirm has to reach three places: the saved setting, the loaded text table and the
        // updater. Missing one would leave the program in two languages.
        EXPECT_EQ(lang.language, want);
        EXPECT_EQ(fake->language, want);
    }
    EXPECT_EQ(lang.text("menu.back"), "INDIETRO");
    std::filesystem::remove(dir / "assets/lang/en.json");
    enter(); // to "en", whose table is missing: the Italian table stays
    EXPECT_EQ(settings.language, "en");
    EXPECT_EQ(lang.text("menu.back"), "INDIETRO");
}

TEST_F(Menu, AButtonSequenceRaisesLivesToNineUntilTheNextConfirm) {
    start();
    toOptions(0);
    // Sequence 0: up, up, down, down, punch of the first player, each let go in between.
    auto press = [&](uint8_t PlayerInput::*field) {
        input.actions[0].*field = 1;
        frame();
        input.actions[0].*field = 0;
        frame();
    };
    press(&PlayerInput::up);
    press(&PlayerInput::up);
    press(&PlayerInput::down);
    // Three of the five steps are done. The lives must not move until the last one.
    EXPECT_EQ(settings.lives, 3);
    press(&PlayerInput::down);
    settle();
    press(&PlayerInput::punch);
    EXPECT_EQ(settings.lives, 9) << log.all();
    EXPECT_EQ(savedSettings()["lives"], 9);
    settle();
    // The menu moved its row with those directions; go to lives and confirm.
    while (menu->row() != 1) down();
    enter();
    // 9 lies outside the row's range of 1 to 4, so the next confirm wraps to the lowest value
    // instead of counting on to 10.
    EXPECT_EQ(settings.lives, 1);
}

// match() takes the input code of one frame, or -1 when nothing is down, and returns the index of
// a sequence completed by it, or -1.
TEST(ButtonSequences, AWrongPressRestartsAndAHeldInputCountsOnce) {
    ButtonSequences s;
    // Only sequence 0 can finish here: code 5 is never sent, and the runs of code 1 are broken by
    // other codes. The result 0 at the end is therefore unambiguous.
    s.steps = {{{0, 1, 2, 3, 4}, {5, 5, 5, 5, 5}, {1, 1, 1, 1, 1}}};
    auto tap = [&](int code) {
        const int r = s.match(code);
        // The release between two presses. Without it the next press of the same code would look
        // like one held input.
        EXPECT_EQ(s.match(-1), -1);
        return r;
    };
    EXPECT_EQ(tap(0), -1);
    EXPECT_EQ(tap(1), -1);
    // Sequence 0 stood at step 2 and expected code 2. The wrong 0 sets it back to nothing, even
    // though 0 is also its first step, so it takes another tap to reach 1.
    EXPECT_EQ(tap(0), -1) << "wrong: restarts, and is not taken as a first step";
    EXPECT_EQ(s.progress[0], 0);
    EXPECT_EQ(tap(0), -1);
    EXPECT_EQ(s.progress[0], 1);
    EXPECT_EQ(s.match(1), -1);
    EXPECT_EQ(s.match(1), -1) << "held: no second step";
    EXPECT_EQ(s.progress[0], 2);
    s.match(-1);
    EXPECT_EQ(tap(2), -1);
    EXPECT_EQ(tap(3), -1);
    EXPECT_EQ(tap(4), 0);
    EXPECT_TRUE(s.completed[0]);
    // Sends 0, -1, 0, -1, 0. A sequence still open would react to these presses; the completed one
    // keeps its progress at 5.
    for (int i = 0; i < 5; ++i) s.match(i % 2 ? -1 : 0);
    EXPECT_EQ(s.progress[0], 5) << "a completed sequence does not fire again";
    PlayerInput in;
    // With two inputs down in one frame only one code comes out: punch, 5, wins over left, 3.
    in.left = in.punch = 1;
    EXPECT_EQ(ButtonSequences::inputCode(in), 5);
    in.punch = 0;
    EXPECT_EQ(ButtonSequences::inputCode(in), 3);
    EXPECT_EQ(ButtonSequences::inputCode(PlayerInput{}), -1);
}

TEST_F(Menu, TheSecondEnterDoesNotClampTheSettingsAgain) {
    start();
    // Nine lives can come from the button sequence and must survive a return to the menu, so only
    // the first enter may bring the settings into range.
    settings.lives = 9;
    start();
    EXPECT_EQ(settings.lives, 9);
}

// Rows keep their numbers when they are hidden, and the bar jumps over them. Here only 0, 3, 9 and
// 10 remain. The rows of config.optionRows begin at 9 and back follows the last of them, so one
// such row puts back on 10.
TEST_F(Menu, HiddenVideoRowsAreSkipped) {
    config.widescreenOnly = true;
    config.fixedPicture = true;
    // A row is given by its name and three functions: the list of its values, the index of the
    // current one, and what to do with a newly chosen index.
    config.detailRow = {"GRAPHIC DETAIL",
                        [](const GameContext&) {
                            return std::vector<std::string>{"MIN", "MAX"};
                        },
                        [](const GameContext&) { return 1; }, [](GameContext&, int) {}};
    config.optionRows.push_back({"UPSCALER",
                                 [](const GameContext&) {
                                     return std::vector<std::string>{"A", "B"};
                                 },
                                 [](const GameContext&) { return 0; }, [](GameContext&, int) {}});
    start();
    toOptions(1);
    ASSERT_EQ(menu->page(), PageVideoOptions);
    down();
    EXPECT_EQ(menu->row(), 3) << "the detail row after the video mode";
    down();
    EXPECT_EQ(menu->row(), 9) << "then the first graphics row";
    down();
    EXPECT_EQ(menu->row(), 10) << "back";
    down();
    EXPECT_EQ(menu->row(), 0);
    up();
    EXPECT_EQ(menu->row(), 10);
}

TEST_F(Menu, WidescreenTogglesAndIsSaved) {
    settings.widescreen = true;
    start();
    toOptions(1);
    // One step leads from row 0 to row 2; row 1 is not shown here either.
    down();
    EXPECT_EQ(menu->row(), 2);
    enter();
    EXPECT_FALSE(settings.widescreen);
    EXPECT_EQ(savedSettings()["widescreen"], false);
    enter();
    EXPECT_EQ(savedSettings()["widescreen"], true);
}

TEST_F(Menu, TheDisplayModeSpinnerAppliesItsModeOnBackToo) {
    settings.fullscreen = false;
    settings.windowWidth = 800;
    settings.windowHeight = 600;
    start();
    toOptions(1);
    enter(); // the spinner, on 800 x 600
    ASSERT_EQ(menu->page(), PageVideoMode);
    // Six entries: the window sizes come first, with 800 x 600 at index 1 and 1024 x 768 after it,
    // and the last, index 5, is full screen. No text table is loaded, so its text comes out as the
    // key itself.
    const auto list = menu->displayModes(ctx);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(menu->currentDisplayMode(ctx, list), 1);
    EXPECT_EQ(menu->displayModeText(ctx, list, 5), "menu.fullscreen");
    // An index past the end gives an empty text instead of reading outside the list.
    EXPECT_EQ(menu->displayModeText(ctx, list, 9), "");
    up(); // up is the next entry
    // Leaving the spinner with back keeps the mode it stands on. The graphics values page does the
    // opposite and drops the choice.
    esc();
    EXPECT_EQ(menu->page(), PageVideoOptions);
    EXPECT_EQ(settings.windowWidth, 1024);
    EXPECT_EQ(savedSettings()["windowHeight"], 768);
    enter();
    down(); // down is the previous entry
    enter();
    EXPECT_EQ(settings.windowWidth, 800);
}

TEST_F(Menu, GraphicsValuesStepDownwardsAndApplyOnConfirm) {
    // Stays -1 until the row's apply function is called, so a call with index 0 can be told from
    // no call at all.
    int applied = -1;
    config.optionRows.push_back({"UPSCALER",
                                 [](const GameContext&) {
                                     return std::vector<std::string>{"OFF", "FSR", "NIS"};
                                 },
                                 [](const GameContext&) { return 0; }, [&](GameContext&, int i) { applied = i; }});
    config.widescreenOnly = true;
    start();
    toOptions(1);
    while (menu->row() != 9) down();
    enter();
    ASSERT_EQ(menu->page(), PageGraphicsValues);
    down();
    down();
    esc();
    EXPECT_EQ(applied, -1) << "back applies nothing";
    // The page opens on the value in force, index 0, and not on the abandoned index 2. One step
    // down therefore gives 1.
    enter();
    down();
    enter();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(menu->page(), PageVideoOptions);
    EXPECT_TRUE(std::filesystem::exists(ctx.settingsPath));
}

TEST_F(Menu, ARowWhoseSettingsHaveTheWrongTypeNeverEndsTheRun) {
    // All three functions throw, so drawing the row, entering it and applying it would each end
    // the run if the menu let the exception through.
    config.optionRows.push_back({"BROKEN",
                                 [](const GameContext&) -> std::vector<std::string> {
                                     throw std::runtime_error("[json.exception.type_error.302] type must be number");
                                 },
                                 [](const GameContext&) -> int { throw std::runtime_error("no"); },
                                 [](GameContext&, int) { throw std::runtime_error("no"); }});
    config.widescreenOnly = true;
    start();
    toOptions(1);
    // The page asks the row again as it is drawn. Twenty frames give a repeated warning the chance
    // to show up, and the count of 1 rules it out.
    for (int i = 0; i < 20; ++i) frame();
    while (menu->row() != 9) down();
    enter(); // a row without values cannot be entered
    EXPECT_EQ(menu->page(), PageVideoOptions);
    EXPECT_EQ(log.count("menu: the row BROKEN:"), 1) << "warned once";
}

TEST_F(Menu, MusicVolumeRunsFromTenToNothingAndBack) {
    settings.musicVolume = 9;
    start();
    toOptions(2);
    ASSERT_EQ(menu->page(), PageMusicVolume);
    enter();
    // The volume runs from 0 to 10: from 9 one confirm gives 10 and the next wraps to 0, where the
    // knob is back at angle 0.
    EXPECT_EQ(savedSettings()["musicVolume"], 10);
    enter();
    EXPECT_EQ(savedSettings()["musicVolume"], 0);
    EXPECT_NEAR(menu->knobs().knobs()[0].angle, 0, 1e-6f);
    enter();
    EXPECT_EQ(settings.musicVolume, 1);
    esc();
    EXPECT_EQ(menu->page(), PageOptions);
}

TEST_F(Menu, LeavingAnOptionPageSlidesItsKnobsAway) {
    start();
    toOptions(0);
    // One knob each for difficulty, lives, credits and violence. The language row and back have
    // none.
    EXPECT_EQ(menu->knobs().knobs().size(), 4u);
    esc();
    EXPECT_EQ(menu->page(), PageOptions);
    // The page changes at once, while the knobs need time to slide out before they are removed.
    // 100 frames are well over a second and a half.
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_TRUE(menu->knobs().knobs().empty());
}

TEST_F(Menu, ASettingsFileThatCannotBeWrittenIsReportedAndTheMenuGoesOn) {
    // The settings' folder is a file: nothing can be written under it.
    std::ofstream(dir / "blocked") << "x";
    ctx.settingsPath = dir / "blocked/settings.json";
    int applied = 0;
    // Saving also tells the pipeline about the new settings. Counting the calls shows that a
    // failed write does not cut that second step off.
    ctx.applyPipelineSettings = [&] { ++applied; };
    start();
    toOptions(0);
    enter();
    EXPECT_TRUE(log.contains("[WARN ] menu: cannot write " + ctx.settingsPath.string())) << log.all();
    EXPECT_EQ(settings.difficulty, 2);
    EXPECT_EQ(applied, 1) << "the pipeline is told all the same";
    down();
    enter();
    // A second change goes through after the failed save: the new value counts for this run even
    // though it cannot be kept.
    EXPECT_EQ(settings.lives, 4);
}

TEST_F(Menu, AnOptionalModelThatCannotBeLookedAtIsLeftOut) {
    // A root whose name is too long to look at: an error other than "not found".
    AssetLocator assets;
    assets.root = dir / std::string(300, 'x');
    ctx.assets = &assets;
    config.maxPlayers = 2;
    start();
    // With the model left out, the bar falls back to five sides.
    EXPECT_EQ(menu->playersBarSides(), 5);
    EXPECT_TRUE(log.contains("options_players2.glb: ")) << log.all();
    EXPECT_TRUE(log.contains("menu: players bar 5 sides, 2 players"));
}

TEST_F(Menu, TheGraphicsStartOpensOnTheGraphicDetailRow) {
    config.widescreenOnly = true;
    config.detailRow = {"GRAPHIC DETAIL",
                        [](const GameContext&) {
                            return std::vector<std::string>{"MIN", "MAX"};
                        },
                        [](const GameContext&) { return 1; }, [](GameContext&, int) {}};
    start(true);
    EXPECT_EQ(menu->page(), PageVideoOptions);
    EXPECT_EQ(menu->row(), 3);
    // Opened this way the menu has to be usable from its first frame: no page change still
    // running, the bar at rest and the text fully visible.
    EXPECT_FALSE(menu->transition());
    EXPECT_FALSE(menu->animator().busy());
    EXPECT_EQ(menu->textFade(), 1.0f);
}

TEST_F(Menu, AScriptedKeyStepGoesToTheInputLayer) {
    // Set before start() and undone at the end of the test, so the script cannot leak into the
    // tests after it.
    test::ScopedEnv script("VORN_FRONTEND_SCRIPT", "key:Return:2");
    start();
    frame();
    EXPECT_EQ(input.scriptedSteps.size(), 1u);
    // The step is only queued with the input layer. The menu must not treat it as a confirm of its
    // own, so the title stays.
    EXPECT_FALSE(menu->keys().confirm);
    EXPECT_EQ(menu->page(), PageTitle);
}

// ---- The controls pages.

struct Controls : Menu {
    // The base fixture comes first, since it sets the path that saves go to. The two bindings give
    // the tests a known key to keep and a known key to take from another player.
    void SetUp() override {
        Menu::SetUp();
        input.bindings[0].keyboard[KeyPunch] = 224; // left ctrl
        input.bindings[1].keyboard[KeyJump] = 20;   // Q
        start();
        toOptions(3); // the controls player page
    }
    // Player 1's row of the action, and the capture begun.
    void capture(int action) {
        // The first confirm picks player 1. In the list the action's number is also its row, so
        // the bar simply moves until the two agree.
        ASSERT_EQ(menu->page(), PageControlsPlayer);
        enter();
        ASSERT_EQ(menu->page(), PageControlsList);
        while (menu->row() != action) down();
        enter();
        ASSERT_EQ(menu->page(), PageKeyCapture);
    }
    // Writes the scancode straight into the key state: down for one frame, in which the capture
    // takes it, then up for one, so the next key counts as newly pressed.
    void hold(int scancode) {
        input.keys[size_t(scancode)] = 1;
        frame();
        input.keys[size_t(scancode)] = 0;
        frame();
    }
};

TEST_F(Controls, AKeyTakenFromAnotherPlayerLeavesItNone) {
    capture(KeyPunch);
    EXPECT_TRUE(log.contains("menu: player 1 punch: press a key"));
    hold(20);
    EXPECT_EQ(menu->page(), PageControlsList);
    EXPECT_EQ(input.bindings[0].keyboard[KeyPunch], 20);
    // 0 stands for no key in the bindings, and the file writes it as null. Keys that are set are
    // written by name, so scancode 20 appears as "Q".
    EXPECT_EQ(input.bindings[1].keyboard[KeyJump], 0);
    EXPECT_TRUE(log.contains("[info ] menu: player 2 jump: none (its key taken)"));
    EXPECT_TRUE(log.contains("[info ] menu: player 1 punch: key Q"));
    std::ifstream in(userBindingsPath(ctx));
    const auto saved = nlohmann::json::parse(in);
    EXPECT_EQ(saved["players"][0]["keyboard"]["punch"], "Q");
    EXPECT_TRUE(saved["players"][1]["keyboard"]["jump"].is_null());
}

TEST_F(Controls, AKeyHeldByManyActionsLeavesEveryOneOfThem) {
    // With player 2's jump from SetUp this makes three holders of scancode 20, one of them another
    // action of the same player. The log has to name each of the three.
    input.bindings[2].keyboard[KeyRun] = 20;
    input.bindings[0].keyboard[KeyKick] = 20;
    capture(KeyPunch);
    hold(20);
    EXPECT_EQ(input.bindings[1].keyboard[KeyJump], 0);
    EXPECT_EQ(input.bindings[2].keyboard[KeyRun], 0);
    EXPECT_EQ(input.bindings[0].keyboard[KeyKick], 0);
    EXPECT_EQ(log.count("none (its key taken)"), 3);
}

// Taking a key clears its other holders. The action being set must not count as one of them, or
// binding its own key again would leave it without any.
TEST_F(Controls, TheKeyTheActionHoldsChangesNothing) {
    capture(KeyPunch);
    hold(224);
    EXPECT_EQ(input.bindings[0].keyboard[KeyPunch], 224);
    EXPECT_FALSE(log.contains("its key taken"));
    EXPECT_TRUE(log.contains("menu: player 1 punch: key Left Ctrl"));
}

TEST_F(Controls, TheMenusOwnKeysCannotBeBound) {
    capture(KeyPunch);
    // After each of these the capture goes on waiting and the old binding stands, so a player
    // cannot take away a key the menu itself needs.
    for (int reserved : {40, 66, 69, 88}) hold(reserved);
    EXPECT_EQ(menu->page(), PageKeyCapture);
    EXPECT_EQ(input.bindings[0].keyboard[KeyPunch], 224);
    hold(41); // escape leaves it as it was
    EXPECT_EQ(menu->page(), PageControlsList);
    EXPECT_TRUE(log.contains("menu: player 1 punch: left as it was"));
}

TEST_F(Controls, AKeyHeldWhenTheCaptureBeganMustBeLetGoFirst) {
    ASSERT_EQ(menu->page(), PageControlsPlayer);
    enter();
    while (menu->row() != KeyPunch) down();
    // Still down when the capture opens. Were it accepted, whatever was held while confirming
    // would be bound at once, before the player could choose.
    input.keys[7] = 1; // D held while confirming
    enter();
    ASSERT_EQ(menu->page(), PageKeyCapture);
    frame();
    EXPECT_EQ(menu->page(), PageKeyCapture);
    input.keys[7] = 0;
    // One frame with everything released arms the capture; only then does pressing the same key
    // bind it.
    frame();
    hold(7);
    EXPECT_EQ(input.bindings[0].keyboard[KeyPunch], 7);
}

TEST_F(Controls, ABindingsFileThatCannotBeWrittenIsReported) {
    std::ofstream(dir / "blocked") << "x";
    // Changed after the menu has started. The path of the bindings file is worked out from the
    // context when it is written, so this is enough to make the write fail.
    ctx.settingsPath = dir / "blocked/settings.json";
    capture(KeyPunch);
    hold(20);
    EXPECT_EQ(input.bindings[0].keyboard[KeyPunch], 20) << "the capture holds for this run";
    EXPECT_TRUE(log.contains("[WARN ] menu: cannot write " + (dir / "blocked/input.json").string())) << log.all();
    EXPECT_EQ(menu->page(), PageControlsList);
}

TEST_F(Controls, PauseWithoutAPadStaysOnTheList) {
    // Row 10 is pause, which is bound on a pad only. Without one the confirm is logged and no
    // capture opens, so the player is not left on a page that waits for nothing.
    enter();
    while (menu->row() != 10) down();
    enter();
    EXPECT_EQ(menu->page(), PageControlsList);
    EXPECT_TRUE(log.contains("menu: player 1 pause: no pad"));
    esc();
    EXPECT_EQ(menu->page(), PageControlsPlayer);
    EXPECT_TRUE(log.contains("menu: player 1 controls closed"));
    esc();
    EXPECT_EQ(menu->page(), PageOptions);
}

// ---- The update prompt.

struct Prompt : Menu {
    // Owned by the menu once it is handed over. The tests change v through this pointer, and the
    // menu sees the change the next time it asks for view().
    FakeUpdates* fake = nullptr;
    void SetUp() override {
        Menu::SetUp();
        // The link is given to a running menu, so the menu has to exist first.
        start();
        fake = new FakeUpdates;
        menu->useUpdateLink(ctx, std::unique_ptr<UpdateLink>(fake));
    }
};

TEST_F(Prompt, LongNotesAreCutToFourLinesEndingInDots) {
    const std::string notes =
        "The first line of the notes.\nThe second.\nThe third.\nThe fourth line.\nThe fifth.\nThe sixth.";
    const auto lines = menu->updateNoteLines(notes);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "THE FIRST LINE OF THE NOTES.");
    // Six lines come in and four go out. The last one kept loses its full stop and gets three
    // dots, so "THE FOURTH LINE." becomes "THE FOURTH LINE...", which tells the reader that more
    // followed.
    EXPECT_EQ(lines[3], "THE FOURTH LINE...");
    EXPECT_EQ(menu->updateNoteLines("Fixes: two, three!").front(), "FIXES: TWO, THREE!");
}

TEST_F(Prompt, TheStatusLineShowsAnInstallForEightSecondsThenTheState) {
    lang.strings = {{"update.installed", "UPDATE {v} INSTALLED"},
                    {"update.downloading", "{a} OF {b} MB"},
                    {"update.ready_line", "{v} READY"}};
    fake->v.startOutcome = OutcomeInstalled;
    fake->v.version = "1.2.3";
    fake->v.state = UpdateDownloading;
    // 1048576 bytes make one MB here, so the size reads as 20 and a quarter of it as 5.0.
    fake->v.downloadSize = 20 * 1048576;
    fake->v.progress = 0.25;
    // Filled in by the call along with the text it returns.
    std::array<float, 3> colour{};
    EXPECT_EQ(menu->updateStatusText(ctx, fake->v, colour), "UPDATE 1.2.3 INSTALLED");
    EXPECT_FLOAT_EQ(colour[1], 0.95f);
    // Nine seconds, one more than the install message stays. Until then it takes precedence over
    // the running download; afterwards the line shows the state.
    for (int i = 0; i < 9 * 60; ++i) frame();
    EXPECT_EQ(menu->updateStatusText(ctx, fake->v, colour), "5.0 OF 20 MB");
    fake->v.state = UpdateReady;
    EXPECT_EQ(menu->updateStatusText(ctx, fake->v, colour), "1.2.3 READY");
    fake->v.state = 2;
    EXPECT_EQ(menu->updateStatusText(ctx, fake->v, colour), "");
}

TEST_F(Prompt, AnOfferIsAnsweredOnTheMainPage) {
    fake->v.state = UpdateAvailable;
    fake->v.notes = "Better.";
    enter(); // main page: the prompt takes the keys
    // Gives the prompt time to fade in fully.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_FLOAT_EQ(menu->updatePromptFade(), 1.0f);
    down();
    EXPECT_EQ(menu->updateChoice(), 1);
    EXPECT_EQ(menu->row(), 0) << "the main page's bar did not move";
    enter();
    EXPECT_EQ(fake->laters, 1);
    // The choice goes back to the first button, so a later prompt does not open with this answer
    // already selected.
    EXPECT_EQ(menu->updateChoice(), 0);
    // One frame is enough: the fake has marked the offer as chosen, and the prompt goes without
    // fading out.
    frame();
    EXPECT_EQ(menu->updatePromptFade(), 0.0f);
    down();
    EXPECT_EQ(menu->row(), 1) << "the main page has its keys back";
}

TEST_F(Prompt, LaterOnAReadyDownloadDismissesItForTheRun) {
    fake->v.state = UpdateReady;
    enter();
    // Back counts as the prompt's second answer. On a finished download that dismisses the
    // restart, and the key must not also reach the main page, where it quits.
    esc();
    EXPECT_EQ(fake->dismissals, 1);
    EXPECT_FALSE(ctx.quit) << "back answers the prompt; it does not quit";
    esc();
    EXPECT_TRUE(ctx.quit) << "without the prompt escape quits";
}

TEST_F(Prompt, RestartNowSavesTheSettingsFirst) {
    fake->v.state = UpdateReady;
    fake->v.version = "2.0";
    settings.lives = 2;
    bool savedFirst = false;
    // Called as part of saving, which makes it a probe of the order: at that moment the file has
    // to exist already and the restart must not yet have been asked for.
    ctx.applyPipelineSettings = [&] { savedFirst = std::filesystem::exists(ctx.settingsPath) && !ctx.restart; };
    enter();
    // The first confirm leaves the title; this one answers the prompt, whose first button is the
    // restart.
    enter();
    EXPECT_TRUE(ctx.restart);
    EXPECT_TRUE(ctx.quit);
    EXPECT_TRUE(savedFirst);
    EXPECT_EQ(savedSettings()["lives"], 2);
    EXPECT_TRUE(log.contains("[info ] menu: RESTART NOW (update 2.0)"));
}

TEST_F(Prompt, DownloadIsTheFirstButtonOfAnOffer) {
    fake->v.state = UpdateAvailable;
    enter();
    enter();
    EXPECT_EQ(fake->downloads, 1);
    EXPECT_FALSE(ctx.quit);
}

// ---- The scene's mapping and gauges.

TEST(UnprojectMenuPoint, LiesOnTheMenuCamerasRayAtTheDepthAsked) {
    // The menu's camera rebuilt independently, so each point can be projected again and compared
    // with where it started.
    const Mat4 viewProjection =
        multiply(lookAt({0, 1.5f, -4.5f}, {0, 1.15f, 0}, {0, 1, 0}), perspective(0.785375f, 0.75f, 1.5f, 140));
    for (float depth : {-1.2286f, 0.0f, 3.0f})
        for (auto [x, y] : {std::pair{320.0f, 240.0f}, {525.0f, 91.5f}, {40.0f, 460.0f}}) {
            const Vec3 p = unprojectMenuPoint(x, y, depth);
            EXPECT_NEAR(p.z, depth, 1e-4f);
            const Vec3 ndc = transformPoint(viewProjection, p);
            // The inverse of the mapping to a 640 x 480 screen, with y growing downwards. For
            // (525, 91.5) the point has to project to about (0.641, 0.619), and the centre (320,
            // 240) to (0, 0).
            EXPECT_NEAR((ndc.x + 1) * 320, x, 0.05f) << x << "," << y << " at " << depth;
            EXPECT_NEAR((1 - ndc.y) * 240, y, 0.05f) << x << "," << y << " at " << depth;
        }
}

TEST(SpringGauges, ANeedleOvershootsItsValueAndSettlesNeverBeyondItsStop) {
    // The first needle aims at 1.0 and has room to swing past it. The second aims at 1.1, close
    // under the stop at 1.12, so its swing would carry it beyond if it were not held.
    std::vector<MenuGauge> g(2);
    float highest = 0;
    for (int i = 0; i < 120; ++i) {
        springGauges(g, {1.0f, 1.1f}, 1.0f / 60);
        // The overshoot is gone by the end of the two seconds, so the highest point has to be
        // recorded on the way.
        highest = std::max(highest, g[0].needle);
        EXPECT_LE(g[1].needle, 1.12f);
    }
    EXPECT_GT(highest, 1.0f);
    EXPECT_NEAR(g[0].needle, 1.0f, 0.01f);
    // A long frame is sub-stepped and stays stable.
    std::vector<MenuGauge> slow(1);
    for (int i = 0; i < 10; ++i) springGauges(slow, {0.5f}, 0.3f);
    EXPECT_NEAR(slow[0].needle, 0.5f, 0.05f);
}

TEST_F(Menu, GaugeValuesFollowTheirPagesRows) {
    start();
    settings.difficulty = 2;
    settings.lives = 9; // raised by a sequence: the needle stops at its end
    settings.credits = 2;
    settings.violence = 3;
    // The row numbers given to gaugeValue() belong to the page the gauges were last built for, so
    // this comes before the reads.
    menu->buildGauges(ctx, PageGameOptions);
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 0), 1.0f);
    // The scale ends at 1.0 for 4 lives, but a needle may go as far as its stop at 1.12. 9 lives
    // would lie far beyond that and are held there.
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 1), 1.12f);
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 2), 0.5f);
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 3), 1.0f);
    settings.atmosphereDetail = 2;
    settings.brightness = -30000;
    settings.contrast = 1.25f;
    menu->buildGauges(ctx, PageVideoOptions);
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 3), float(settings.textureDetail));
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 4), 0.5f);
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 7), 0.0f) << "below the range gives 0";
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 8), 0.75f);
    config.detailRow = {"GRAPHIC DETAIL",
                        [](const GameContext&) {
                            return std::vector<std::string>{"MIN", "MEDIUM", "MAX"};
                        },
                        [](const GameContext&) { return 1; }, [](GameContext&, int) {}};
    // The gauges are not built again after the row is set: the value is read from the row each
    // time. Index 1 of three values is 1 / 2.
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 3), 0.5f);
    settings.musicVolume = 4;
    menu->buildGauges(ctx, PageMusicVolume);
    // Volume 4 of 10.
    EXPECT_FLOAT_EQ(menu->gaugeValue(ctx, 0), 0.4f);
}

// The light shaft over the menu's title is the menu atlas's region from texel (0, 91) to
// (80, 168), drawn with its top-right corner, where the light comes from, at the screen's top
// edge and, on a screen wider than 4:3, inside it: the sample shaft fades in from that corner
// instead of ending there at full strength.
TEST(MenuLightShaft, TheSampleShaftFadesInFromItsSourceCorner) {
    vorn::test::Picture atlas;
    ASSERT_TRUE(vorn::test::readPicture(
        vorn::test::sampleData() / "TheVorn" / "assets" / "textures" / "original" / "omisc.png", atlas));
    ASSERT_GE(atlas.width, 80);
    // Row 168 is read below, so the picture needs at least 169 rows.
    ASSERT_GE(atlas.height, 169);
    auto value = [&](int x, int y) { return int(atlas.at(x, y)[0]); };
    int brightest = 0, nearSource = 0;
    for (int y = 91; y <= 168; ++y)
        for (int x = 0; x < 80; ++x) {
            brightest = std::max(brightest, value(x, y));
            // Counts steps across and down from the corner texel (79, 91), so this takes the small
            // triangle of texels within 8 steps of it.
            if (79 - x + (y - 91) <= 8) nearSource = std::max(nearSource, value(x, y));
        }
    // Needed for the next check to mean anything: in an all-black picture both values would be 0
    // and the comparison would pass.
    EXPECT_GT(brightest, 40) << "a shaft to see";
    EXPECT_LE(nearSource, brightest / 10) << "the shaft at its source corner";
}
