// Once warm, the frame effects' work of a frame allocates nothing: the overlay's restyling,
// the hit looks of blows already followed and the trails' lamp choice.
#include <gtest/gtest.h>

#include "remastered/pipeline/hit_tracker.h"
#include "remastered/pipeline/missile_exhausts.h"
#include "remastered/pipeline/overlay_restyle.h"
#include "support/allocation_count.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Corners and texture coordinates share one order, from (x, y) on to (x, y + h), so v0 belongs to
// y and v1 to y + h.
Quad2D quad(float x, float y, float w, float h, uint8_t kind, float v0 = 0.5f, float v1 = 0.6f) {
    Quad2D q;
    q.pos = {{{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}}};
    q.uv = {{{0.001f, v0}, {0.001f, v1}, {0.6f, v1}, {0.6f, v0}}};
    q.kind = QuadKind(kind);
    q.colour = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    return q;
}

} // namespace

TEST(SteadyFrames, TheOverlaysRestylingAllocatesNothingOnceWarm) {
    const std::vector<Quad2D> world{quad(100, 50, 40, 20, 0, 0.002f, 0.002f + 0.04683f),
                                    quad(140, 50, 200, 20, 0, 0.04492f, 0.04492f + 0.04683f),
                                    quad(100, 100, 10, 10, 1),
                                    quad(110, 100, 10, 10, 1),
                                    quad(100, 120, 10, 10, 1),
                                    quad(100, 200, 10, 10, 8),
                                    quad(100, 220, 10, 10, 9)};
    OverlayRestyler r;
    std::vector<Quad2D> work;
    work.reserve(4096);
    auto frame = [&] {
        work.clear();
        for (const Quad2D& q : world)
            if (!r.sliceOverlayPanel(q, work)) work.push_back(q);
        // These two go over the gathered list, so they come after the loop, in which a quad the
        // slicer does not take is passed on as it is.
        r.restyleMenuPanel(work);
        r.restyleTextRows(work);
    };
    for (int i = 0; i < 3; ++i) frame();
    const size_t size = work.size();
    // Counting starts here, after the warm-up frames, in which the restyler's own storage may
    // still grow.
    vorn::test::AllocationCount count;
    frame();
    EXPECT_EQ(count.count(), 0u) << count.where();
    EXPECT_EQ(work.size(), size);
}

TEST(SteadyFrames, FollowedBlowsAndTheTrailLampsAllocateNothingOnceWarm) {
    // Its address serves as the fighter's identity; the four blows share it and differ by slot,
    // which gives four live hits.
    int fighter = 0;
    render::RenderWorld world;
    for (int slot = 0; slot < 4; ++slot) {
        render::WorldHit w;
        w.fighter = render::FighterIdentity{&fighter};
        w.slot = slot;
        world.blows.push_back(w);
    }
    HitTracker hits;
    MissileExhausts exhausts;
    MissileExhaust e;
    e.position = {10, 0, 0};
    exhausts.list = {e};
    std::vector<FrameLight> lights(6);
    // x runs from 0 to 5, so the nearest lamp is sqrt(26), about 5.1, from the exhaust and beyond
    // its range of 5; the count of 6 below includes it all the same.
    for (size_t i = 0; i < lights.size(); ++i) {
        lights[i].light.type = render::LightType::Point;
        lights[i].light.position = {float(i), 1, 0};
        lights[i].light.range = 5;
    }
    TrailLamps out;
    uint32_t frame = 1;
    auto step = [&] {
        // Time and frame number advance while the blows stay the same, so later steps follow known
        // blows instead of starting new ones.
        hits.update(world, float(frame) / 60, frame, {});
        ++frame;
        exhausts.trailLighting(lights, {}, out);
    };
    step();
    step();
    vorn::test::AllocationCount count;
    step();
    EXPECT_EQ(count.count(), 0u) << count.where();
    EXPECT_EQ(hits.live.size(), 4u);
    EXPECT_EQ(out.count, 6);
}
