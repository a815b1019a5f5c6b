// Roger on the flat test stage: hanging from the helicopter, its missiles and his landing,
// his immunity to missiles, his decision table on the ground, his leap into a missile, the
// reach of his bazooka punch and his spine lean.
#include <cmath>

#include <gtest/gtest.h>

#include "gameplay/enemies/boss_fixture.h"
#include "gameplay/enemies/boss_roger.h"
#include "support/test_support.h"

namespace vorn::test {
namespace {

using gameplay::EnemyStatus;
using gameplay::Roger;

// The argument is a squared distance: 400 puts the hero 20 ahead, while 2.8 is only about 1.67.
Vec3 ahead(float distSq) { return {0, 0, -std::sqrt(distSq)}; }

// The helicopter's frame: 4 m up and 2 m along x.
Mat4 heliFrame() { return translation({2, 4, 0}); }

// The first argument of setRootTransform is the phase of the flight. With 0 and 1 he stays hanging
// and with 2 he lets go, so the test runs 20 steps of each of the first two before it releases
// him.
TEST(RogerBoss, HangingFromTheHelicopterNothingReachesHimUntilHeJumpsOffAndLands) {
    BossWorld w;
    LogCapture log;
    w.context.gameplay.rogerLandsInPlace = true;
    w.hero(ahead(400));
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 0, 100);
    ASSERT_EQ(r.status, EnemyStatus::Helicopter);
    for (int i = 0; i < 40; ++i) {
        // The helicopter's frame is handed over before the step, so the pose of that step already
        // uses it.
        r.setRootTransform(i < 20 ? 0 : 1, heliFrame());
        w.step();
        ASSERT_EQ(r.status, EnemyStatus::Helicopter);
    }
    // The frame lifts him by 4, and his pelvis is about 0.95 above his own origin.
    EXPECT_NEAR(r.bodyPoint.y, 4.95f, 0.3f) << "posed in the helicopter's frame";
    EXPECT_EQ(r.receiveBlow(blowAt(r.bodyPoint, 20, 0)), 0);
    gameplay::TakeInfo grab;
    // With a distance of 0 and a reach of 100 no range check could refuse the grab, so the 0 comes
    // from his status.
    grab.grabReachSq = 100;
    grab.distanceSq = 0;
    EXPECT_EQ(r.receiveTake(grab), 0);
    EXPECT_FALSE(r.framed);
    // Saved before he lets go, because the landing is compared with the place where he hung.
    const Vec3 pelvis = r.bodyPoint;
    ASSERT_TRUE(w.stepUntil(
        [&] {
            // stepUntil calls the condition before its steps, so the phase and frame are renewed
            // for each of them.
            r.setRootTransform(2, heliFrame());
            return r.status != EnemyStatus::Helicopter;
        },
        200));
    // Landed, he thinks at once: the far hero gets a missile.
    EXPECT_EQ(r.status, EnemyStatus::Fighting);
    EXPECT_EQ(r.currentAttack, 2);
    EXPECT_TRUE(log.contains("roger lands at ("));
    EXPECT_NEAR(r.position.x, pelvis.x, 0.05f) << "he lands where his pelvis was";
    EXPECT_NEAR(r.position.z, pelvis.z, 0.05f);
    EXPECT_LT(r.position.y, 1.0f) << "on the ground";
    EXPECT_FLOAT_EQ(r.heading, 3.1416f);
}

TEST(RogerBoss, WhileTheHelicopterFliesHeFiresOneMissilePerLoopAtANearHero) {
    BossWorld w;
    LogCapture log;
    w.hero({2, 0, -8});
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 0, 100);
    // 120 steps are 1.5 s. The 1 s helicopter clip thus passes its firing point once in the first
    // loop and once in the second, which gives the two shots expected below.
    for (int i = 0; i < 120; ++i) {
        r.setRootTransform(0, heliFrame());
        w.step();
        ASSERT_NE(r.status, EnemyStatus::Fighting) << "the helicopter's decision never attacks";
    }
    EXPECT_EQ(w.services.shots.size(), 2u);
    EXPECT_TRUE(log.contains("roger fires a missile (Helicopter)"));
}

// The same 120 steps as above with the hero 20 away, so the missing shots are due to the distance
// and not to a run that was too short.
TEST(RogerBoss, NoMissileFromTheHelicopterAtAFarHero) {
    BossWorld w;
    w.hero({0, 0, -20});
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 0, 100);
    for (int i = 0; i < 120; ++i) {
        r.setRootTransform(0, heliFrame());
        w.step();
    }
    EXPECT_TRUE(w.services.shots.empty());
}

TEST(RogerBoss, MissilesNeverHurtHimOnTheGround) {
    BossWorld w;
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 1, 100);
    // The two blows differ only in their last number. The one with 1999 is ignored, while the one
    // with 5 lands and takes 20, which shows that the place and power of the first were good
    // enough to hurt.
    EXPECT_EQ(r.receiveBlow(blowAt(r.boneOnStage(r.headBone), 20, 3.1416f, 1999)), 0);
    EXPECT_EQ(r.life, 100);
    EXPECT_EQ(r.receiveBlow(blowAt(r.boneOnStage(r.headBone), 20, 3.1416f, 5)), 1);
    EXPECT_EQ(r.life, 80);
}

// Behaviour 0 at 2.8 is not in the table because the choice there is random; a later test covers
// it over several seeds. An attack of -1 means that only the status is compared.
TEST(RogerBoss, ChoosesHisMoveByHisDecisionTable) {
    const struct {
        int behaviour;
        float distSq;
        EnemyStatus status;
        int attack;
    } cases[] = {{0, 40, EnemyStatus::Fighting, 2}, {0, 10, EnemyStatus::Walking, -1},
                 {0, 2, EnemyStatus::Fighting, 0},  {1, 2.8f, EnemyStatus::Jump, -1},
                 {1, 2, EnemyStatus::Fighting, 0},  {1, 5, EnemyStatus::Walking, -1}};
    for (const auto& c : cases) {
        BossWorld w;
        w.hero(ahead(c.distSq));
        Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 1, 100);
        r.behaviour = c.behaviour;
        r.blendProgress = 2;
        w.step();
        EXPECT_EQ(r.status, c.status) << c.behaviour << " at " << c.distSq;
        if (c.attack >= 0) {
            EXPECT_EQ(r.currentAttack, c.attack) << c.distSq;
        }
    }
}

TEST(RogerBoss, AFarMissileWaitsForItsCooldown) {
    BossWorld w;
    w.hero(ahead(40));
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 1, 100);
    r.behaviour = 0;
    w.step();
    ASSERT_EQ(r.currentAttack, 2);
    EXPECT_FLOAT_EQ(r.missileTimer, 4.0f);
    ASSERT_TRUE(w.stepUntil([&] { return r.status != EnemyStatus::Fighting; }, 200));
    EXPECT_EQ(w.services.shots.size(), 1u);
    // The hero is put back at a squared distance of 40 from where Roger now stands, so the
    // cooldown is the only thing that holds back a second missile.
    w.heroes[0]->position = r.bodyPoint + Vec3{0, -1, -std::sqrt(40.0f)};
    w.heroes[0]->bodyPoint = r.bodyPoint + Vec3{0, 0, -std::sqrt(40.0f)};
    // Even with the 200 steps allowed above, these 40 end at about 3 s, inside the 4 s cooldown.
    w.steps(40);
    EXPECT_EQ(w.services.shots.size(), 1u) << "within 4 s of the last one";
}

TEST(RogerBoss, NearAndFacingInBehaviourZeroHeCombosThreeTimesInFourOrJumps) {
    int combos = 0, jumps = 0;
    // Each seed gives a world of its own and one decision. Three in four would be 12 of 16, but
    // the checks only ask for more combos than jumps and at least one jump, which leaves room for
    // the spread of a small sample.
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        BossWorld w(seed);
        w.hero(ahead(2.8f));
        Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 1, 100);
        r.behaviour = 0;
        w.step();
        combos += r.status == EnemyStatus::Fighting && r.currentAttack == 1;
        jumps += r.status == EnemyStatus::Jump;
    }
    EXPECT_EQ(combos + jumps, 16);
    EXPECT_GT(combos, jumps);
    EXPECT_GT(jumps, 0);
}

TEST(RogerBoss, EveryJumpEndsInAMissileShot) {
    BossWorld w;
    w.hero(ahead(2.8f));
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 1, 100);
    w.step();
    ASSERT_EQ(r.status, EnemyStatus::Jump);
    // The hero is moved far away once the jump has begun, so the Fighting status that follows
    // cannot be a punch at someone close by.
    w.heroes[0]->position = {0, 0, -30};
    w.heroes[0]->bodyPoint = {0, 1, -30};
    ASSERT_TRUE(w.stepUntil([&] { return r.status == EnemyStatus::Fighting; }, 300));
    EXPECT_EQ(r.currentAttack, 2);
    ASSERT_TRUE(w.stepUntil([&] { return r.status == EnemyStatus::Waiting; }, 300));
    EXPECT_EQ(w.services.shots.size(), 1u);
}

TEST(RogerBoss, HisPunchReachesAlongTheBazooka) {
    BossWorld w;
    StandingHero& hero = w.hero(ahead(2));
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 1, 100);
    w.step();
    ASSERT_EQ(r.currentAttack, 0);
    // Waits for the first blow to reach the hero, because front() needs a list that is not empty.
    ASSERT_TRUE(w.stepUntil([&] { return !hero.blows.empty(); }, 100));
    const gameplay::Blow& b = hero.blows.front();
    EXPECT_EQ(b.power, 8);
    // The blow is a segment of two points, 0.8 apart, instead of a single point at the hand.
    EXPECT_EQ(b.pointCount, 2);
    EXPECT_FLOAT_EQ(b.toleranceSq, 0);
    EXPECT_NEAR(length(b.points[1] - b.points[0]), 0.8f, 1e-3f);
}

TEST(RogerBoss, HisSpineBendsFurtherAsHisLifeRunsOut) {
    BossWorld w;
    Roger& r = w.spawnBoss<Roger>(w.boss("roger"), {0, 0, 0}, 1, 100);
    r.poseAt(r.guardClip, 0);
    const Quat clipRotation = r.pose.rotations[size_t(r.spineBone)];
    r.orient();
    EXPECT_EQ(r.pose.rotations[size_t(r.spineBone)], clipRotation) << "full life: no lean";
    r.life = 0;
    // The clip pose is restored before the second call, so the lean is measured from the clip and
    // not from an earlier result.
    r.poseAt(r.guardClip, 0);
    r.orient();
    const Quat bent = r.pose.rotations[size_t(r.spineBone)];
    // w is the cosine of half the angle, so acos gives 0.196 for a lean of 0.3927 (22.5 degrees).
    // The clamp keeps a w rounded slightly above 1 from turning into NaN.
    EXPECT_NEAR(std::acos(std::clamp(bent.w, -1.0f, 1.0f)), 0.3927f * 0.5f, 1e-3f);
}

} // namespace
} // namespace vorn::test
