// The menu's hero selection page without a window: each player's pointing, skins and choice,
// the demo's refusals, leaving the page, the staging file with its errors and the move of
// what the menu drew into the stage.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "app/core/asset_locator.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "frontend/menu_driver.h"
#include "frontend/menu_state.h"
#include "frontend/stage_backdrop.h"
#include "render/world/render_world.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;

namespace {

// The driver brings the menu, its context and the input; this adds files in a temporary directory.
// SetUp leaves ctx.assets unset, so a test that wants the menu to find files through the locator
// sets it before the menu is entered.
struct Selection : ::testing::Test, test::MenuDriver {
    TempDir dir;
    AssetLocator assets;
    LogCapture log;

    void SetUp() override {
        ctx.settingsPath = dir / "TheVorn/settings.json";
        lang.language = "en";
        config.menuPanels = false;
        // Alfred has three skins and max and bruce one each, which gives the skin test both a list
        // to wrap around and a hero with nothing to change to.
        dir.write("classic/textures/index.json", R"({"textures": {
            "max.bmp": {"png": "a.png"}, "alfred.bmp": {"png": "b.png"}, "alfred2.bmp": {"png": "c.png"},
            "alfredblue.bmp": {"png": "d.png"}, "bruce.bmp": {"png": "e.png"}}})");
        ASSERT_TRUE(assets.init(dir / "classic"));
    }
    void start() {
        startMenu();
        ASSERT_FALSE(menu->warming());
    }
    // From the title into the selection with that many players.
    void toSelection(int players) {
        key(Key::Return); // main
        key(Key::Return); // game type
        key(Key::Return); // players
        // The players page opens with one player in front, so n players take n - 1 steps down.
        for (int i = 1; i < players; ++i) key(Key::Down);
        key(Key::Return);
        settle();
        // A failed ASSERT ends this helper alone; the test that called it goes on.
        ASSERT_EQ(menu->page(), PageHeroSelection);
    }
};

} // namespace

TEST_F(Selection, EachPlayerPointsAndChoosesAHeroThatNoOtherPlayerHasTaken) {
    start();
    toSelection(2);
    // Each player begins on the hero of his own number.
    EXPECT_EQ(menu->heroIndex(0), 0);
    EXPECT_EQ(menu->heroIndex(1), 1);
    press(0, &PlayerInput::right);
    EXPECT_EQ(menu->heroIndex(0), 1);
    // Two steps from hero 1: first to 0, then around to 3.
    press(1, &PlayerInput::left);
    press(1, &PlayerInput::left);
    EXPECT_EQ(menu->heroIndex(1), 3) << "left from the first hero wraps to the last";
    press(1, &PlayerInput::right);
    EXPECT_EQ(menu->heroIndex(1), 0) << "right from the last hero wraps to the first";
    press(0, &PlayerInput::punch);
    EXPECT_TRUE(menu->heroChosen(0));
    EXPECT_TRUE(log.contains("menu: player 1 takes alfred"));
    press(0, &PlayerInput::right);
    EXPECT_EQ(menu->heroIndex(0), 1) << "a player who has chosen no longer points elsewhere";
    // Pointing at a taken hero is allowed; it is the punch that is refused.
    press(1, &PlayerInput::right);
    EXPECT_EQ(menu->heroIndex(1), 1);
    press(1, &PlayerInput::punch);
    EXPECT_FALSE(menu->heroChosen(1)) << "the hero is taken";
    EXPECT_EQ(menu->page(), PageHeroSelection);
    // From alfred on to bruce, who is free. With the last player's choice made, the page moves on
    // by itself.
    press(1, &PlayerInput::right);
    press(1, &PlayerInput::punch);
    EXPECT_TRUE(menu->heroChosen(1));
    EXPECT_EQ(menu->page(), PageSelectionDone);
    // The done page lasts a while before the start; the limit of 200 frames turns a menu that
    // never gets there into a failure instead of an endless loop.
    for (int i = 0; i < 200 && menu->page() != PageStart; ++i) frame();
    ASSERT_EQ(menu->page(), PageStart);
    frame();
    EXPECT_EQ(ctx.slots[0].hero, "alfred");
    EXPECT_EQ(ctx.slots[1].hero, "bruce");
    EXPECT_TRUE(log.contains("flow: new game (2 players) at stage1")) << log.all();
}

// Each hero's name and traits stand in a column of their own under the figures' feet, each
// block on a dark panel, even a hero with five stars in every trait: no letter of one column
// reaches into the next, and none stands where the figures' legs are.
TEST_F(Selection, EachHerosNameAndTraitsStandInHisOwnColumnUnderTheFiguresOnAPanel) {
    dir.write("classic/gamedata/raw/characters/Alfred.raw.json",
              R"({"traits": {"power": 5, "speed": 5, "technique": 5}})");
    lang.strings["menu.power"] = "POWER";
    lang.strings["menu.speed"] = "SPEED";
    lang.strings["menu.technique"] = "TECHNIQUE";
    start();
    toSelection(1);
    for (int i = 0; i < 30; ++i) frame();
    // These point into world.quads, which the next frame would refill, so no frame runs after
    // this.
    std::vector<const Quad2D*> panels;
    size_t letters = 0;
    for (const Quad2D& q : world.quads) {
        if (!q.glyph) {
            // A panel is told by having neither glyph nor texture and by the 204 in the top byte
            // of its colour; other quads without a glyph are passed over.
            if (!q.texture && (q.colour[0] >> 24) == 204) panels.push_back(&q);
            continue;
        }
        if (q.pos[2].y < 60) continue; // the line that asks for a punch
        ++letters;
        EXPECT_GE(q.pos[0].y, 385) << "a letter over the figures at x " << q.pos[0].x;
        EXPECT_LE(q.pos[2].y, 476);
        // The hero of this column: columns are 128 wide, centred on 98, 226, 354 and 482.
        const float mid = (q.pos[0].x + q.pos[2].x) / 2;
        // A letter centred on 240 gives (240 - 98) / 128 = 1.1, so hero 1, and has to lie between
        // 164 and 288. The clamp holds strays to the nearest column, where they fail: one centred
        // on 600 counts for hero 3, whose column ends at 544.
        const int h = std::clamp(int(std::lround((mid - 98) / 128)), 0, 3);
        EXPECT_GT(q.pos[0].x, 98 + 128 * h - 62) << "hero " << h;
        EXPECT_LT(q.pos[2].x, 98 + 128 * h + 62) << "hero " << h;
    }
    EXPECT_GT(letters, 60u);
    ASSERT_EQ(panels.size(), 4u) << "one panel per hero";
    // Compared in the order drawn, so this also asks that the panels come from left to right.
    for (size_t i = 0; i + 1 < panels.size(); ++i)
        EXPECT_LT(panels[i]->pos[2].x, panels[i + 1]->pos[0].x) << "panels " << i << " and " << i + 1 << " overlap";
}

TEST_F(Selection, UpAndDownChangeTheSkinOfTheHeroThatPlayerPointsAt) {
    ctx.assets = &assets;
    start();
    toSelection(2);
    press(0, &PlayerInput::right); // alfred
    // The hero's plain skin comes first and is the one a player starts with.
    EXPECT_EQ(menu->skins(1).names(), (std::vector<std::string>{"alfred.bmp", "alfred2.bmp", "alfredblue.bmp"}));
    press(0, &PlayerInput::up);
    EXPECT_EQ(menu->skinName(0, 1), "alfred2.bmp");
    // The choice is kept per player and hero: skinName takes the player first, then the hero.
    EXPECT_EQ(menu->skinName(1, 1), "alfred.bmp") << "another player's choice of skin stays";
    // Two steps down from alfred2: first to alfred.bmp, then around the start to alfredblue.bmp.
    press(0, &PlayerInput::down);
    press(0, &PlayerInput::down);
    EXPECT_EQ(menu->skinName(0, 1), "alfredblue.bmp") << "down before the first skin goes to the last";
    EXPECT_FALSE(menu->heroChosen(0)) << "changing the skin chooses nothing";
    press(0, &PlayerInput::punch);
    // Player 2 has pointed at alfred from the beginning, so one step is enough.
    press(1, &PlayerInput::right); // from alfred to bruce
    press(1, &PlayerInput::up);
    EXPECT_EQ(menu->skinName(1, 2), "bruce.bmp") << "a hero with one skin keeps it";
    press(1, &PlayerInput::punch);
    for (int i = 0; i < 200 && menu->page() != PageStart; ++i) frame();
    frame();
    EXPECT_EQ(ctx.slots[0].skin, "alfredblue.bmp");
    EXPECT_EQ(ctx.slots[1].skin, "bruce.bmp");
}

TEST_F(Selection, BackLeavesForThePlayersPage) {
    start();
    toSelection(1);
    key(Key::Escape);
    EXPECT_TRUE(log.contains("menu: the hero selection closed"));
    EXPECT_EQ(menu->page(), PagePlayers);
    // The figures belong to the selection and go when the page is left, not when the menu ends.
    EXPECT_TRUE(menu->figures().empty());
}

TEST_F(Selection, TheDemoRefusesAHeroItDoesNotOfferOncePerNotice) {
    config.edition.demo = true;
    config.edition.alfred = false;
    start();
    toSelection(1);
    press(0, &PlayerInput::right);
    // Written into the input directly so that the punch stays down over many frames. A held punch
    // must not log the refusal anew each frame.
    input.actions[0].punch = 1;
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(log.count("menu: ALFRED not available in the demo"), 1) << log.all();
    EXPECT_FALSE(menu->heroChosen(0));
    for (int i = 0; i < 60; ++i) frame(); // held on, the notice keeps running
    EXPECT_EQ(log.count("menu: ALFRED not available in the demo"), 1);
    input.actions[0].punch = 0;
    // Letting go makes the next punch a new one, so what holds back the second line is the running
    // notice and not the held button.
    for (int i = 0; i < 20; ++i) frame();
    press(0, &PlayerInput::punch);
    EXPECT_EQ(log.count("menu: ALFRED not available in the demo"), 1) << "the notice still runs";
    // The notice outlasts the 70 frames held and the 20 after them, but not these 40 more.
    for (int i = 0; i < 40; ++i) frame();
    press(0, &PlayerInput::punch);
    EXPECT_EQ(log.count("menu: ALFRED not available in the demo"), 2) << "and again once it ran out";
    // Back from alfred to max: a refusal does not bar the player from another hero.
    press(0, &PlayerInput::left);
    press(0, &PlayerInput::punch);
    EXPECT_TRUE(menu->heroChosen(0)) << "max is offered";
}

// A pipe that nobody writes to in place of a hero's traits file is refused at once, said, and
// that hero keeps the built-in traits; the menu starts all the same.
TEST_F(Selection, APipeInPlaceOfAHerosTraitsFileIsRefusedAtOnce) {
    ctx.assets = &assets;
    const auto file = dir / "classic/gamedata/raw/characters/Max.raw.json";
    std::filesystem::create_directories(file.parent_path());
    // Opening a pipe for reading normally waits until somebody opens it for writing, so a menu
    // that simply opened this file would hang in start(). The file has to be told apart before it
    // is opened that way.
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    start();
    EXPECT_TRUE(log.contains("[WARN ] menu: " + file.string() + ": cannot be read (not a regular file)")) << log.all();
}

TEST_F(Selection, TheStagingFileIsReadAndItsErrorsLeaveTheSelectionUnstaged) {
    ctx.assets = &assets;
    assets.overrideRoot = dir / "remaster";
    struct Case {
        const char* what;
        const char* file; // null: none
        // Null asks that neither the file nor a backdrop be mentioned; exactly "menu: " stands for
        // a warning that names the file's full path; other text has to appear as it is.
        const char* warning;
        bool pipe = false; // a pipe that nobody writes to in place of the file
    };
    const Case cases[] = {
        {"no file", nullptr, nullptr},
        {"a pipe", nullptr, "menu: ", true},
        {"not JSON", R"({"stage": )", "menu: "},
        {"no place", R"({"stage": "yard"})", "menu: "},
        {"a stage name that climbs out", R"({"stage": "../yard", "place": [0, 0, 0]})", "menu: "},
        {"a stage that does not load", R"({"stage": "yard", "place": [1, 0, 2], "yaw": 90, "spot": 0.5})",
         "stage backdrop: yard did not load"},
    };
    // Optional, so that each case can end the capture of the one before and look at its own lines
    // alone.
    std::optional<LogCapture> caseLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also clears away a pipe left by the case before: writing the next case's file into it
        // would wait for a reader. Removing a file that is not there is no error.
        std::filesystem::remove(dir / "remaster/ui/selection.json");
        if (c.file) dir.write("remaster/ui/selection.json", c.file);
        if (c.pipe) {
            std::filesystem::create_directories(dir / "remaster/ui");
            ASSERT_EQ(::mkfifo((dir / "remaster/ui/selection.json").c_str(), 0644), 0);
        }
        caseLog.reset();
        caseLog.emplace();
        // Back to the beginning, or the step 3 left by the case before would satisfy the check
        // below by itself.
        ctx.menuAhead = {};
        menu = std::make_unique<MenuState>(false);
        menu->enter(ctx);
        EXPECT_FALSE(menu->backdrop());
        // The step ends at 3 whether or not a backdrop came of it.
        EXPECT_EQ(ctx.menuAhead.step, 3);
        const std::string fileWarning = "menu: " + (dir / "remaster/ui/selection.json").string() + ": ";
        if (!c.warning)
            EXPECT_FALSE(caseLog->contains("selection.json") || caseLog->contains("stage backdrop")) << caseLog->all();
        else if (std::string(c.warning) == "menu: ") EXPECT_TRUE(caseLog->contains(fileWarning)) << caseLog->all();
        else EXPECT_TRUE(caseLog->contains(c.warning)) << caseLog->all();
    }
    // With the 2001 selection asked for, the file is not even read.
    ScopedEnv old("VORN_SELECTION_2001", "1");
    // Broken on purpose: reading it would bring a warning, so a log that does not mention it shows
    // that it was left alone.
    dir.write("remaster/ui/selection.json", R"({"stage": )");
    caseLog.reset();
    caseLog.emplace();
    menu = std::make_unique<MenuState>(false);
    menu->enter(ctx);
    EXPECT_FALSE(caseLog->contains("selection.json")) << caseLog->all();
}

TEST_F(Selection, WhatTheMenuDrewMovesIntoTheStageWithSharedPalettesMovedOnce) {
    ctx.assets = &assets;
    assets.overrideRoot = dir / "remaster";
    // No stage named yard can be loaded here, but the place and yaw are still taken from the file,
    // and the move needs nothing more.
    dir.write("remaster/ui/selection.json", R"({"stage": "yard", "place": [1, 0, 2], "yaw": 90})");
    menu = std::make_unique<MenuState>(false);
    menu->enter(ctx);
    const Mat4 s = menu->staging();
    render::RenderWorld w;
    // Instance 0 plays the stage's own, 1 has just a world matrix, and 2 and 3 share one palette.
    // The two ones passed below are the first instance and the first light to move, so light 0
    // stays as well.
    w.instances.resize(4);
    w.instances[1].world = translation({0, 1, 0});
    const Mat4 palette[2] = {translation({1, 0, 0}), translation({0, 0, 1})};
    for (size_t i : {2u, 3u}) {
        w.instances[i].bones = palette;
        w.instances[i].boneCount = 2;
    }
    w.lights.resize(2);
    w.lights[1].position = {1, 0, 0};
    w.lights[1].direction = {1, 0, 0};
    menu->placeSelectionInStage(w, 1, 1, {0, 1.5f, -4.5f}, {0, 1.15f, 0});
    EXPECT_EQ(w.instances[0].world, Mat4()) << "the stage's own instances stay";
    const Vec3 p = transformPoint(w.instances[1].world, {0, 0, 0});
    EXPECT_NEAR(p.x, 1, 1e-5f);
    EXPECT_NEAR(p.y, 1, 1e-5f);
    EXPECT_NEAR(p.z, 2, 1e-5f);
    ASSERT_EQ(w.instances[2].bones, w.instances[3].bones) << "one moved copy of the shared palette";
    EXPECT_NE(w.instances[2].bones, palette);
    for (int b = 0; b < 2; ++b) {
        // Bone 0 at (1, 0, 0) turns to (0, 0, -1) and lands on (1, 0, 1). Had the shared palette
        // been moved once per instance, it would have gone on to (2, 0, 1).
        const Vec3 expected = transformPoint(s, transformPoint(palette[b], {0, 0, 0}));
        const Vec3 got = transformPoint(w.instances[2].bones[b], {0, 0, 0});
        EXPECT_NEAR(got.x, expected.x, 1e-5f);
        EXPECT_NEAR(got.z, expected.z, 1e-5f);
    }
    EXPECT_EQ(w.lights[0].position, (Vec3{0, 0, 0}));
    EXPECT_NEAR(w.lights[1].position.x, 1, 1e-5f);
    EXPECT_NEAR(w.lights[1].position.z, 1, 1e-5f) << "+x turned into -z";
    EXPECT_NEAR(w.lights[1].direction.x, 0, 1e-5f);
    // A direction is turned but not shifted by the place, unlike the position above.
    EXPECT_NEAR(w.lights[1].direction.z, -1, 1e-5f);
    // The eye turns from (0, 1.5, -4.5) to (-4.5, 1.5, 0) and lands on (-3.5, 1.5, 2).
    const Vec3 eye = transformPoint(s, {0, 1.5f, -4.5f});
    EXPECT_NEAR(w.camera.eye.x, eye.x, 1e-5f);
    EXPECT_NEAR(w.camera.eye.z, eye.z, 1e-5f);
    EXPECT_EQ(w.camera.view, lookAt(eye, transformPoint(s, {0, 1.15f, 0}), {0, 1, 0}));
}

namespace {

// A stage behind the selection that only records what the menu asks of it.
struct FakeBackdrop : StageBackdrop {
    Vec3 eye, target;
    int cameras = 0, updates = 0, draws = 0, preloads = 0;
    void setCamera(const Vec3& e, const Vec3& t) override {
        eye = e;
        target = t;
        ++cameras;
    }
    void update(float) override { ++updates; }
    void draw(render::RenderWorld& world) override {
        ++draws;
        world.instances.emplace_back().world = translation({5, 0, 0}); // scenery of the stage's own
    }
    void preload(render::RenderWorld::Preload&) override { ++preloads; }
};

} // namespace

TEST_F(Selection, TheMenuTakesOverTheBackdropMadeAheadForItsStageAndDrawsItBehindTheSelection) {
    ctx.assets = &assets;
    assets.overrideRoot = dir / "remaster";
    dir.write("remaster/ui/selection.json",
              R"({"stage": "yard", "place": [0, 0, 10], "yaw": 180, "hide": ["crate01"], "spot": 0.5})");
    auto ahead = std::make_shared<FakeBackdrop>();
    // The state in which a finished backdrop waits in the context. The menu takes it only if
    // stageId matches the stage in the staging file.
    ctx.menuAhead.step = 2;
    ctx.menuAhead.stageId = "yard";
    ctx.menuAhead.backdrop = ahead;
    start();
    ASSERT_EQ(menu->backdrop().get(), ahead.get());
    EXPECT_FALSE(ctx.menuAhead.backdrop) << "the context lets it go";
    EXPECT_EQ(ctx.menuAhead.step, 3);
    EXPECT_EQ(ahead->preloads, 2) << "warmed from both camera heights";
    EXPECT_TRUE(log.contains("menu: the hero selection in yard at (0.00, 0.00, 10.00), yaw 180 (loaded in "));
    EXPECT_TRUE(log.contains("; made while the intro played)"));

    // Taken after start(), whose frames may have used the backdrop already, so that the checks
    // count one frame alone.
    const int draws = ahead->draws, updates = ahead->updates;
    frame();
    EXPECT_EQ(ahead->updates, updates + 1);
    EXPECT_EQ(ahead->draws, draws + 1);
    // The camera looks from behind the staging place, turned by 180 degrees: from +z.
    EXPECT_NEAR(ahead->eye.z, 14.5f, 1e-4f);
    // The eye 4.5 before the place turns to 4.5 behind it, 10 + 4.5 = 14.5, while the target, at
    // the menu's origin, lands on the place itself.
    EXPECT_NEAR(ahead->target.z, 10, 1e-4f);
    EXPECT_EQ(world.hiddenNames, &menu->hiddenObjects());
    ASSERT_FALSE(world.instances.empty());
    EXPECT_EQ(world.instances[0].world, translation({5, 0, 0})) << "the stage's scenery is not moved again";
    EXPECT_NEAR(world.camera.eye.z, 14.5f, 1e-4f);
    ASSERT_FALSE(world.lights.empty());
    // Before the move the light stands at z = -10; turned by 180 degrees that is 10, and the place
    // adds another 10.
    EXPECT_NEAR(world.lights[0].position.z, 20, 1e-4f) << "the menu's light moved into the stage";
    EXPECT_NEAR(world.lights[0].diffuse[2], 0.5f * menu->light().intensity, 1e-4f) << "at the staging's spot level";
}

TEST_F(Selection, ABackdropMadeAheadForAnotherStageIsLetGo) {
    ctx.assets = &assets;
    assets.overrideRoot = dir / "remaster";
    dir.write("remaster/ui/selection.json", R"({"stage": "yard", "place": [0, 0, 0]})");
    auto ahead = std::make_shared<FakeBackdrop>();
    // Finished like the one that is taken over, so the stage's name is the single reason to refuse
    // it.
    ctx.menuAhead.step = 2;
    ctx.menuAhead.stageId = "street";
    ctx.menuAhead.backdrop = ahead;
    start();
    EXPECT_FALSE(menu->backdrop()) << "yard does not load here";
    EXPECT_FALSE(ctx.menuAhead.backdrop);
    // The test's own pointer is the last one: neither the context nor the menu holds on to the
    // backdrop.
    EXPECT_EQ(ahead.use_count(), 1);
    EXPECT_TRUE(log.contains("stage backdrop: yard did not load"));
}
