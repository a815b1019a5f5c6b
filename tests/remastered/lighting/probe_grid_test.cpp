#include "remastered/lighting/probe_grid.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "remastered/lighting/moving_probe.h"
#include "support/alloc_limit.h"

namespace vorn::remastered {
namespace {

using render::CheckpointView;

int nodeAt(const ProbePlan& p, float x, float z) {
    const int ix = int(std::lround((x - p.origin.x) / p.spacing));
    const int iz = int(std::lround((z - p.origin.z) / p.spacing));
    return p.nodeProbe.at(size_t(iz) * size_t(p.nodesX) + size_t(ix));
}

TEST(ProbeGridPlan, NodesInTwoOverlappingViewsTakeTheNearerCentresFloor) {
    // Centres at x 10 (floor 0) and x 36 (floor 5), grown by 10 m to overlap over x 16..30.
    const std::vector<CheckpointView> views = {{0, 20, 0, 8, 0}, {26, 46, 0, 8, 5}};
    const ProbePlan p = planProbeGrid(views, true);
    ASSERT_EQ(p.views, 2);
    EXPECT_FLOAT_EQ(p.spacing, 8);
    EXPECT_FLOAT_EQ(p.origin.x, -16); // floor(-10 / 8) x 8
    EXPECT_FLOAT_EQ(p.origin.z, -16);
    EXPECT_EQ(p.nodesX, int(std::ceil((56 + 16) / 8.0)) + 1);
    EXPECT_EQ(p.nodeProbe.size(), size_t(p.nodesX * p.nodesZ));
    struct Case {
        float x, z, height;
    };
    // In both: x 16 lies 6 from the first centre and 20 from the second, x 24 14 and 12.
    for (const Case& c : {Case{16, 0, 1.5f}, Case{24, 0, 6.5f}, Case{0, 0, 1.5f}, Case{48, 8, 6.5f}}) {
        const int probe = nodeAt(p, c.x, c.z);
        ASSERT_GE(probe, 0);
        EXPECT_FLOAT_EQ(p.probes[size_t(probe)].x, c.x);
        EXPECT_FLOAT_EQ(p.probes[size_t(probe)].z, c.z);
        EXPECT_FLOAT_EQ(p.probes[size_t(probe)].y, c.height) << c.x;
    }
    // Every node is served; nodes outside both views take the nearest probe.
    for (int n : p.nodeProbe) EXPECT_GE(n, 0);
    EXPECT_TRUE(p.warning.empty()) << p.warning;
}

TEST(ProbeGridPlan, ALongRouteGrowsTheSpacingUntilTheCountFits) {
    // A road of 2 km in 40 checkpoint views of 50 m.
    std::vector<CheckpointView> views;
    for (int i = 0; i < 40; ++i) views.push_back({float(i) * 50, float(i) * 50 + 50, 0, 30, float(i) * 0.5f});
    const ProbePlan p = planProbeGrid(views, true);
    ASSERT_FALSE(p.probes.empty());
    EXPECT_LE(p.probes.size(), size_t(kMaxGridProbes));
    // The spacing is 8 grown by whole factors of 1.25, and the step before it held too many.
    const double steps = std::log(double(p.spacing) / 8.0) / std::log(1.25);
    EXPECT_NEAR(steps, std::round(steps), 1e-4);
    EXPECT_GT(p.spacing, 8.0f);
    const ProbePlan tighter = planProbeGrid(std::span(views).first(2), true);
    EXPECT_FLOAT_EQ(tighter.spacing, 8);
    // Probes stand 1.5 m over their view's floor, the route's first at its start.
    EXPECT_FLOAT_EQ(p.probes.front().y, 1.5f);
}

TEST(ProbeGridPlan, NothingIsPlannedWithoutAnEnteredCheckpointOrAUsableView) {
    const std::vector<CheckpointView> one = {{0, 20, 0, 20, 0}};
    struct Case {
        std::vector<CheckpointView> views;
        bool entered;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{one, false}, Case{{}, true}, Case{{{5, 5, 0, 20, 0}}, true},
                          Case{{{0, 20, 30, 10, 0}}, true}, Case{{{nan, 20, 0, 20, 0}}, true},
                          Case{{{-inf, inf, 0, 20, 0}}, true}, Case{{{0, 20, 0, 20, inf}}, true}}) {
        const ProbePlan p = planProbeGrid(c.views, c.entered);
        EXPECT_TRUE(p.probes.empty());
        EXPECT_EQ(p.nodesX * p.nodesZ, 0);
    }
    // Broken bounds are told; the good views beside them still plan.
    const ProbePlan mixed = planProbeGrid(std::vector<CheckpointView>{{nan, 1, 0, 1, 0}, one[0]}, true);
    EXPECT_NE(mixed.warning.find("not finite"), std::string::npos) << mixed.warning;
    EXPECT_EQ(mixed.views, 1);
    EXPECT_FALSE(mixed.probes.empty());
}

TEST(ProbeGridPlan, HugeBoundsPlanInBoundedMemoryWithAWarning) {
    struct Case {
        std::vector<CheckpointView> views;
    };
    // One view a million metres a side; two small views a million metres apart; views at the
    // edge of what is taken as a stage.
    const float far = 0.9f * kMaxGridCoordinate;
    for (const Case& c : {Case{{{-5e5f, 5e5f, -5e5f, 5e5f, 0}}}, Case{{{0, 20, 0, 20, 0}, {1e6f, 1e6f + 20, 1e6f, 1e6f + 20, 3}}},
                          Case{{{-far, -far + 30, -far, -far + 30, 0}, {far - 30, far, far - 30, far, 0}}}}) {
        ProbePlan p;
        {
            test::AllocationLimit limit(64u << 20);
            p = planProbeGrid(c.views, true);
            EXPECT_FALSE(limit.exceeded());
        }
        EXPECT_LE(p.probes.size(), size_t(kMaxGridProbes));
        EXPECT_LE(size_t(p.nodesX) * size_t(p.nodesZ), size_t(kMaxGridNodes));
        EXPECT_NE(p.warning.find("to stay within"), std::string::npos) << p.warning;
        for (int n : p.nodeProbe) EXPECT_TRUE(n >= 0 && size_t(n) < p.probes.size());
    }
    // Beyond the bound a coordinate is broken data: left out, told.
    const ProbePlan beyond = planProbeGrid(std::vector<CheckpointView>{{0, 2e7f, 0, 20, 0}}, true);
    EXPECT_TRUE(beyond.probes.empty());
    EXPECT_FALSE(beyond.warning.empty());
}

TEST(ProbeFaces, EachFaceLooksAlongItsAxisWithTheCubeMapsUpAndRight) {
    const Vec3 p{3, 1, -2};
    struct Case {
        int face;
        Vec3 forward, up;
    };
    const Case cases[] = {{0, {1, 0, 0}, {0, -1, 0}}, {1, {-1, 0, 0}, {0, -1, 0}}, {2, {0, 1, 0}, {0, 0, 1}},
                          {3, {0, -1, 0}, {0, 0, -1}}, {4, {0, 0, 1}, {0, -1, 0}}, {5, {0, 0, -1}, {0, -1, 0}}};
    for (const Case& c : cases) {
        const render::Camera cam = cubeFaceView(c.face, p);
        EXPECT_EQ(cam.eye, p);
        // A point ahead on the axis lands at the centre of the view, in front.
        const Vec3 ahead = transformPoint(cam.view, p + c.forward * 5);
        EXPECT_NEAR(ahead.x, 0, 1e-5);
        EXPECT_NEAR(ahead.y, 0, 1e-5);
        EXPECT_NEAR(ahead.z, 5, 1e-5);
        const Vec3 above = transformPoint(cam.view, p + c.up);
        EXPECT_NEAR(above.y, 1, 1e-5) << c.face;
        // The right angle of view: the face's corner direction is at the clip square's corner.
        const Vec3 clip = transformPoint(multiply(cam.view, cam.projection), p + c.forward * 5 + c.up * 5);
        EXPECT_NEAR(clip.y, 1, 1e-4) << c.face;
    }
}

TEST(ProbeFaces, OctahedralCoordinatesCoverTheSphereWithUpInTheInnerDiamond) {
    struct Case {
        float ex, ey;
        Vec3 dir;
    };
    const float r = 1 / std::sqrt(2.0f);
    for (const Case& c : {Case{0.5f, 0.5f, {0, 1, 0}}, Case{1, 0.5f, {1, 0, 0}}, Case{0, 0.5f, {-1, 0, 0}},
                          Case{0.5f, 1, {0, 0, 1}}, Case{0, 0, {0, -1, 0}}, Case{1, 1, {0, -1, 0}},
                          Case{0.75f, 0.75f, {r, 0, r}}}) {
        const Vec3 d = octDecode(c.ex, c.ey);
        EXPECT_NEAR(d.x, c.dir.x, 1e-5) << c.ex << "," << c.ey;
        EXPECT_NEAR(d.y, c.dir.y, 1e-5) << c.ex << "," << c.ey;
        EXPECT_NEAR(d.z, c.dir.z, 1e-5) << c.ex << "," << c.ey;
    }
}

TEST(ProbeFaces, DumpBytesCompressBrightValues) {
    EXPECT_EQ(dumpByte(0), 0);
    EXPECT_EQ(dumpByte(-1), 0);
    EXPECT_EQ(dumpByte(0.25f), uint8_t(std::lround(255 * std::pow(0.5, 1 / 2.2))));
    EXPECT_EQ(dumpByte(1e6f), 255);
}

// The moving probe with a fixed scene: the first step captures all faces at once.
struct MovingProbeRun {
    MovingProbe probe;
    uint64_t hash = 7;
    int steps(const Vec3& p, float dt, int frames, bool freeze = false) {
        int faces = 0;
        for (int i = 0; i < frames; ++i) {
            const MovingProbe::Capture c = probe.step(hash, p, dt, freeze);
            faces += c.count;
            probe.finish(c);
        }
        return faces;
    }
};

TEST(MovingProbeTurns, TheFirstCaptureTakesAllFacesAndShowsAtOnce) {
    MovingProbeRun run;
    const MovingProbe::Capture c = run.probe.step(run.hash, {0, 1, 0}, 0.016f, false);
    EXPECT_EQ(c.target, 0);
    EXPECT_EQ(c.first, 0);
    EXPECT_EQ(c.count, 6);
    EXPECT_TRUE(c.started);
    EXPECT_TRUE(run.probe.finish(c));
    EXPECT_EQ(run.probe.inUse(), 0);
    EXPECT_FLOAT_EQ(run.probe.fade(), 1);
    EXPECT_EQ(run.steps({0, 1, 0}, 0.016f, 30), 0);
}

TEST(MovingProbeTurns, KeptAtElevenMetresRecapturedAtTwelveOneFaceAFrameThenFaded) {
    MovingProbeRun run;
    run.steps({0, 1, 0}, 0.016f, 1);
    EXPECT_EQ(run.steps({11, 1, 0}, 0.016f, 20), 0);
    EXPECT_EQ(run.probe.inUse(), 0);
    for (int face = 0; face < 6; ++face) {
        const MovingProbe::Capture c = run.probe.step(run.hash, {12, 1, 0}, 0.1f, false);
        EXPECT_EQ(c.target, 1);
        EXPECT_EQ(c.first, face);
        EXPECT_EQ(c.count, 1);
        EXPECT_EQ(run.probe.finish(c), face == 5);
        EXPECT_EQ(run.probe.inUse(), face == 5 ? 1 : 0);
    }
    EXPECT_FLOAT_EQ(run.probe.fade(), 0);
    EXPECT_FLOAT_EQ(run.probe.inUsePosition().x, 12);
    // The fade takes 0.6 s; no capture starts until it is over, however far the camera goes.
    EXPECT_EQ(run.steps({40, 1, 0}, 0.1f, 5), 0);
    EXPECT_LT(run.probe.fade(), 1);
    EXPECT_EQ(run.steps({40, 1, 0}, 0.3f, 1), 1);
    EXPECT_EQ(run.probe.faceCounter(), 1);
}

TEST(MovingProbeTurns, FreezingKeepsTheCubeForMovementButNotForASceneChange) {
    MovingProbeRun run;
    run.steps({0, 1, 0}, 0.016f, 1);
    EXPECT_EQ(run.steps({500, 1, 0}, 0.1f, 10, true), 0);
    run.hash = 8;
    const MovingProbe::Capture c = run.probe.step(run.hash, {500, 1, 0}, 0.1f, true);
    EXPECT_TRUE(c.sceneChanged);
    EXPECT_EQ(c.target, 0); // nothing in use any more: all six at once
    EXPECT_EQ(c.count, 6);
}

TEST(MovingProbeTurns, ASceneChangeDuringACaptureWaitsForItToEnd) {
    MovingProbeRun run;
    run.steps({0, 1, 0}, 0.016f, 1);
    run.steps({20, 1, 0}, 0.016f, 2); // two faces of the next cube
    run.hash = 9;
    EXPECT_EQ(run.steps({20, 1, 0}, 0.016f, 4), 4);
    EXPECT_EQ(run.probe.inUse(), 1);
    const MovingProbe::Capture c = run.probe.step(run.hash, {20, 1, 0}, 0.016f, false);
    EXPECT_TRUE(c.sceneChanged);
    EXPECT_EQ(c.count, 6);
}

TEST(MovingProbeTurns, TheSceneHashFollowsLightsAndForAWorldWithoutStageItsColours) {
    render::RenderWorld w;
    const uint64_t bare = movingProbeSceneHash("", w);
    EXPECT_EQ(movingProbeSceneHash("stage1", w), fnv1a64("stage1") * 7919u);
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    w.fogColor = {0.5f, 0, 0};
    EXPECT_NE(movingProbeSceneHash("", w), bare);
    EXPECT_EQ(movingProbeSceneHash("stage1", w), fnv1a64("stage1") * 7919u);
    w.lights.push_back({});
    const uint64_t lit = movingProbeSceneHash("stage1", w);
    EXPECT_NE(lit, fnv1a64("stage1") * 7919u);
    w.lights[0].position.x = 0.004f; // below a hundredth: the same scene
    EXPECT_EQ(movingProbeSceneHash("stage1", w), lit);
    w.lights[0].position.x = 0.006f;
    EXPECT_NE(movingProbeSceneHash("stage1", w), lit);
}

} // namespace
} // namespace vorn::remastered
