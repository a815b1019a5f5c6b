// Cj100 on the flat test stage: its entrances, its distance bands, its counter, its rise
// into a jump-shot, its volley and self-destruction, and its tuning read leniently.
#include <cmath>

#include <gtest/gtest.h>

#include "gameplay/enemies/boss_cj100.h"
#include "gameplay/enemies/boss_fixture.h"
#include "support/test_support.h"

namespace vorn::test {
namespace {

using gameplay::Cj100;
using gameplay::EnemyStatus;

// A hero straight ahead of a boss standing at the origin facing -z, at that squared distance.
Vec3 ahead(float distSq) { return {0, 0, -std::sqrt(distSq)}; }

// The number given at the spawn picks the entrance, and the behaviour field then holds the
// distance band. Number 2 skips the entrance and ends in Waiting with band 0, which is why the
// other tests spawn with 2 and set the band themselves.
TEST(Cj100Boss, EntersByItsBehaviourAndOtherBehavioursWaitInBandZero) {
    const struct {
        int behaviour;
        EnemyStatus status;
        const char* clip;
        int band;
    } cases[] = {{0, EnemyStatus::Entering, "entering2", 0},
                 {1, EnemyStatus::Entering, "entering", 1},
                 {2, EnemyStatus::Waiting, "", 0}};
    for (const auto& c : cases) {
        BossWorld w;
        Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, c.behaviour, 100);
        EXPECT_EQ(cj.status, c.status) << c.behaviour;
        EXPECT_EQ(cj.behaviour, c.band) << c.behaviour;
        if (c.status == EnemyStatus::Entering) {
            EXPECT_EQ(cj.entranceClip, cj.clipIndex(c.clip)) << c.behaviour;
        }
    }
    // The loop only looks at the moment of the spawn. This second world runs an entrance to its
    // end, with 200 steps (2.5 s) as the limit for a 1 s clip.
    BossWorld w;
    LogCapture log;
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 1, 100);
    EXPECT_TRUE(w.stepUntil([&] { return cj.status == EnemyStatus::Waiting; }, 200));
    EXPECT_TRUE(log.contains("cj100 entered"));
}

// The distances lie on both sides of the default limits. In band 1, 9 gives a jump and 12 a
// volley, around bands[1][2] = 10; in band 0, 5 gives the second punch and 9 a volley, around
// bands[0][1] = 6. An attack of -1 means that currentAttack is not compared.
TEST(Cj100Boss, ChoosesPunchJumpShotOrVolleyByItsDistanceBand) {
    const struct {
        int behaviour;
        float distSq;
        EnemyStatus status;
        int attack;
    } cases[] = {{1, 1.5f, EnemyStatus::Fighting, 0}, {1, 2.5f, EnemyStatus::Fighting, 1},
                 {1, 9, EnemyStatus::Jump, -1},       {1, 12, EnemyStatus::WeaponBlow, -1},
                 {0, 5, EnemyStatus::Fighting, 1},    {0, 9, EnemyStatus::WeaponBlow, -1}};
    for (const auto& c : cases) {
        BossWorld w;
        w.hero(ahead(c.distSq));
        Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 2, 100);
        // The band has to be set before the first step, because that step already takes the
        // decision.
        cj.behaviour = c.behaviour;
        w.step();
        EXPECT_EQ(cj.status, c.status) << c.behaviour << " at " << c.distSq;
        if (c.attack >= 0) {
            EXPECT_EQ(cj.currentAttack, c.attack) << c.distSq;
        }
    }
}

TEST(Cj100Boss, WalksInsteadOfShootingWithinFiveSecondsOfAShot) {
    BossWorld w;
    w.hero(ahead(9));
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 2, 100);
    cj.behaviour = 1;
    // The same band and distance give a jump in the table above, so the walk here comes from the 2
    // s left on the timer alone.
    cj.noShotTimer = 2;
    w.step();
    EXPECT_EQ(cj.status, EnemyStatus::Walking);
}

TEST(Cj100Boss, TheVolleyFiresAMissileFromEachHandOnceAndArmsTheShotTimer) {
    BossWorld w;
    LogCapture log;
    w.hero(ahead(12));
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 2, 100);
    cj.behaviour = 1;
    w.step();
    ASSERT_EQ(cj.status, EnemyStatus::WeaponBlow);
    // Waiting for the status to change lets the whole clip play, so a hand that fired twice would
    // show up in the shot count.
    ASSERT_TRUE(w.stepUntil([&] { return cj.status != EnemyStatus::WeaponBlow; }, 200));
    ASSERT_EQ(w.services.shots.size(), 2u);
    EXPECT_EQ(w.services.shots[0].type, 0);
    EXPECT_GT(length(w.services.shots[0].from - w.services.shots[1].from), 0.2f) << "one from each hand";
    EXPECT_TRUE(log.contains("cj100 missile volley"));
    // The bound is loose because steps can pass between the shot and the end of the clip.
    EXPECT_GT(cj.noShotTimer, 4.0f);
}

TEST(Cj100Boss, ALongComboIsCounteredAndBlowsAreThenIgnoredForAMoment) {
    BossWorld w;
    LogCapture log;
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 2, 100);
    w.steps(160); // long after any earlier blow
    std::vector<int32_t> answers;
    // The blows fall at 0, 0.3, 0.6, 0.9 and 1.2 s, so the fifth is the first one later than the
    // default comboMin of 1 s. They carry different numbers, 10 to 14, so none repeats an earlier
    // blow.
    for (int i = 0; i < 5; ++i) {
        if (i > 0) w.steps(24); // 0.3 s apart
        answers.push_back(cj.receiveBlow(blowAt(cj.boneOnStage(cj.headBone), 3, 3.1416f, 10 + i)));
    }
    // An answer of 1 is a blow that landed, 2 one that was countered, and the 0 below one that was
    // ignored.
    EXPECT_EQ(answers, (std::vector<int32_t>{1, 1, 1, 1, 2}));
    EXPECT_TRUE(log.contains("cj100 counters"));
    // The counter may be an attack or a jump, so both statuses are accepted.
    EXPECT_TRUE(cj.status == EnemyStatus::Fighting || cj.status == EnemyStatus::Jump);
    EXPECT_EQ(cj.receiveBlow(blowAt(cj.boneOnStage(cj.headBone), 3, 3.1416f, 20)), 0);
}

TEST(Cj100Boss, KnockedDownBelowAThirdOfItsLifeItRisesIntoAJumpShot) {
    BossWorld w;
    LogCapture log;
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 2, 100);
    // The blow of 8 leaves 30 - 8 = 22, which is under a third of the starting 100 but above zero,
    // so he falls without dying.
    cj.life = 30;
    ASSERT_EQ(cj.receiveBlow(blowAt(cj.boneOnStage(cj.headBone), 8, 3.1416f)), 1);
    ASSERT_EQ(cj.hitKind, gameplay::FallBack);
    EXPECT_TRUE(w.stepUntil([&] { return cj.status == EnemyStatus::Jump; }, 400));
    EXPECT_TRUE(log.contains("cj100 rises into a jump-shot (life 22)"));
    // The jump-shot fires once and lands back in Waiting.
    EXPECT_TRUE(w.stepUntil([&] { return cj.status == EnemyStatus::Waiting; }, 400));
    EXPECT_EQ(w.services.shots.size(), 1u);
    EXPECT_TRUE(log.contains("cj100 jump-shot"));
}

TEST(Cj100Boss, ItsDeathFiresAShotStraightDown) {
    BossWorld w;
    LogCapture log;
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 2, 100);
    cj.life = 5;
    // A blow of 8 against a life of 5 kills, and the answer is then 700 instead of 1.
    ASSERT_EQ(cj.receiveBlow(blowAt(cj.boneOnStage(cj.headBone), 8, 3.1416f)), 700);
    ASSERT_TRUE(w.stepUntil([&] { return cj.status == EnemyStatus::Dying; }, 300));
    ASSERT_EQ(w.services.shots.size(), 1u);
    EXPECT_EQ(w.services.shots[0].direction, (Vec3{0, -1, 0}));
    EXPECT_TRUE(log.contains("cj100 self-destructs"));
}

TEST(Cj100Boss, TuningKeepsItsDefaultsForMistypedValuesAndTakesItsBands) {
    BossWorld w;
    // Wrong types appear at three depths: a plain value, a value inside an object, and a number
    // where the counter object belongs. The groundEps beside the bad vy0 is still read, so one bad
    // value does not discard its neighbours.
    nlohmann::json f = {{"boss",
                         {{"fightDistanceSq", "far"},
                          {"jumpShot", {{"vy0", "fast"}, {"groundEps", 0.4}}},
                          {"counter", 3},
                          {"bands", {{"1", {{"punch2", 3.0}}}}}}}};
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100", f), {0, 0, 0}, 2, 100);
    EXPECT_FLOAT_EQ(cj.tuning.fightDistanceSq, 2.0f);
    EXPECT_FLOAT_EQ(cj.tuning.jumpShotVy0, -0.226f);
    EXPECT_FLOAT_EQ(cj.tuning.jumpShotGroundEps, 0.4f);
    EXPECT_FLOAT_EQ(cj.tuning.comboMin, 1.0f);
    // Only the second limit of band 1 was given, so the limit after it and the whole of band 0
    // keep their defaults.
    EXPECT_FLOAT_EQ(cj.tuning.bands[1][1], 3.0f);
    EXPECT_FLOAT_EQ(cj.tuning.bands[1][2], 10.0f);
    EXPECT_FLOAT_EQ(cj.tuning.bands[0][1], 6.0f);
    EXPECT_EQ(cj.tuning.punchPower[1], 14) << "no blow named punch2: the default";
}

TEST(Cj100Boss, LeansItsSpineFurtherAsItLosesLife) {
    BossWorld w;
    Cj100& cj = w.spawnBoss<Cj100>(w.boss("cj100"), {0, 0, 0}, 2, 100);
    auto spineAfterOrient = [&](int life) {
        cj.life = life;
        // Posing again first puts the clip's own rotation back, so the lean of one call does not
        // carry over into the next.
        cj.poseAt(cj.guardClip, 0);
        cj.orient();
        return cj.pose.rotations[size_t(cj.spineBone)];
    };
    cj.poseAt(cj.guardClip, 0);
    const Quat clipRotation = cj.pose.rotations[size_t(cj.spineBone)];
    EXPECT_EQ(spineAfterOrient(100), clipRotation);
    const Quat bent = spineAfterOrient(0);
    // A quaternion stores the sine of half the angle. The full lean is about 20 degrees, so theta
    // is -0.1745 and, for a clip rotation with w = 1, x comes to 0.2 * -0.1736 = -0.0347.
    const float theta = -0.34906664f * 0.5f;
    EXPECT_NEAR(bent.x, clipRotation.w * 0.2f * std::sin(theta), 1e-4f);
    EXPECT_NE(bent, clipRotation);
}

} // namespace
} // namespace vorn::test
