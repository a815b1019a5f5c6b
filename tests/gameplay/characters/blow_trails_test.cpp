// Blow trails: four slots of sprite rings following bones.
#include <gtest/gtest.h>

#include "gameplay/characters/blow_trails.h"
#include "render/world/render_world.h"

using namespace vorn;
using namespace vorn::gameplay;

namespace {

render::GfxSet gfx() {
    render::GfxSet set;
    render::Quad3D q;
    set.frames[6].push_back(q);
    set.frames[5] = {q, q, q};
    return set;
}

// A bone that moves 1 m along x per call.
struct Bone {
    float x = 0;
    Vec3 operator()(int) { return {x += 1, 0, 0}; }
};

int visiblePoints(const TrailSlot& s, int n) {
    int shown = 0;
    for (int i = 0; i < n; ++i) shown += s.points[size_t(i)].position.y > -1e5f ? 1 : 0;
    return shown;
}

} // namespace

TEST(BlowTrails, NothingBeforeItIsBuilt) {
    BlowTrails t;
    t.start(0, 0, 3, false);
    EXPECT_FALSE(t.slots[0].active);
    t.build(render::GfxSet{}, "max"); // no frames of type 6: stays unbuilt
    EXPECT_FALSE(t.built);
    t.start(0, 0, 3, false);
    EXPECT_FALSE(t.anyActive());
    render::RenderWorld world;
    t.draw(world);
    EXPECT_TRUE(world.dynamicMeshes.empty());
}

TEST(BlowTrails, ASlotSamplesItsBoneAndFadesOut) {
    BlowTrails t;
    t.build(gfx(), "max");
    ASSERT_TRUE(t.built);
    EXPECT_EQ(t.tracks[0][0]->frames.size(), 15u);
    EXPECT_EQ(t.tracks[0][0]->kind, render::EffectKind::BlowTrail);
    EXPECT_FALSE(t.tracks[0][0]->visible);
    t.start(0, 0, 3, false);
    t.start(1, 0, -1, false); // no bone: nothing
    t.start(4, 0, 3, false);  // no such slot
    EXPECT_TRUE(t.slots[0].active);
    EXPECT_FALSE(t.slots[1].active);
    EXPECT_TRUE(t.tracks[0][0]->visible);
    Bone bone;
    t.update(0.005f, bone); // not yet 10 ms since the last sample
    EXPECT_FALSE(t.slots[0].hasSample);
    t.update(0.006f, bone);
    EXPECT_TRUE(t.slots[0].hasSample);
    EXPECT_EQ(t.slots[0].lastSample, (Vec3{1, 0, 0}));
    EXPECT_EQ(t.slots[0].head, 1);
    EXPECT_EQ(t.tracks[0][0]->instances.size(), 15u);
    EXPECT_TRUE(t.anyActive());

    render::RenderWorld world;
    t.draw(world);
    ASSERT_EQ(world.trailRibbons.size(), 1u);
    EXPECT_EQ(world.trailRibbons[0].trails, render::TrailsIdentity(&t));
    EXPECT_EQ(world.trailRibbons[0].point, (Vec3{1, 0, 0}));

    for (int i = 0; i < 5; ++i) t.update(0.011f, bone);
    t.stopAll();
    EXPECT_FALSE(t.anyActive());
    EXPECT_TRUE(t.slots[0].active);
    const float sampledUpTo = t.slots[0].lastSample.x;
    int samples = 0;
    while (t.slots[0].active && samples < 40) {
        t.update(0.011f, bone);
        ++samples;
    }
    EXPECT_FALSE(t.slots[0].active);
    EXPECT_FALSE(t.tracks[0][0]->visible);
    EXPECT_LE(samples, 15);
    EXPECT_GE(samples, 8);
    // No point was added after the stop.
    for (const TrailPoint& p : t.slots[0].points) EXPECT_LE(p.position.x, sampledUpTo);
}

TEST(BlowTrails, InterpolationAddsTheMidpointToo) {
    BlowTrails t;
    t.build(gfx(), "lisa");
    t.start(2, 0, 1, true);
    Bone bone;
    t.update(0.011f, bone);
    EXPECT_EQ(t.slots[2].head, 1); // the first sample alone
    t.update(0.011f, bone);
    EXPECT_EQ(t.slots[2].head, 3);
    EXPECT_EQ(t.slots[2].points[1].position, (Vec3{1.5f, 0, 0}));
    EXPECT_EQ(t.slots[2].points[2].position, (Vec3{2, 0, 0}));
    EXPECT_EQ(visiblePoints(t.slots[2], 15), 3);
    // Kind 1 rings have ten points and the stage's own sprite effect.
    t.start(3, 1, 1, false);
    for (int i = 0; i < 4; ++i) t.update(0.011f, bone);
    EXPECT_EQ(t.tracks[1][3]->instances.size(), 10u);
    EXPECT_TRUE(t.tracks[1][3]->visible);
    // A restart hides the old kind's track.
    t.start(3, 0, 1, false);
    EXPECT_FALSE(t.tracks[1][3]->visible);
    EXPECT_TRUE(t.tracks[0][3]->visible);
}

TEST(BlowTrails, ColoursByTheOwnersName) {
    EXPECT_EQ(packOpaqueColour(2, -1, 0.5f), 0xFFFF007Fu);
    // lisa at the head: (e, e, d·c) with c = 1, d = 0.2, e = 0.2 / 1.9.
    const uint32_t e = uint32_t(0.2f / 1.9f * 255);
    EXPECT_EQ(trailColour("lisa", 0, 15), 0xFF000000u | e << 16 | e << 8 | uint32_t(0.2f * 255));
    EXPECT_EQ(trailColour("max", 0, 15), packOpaqueColour(1.0f / 18, 1.0f / 6, 1.0f / 6));
    EXPECT_EQ(trailColour("alfred", 0, 15) & 0xFFu, 0u);
    EXPECT_EQ(trailColour("grunt", 15, 15), 0xFF000000u); // the tail's end is black
    BlowTrails t;
    t.build(gfx(), "lisa");
    EXPECT_NEAR(t.glowColour.z, float(uint32_t(0.2f * 255)) / 255, 1e-6);
    EXPECT_EQ(t.tracks[0][1]->frames[0].corners[0].colour, trailColour("lisa", 0, 15));
    EXPECT_EQ(t.tracks[0][1]->frames[14].corners[3].colour, trailColour("lisa", 14, 15));
}
