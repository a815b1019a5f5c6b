// The atmosphere in whole modern frames: the world's smoke meshes become steam and wreck
// plumes with their log lines told once, the plumes go with the smoke setting, and the night
// sky is drawn on the night stages only.
#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "remastered/pipeline/atmosphere_units.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "scene_harness.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

constexpr int kW = 320, kH = 240;

// The world is one block whose part name puts it on stage9, the stage that both asset files name.
// A test adds its dynamic meshes, then makes a pipeline over those assets and renders.
class AtmosphereFrame : public GlTest {
protected:
    void SetUp() override {
        // Set before the base's SetUp, so that it already runs with this size.
        width_ = kW;
        height_ = kH;
        GlTest::SetUp();
        // One grate, whose from point is (0, 0.05, 0), exactly where the first test puts a smoke
        // mesh.
        root_.write("assets/geometry/steam.json", R"({"stages": {"stage9": [
            {"from": [0, 0.05, 0], "centre": [0, 0, 0.1], "axis": [1, 0], "half": [0.5, 0.3]}]}})");
        root_.write("assets/sky.json", R"({"night": ["stage9"]})");
        cube_ = makeCube();
        cube_->part.name = "stages/stage9:block";
        grey_.name = "test.grey";
        grey_.diffuse = {0.8f, 0.8f, 0.8f, 1};
        world_.instances.push_back(meshInstance(*cube_, grey_));
        world_.clearColor = {0.05f, 0.05f, 0.2f, 1};
        world_.ambient = {0.2f, 0.2f, 0.2f};
        world_.camera.eye = {0, 1.5f, -4};
        world_.camera.view = lookAt(world_.camera.eye, {0, 1, 0}, {0, 1, 0});
        world_.camera.projection = perspective(1.0f, float(kH) / float(kW), 0.1f, 100.0f);
        world_.keepAspect = false;
    }
    std::unique_ptr<ModernPipeline> make(const ModernSettings& s = ModernSettings{}) {
        auto p = std::make_unique<ModernPipeline>(s, root_.path() / "assets");
        EXPECT_TRUE(p->init());
        p->setDrawableSize(kW, kH);
        return p;
    }
    // Each call adds one more mesh, and world_ keeps it for every later frame and pipeline of the
    // same test.
    void smokeAt(const Vec3& at, render::EffectKind kind = render::EffectKind::SmokeColumn) {
        render::DynamicMesh m;
        m.kind = kind;
        m.position = at;
        world_.dynamicMeshes.push_back(m);
    }
    TempDir root_;
    std::unique_ptr<TestMesh> cube_;
    MeshMaterial grey_;
    render::RenderWorld world_;
};

} // namespace

TEST_F(AtmosphereFrame, SmokeMeshesBecomeSteamOverTheGrateAndAWreckPlume) {
    smokeAt({0, 0.05f, 0});    // over the grate
    smokeAt({2, 0.1f, 0});     // free-standing steam
    smokeAt({-1, 1.2f, 0.5f}); // a wreck
    LogCapture log;
    auto p = make();
    for (int i = 0; i < 4; ++i) p->render(world_, kW, kH);
    // The wreck's smoke, at a height of 1.2, is not among the 2 steam sources, and of those only
    // the mesh at the grate's from point matches. Four frames are drawn, yet the line may come
    // only once.
    EXPECT_EQ(log.count("modern: stage stage9: 1 of 2 steam sources over their grates"), 1) << log.all();
    EXPECT_EQ(log.count("modern: wreck smoke plumes: 1 (frame "), 1) << log.all();
    // The same text without the number, so that a second line with another count would fail too.
    EXPECT_EQ(log.count("modern: wreck smoke plumes: "), 1) << log.all();
    EXPECT_FALSE(p->missingPasses().missing(FramePass::WreckSmoke));
    const auto* unit = p->passUnits().find<WreckSmokeUnit>();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->plumes().list().size(), 1u);
    EXPECT_GT(unit->plumes().list()[0].strength, 0.0f);
}

TEST_F(AtmosphereFrame, BillboardWrecksMakeNoPlumeAndTheSmokeOffSettingNone) {
    smokeAt({-1, 1.2f, 0.5f});
    {
        // The switch is set before the pipeline is made and holds to the end of this block, so the
        // second half tries the smoke setting alone.
        SwitchOverride sprites(Switch::WreckSprites, "1");
        LogCapture log;
        auto p = make();
        for (int i = 0; i < 3; ++i) p->render(world_, kW, kH);
        EXPECT_TRUE(p->passUnits().find<WreckSmokeUnit>()->plumes().list().empty());
        EXPECT_EQ(log.count("modern: wreck smoke plumes: 0 (frame "), 1) << log.all();
        EXPECT_FALSE(log.contains("steam sources")) << "no steam source, no steam line\n" << log.all();
    }
    ModernSettings off;
    off.smoke = false;
    auto p = make(off);
    for (int i = 0; i < 3; ++i) p->render(world_, kW, kH);
    EXPECT_TRUE(p->passUnits().find<WreckSmokeUnit>()->plumes().list().empty());
}

TEST_F(AtmosphereFrame, TheNightSkyReplacesTheSkyDomeOnTheNightStagesOnly) {
    // The section names read below come from the GPU timer, which this switch turns on; it is set
    // before the pipeline is made.
    SwitchOverride profile(Switch::GpuProfile, "1");
    render::DynamicMesh dome;
    dome.kind = render::EffectKind::SkyDome;
    world_.dynamicMeshes.push_back(dome);
    auto sections = [](ModernPipeline& p) {
        std::vector<std::string> names;
        for (const auto& s : p.gpuTimer().lastFrame()) names.push_back(s.name);
        return names;
    };
    auto p = make();
    // The timer's results come a few frames late.
    for (int i = 0; i < 6; ++i) p->render(world_, kW, kH);
    ASSERT_TRUE(p->gpuTimer().enabled());
    auto names = sections(*p);
    EXPECT_NE(std::find(names.begin(), names.end(), "night sky"), names.end());
    // Another stage keeps the classic dome: no night sky drawn.
    cube_->part.name = "stages/stage8:block";
    // Renaming the part is enough to move the running pipeline to another stage. Six more frames
    // also let the late results of the night frames run out before lastFrame is read again.
    for (int i = 0; i < 6; ++i) p->render(world_, kW, kH);
    names = sections(*p);
    EXPECT_EQ(std::find(names.begin(), names.end(), "night sky"), names.end());
}
