// The hero selection on the generated sample tree: the figures staged in the first stage,
// their skins on the materials they are drawn with, and the 2001 selection over the street.
#include "frontend/menu_scene_fixture.h"

#include "frontend/stage_backdrop.h"
#include "gl/texture_cache.h"
#include "scene/model.h"

using namespace vorn;
using namespace vorn::frontend;

namespace {

class SelectionScene : public MenuScene {
protected:
    void toSelection() {
        press(Key::Return);
        press(Key::Return);
        press(Key::Return);
        press(Key::Return); // one player
        ASSERT_EQ(menu->page(), PageHeroSelection);
    }
    void hold(uint8_t PlayerInput::*action) {
        input.actions[0].*action = 1;
        frame();
        input.actions[0].*action = 0;
        frame();
    }
    // The figure's instances in this frame's world: those drawing its model's parts.
    std::vector<const render::MeshInstance*> instancesOf(const HeroFigures& f) {
        std::vector<const render::MeshInstance*> out;
        for (const render::MeshInstance& mi : world.instances)
            for (const auto& mesh : f.model().meshes)
                for (const scene::GpuMesh& part : mesh.parts)
                    if (mi.part == &part) out.push_back(&mi);
        return out;
    }
};

} // namespace

TEST_F(SelectionScene, TheFiguresStandInTheFirstStageAndWearTheChosenSkin) {
    start();
    ASSERT_TRUE(menu->backdrop()) << log.all();
    EXPECT_TRUE(log.contains("menu: the hero selection in stage1 at (0.00, 0.00, 14.00), yaw 0")) << log.all();
    EXPECT_EQ(menu->hiddenObjects(), (std::vector<std::string>{"crate01"}));
    EXPECT_FLOAT_EQ(menu->markerLook().shade, 0.5f);
    EXPECT_TRUE(menu->markerLook().mask) << "marker_mask.png from the override tree";
    EXPECT_EQ(menu->loadedFigures().size(), 4u) << "the warming loaded every hero";
    EXPECT_TRUE(log.contains("menu: preload ")) << log.all();
    toSelection();
    ASSERT_EQ(menu->figures().size(), 4u);
    EXPECT_TRUE(log.contains("menu: the hero selection opened (4 heroes)"));
    frame();
    EXPECT_EQ(world.hiddenNames, &menu->hiddenObjects());
    size_t scenery = 0;
    for (const render::MeshInstance& mi : world.instances) scenery += mi.backdrop;
    EXPECT_GT(scenery, 10u) << "the stage stands behind the figures";

    const HeroFigures& max = *menu->figures()[0];
    const auto drawn = instancesOf(max);
    ASSERT_FALSE(drawn.empty());
    for (const render::MeshInstance* mi : drawn) {
        if (!mi->bones) continue;
        EXPECT_NE(mi->bones, max.pose().skin.data()) << "the palette moved into the stage";
        // The pelvis's bone stands at the figure's spot moved 14 along the stage's z.
        const Vec3 moved = transformPoint(mi->bones[0], {0, 0, 0});
        const Vec3 own = transformPoint(max.pose().skin[0], {0, 0, 0});
        EXPECT_NEAR(moved.z - own.z, 14, 1e-3f);
    }
    gl::Texture* second = ctx.textures->get("max2.bmp");
    ASSERT_TRUE(second);
    hold(&PlayerInput::up);
    EXPECT_EQ(menu->skinName(0, 0), "max2.bmp");
    EXPECT_EQ(max.skin(), "max2.bmp");
    frame();
    int skinned = 0, own = 0;
    for (const render::MeshInstance* mi : instancesOf(max)) {
        if (mi->material->ownTexture) {
            ++own;
            EXPECT_NE(mi->material->texture, second) << "the eyes keep their picture";
        } else if (mi->material->texture == second) {
            ++skinned;
        }
    }
    EXPECT_GT(skinned, 0);
    EXPECT_GT(own, 0);
    hold(&PlayerInput::punch);
    EXPECT_TRUE(max.selected());
    EXPECT_FALSE(menu->figures()[1]->selected());
    EXPECT_EQ(menu->page(), PageSelectionDone);
}

TEST_F(SelectionScene, WithoutTheStagingTheFiguresStandOnTheMenusStreet) {
    vorn::test::ScopedEnv old("VORN_SELECTION_2001", "1");
    start();
    EXPECT_FALSE(menu->backdrop());
    toSelection();
    ASSERT_EQ(menu->figures().size(), 4u);
    frame();
    for (const auto& f : menu->figures()) {
        const Vec3 p = f->pelvisPosition();
        EXPECT_NEAR(p.x, float(f->hero() + 1) * 1.0112001f - 2.528f, 0.05f);
        EXPECT_NEAR(p.z, 0, 0.05f);
        for (const render::MeshInstance* mi : instancesOf(*f)) {
            if (mi->bones) {
                EXPECT_EQ(mi->bones, f->pose().skin.data()) << "drawn where it stands";
            }
        }
    }
    EXPECT_EQ(world.hiddenNames, nullptr);
}

TEST_F(SelectionScene, TheDemoShowsAHeroItDoesNotOfferGreyAndDark) {
    config.edition.demo = true;
    config.edition.bruce = false;
    start();
    toSelection();
    ASSERT_EQ(menu->figures().size(), 4u);
    frame();
    for (const auto& f : menu->figures())
        for (const render::MeshInstance* mi : instancesOf(*f)) {
            EXPECT_EQ(mi->saturation, f->hero() == 2 ? 0.0f : 1.0f) << f->hero();
            EXPECT_EQ(mi->shade, f->hero() == 2 ? 0.45f : 1.0f) << f->hero();
        }
}

// The doors stand before the stage on every page but the selection's: the world's doors flag
// follows the page shown, frame by frame, and only while the stage is drawn behind them.
TEST_F(SelectionScene, TheDoorsFlagFollowsTheShownPageWhileTheStageStandsBehind) {
    start();
    ASSERT_TRUE(menu->backdrop()) << log.all();
    frame();
    EXPECT_TRUE(world.menuDoors.on) << "the title page";
    EXPECT_FALSE(world.menuDoors.doors.empty());
    press(Key::Return);
    frame();
    ASSERT_EQ(menu->shownPage(), PageMain);
    EXPECT_TRUE(world.menuDoors.on);
    press(Key::Return);
    press(Key::Return);
    press(Key::Return); // one player
    ASSERT_EQ(menu->page(), PageHeroSelection);
    frame();
    ASSERT_EQ(menu->shownPage(), PageHeroSelection);
    EXPECT_FALSE(world.menuDoors.on) << "the figures stand in the stage itself";
    press(Key::Escape);
    frame();
    ASSERT_EQ(menu->shownPage(), PagePlayers);
    EXPECT_TRUE(world.menuDoors.on) << "back before the doors";
    // Without the stage drawn the menu leaves the flag as the world's clear left it.
    world.clear();
    menu->drawScene(ctx, world, false);
    EXPECT_FALSE(world.menuDoors.on);
}

// What the menu has warmed goes into the world for the pipeline that draws it once its warming
// is done; the world's preload is emptied when the menu begins and when it ends.
TEST_F(SelectionScene, TheWarmedPreloadIsHandedToTheWorldAndTakenBackAtTheEnd) {
    MeshMaterial leftOver;
    leftOver.name = "left.over";
    world.preload.materials.push_back(leftOver);
    size_t asked = 0, askedMeshes = 0;
    bool worldEmptyWhileWarming = true;
    ctx.preloadStep = [&](const render::Preload& request, float& progress) {
        asked = request.materials.size();
        askedMeshes = request.meshes.size();
        if (!world.preload.materials.empty() || !world.preload.meshes.empty()) worldEmptyWhileWarming = false;
        progress = 1;
        return true;
    };
    start();
    ASSERT_FALSE(menu->warming());
    EXPECT_TRUE(worldEmptyWhileWarming);
    ASSERT_GT(asked, 0u);
    EXPECT_EQ(world.preload.materials.size(), asked);
    EXPECT_EQ(world.preload.meshes.size(), askedMeshes);
    for (const MeshMaterial& m : world.preload.materials) EXPECT_NE(m.name, "left.over");
    // The figures warmed for the selection are among what is handed over.
    ASSERT_FALSE(menu->loadedFigures().empty());
    const scene::GpuMesh* figurePart = &menu->loadedFigures()[0]->model().meshes[0].parts[0];
    EXPECT_NE(std::find(world.preload.meshes.begin(), world.preload.meshes.end(), figurePart),
              world.preload.meshes.end());
    frame();
    EXPECT_EQ(world.preload.materials.size(), asked) << "kept from frame to frame";
    menu->exit(ctx);
    EXPECT_TRUE(world.preload.materials.empty());
    EXPECT_TRUE(world.preload.meshes.empty());
}
