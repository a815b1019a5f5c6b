// The fight effects' units in the scene pass of a small world on llvmpipe: the dynamic meshes
// (the sky dome, a blob shadow, a fireball), the effects over the see-through surfaces and
// the markers after the scene, each checked at the pixels its pass decides.
#include <gtest/gtest.h>

#include <deque>

#include "app/core/switches.h"
#include "remastered/pipeline/frame_services.h"
#include "scene_harness.h"

using namespace vorn;
using namespace vorn::test;
using namespace vorn::remastered;

namespace {

class FightUnits : public SceneHarnessTest {
protected:
    void SetUp() override {
        SceneHarnessTest::SetUp();
        services_ = std::make_unique<FrameServices>(pipeline());
        pipeline().setServices(services_.get());
        ground_ = makeGround(6);
        groundMaterial_.diffuse = {0.3f, 0.3f, 0.3f, 1};
        world().instances.push_back(meshInstance(*ground_, groundMaterial_, translation({0, 0, 4})));
        render::SceneLight sun;
        sun.type = render::LightType::Directional;
        sun.direction = {0.3f, -1, 0.5f};
        sun.diffuse = {1, 1, 1, 1};
        world().lights.push_back(sun);
        harness_->lookFrom({0, 1.5f, -4}, {0, 1, 0});
        white_ = makeTexture("white.bmp", 4, [](float, float) -> std::array<uint8_t, 4> { return {200, 210, 230, 255}; });
    }
    void TearDown() override {
        pipeline().setServices(nullptr);
        services_.reset();
        ground_.reset();
        white_.reset();
        SceneHarnessTest::TearDown();
    }
    // The frame's scene up to the scene pass, with the units' stages.
    void drawScene() {
        ModernPipeline& p = pipeline();
        p.placeInstances(world());
        p.cull(world());
        p.nearFade(world());
        p.clearFrameLights();
        for (const render::SceneLight& l : world().lights) p.addLight(l, true);
        p.uploadFrameLights({});
        p.palettes().beginFrame();
        SceneTargets& t = p.sceneTargets();
        ASSERT_TRUE(t.resize(kW, kH));
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glViewport(0, 0, kW, kH);
        drawToAllTargets();
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        clearAuxTargets();
        drawToFirstTarget();
        SceneStages st;
        p.passUnits().addSceneStages(st);
        p.setSceneStages(st);
        p.renderScene(world(), world().camera, p.placedInstances().instances, SceneMode::Main, kW, kH);
    }
    // A quad of the dynamic meshes, square to the camera's view, at a centre.
    render::DynamicMesh quad(const Vec3& centre, float half, render::EffectKind kind, render::DrawPass pass,
                             const MeshMaterial& material) {
        auto& v = vertices_.emplace_back(4);
        const Vec3 corners[4] = {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
        const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int k = 0; k < 4; ++k) {
            v[size_t(k)].position = centre + corners[k] * half;
            v[size_t(k)].u = uv[k][0];
            v[size_t(k)].v = uv[k][1];
        }
        render::DynamicMesh d;
        d.material = &material;
        d.vertices = v.data();
        d.vertexCount = 4;
        d.indices = kQuadIndices;
        d.indexCount = 6;
        d.kind = kind;
        d.pass = pass;
        d.position = centre;
        return d;
    }

    static constexpr int kW = SceneHarness::kWidth, kH = SceneHarness::kHeight;
    static constexpr uint16_t kQuadIndices[6] = {0, 2, 1, 0, 3, 2}; // clockwise on the screen
    std::unique_ptr<FrameServices> services_;
    std::unique_ptr<TestMesh> ground_;
    std::unique_ptr<gl::Texture> white_;
    MeshMaterial groundMaterial_;
    std::deque<std::vector<render::DynamicVertex>> vertices_;
};

} // namespace

TEST_F(FightUnits, TheSkyDomeIsDrawnWhereNothingElseIs) {
    MeshMaterial sky = ClassicMaterial::skydome();
    sky.texture = white_.get();
    world().dynamicMeshes.push_back(quad({0, 8, 30}, 20, render::EffectKind::SkyDome, render::DrawPass::Transparent, sky));
    drawScene();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    writePicture(std::filesystem::path(VORN_BINARY_DIR) / "fight_units_sky.png", harness_->picture());
    const auto top = harness_->colourAt(kW / 2, 10);
    EXPECT_GT(top[0] + top[1] + top[2], 0.3f) << top[0] << " " << top[1] << " " << top[2];
}
