#pragma once
// A GL test around a stage loaded from the generated sample tree: the trees wired into a
// context with its own settings and render world, a fixed seed.
#include <memory>

#include "app/core/settings.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "render/world/render_world.h"
#include "support/gl_test_support.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

namespace vorn::test {

class SampleStageGl : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(trees.open());
        trees.wire(ctx);
        ctx.window = &window();
        ctx.settings = &settings;
        ctx.world = &world;
    }
    void TearDown() override {
        stage.reset();
        trees.close();
        GlTest::TearDown();
    }

    ScopedEnv seed{"VORN_SEED", "5"};
    SampleAssets trees;
    Settings settings;
    render::RenderWorld world;
    GameContext ctx;
    std::unique_ptr<gameplay::Stage> stage;
};

} // namespace vorn::test
