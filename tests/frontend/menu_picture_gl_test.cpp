// The menu drawn by the classic pipeline on the generated sample tree: the pictures go to
// build/test-shots for a look; the tests check what must be there whatever the rasteriser.
#include <cmath>

#include <GL/glew.h>

#include "frontend/menu_scene_fixture.h"
#include "gl/texture_cache.h"
#include "render/bitmap_font.h"
#include "render/classic/classic_pipeline.h"
#include "support/picture.h"

using namespace vorn;
using namespace vorn::frontend;

namespace {

// Holds the pictures of all the tests, each under a name of its own, so that one test does not
// overwrite another's.
const std::filesystem::path kShots = std::filesystem::path(VORN_BINARY_DIR) / "test-shots";

class MenuPicture : public MenuScene {
protected:
    void SetUp() override {
        // The base goes first: it opens the sample tree from which the language is loaded below
        // and does the GL set-up that the pipeline's init needs.
        MenuScene::SetUp();
        ASSERT_TRUE(loadFontMetrics(vorn::test::sampleData() / "TheVornRemastered/assets/ui/fonts/omisc.json"));
        ASSERT_TRUE(lang.load(trees.locator.root / "lang", "en"));
        ASSERT_TRUE(pipeline.init());
    }
    // Renders the world as the last frame() left it, without stepping the menu, and reads the back
    // buffer with no swap in between. The picture is written before the caller checks it, so a
    // test that fails on its pixels still leaves its shot.
    vorn::test::Picture draw(const char* name) {
        pipeline.render(world, 640, 480);
        glReadBuffer(GL_BACK);
        vorn::test::Picture shot = vorn::test::readFramebuffer(640, 480);
        EXPECT_TRUE(vorn::test::writePicture(kShots / name, shot));
        return shot;
    }
    render::ClassicPipeline pipeline;
};

// Pixels whose red channel stands well above the other two.
size_t reddish(const vorn::test::Picture& p, int x0, int y0, int x1, int y1) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.at(x, y);
            // The floor of 90 keeps dark pixels out and the factor of two keeps out white, grey
            // and orange: (100, 40, 40) counts, while (100, 50, 40) does not, since 100 is not
            // above 2 * 50. The bytes are widened to int, so the doubling cannot wrap.
            if (c[0] > 90 && c[0] > 2 * c[1] && c[0] > 2 * c[2]) ++n;
        }
    return n;
}

} // namespace

TEST_F(MenuPicture, TheTitlePageShowsTheTitleTheDoorsAndItsPrompt) {
    start();
    frame();
    const auto shot = draw("menu_title_classic.png");
    EXPECT_GT(reddish(shot, 160, 0, 480, 130), 2000u) << "the title's letters";
    EXPECT_GT(vorn::test::litPixels(shot, 0, 150, 640, 350, 40), 40000u) << "the doors";
    EXPECT_GT(vorn::test::litPixels(shot, 150, 375, 490, 405, 150), 300u) << "the prompt";
}

TEST_F(MenuPicture, The2001LookTurnsKnobsBesideTheGameOptions) {
    start();
    press(Key::Return);
    press(Key::Down);
    press(Key::Down);
    press(Key::Return);
    press(Key::Return);
    ASSERT_EQ(menu->page(), PageGameOptions);
    for (int i = 0; i < 30; ++i) frame();
    const auto shot = draw("menu_game_options_classic.png");
    // Four knobs stand on the right, one beside each of the first four rows.
    for (int y : {76, 147, 218, 289}) EXPECT_GT(reddish(shot, 440, y - 30, 560, y + 30), 300u) << y;
    // The knobs stand 71 pixels apart, so a fifth one would be centred on 289 + 71 = 360, the
    // middle of this rectangle.
    EXPECT_EQ(reddish(shot, 440, 330, 560, 390), 0u) << "no knob beside the language row";
}

TEST_F(MenuPicture, The2001SelectionShowsTheFourHeroesOverTheStreet) {
    // Set before start(), because the menu decides on entering whether to stage the selection.
    vorn::test::ScopedEnv old("VORN_SELECTION_2001", "1");
    start();
    press(Key::Return);
    press(Key::Return);
    press(Key::Return);
    press(Key::Return); // one player
    ASSERT_EQ(menu->page(), PageHeroSelection);
    ASSERT_EQ(menu->figures().size(), 4u);
    for (int i = 0; i < 30; ++i) frame();
    const auto shot = draw("menu_selection_2001_classic.png");
    // Each hero stands in its own column, above its name and traits.
    const int columns[4] = {150, 265, 375, 490};
    // The rectangles are 90 pixels wide and do not overlap (105 to 195, then 220 to 310), so one
    // hero cannot pass for its neighbour.
    for (int x : columns) EXPECT_GT(vorn::test::litPixels(shot, x - 45, 120, x + 45, 300, 40), 400u) << x;
    EXPECT_GT(reddish(shot, 20, 0, 400, 40), 200u) << "the red line that asks for a punch";
}

TEST_F(MenuPicture, TheStagedSelectionShowsTheHeroesInTheFirstStageWithTheirMarkers) {
    start();
    ASSERT_TRUE(menu->backdrop());
    press(Key::Return);
    press(Key::Return);
    press(Key::Return);
    press(Key::Down);
    press(Key::Return); // two players
    ASSERT_EQ(menu->page(), PageHeroSelection);
    for (int i = 0; i < 60; ++i) frame();
    const auto shot = draw("menu_selection_staged_classic.png");
    // Player 1's marker, a blue tile added over the brick wall above Max.
    const gl::Texture* powups = ctx.textures->get("Powups.bmp");
    const render::DynamicMesh* marker = nullptr;
    // Hero 0 stands at x = 1.0112001 - 2.528, about -1.517, which tells its marker from the other
    // heroes'. The pointer leads into world.dynamicMeshes, so no frame() may run while it is in
    // use.
    for (const render::DynamicMesh& m : world.dynamicMeshes)
        if (m.material->texture == powups && std::fabs(m.position.x - (1.0112001f - 2.528f)) < 0.01f) marker = &m;
    ASSERT_TRUE(marker);
    const Vec3 at = transformPoint(multiply(world.camera.view, world.camera.projection), marker->position);
    // From -1..1 with y up to pixels with y down: (0.5, 0.5) becomes x = 0.75 * 640 = 480 and y =
    // 0.25 * 480 = 120.
    const int sx = int((at.x * 0.5f + 0.5f) * 640), sy = int((0.5f - at.y * 0.5f) * 480);
    ASSERT_TRUE(sx >= 0 && sx < 640 && sy >= 0 && sy < 480) << sx << "," << sy;
    const uint8_t* c = shot.at(sx, sy);
    EXPECT_GT(int(c[2]), int(c[0]) + 30) << "at " << sx << "," << sy << ": " << int(c[0]) << " " << int(c[1]) << " "
                                         << int(c[2]);
    const int columns[4] = {150, 265, 375, 490};
    for (int x : columns) EXPECT_GT(vorn::test::litPixels(shot, x - 45, 120, x + 45, 300, 40), 400u) << x;
}
