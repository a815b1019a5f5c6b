// The disco's dance floor on the generated stage, with its textures on a GL context: it
// flashes between its two textures with the first lamp.
#include <set>

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/scripts/stage_extras.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_makers.h"
#include "gameplay/stage/stage_script.h"
#include "gl/texture_cache.h"
#include "render/world/render_world.h"
#include "support/gl_test_support.h"
#include "support/sample_tree.h"

using namespace vorn;

namespace {

// Member order matters at destruction: stage is declared last, so it would go first, ahead of the
// ctx, makers, settings and trees it was built on. ctx takes plain addresses of settings and
// makers, which therefore have to outlive the stage.
class DiscoFloorGl : public test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        // The skip returns from SetUp at once. GoogleTest then leaves out the test body but still
        // runs TearDown, which meets a null stage and trees that were not opened.
        if (!std::filesystem::exists(test::sampleData() / "TheVorn" / "assets" / "gamedata" / "stages" /
                                     "stage2b.json"))
            GTEST_SKIP() << "no generated sample data";
        ASSERT_TRUE(trees.open());
        trees.wire(ctx);
        ctx.window = &window();
        ctx.settings = &settings;
        makers.scripts.add("", gameplay::makeStageScript);
        ctx.stageMakers = &makers;
    }
    void TearDown() override {
        // The stage goes first because it was built on ctx, which the trees were wired into.
        stage.reset();
        trees.close();
        GlTest::TearDown();
    }

    test::SampleAssets trees;
    Settings settings;
    gameplay::StageMakers makers;
    GameContext ctx;
    std::unique_ptr<gameplay::Stage> stage;
};

TEST_F(DiscoFloorGl, TheDanceFloorFlashesBetweenItsTwoTextures) {
    SwitchOverride noEnemies(Switch::NoEnemies, "1");
    stage = std::make_unique<gameplay::Stage>(ctx, "stage2b");
    ASSERT_TRUE(stage->load());
    const gl::Texture* calm = ctx.textures->get("discog2.bmp");
    const gl::Texture* flash = ctx.textures->get("discog3.bmp");
    ASSERT_TRUE(calm && flash);
    ASSERT_NE(calm, flash);
    std::set<const gl::Texture*> seen;
    int swaps = 0;
    const gl::Texture* last = nullptr;
    // 160 steps of 0.0125 s make 2 s, room for six whole 0.3 s intervals; asking for five leaves
    // slack for where the blink starts.
    for (int i = 0; i < 160; ++i) {
        stage->update(0.0125f, 1);
        render::RenderWorld world;
        stage->script->draw(*stage, world);
        ASSERT_FALSE(world.instances.empty());
        // The floor is drawn last, with the texture of the moment.
        const auto* m = world.instances.back().material;
        ASSERT_TRUE(m);
        const gl::Texture* t = m->texture;
        EXPECT_TRUE(t == calm || t == flash);
        seen.insert(t);
        // On the first pass last is null, so the starting texture does not count as a swap.
        if (last && t != last) ++swaps;
        last = t;
    }
    EXPECT_EQ(seen.size(), 2u);
    // Two seconds of the lamp's 0.3 s blink.
    EXPECT_GE(swaps, 5);
}

} // namespace
