// The live hit looks from the world's blows: following a blow, new looks, blasts, expiry.
#include "remastered/pipeline/hit_tracker.h"

#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Checks how the tracker turns the blows of a render world into live looks and blasts. The tests
// fill world.blows, call update with a time, a frame number and the rules, then read live, blasts
// and the counters. State carries over between updates, so the order of calls matters: the frame
// number has to change for an update to take effect, and the slot and age of a blow tell whether
// it continues an earlier look.
int fighterTag = 0;
// The address serves as the identity; the value behind it is never read here.
const render::FighterIdentity kFighter{&fighterTag};

render::WorldHit blow(float age, int slot = 0) {
    render::WorldHit w;
    w.fighter = kFighter;
    w.slot = slot;
    w.position = {1, 1, 0};
    w.fighterPosition = {0, 0, 0};
    w.age = age;
    return w;
}

const HitLifetimeRules kRules{};

} // namespace

TEST(HitTracker, TheSameBlowGrowsOlderANewOneInTheSlotStartsAgain) {
    HitTracker t;
    render::RenderWorld world;
    world.blows = {blow(0.05f)};
    t.update(world, 10.0f, 1, kRules);
    ASSERT_EQ(t.live.size(), 1u);
    const float phase = t.live[0].phase;
    world.blows = {blow(0.07f)};
    world.blows[0].position = {2, 1, 0};
    t.update(world, 10.02f, 2, kRules);
    ASSERT_EQ(t.live.size(), 1u);
    EXPECT_EQ(t.live[0].position.x, 2.0f);
    // Birth is the time minus the reported age: 10.02 - 0.07 = 9.95, the same moment as 10.0 -
    // 0.05 on the first update, so this is one blow and not two.
    EXPECT_FLOAT_EQ(t.live[0].birth, 10.02f - 0.07f);
    EXPECT_EQ(t.live[0].phase, phase);
    // Age 0.2, then 0.01 in the same slot: a second look.
    world.blows = {blow(0.2f)};
    t.update(world, 10.15f, 3, kRules);
    world.blows = {blow(0.01f)};
    t.update(world, 10.16f, 4, kRules);
    EXPECT_EQ(t.live.size(), 2u);
    EXPECT_EQ(t.created(), 2);
    // A second call in the same frame does nothing.
    world.blows = {blow(0.0f, 5)};
    t.update(world, 10.16f, 4, kRules);
    EXPECT_EQ(t.created(), 2);
}

TEST(HitTracker, TheNewLooksFields) {
    HitTracker t;
    render::RenderWorld world;
    render::WorldHit a = blow(0.1f);
    a.position = {3, 1, 4};
    a.fighterPosition = {0, 5, 0}; // only the horizontal offset counts
    a.lifetime = 0;
    a.strongBurst = 9;
    a.warpKind = render::WarpKind(7);
    a.blocked = 1;
    render::WorldHit b = blow(0.1f, 1);
    b.position = b.fighterPosition = {2, 0, 2};
    b.lifetime = 0.4f;
    world.blows = {a, b};
    t.update(world, 1.0f, 1, kRules);
    ASSERT_EQ(t.live.size(), 2u);
    // The offset (3, 4) across the floor has length 5, hence 0.6 and 0.8.
    EXPECT_NEAR(t.live[0].direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(t.live[0].direction.z, 0.8f, 1e-6f);
    EXPECT_EQ(t.live[0].direction.y, 0.0f);
    // A lifetime of 0 takes the default of 0.28 s; the 9 and the 7 are held to the top values, 4
    // for the burst and 3 for the warp.
    EXPECT_EQ(t.live[0].lifetime, 0.28f);
    EXPECT_EQ(t.live[0].strong, 4);
    EXPECT_EQ(t.live[0].warp, 3);
    EXPECT_EQ(t.strongBursts(), 1);
    EXPECT_EQ(t.live[1].direction.x, 1.0f); // at its fighter: (1, 0, 0)
    EXPECT_EQ(t.live[1].lifetime, 0.4f);
    // The seed starts at 777 and advances once per new look.
    uint32_t seed = 777u * 1664525u + 1013904223u;
    // The product wraps at 32 bits; its top 24 bits over 2^24 give a fraction below 1, so phases
    // run from 0 up to 97.
    EXPECT_FLOAT_EQ(t.live[0].phase, float(seed >> 8) / 16777216.0f * 97.0f);
    seed = seed * 1664525u + 1013904223u;
    EXPECT_FLOAT_EQ(t.live[1].phase, float(seed >> 8) / 16777216.0f * 97.0f);
    EXPECT_EQ(t.createdWithWarp(3), 1);
    EXPECT_EQ(t.createdWithWarp(0), 1);
    ASSERT_EQ(t.blasts.size(), 1u);
    EXPECT_EQ(t.blasts[0].fromHit, 1);
    // The blast's phase comes from its x and z, not from the seed: 38.97 + 312.93 = 351.90, less 3
    // x 97, is 60.90.
    EXPECT_FLOAT_EQ(t.blasts[0].phase, std::fmod(std::fabs(12.9898f * 3 + 78.233f * 4), 97.0f));
}

TEST(HitTracker, TheWarpOverrideMakesEveryHitABlastAndANinthRemovesTheOldest) {
    HitTracker t(3);
    render::RenderWorld world;
    for (int i = 0; i < 9; ++i) {
        world.blows = {blow(0.0f, i)};
        world.blows[0].position = {float(i), 0, 0};
        t.update(world, float(i) * 0.01f, uint32_t(i + 1), kRules);
    }
    EXPECT_EQ(t.createdWithWarp(3), 9);
    ASSERT_EQ(t.blasts.size(), kMaxBlasts);
    EXPECT_EQ(t.blasts.front().position.x, 1.0f);
    EXPECT_EQ(t.blasts.back().position.x, 8.0f);
}

TEST(HitLifetime, ByLook) {
    HitState h;
    EXPECT_FLOAT_EQ(hitLifetime(h, HitLook::Remaster, {}, {}), 0.5f);
    h.blocked = 1;
    EXPECT_FLOAT_EQ(hitLifetime(h, HitLook::Remaster, {}, {}), 0.4f);
    h.blocked = 0;
    h.warp = 2;
    EXPECT_FLOAT_EQ(hitLifetime(h, HitLook::Remaster, {}, {}), 0.65f);
    // The sprite look: the sheet's animation, n = (frames - 1) / step + 1.
    h.lifetime = 0.28f;
    // (29 - 1) / 4 + 1 = 8 frames give 0.3075 s; the warp is still 2 here and plays no part in
    // this look.
    EXPECT_FLOAT_EQ(hitLifetime(h, HitLook::Sprite, {29, 4}, {9, 1}), 0.28f * 8.5f / 8 + 0.01f);
    h.strong = 2;
    // A strong blow takes the second sheet: (9 - 1) / 1 + 1 = 9 frames, about 0.3056 s.
    EXPECT_FLOAT_EQ(hitLifetime(h, HitLook::Sprite, {29, 4}, {9, 1}), 0.28f * 9.5f / 9 + 0.01f);
}

TEST(HitTracker, ExpiredLooksAreDroppedKeepingTheOrder) {
    HitTracker t;
    render::RenderWorld world;
    world.blows = {blow(0.0f, 0), blow(0.3f, 1), blow(0.0f, 2)};
    t.update(world, 1.0f, 1, kRules);
    ASSERT_EQ(t.live.size(), 3u);
    // With no blows in the world the looks age by the clock alone: slots 0 and 2 reach 0.25 s and
    // stay.
    world.blows.clear();
    t.update(world, 1.25f, 2, kRules); // slot 1 is 0.55 s old: gone
    ASSERT_EQ(t.live.size(), 2u);
    EXPECT_EQ(t.live[0].slot, 0);
    EXPECT_EQ(t.live[1].slot, 2);
}

TEST(HitTracker, TheLogLinesOfABlow) {
    vorn::test::LogCapture log;
    SwitchOverride each(Switch::HitLog, "1");
    HitTracker t;
    render::RenderWorld world;
    world.blows = {blow(0.0f)};
    world.blows[0].strongBurst = 2;
    world.blows[0].warpKind = render::WarpKind::Explosion;
    t.update(world, 5.0f, 7, kRules);
    EXPECT_TRUE(log.contains("modern: hit look: a blow at frame 7, age 0.000, blocked 0, strong 2, warp 3"))
        << log.all();
    EXPECT_TRUE(log.contains("modern: hit blast (an explosion's warp) at (1.00,1.00,0.00), ground 0.00 (frame 7)"));
    EXPECT_TRUE(log.contains("modern: hit sparks: a strong blow's burst, direction 2 (frame 7), warp 3"));
    // The four warp counts stand in the order of the warp numbers, so the explosion, warp 3, shows
    // in the last place.
    EXPECT_TRUE(log.contains("modern: hit sparks: 1 playing, 1 so far, 1 strong, warps none/blow/strong/explosion "
                             "0/0/0/1 (frame 7)"));
}
