// The pipeline's own pass units: each pass goes to the unit that serves it (the first of two
// that claim it), a unit whose set-up fails is left out with its reason and its passes are
// told as drawn without, units add their draws to the scene pass's stages and hear of a
// stage change, and a test's own pass set replaces the units.
#include <gtest/gtest.h>

#include <map>

#include "scene_harness.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

constexpr int kW = 320, kH = 240;

// What the fake units saw, for the whole test.
struct Seen {
    std::map<std::string, int> runs; // "unit:pass" -> count
    int stageRuns = 0;
    std::vector<std::string> stages;
};
Seen g_seen;

class FakeUnit : public FramePassUnit {
public:
    FakeUnit(std::string name, std::vector<FramePass> passes, bool initOk, bool addsStage)
        : name_(std::move(name)), passes_(std::move(passes)), initOk_(initOk), addsStage_(addsStage) {}
    std::span<const FramePass> passes() const override { return passes_; }
    bool init(ModernPipeline&, std::string& why) override {
        if (!initOk_) why = "no program";
        return initOk_;
    }
    bool run(FramePass pass, ModernPipeline&, const FramePassContext& context) override {
        EXPECT_EQ(context.outputWidth, kW);
        EXPECT_GT(context.renderWidth, 0);
        ++g_seen.runs[name_ + ":" + framePassName(pass)];
        return true;
    }
    void addSceneStages(ModernPipeline&, SceneStages& stages) override {
        if (!addsStage_ || stages.drawGlassShards) return;
        stages.drawGlassShards = [](const render::RenderWorld&) { ++g_seen.stageRuns; };
    }
    void stageChanged(ModernPipeline&, const std::string& key) override { g_seen.stages.push_back(key); }

private:
    std::string name_;
    std::vector<FramePass> passes_;
    bool initOk_, addsStage_;
};

std::unique_ptr<FramePassUnit> makeBloomUnit() {
    return std::make_unique<FakeUnit>("a", std::vector{FramePass::Bloom, FramePass::Halation}, true, true);
}
std::unique_ptr<FramePassUnit> makeSecondBloomUnit() {
    return std::make_unique<FakeUnit>("b", std::vector{FramePass::Bloom, FramePass::AutoExposure}, true, false);
}
std::unique_ptr<FramePassUnit> makeFailingUnit() {
    return std::make_unique<FakeUnit>("c", std::vector{FramePass::Smoke}, false, false);
}

class FramePassUnitsTest : public GlTest {
protected:
    void SetUp() override {
        width_ = kW;
        height_ = kH;
        GlTest::SetUp();
        g_seen = {};
        cube_ = makeCube();
        grey_.name = "test.grey";
    }
    // A grey cube in front of the camera.
    render::RenderWorld cubeWorld() {
        render::RenderWorld world;
        world.instances.push_back(meshInstance(*cube_, grey_));
        world.camera.view = lookAt({-1.9f, 1.5f, -2.3f}, {0, 0, 0}, {0, 1, 0});
        world.camera.projection = perspective(1.0f, float(kH) / float(kW), 0.1f, 100.0f);
        return world;
    }
    TempDir root_;
    std::unique_ptr<TestMesh> cube_;
    MeshMaterial grey_;
};

} // namespace

TEST_F(FramePassUnitsTest, PassesGoToTheirUnitsAndAFailedUnitIsLeftOut) {
    ModernPipeline p(ModernSettings{}, root_.path());
    ASSERT_TRUE(p.init());
    p.setDrawableSize(kW, kH);
    static const FramePassMaker table[] = {
        {"bloom unit", &makeBloomUnit}, {"second unit", &makeSecondBloomUnit}, {"smoke unit", &makeFailingUnit}};
    LogCapture log;
    p.passUnits().init(p, table);
    EXPECT_EQ(p.passUnits().size(), 2u);
    EXPECT_TRUE(log.contains("modern: smoke unit left out (no program)")) << log.all();
    EXPECT_EQ(p.passUnits().unitOf(FramePass::Smoke), nullptr);
    EXPECT_EQ(p.passUnits().find<FakeUnit>(), p.passUnits().unitOf(FramePass::Bloom));

    render::RenderWorld world = cubeWorld();
    for (int i = 0; i < 3; ++i) p.render(world, kW, kH);

    // The first claim wins: bloom and halation to the first unit, exposure to the second.
    EXPECT_EQ(g_seen.runs["a:bloom"], 3);
    EXPECT_EQ(g_seen.runs["a:halation"], 3);
    EXPECT_EQ(g_seen.runs["b:bloom"], 0);
    EXPECT_EQ(g_seen.runs["b:auto exposure"], 3);
    EXPECT_EQ(g_seen.stageRuns, 3);
    EXPECT_FALSE(p.missingPasses().missing(FramePass::Bloom));
    EXPECT_FALSE(p.missingPasses().missing(FramePass::AutoExposure));

    // A test's own set replaces the units; nullptr gives them back.
    NoFramePasses none;
    p.setFramePasses(&none);
    p.render(world, kW, kH);
    EXPECT_EQ(g_seen.runs["a:bloom"], 3);
    EXPECT_EQ(g_seen.stageRuns, 3);
    EXPECT_TRUE(p.missingPasses().missing(FramePass::Bloom));
    p.setFramePasses(nullptr);
    p.render(world, kW, kH);
    EXPECT_EQ(g_seen.runs["a:bloom"], 4);
}

TEST_F(FramePassUnitsTest, UnitsHearOfAStageChangeOnce) {
    ModernPipeline p(ModernSettings{}, root_.path());
    ASSERT_TRUE(p.init());
    p.setDrawableSize(kW, kH);
    static const FramePassMaker table[] = {{"bloom unit", &makeBloomUnit}};
    p.passUnits().init(p, table);
    render::RenderWorld world = cubeWorld();
    // No stage named by the world's parts: nothing changes.
    p.render(world, kW, kH);
    EXPECT_TRUE(g_seen.stages.empty());
    cube_->part.name = "stages/stage1:box";
    p.render(world, kW, kH);
    p.render(world, kW, kH);
    cube_->part.name = "stages/stage2:box";
    p.render(world, kW, kH);
    world.menuWorld = true;
    p.render(world, kW, kH);
    EXPECT_EQ(g_seen.stages, (std::vector<std::string>{"stage1", "stage2", "stage2@menu"}));
}
