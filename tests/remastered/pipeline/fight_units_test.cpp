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
        beginSceneTargets(kW, kH);
        if (HasFatalFailure()) return;
        ModernPipeline& p = pipeline();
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
        return dynamicMesh(material, v, kQuadIndices, kind, pass, centre);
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

namespace {

// The pixel (from the top) a world point lands on.
std::array<int, 2> pixelOf(const render::Camera& camera, const Vec3& p, int w, int h) {
    const Vec3 ndc = transformPoint(multiply(camera.view, camera.projection), p);
    return {int((ndc.x * 0.5f + 0.5f) * float(w)), int((0.5f - ndc.y * 0.5f) * float(h))};
}

} // namespace

TEST_F(FightUnits, BloodSplatsStainTheFloorAndNotTheSky) {
    const Vec3 floorPoint{0, 0, 2};
    struct Case {
        bool aoFromPrepass; // the depth the opaque pass laid, normals from it; else a prepass of normals
    };
    for (const Case c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.aoFromPrepass ? "the opaque pass's depth" : "the depth prepass");
        ModernPipeline& p = pipeline();
        p.blood().splats.clear();
        p.setAoFromPrepass(c.aoFromPrepass);
        if (!c.aoFromPrepass) p.drawDepthPrepass(world().camera, kW, kH);
        drawScene();
        const auto at = pixelOf(world().camera, floorPoint, kW, kH);
        const auto before = harness_->colourAt(at[0], at[1]);
        const auto skyBefore = harness_->colourAt(kW / 2, 5);
        BloodSplat s;
        s.position = floorPoint - Vec3{0, 0.02f, 0};
        s.size = 0.5f;
        s.birth = p.pipelineTime() - 0.5f;
        p.blood().splats.push_back(s);
        if (!c.aoFromPrepass) p.drawDepthPrepass(world().camera, kW, kH);
        drawScene();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const auto after = harness_->colourAt(at[0], at[1]);
        writePicture(std::filesystem::path(VORN_BINARY_DIR) /
                         (c.aoFromPrepass ? "fight_units_splat.png" : "fight_units_splat_prepass.png"),
                     harness_->picture());
        // Half a second old: the floor times about (0.48, 0.15, 0.15), fresh dark red.
        const float red = after[0] / before[0], green = after[1] / before[1];
        EXPECT_NEAR(red, 0.48f, 0.05f);
        EXPECT_NEAR(green, 0.15f, 0.03f);
        EXPECT_NEAR(after[2] / before[2], green, 0.03f);
        const auto skyAfter = harness_->colourAt(kW / 2, 5);
        EXPECT_NEAR(skyAfter[0], skyBefore[0], 1e-3f);
    }
}

TEST_F(FightUnits, BloodInTheAirIsDrawnOverTheFrameAndHiddenBehindTheFloor) {
    ModernPipeline& p = pipeline();
    drawScene();
    BloodBurst b;
    b.origin = {0, 1, 0};
    b.direction = {1, 0, 0};
    b.size = 0.5f;
    b.startTime = p.pipelineTime() - 0.1f;
    b.random = 0.3f;
    p.blood().bursts.push_back(b);
    BloodBurst under = b; // below the floor: the soft depth test hides it
    under.origin = {0, -0.6f, 2};
    p.blood().bursts.push_back(under);
    const auto burstAt = pixelOf(world().camera, b.origin, kW, kH);
    const auto underAt = pixelOf(world().camera, under.origin, kW, kH);
    const auto before = harness_->colourAt(burstAt[0], burstAt[1]);
    const auto floorBefore = harness_->colourAt(underAt[0], underAt[1]);
    const FramePassContext context{world(), kW, kH, kW, kH, 0.016f};
    ASSERT_TRUE(p.passUnits().run(FramePass::Blood, context));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    writePicture(std::filesystem::path(VORN_BINARY_DIR) / "fight_units_blood.png", harness_->picture());
    const auto after = harness_->colourAt(burstAt[0], burstAt[1]);
    EXPECT_GT(after[0], after[1] * 3) << after[0] << " " << after[1];
    EXPECT_LT(after[1], before[1] * 0.5f);
    const auto floorAfter = harness_->colourAt(underAt[0], underAt[1]);
    EXPECT_NEAR(floorAfter[1], floorBefore[1], 1e-3f);
    // Nothing in the air: the pass draws nothing and leaves the frame as it was.
    p.blood().bursts.clear();
    drawScene();
    const auto plain = harness_->colourAt(burstAt[0], burstAt[1]);
    EXPECT_TRUE(p.passUnits().run(FramePass::Blood, context));
    EXPECT_EQ(harness_->colourAt(burstAt[0], burstAt[1]), plain);
}
