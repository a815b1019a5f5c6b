#include "remastered/pipeline/modern_pipeline.h"

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::LogCapture;
using vorn::test::TempDir;

namespace {

class ModernInit : public vorn::test::GlTest {
protected:
    // A pipeline on an asset root that holds nothing (every file is optional).
    std::unique_ptr<ModernPipeline> make(const ModernSettings& settings = {}) {
        return std::make_unique<ModernPipeline>(settings, root_.path() / "assets");
    }
    TempDir root_;
};

} // namespace

TEST_F(ModernInit, AnEmptyAssetRootInitialisesOnThisDriver) {
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init()) << log.all();
    EXPECT_TRUE(log.contains("modern: extensions GL_ARB_buffer_storage")) << log.all();
    EXPECT_TRUE(log.contains("modern: shadows face by face")) << log.all();
    EXPECT_TRUE(log.contains("modern: variable-rate shading not available")) << log.all();
    EXPECT_TRUE(log.contains("modern: the SSAO's character flag from the stencil (OpenGL 4.3)")) << log.all();
    EXPECT_TRUE(log.contains("ModernPipeline ready (shadows 2, ssao 2, bloom true, fxaa true)")) << log.all();
    EXPECT_TRUE(log.contains("modern: graphic detail max (shadows 2, ssao 2, reflections on")) << log.all();
    EXPECT_TRUE(log.contains("modern: initialisation in ")) << log.all();
    for (const CatalogueEntry& e : modernProgramCatalogue()) {
        const GLuint id = (pipeline->programs().*e.member).id;
        if (!e.optional) {
            EXPECT_NE(id, 0u) << e.text.name;
        }
    }
    EXPECT_TRUE(pipeline->ssaoStencil());
    EXPECT_FALSE(pipeline->variableRateShading());
    EXPECT_FALSE(pipeline->hasGpuMemoryInfo());
    for (int slot = 0; slot < 8; ++slot) EXPECT_NE(pipeline->sceneVariants().slot(slot).id, 0u) << slot;
    EXPECT_NE(pipeline->temporalPrograms().taa.id, 0u);
    EXPECT_NE(pipeline->aoVolume().fieldCapture.id, 0u);
    EXPECT_TRUE(pipeline->hitLooks().built());
    const SharedGlObjects& shared = pipeline->shared();
    for (GLuint name : {shared.nisTexture, shared.fogNoise, shared.effectFramebuffer, shared.instanceBuffer,
                        shared.lightBuffer, shared.shadowBuffer, shared.emptyVertexArray, shared.spriteVertexArray,
                        shared.whiteTexture, shared.nearestSampler, shared.placeholderShadowMap, shared.probeCubes[0],
                        shared.probeCubes[1], shared.captureColour, shared.captureDepth})
        EXPECT_NE(name, 0u);
    EXPECT_EQ(shared.shadowSizes.atlas, 4096);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModernInit, TheSkinningSelfTestPasses) {
    SwitchOverride on(Switch::SkinSelftest, "1");
    LogCapture log;
    auto pipeline = make();
    ASSERT_TRUE(pipeline->init());
    EXPECT_TRUE(log.contains("skin selftest: 30 vertices, weights sum to 255: yes, rigid error ")) << log.all();
    EXPECT_TRUE(log.contains(" PASS")) << log.all();
    // The test leaves the palettes empty.
    EXPECT_EQ(pipeline->palettes().used(), 0);
}
