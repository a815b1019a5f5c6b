// The first stage's load with the loader running: its scene models are read on the loader's
// workers and every texture it names (the scene models', the sky's, the sprites') is decoded
// and given its levels there, not on the main thread; the load reports the same progress.
#include <gtest/gtest.h>

#include "gl/loader.h"
#include "scene/model.h"
#include "stage_gl_fixture.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;

namespace {

class StageAheadGl : public vorn::test::SampleStageGl {
protected:
    void SetUp() override {
        SampleStageGl::SetUp();
        ctx.drawLoadingProgress = [this](float x) { progress.push_back(x); };
    }
    void TearDown() override {
        stage.reset();
        loader.reset();
        scene::Model::clearAhead();
        SampleStageGl::TearDown();
    }
    // The stage's load, with or without a loader of two workers on a context of its own.
    void loadStage(bool withLoader) {
        if (withLoader) {
            shared = std::make_unique<vorn::test::SharedGlContext>(window());
            ASSERT_TRUE(shared->ok()) << SDL_GetError();
            loader = std::make_unique<gl::Loader>(shared->makeCurrent(), shared->release(), 2);
        }
        stage = std::make_unique<gameplay::Stage>(ctx, "stage1");
        ASSERT_TRUE(stage->load());
    }

    ScopedEnv trace{"VORN_LOAD_TRACE", "1"};
    std::vector<float> progress;
    std::unique_ptr<vorn::test::SharedGlContext> shared;
    std::unique_ptr<gl::Loader> loader;
};

TEST_F(StageAheadGl, TheLoadersWorkersMakeTheStagesModelsAndTextures) {
    LogCapture log;
    loadStage(true);
    EXPECT_EQ(log.count("model stage1: made ahead"), 2) << log.all();
    EXPECT_FALSE(log.contains("loaded here")) << log.all();
    EXPECT_FALSE(log.contains("[WARN ]")) << log.all();
    // What the stage draws with came out of the loader: the sky's texture with its levels.
    ASSERT_TRUE(stage->effects.skyDome);
    gl::Texture* sky = ctx.textures->get("skydome.bmp");
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->hasMips);
    ASSERT_NE(stage->scenery.stageModel, nullptr);
    EXPECT_NE(stage->scenery.stageModel->materials[0]->texture, nullptr);
}

TEST_F(StageAheadGl, TheLoadReportsTheSameProgressWithAndWithoutTheLoader) {
    loadStage(false);
    const std::vector<float> alone = progress;
    stage.reset();
    progress.clear();
    loadStage(true);
    EXPECT_EQ(progress, alone);
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(alone.back(), 0.4f);
}

} // namespace
