// The modern blood: spurts into gushes and bursts, the drops' fall and splats, the caps and
// the stage change.
#include "remastered/pipeline/blood_field.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Each test builds a RenderWorld by hand, passes it to BloodField one frame at a time through
// BloodRun::at, and then reads the field's public lists of drops, splats, bursts and gushes. New
// particles start a gush, the gush releases drops over the following frames, and drops that land
// may leave splats. The world's lists persist between frames, so particles stay listed until a
// test clears them. Time is set by hand, so a test can jump to just before or just after a
// deadline.
int emitterTag = 0;
// Only the address of emitterTag matters, as a unique key; the int is never read.
const render::EmitterIdentity kEmitter{&emitterTag};

// A spurt of n particles of one emitter around a point, moving up and sideways.
void spurt(render::RenderWorld& world, int n, uint32_t firstSerial, const Vec3& at = {0, 1.5f, 0}) {
    for (int i = 0; i < n; ++i) {
        render::BloodParticle p;
        p.emitter = kEmitter;
        // The serials must be new to the emitter: a particle already seen makes no second gush.
        p.serial = firstSerial + uint32_t(i);
        p.position = at;
        p.velocity = {1, 2, 0};
        p.floor = 0;
        world.bloodParticles.push_back(p);
    }
}

struct BloodRun {
    BloodField field;
    BloodStep step;
    BloodRun() {
        step.stage = "stage1";
        step.step = 1.0f / 60;
    }
    // One frame at time t.
    void at(const render::RenderWorld& world, float t) {
        step.time = t;
        // The frame number has to advance, since an update with an unchanged one is ignored.
        ++step.frame;
        field.update(world, step);
    }
    size_t count(bool mist) const {
        size_t n = 0;
        for (const BloodDrop& d : field.drops) n += (d.mist != 0) == mist;
        return n;
    }
};

} // namespace

TEST(BloodField, FiveParticlesMakeAGushSixAlsoABurstWithMist) {
    for (int n : {5, 6}) {
        BloodRun run;
        // With amount 0 a particle makes exactly one drop and no extra droplets.
        run.step.amount = 0;
        render::RenderWorld world;
        spurt(world, n, 1);
        run.at(world, 1.0f);
        EXPECT_EQ(run.field.bursts.size(), n > 5 ? 1u : 0u) << n;
        EXPECT_EQ(run.count(true), n > 5 ? 1u : 0u) << n;
        EXPECT_EQ(run.field.hitBursts, n > 5 ? 1 : 0);
        // The second puff of mist 0.175 s later (the gush is still pouring then).
        run.at(world, 1.0f + 0.175f);
        // The same six particles are still listed, so this second puff comes from the running
        // gush, whose last particle leaves at 0.35 (5/6)^2 = 0.243 s.
        EXPECT_EQ(run.count(true), n > 5 ? 2u : 0u) << n;
        if (n > 5) {
            const BloodBurst& b = run.field.bursts.front();
            // 0.03 + 0.4 = 0.43, inside the clamp's range.
            EXPECT_FLOAT_EQ(b.size, std::clamp(6 * 0.005f + 0.4f, 0.4f, 0.7f));
            EXPECT_NEAR(b.direction.y, 2 / std::sqrt(5.0f), 1e-5f);
        }
    }
}

TEST(BloodField, AGushPoursOverAThirdOfASecondFastAtFirst) {
    BloodRun run;
    run.step.amount = 0;
    // Particles due within the coming step leave at once. At 1/60 s, particles 1 and 2 (due at
    // 0.0035 and 0.014 s) would go out with particle 0, so the step is zero here.
    run.step.step = 0;
    render::RenderWorld world;
    spurt(world, 10, 1);
    run.at(world, 0); // particle 0 at once
    EXPECT_EQ(run.count(false), 1u);
    // Particle i leaves at 0.35 (i / 10)^2 s: 9 is the last, at 0.2835 s.
    world.bloodParticles.clear();
    run.at(world, 0.35f * 0.04f + 1e-4f); // i = 2 is due at 0.014 s
    EXPECT_EQ(run.count(false), 3u);
    // Particle 8 left at 0.224 s and particle 9 is due at 0.2835 s, so this frame and the next
    // stand on either side of the gush's end.
    run.at(world, 0.2834f);
    EXPECT_EQ(run.count(false), 9u);
    EXPECT_EQ(run.field.gushes.size(), 1u);
    run.at(world, 0.2836f);
    EXPECT_EQ(run.field.gushes.size(), 0u);
    EXPECT_GE(run.count(false), 9u); // the first drops may have landed already
}

TEST(BloodField, TheSameParticlesAreCountedOnce) {
    BloodRun run;
    run.step.amount = 0;
    render::RenderWorld world;
    spurt(world, 3, 1);
    run.at(world, 0);
    run.at(world, 0.5f);
    run.at(world, 0.6f);
    // One gush of three: three drops made, no second gush for the same particles.
    EXPECT_TRUE(run.field.gushes.empty());
    size_t made = 0;
    for (const BloodDrop& d : run.field.drops) made += d.size == 0.007f;
    // An upper bound only, because drops that have landed by 0.6 s are no longer in the list.
    EXPECT_LE(made, 3u);
    // The same frame counter twice changes nothing.
    const size_t before = run.field.drops.size();
    // Serials from 100 are unseen, so only the repeated frame number can hold them back; update is
    // called directly because at() would advance it.
    spurt(world, 4, 100);
    run.field.update(world, run.step);
    EXPECT_EQ(run.field.drops.size(), before);
}

TEST(BloodField, TheAnchorDecidesWhereTheGushStarts) {
    for (float distance : {0.3f, 0.5f}) {
        BloodRun run;
        render::RenderWorld world;
        spurt(world, 5, 1, {distance, 1.5f, 0});
        // The shared emitter ties this anchor to the gush.
        world.bloodBursts.push_back({kEmitter, {0, 1.5f, 0}});
        run.at(world, 0);
        ASSERT_EQ(run.field.gushes.size(), 1u);
        const BloodGush& g = run.field.gushes.front();
        // Nearer than 0.45 m the gush starts at the anchor itself with no offset; farther away it
        // keeps the particles' own point and remembers the distance as its offset.
        if (distance < 0.45f) {
            EXPECT_NEAR(g.startOrigin.x, 0, 1e-6f);
            EXPECT_NEAR(length(g.offset), 0, 1e-6f);
        } else {
            EXPECT_NEAR(g.startOrigin.x, distance, 1e-6f);
            EXPECT_NEAR(g.offset.x, distance, 1e-6f);
        }
        // The wound moves 1 m: the gush follows by "bloodFollow".
        world.bloodParticles.clear();
        world.bloodBursts[0].point = {0, 2.5f, 0};
        run.at(world, 0.1f);
        ASSERT_EQ(run.field.gushes.size(), 1u); // five particles pour for 0.224 s
        EXPECT_NEAR(run.field.gushes.front().origin.y, 1.5f + run.step.follow * 1.0f, 1e-5f);
    }
}

TEST(BloodField, ExtraDropletsFromTheAmountAndNeverWithoutEnd) {
    struct Case {
        float amount;
        size_t perParticle;
    };
    // 2.6 gives 1 + 3 drops and 0.4 gives 1 + 0. The huge amount must stop at the cap, or one
    // particle would ask for a billion drops.
    for (const Case& c : {Case{2.6f, 4}, Case{0.4f, 1}, Case{1e9f, 1 + size_t(kMaxBloodDroplets)}}) {
        BloodRun run;
        run.step.amount = c.amount;
        render::RenderWorld world;
        spurt(world, 1, 1);
        run.at(world, 0);
        EXPECT_EQ(run.field.drops.size(), c.perParticle) << c.amount;
    }
}

TEST(BloodField, DropsFallAndOnlySomeLeaveSplats) {
    BloodRun run;
    BloodDrop small;
    // One step of 1/60 s at 1 m/s covers 0.0167 m, more than the 0.01 m left to fall.
    small.position = {0, 0.01f, 0};
    small.velocity = {0, -1, 0};
    small.size = 0.007f;
    small.life = 3;
    small.smallSplat = 1;
    BloodDrop plain = small;
    // At size 0.007 a drop leaves a splat only with smallSplat set; at 0.01 it leaves one without
    // the flag.
    plain.smallSplat = 0;
    BloodDrop big = plain;
    big.size = 0.01f;
    BloodDrop mist = plain;
    mist.mist = 1;
    mist.position = {0, 0.005f, 0};
    render::RenderWorld world;
    run.at(world, 4.9f); // the stage's first update
    // The lists are filled after the first update because a change of stage empties them.
    run.field.drops = {small, plain, big, mist};
    run.at(world, 5);
    // Every drop that reached the floor ended; the mist floats on.
    ASSERT_EQ(run.field.drops.size(), 1u);
    EXPECT_EQ(run.field.drops[0].mist, 1);
    ASSERT_EQ(run.field.splats.size(), 2u);
    EXPECT_GE(run.field.splats[0].size, 0.02f);
    EXPECT_LT(run.field.splats[0].size, 0.04f);
    EXPECT_GE(run.field.splats[1].size, 2.5f * 0.01f);
    EXPECT_LT(run.field.splats[1].size, 3.5f * 0.01f);
    EXPECT_NEAR(run.field.splats[0].position.y, -0.02f, 1e-6f);
    EXPECT_EQ(run.field.splats[0].birth, 5.0f);
    // Splats stay 20 s.
    run.at(world, 24.9f);
    EXPECT_EQ(run.field.splats.size(), 2u);
    run.at(world, 25.1f);
    EXPECT_EQ(run.field.splats.size(), 0u);
}

TEST(BloodField, CapsKeepTheNewest) {
    BloodRun run;
    render::RenderWorld world;
    run.at(world, 0.5f); // the stage's first update
    for (size_t i = 0; i < kMaxBloodDrops + 10; ++i) {
        BloodDrop d;
        // Mist does not end at the floor, so only the cap can remove these drops.
        d.mist = 1;
        d.life = 10;
        // The size doubles as an index: with the ten oldest gone, the front one must be number 10.
        d.size = float(i);
        run.field.drops.push_back(d);
    }
    for (size_t i = 0; i < kMaxBloodSplats + 5; ++i) run.field.addSplat({}, {}, float(i), 0);
    run.at(world, 1);
    ASSERT_EQ(run.field.drops.size(), kMaxBloodDrops);
    EXPECT_EQ(run.field.drops.front().size, 10.0f);
    ASSERT_EQ(run.field.splats.size(), kMaxBloodSplats);
    EXPECT_EQ(run.field.splats.front().size, 5.0f);
}

TEST(BloodField, BurstsLiveByTheAtlas) {
    for (bool atlas : {false, true}) {
        BloodRun run;
        run.step.atlas = atlas;
        run.step.atlasFrames = 18;
        run.step.atlasFps = 30; // 0.6 s
        run.step.atlasVariants = 3;
        render::RenderWorld world;
        spurt(world, 8, 1);
        run.at(world, 0);
        ASSERT_EQ(run.field.bursts.size(), 1u);
        // Without an atlas the only variant allowed is 0.
        EXPECT_LT(run.field.bursts[0].variant, atlas ? 3 : 1);
        world.bloodParticles.clear();
        run.at(world, 0.5f);
        // At 0.5 s a burst with the atlas still has 0.1 s of its 18 / 30 s to play, while one
        // without it has already ended.
        EXPECT_EQ(run.field.bursts.size(), atlas ? 1u : 0u) << atlas;
        run.at(world, 0.65f);
        EXPECT_EQ(run.field.bursts.size(), 0u);
    }
}

TEST(BloodField, AStageChangeEmptiesEveryList) {
    BloodRun run;
    render::RenderWorld world;
    spurt(world, 8, 1);
    run.at(world, 0);
    // No drop has landed yet, so a splat is added by hand to give the stage change something to
    // clear.
    run.field.addSplat({}, {}, 0.1f, 0);
    ASSERT_FALSE(run.field.gushes.empty());
    run.step.stage = "stage2";
    world.bloodParticles.clear();
    // Eight particles pour for 0.35 (7/8)^2 = 0.268 s, so at 0.05 s only the new stage can have
    // ended the gush.
    run.at(world, 0.05f);
    EXPECT_TRUE(run.field.drops.empty());
    EXPECT_TRUE(run.field.splats.empty());
    EXPECT_TRUE(run.field.bursts.empty());
    EXPECT_TRUE(run.field.gushes.empty());
    // The particles seen before are forgotten too: listed again, they make a new spurt.
    spurt(world, 2, 1);
    run.at(world, 0.1f);
    // The second particle is due 0.0875 s after the first, so the gush is still listed after this
    // frame.
    EXPECT_EQ(run.field.gushes.size(), 1u);
}

TEST(BloodField, SkippedAndRestingParticlesMakeNoSpurt) {
    BloodRun run;
    render::RenderWorld world;
    spurt(world, 3, 1);
    // Each particle carries one of the three flags, so each flag must exclude it on its own.
    world.bloodParticles[0].resting = true;
    world.bloodParticles[1].fadeRequested = true;
    world.bloodParticles[2].continuous = true;
    run.at(world, 0);
    EXPECT_TRUE(run.field.gushes.empty());
    EXPECT_TRUE(run.field.drops.empty());
}

TEST(BloodField, TheSummaryLineAtMostOnceASecond) {
    vorn::test::LogCapture log;
    BloodRun run;
    run.step.amount = 0;
    render::RenderWorld world;
    spurt(world, 6, 1);
    run.at(world, 0); // two drops out at once (0.35 (1/6)^2 s is within the first step)
    // Half a second after the first line this frame logs nothing; the one at 1.1 s writes the
    // second.
    run.at(world, 0.5f);
    run.at(world, 1.1f);
    EXPECT_EQ(log.count("modern: blood: 6 particles, "), 2) << log.all();
    EXPECT_TRUE(log.contains("modern: blood: 6 particles, 2 drops, 1 mist, 0 splats, 1 hit bursts so far"))
        << log.all();
}
