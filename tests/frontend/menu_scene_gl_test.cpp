// The menu's 3D set on the generated sample tree: the items it makes of options.glb, the
// optional bars and gauge, the doors' rectangles for a stage behind them, the title shot.
#include <cmath>

#include "frontend/menu_scene_fixture.h"
#include "scene/model.h"

using namespace vorn;
using namespace vorn::frontend;

TEST_F(MenuScene, TheItemsComeFromTheSceneModel) {
    vorn::test::ScopedEnv unstaged("VORN_SELECTION_2001", "1"); // the menu's own scene alone
    start();
    EXPECT_FALSE(log.contains("[WARN ] menu:")) << log.all();
    ASSERT_EQ(menu->animator().size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_GE(menu->animator().item(i).node, 0) << i;
    EXPECT_FALSE(menu->animator().item(ItemUpperDoor).hidden);
    EXPECT_FALSE(menu->animator().item(ItemTitle).hidden);
    EXPECT_TRUE(menu->animator().item(ItemRightDoor).hidden);
    EXPECT_TRUE(menu->animator().item(ItemMainBar).hidden);
    EXPECT_FLOAT_EQ(menu->animator().item(ItemRightDoor).speedScale, 1.5f);
    EXPECT_FLOAT_EQ(menu->animator().item(ItemRightDoor).limits[2], 2.3f * 1.5f);
    // The doors and the title, drawn without the menu's light.
    ASSERT_FALSE(world.instances.empty());
    for (const render::MeshInstance& mi : world.instances) {
        ASSERT_TRUE(mi.material);
        EXPECT_FALSE(mi.material->lighting);
    }
    EXPECT_TRUE(log.contains("menu: players bar 5 sides, 4 players"));
}

TEST_F(MenuScene, TwoPlayersTakeTheThreeSidedBars) {
    config.maxPlayers = 2;
    start();
    EXPECT_EQ(menu->playersBarSides(), 3);
    EXPECT_EQ(menu->controlsBarSides(), 3);
    EXPECT_TRUE(log.contains("menu: players bar 3 sides, 2 players"));
    EXPECT_TRUE(log.contains("menu: controls bar 3 sides, 2 players"));
    EXPECT_GE(menu->animator().item(ItemPlayersBar).node, 0);
}

TEST_F(MenuScene, TheDoorsGiveTheirRectanglesWhenAStageStandsBehindThem) {
    start();
    world.clear();
    menu->drawScene(ctx, world, true);
    // The upper and lower doors are shown; the side doors are hidden until the options open.
    ASSERT_EQ(world.menuDoors.doors.size(), 2u);
    const render::MenuDoor& upper = world.menuDoors.doors[0];
    const render::MenuDoor& lower = world.menuDoors.doors[1];
    EXPECT_EQ(upper.x0, -1e6f);
    EXPECT_EQ(upper.y1, 1e6f);
    EXPECT_NEAR(upper.y0, 1.15f, 1e-3f);
    EXPECT_EQ(lower.y0, -1e6f);
    EXPECT_NEAR(lower.y1, 1.15f, 0.04f);
    EXPECT_NEAR(upper.depth, -0.27f, 0.01f);
    world.clear();
    menu->drawScene(ctx, world, false);
    EXPECT_TRUE(world.menuDoors.doors.empty());
}

TEST_F(MenuScene, TheRemasterLookDrawsGaugesBesideTheGameOptions) {
    config.menuPanels = true;
    start();
    press(Key::Return);
    press(Key::Down);
    press(Key::Down);
    press(Key::Return); // the options hub
    press(Key::Return); // game options
    ASSERT_EQ(menu->page(), PageGameOptions);
    ASSERT_EQ(menu->gauges().size(), 4u);
    for (int i = 0; i < 60; ++i) frame();
    int gauges = 0;
    for (const render::MeshInstance& mi : world.instances)
        if (mi.kind == render::InstanceKind::FrontOfPanes) ++gauges;
    EXPECT_EQ(gauges, 12) << "body, dial and needle of four gauges";
    EXPECT_NEAR(menu->gauges()[0].needle, menu->gaugeValue(ctx, 0), 0.02f);
    EXPECT_TRUE(menu->knobs().knobs().size() == 4u);
}

TEST_F(MenuScene, TheTitleShotDrawsTheStillTitleAlone) {
    vorn::test::ScopedEnv shot("VORN_TITLE_SHOT", "0.2,0.3,0.4");
    start();
    EXPECT_TRUE(menu->titleShot());
    const float angle = menu->animator().item(ItemTitle).angle[2];
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(menu->animator().item(ItemTitle).angle[2], angle) << "no swing";
    ASSERT_FALSE(world.instances.empty());
    EXPECT_EQ(world.clearColor[0], 0.2f);
    EXPECT_EQ(world.clearColor[2], 0.4f);
    EXPECT_TRUE(world.quads.empty()) << "no texts";
}

// The players page's bar on the sample set: the entry after the front one lies under it and
// the last one (BACK) above it, so that Down brings up the entry drawn below and Up the one
// drawn above. The sample bar's side k faces -z turned by k fifths of a turn about its
// length (the labels' order on it), which its node lays along x.
TEST_F(MenuScene, ThePlayersBarHasTheNextEntryBelowTheFrontOne) {
    start();
    press(Key::Return); // main
    press(Key::Return); // game type
    press(Key::Return); // players
    ASSERT_EQ(menu->page(), PagePlayers);
    auto sideNormal = [&](int k) {
        for (const render::MeshInstance& mi : world.instances)
            if (mi.part && mi.part->name.find("barra03") != std::string::npos) {
                const float a = 2 * 3.14159265f * float(k) / 5;
                return normalize(rotateVector(mi.world, {-std::sin(a), 0, -std::cos(a)}));
            }
        ADD_FAILURE() << "no players bar drawn";
        return Vec3{};
    };
    EXPECT_LT(sideNormal(0).z, -0.99f) << "1 PLAYER faces the camera";
    EXPECT_LT(sideNormal(1).y, -0.5f) << "2 PLAYERS lies under it";
    EXPECT_GT(sideNormal(4).y, 0.5f) << "BACK lies above it";
    press(Key::Down);
    EXPECT_LT(sideNormal(1).z, -0.99f) << "Down: 2 PLAYERS comes to the front";
    EXPECT_LT(sideNormal(2).y, -0.5f);
    press(Key::Up);
    press(Key::Up);
    EXPECT_LT(sideNormal(4).z, -0.99f) << "Up from 1 PLAYER: BACK, which was above, comes to the front";
}
