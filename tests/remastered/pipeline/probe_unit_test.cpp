// The reflection probes' unit on llvmpipe: a grid planned over a small stage's checkpoint
// views and baked through the scene pass into octahedral layers whose distances the room
// decides, the moving probe's first capture, and what the shading is handed.
#include <gtest/gtest.h>

#include <cmath>

#include "remastered/pipeline/frame_services.h"
#include "remastered/pipeline/probe_unit.h"
#include "scene_harness.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::test;
using namespace vorn::remastered;

namespace {

class ProbeUnitTest : public SceneHarnessTest {
protected:
    void SetUp() override {
        SceneHarnessTest::SetUp();
        services_ = std::make_unique<FrameServices>(pipeline());
        pipeline().setServices(services_.get());
        unit_ = pipeline().passUnits().find<ProbeUnit>();
        ASSERT_NE(unit_, nullptr);
        ASSERT_EQ(pipeline().passUnits().unitOf(FramePass::ProbeGrid), unit_);
        cube_ = makeCube();
        material_.diffuse = {0.6f, 0.6f, 0.6f, 1};
        render::SceneLight sun;
        sun.direction = {0.3f, -1, 0.5f};
        world().lights.push_back(sun);
        world().clearColor = {0.2f, 0.3f, 0.5f, 1};
        // One checkpoint view of 4 m about the origin, floor at 0, entered.
        world().stageData.views = {{-2, 2, -2, 2, 0}};
        world().stageData.entered = {0};
        harness_->lookFrom({0, 1.5f, -4}, {0, 1, 0});
    }
    void TearDown() override {
        pipeline().setServices(nullptr);
        services_.reset();
        cube_.reset();
        SceneHarnessTest::TearDown();
    }
    // A slab 2 cm thick centred at c (either of its faces is within 1 cm of the plane).
    void addSlab(const Vec3& c, const Vec3& size) {
        world().instances.push_back(meshInstance(*cube_, material_, multiply(scaling(size), translation(c))));
    }
    // A closed room of the given half size about (0, half, 0): its floor at y 0.
    void addRoom(float half) {
        const float t = 0.02f, s = 2 * half;
        addSlab({0, 0, 0}, {s, t, s});
        addSlab({0, s, 0}, {s, t, s});
        addSlab({half, half, 0}, {t, s, s});
        addSlab({-half, half, 0}, {t, s, s});
        addSlab({0, half, half}, {s, s, t});
        addSlab({0, half, -half}, {s, s, t});
    }
    void addFloor() { addSlab({0, 0, 0}, {80, 0.02f, 80}); }
    // One frame's probe work: placement, the moving probe and planning, then the grid.
    void probeFrame() {
        ModernPipeline& p = pipeline();
        beginSceneTargets(320, 240);
        if (HasFatalFailure()) return;
        const FramePassContext c{world(), 320, 240, 320, 240, 1.0f / 60};
        ASSERT_TRUE(p.passUnits().run(FramePass::Probes, c));
        ASSERT_TRUE(p.passUnits().run(FramePass::ProbeGrid, c));
    }
    // The distance stored by the grid's layer 0 towards a direction (its octahedral texel).
    float distanceTowards(int layer, Vec3 d) {
        int side = 0;
        const std::vector<float> level = unit_->grid().readLevel(0, side);
        d = d / (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z));
        float ex = d.x, ey = d.z;
        if (d.y < 0) {
            const float sx = ex >= 0 ? 1.0f : -1.0f, sy = ey >= 0 ? 1.0f : -1.0f;
            const float nx = (1 - std::fabs(ey)) * sx, ny = (1 - std::fabs(ex)) * sy;
            ex = nx, ey = ny;
        }
        const int x = std::clamp(int((ex * 0.5f + 0.5f) * float(side)), 0, side - 1);
        const int y = std::clamp(int((ey * 0.5f + 0.5f) * float(side)), 0, side - 1);
        return level[((size_t(layer) * size_t(side) + size_t(y)) * size_t(side) + size_t(x)) * 4 + 3];
    }

    ProbeUnit* unit_ = nullptr;
    std::unique_ptr<FrameServices> services_;
    std::unique_ptr<TestMesh> cube_;
    MeshMaterial material_;
};

TEST_F(ProbeUnitTest, AProbeInAClosedRoomStoresTheDistancesToItsWalls) {
    addRoom(10);
    world().menuWorld = true; // a menu world's grid bakes whole at once
    probeFrame();
    if (HasFatalFailure()) return;
    const ProbeGrid& g = unit_->grid();
    ASSERT_TRUE(g.baked());
    ASSERT_GT(g.count(), 0);
    // The probe at the node on the origin stands 1.5 m over the floor.
    const ProbePlan& l = g.layout();
    int origin = -1;
    for (size_t i = 0; i < l.probes.size(); ++i)
        if (std::fabs(l.probes[i].x) < 1e-4f && std::fabs(l.probes[i].z) < 1e-4f) origin = int(i);
    ASSERT_GE(origin, 0);
    EXPECT_FLOAT_EQ(l.probes[size_t(origin)].y, 1.5f);
    struct Case {
        Vec3 dir;
        float distance;
    };
    const float r = std::sqrt(2.0f);
    for (const Case& c : {Case{{1, 0, 1}, 10 * r}, Case{{0, -1, 0}, 1.5f}, Case{{0, 1, 0}, 18.5f},
                          Case{{-1, 0, 1}, 10 * r}}) {
        // Texel centres are a little off the exact direction: within 3 %.
        EXPECT_NEAR(distanceTowards(origin, c.dir), c.distance, 0.03f * c.distance) << c.dir.x << "," << c.dir.y;
    }
    // The grid shows at once in a menu world, with its node table and cells handed on.
    const ShadingFrame& f = pipeline().shadingFrame();
    EXPECT_TRUE(f.gridOn);
    EXPECT_FLOAT_EQ(f.gridMix, 1);
    EXPECT_EQ(f.gridArray, g.probeArray());
    EXPECT_EQ(f.gridCount[0], l.nodesX);
    EXPECT_FLOAT_EQ(f.gridOrigin[3], l.spacing);
}

// VORN_PROBE_DUMP's picture of the grid where a pipe stands (read here, so a writer that opened
// it would be seen writing into it): told, never written, and the bake done all the same.
TEST_F(ProbeUnitTest, AGridDumpWhereAPipeStandsIsToldAndNeverWritten) {
    TempDir dir;
    const std::filesystem::path sheet = dir / "probes_test.png"; // the harness's stage is "test"
    PipeReader reader(sheet);
    ScopedEnv dump("VORN_PROBE_DUMP", dir.path().string());
    addRoom(10);
    world().menuWorld = true; // baked whole in one frame
    LogCapture log;
    probeFrame();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(unit_->grid().baked());
    ASSERT_EQ(pipeline().shadingFrame().stageId, "test");
    EXPECT_TRUE(log.contains("[WARN ] probe: " + sheet.string() + " not written (not a regular file)")) << log.all();
    EXPECT_EQ(reader.taken(), 0u) << "written into the pipe";
}

TEST_F(ProbeUnitTest, SkyDirectionsStoreNoDistanceAndTheMovingProbeShowsUntilTheGridIsIn) {
    addFloor();
    probeFrame(); // plans; the moving probe captures all six faces at once
    if (HasFatalFailure()) return;
    EXPECT_TRUE(unit_->grid().planned());
    EXPECT_FALSE(unit_->grid().baked());
    EXPECT_EQ(unit_->moving().inUse(), 0);
    EXPECT_EQ(pipeline().shadingFrame().currentProbe, 0);
    EXPECT_FALSE(pipeline().shadingFrame().gridOn);
    // One probe a frame from the next frame on.
    int frames = 0;
    while (!unit_->grid().baked() && frames < 200) {
        probeFrame();
        if (HasFatalFailure()) return;
        ++frames;
        EXPECT_EQ(unit_->grid().nextProbe(), std::min(frames, unit_->grid().count()));
    }
    ASSERT_TRUE(unit_->grid().baked());
    EXPECT_EQ(unit_->grid().bakeFrames(), unit_->grid().count());
    for (int layer = 0; layer < unit_->grid().count(); ++layer) {
        EXPECT_FLOAT_EQ(distanceTowards(layer, {0, 1, 0}), 0);
        EXPECT_NEAR(distanceTowards(layer, {0, -1, 0}), 1.5f, 0.05f);
    }
    // The grid fades in over 0.6 s from the frame it is complete.
    const float fade = pipeline().shadingFrame().gridMix;
    EXPECT_GT(fade, 0);
    EXPECT_LT(fade, 0.1f);
    for (int i = 0; i < 40; ++i) probeFrame();
    EXPECT_FLOAT_EQ(pipeline().shadingFrame().gridMix, 1);
}

} // namespace
