// MrDrug on the flat test stage: his tuning, entrance and start statuses, his decision table,
// the quake, the counter head-butt, the transformation and revival of his first form, the
// death of his final form, a throw's knock-out and the chrome look of his draw.
#include <cmath>

#include <gtest/gtest.h>

#include "gameplay/enemies/boss_fixture.h"
#include "gameplay/enemies/boss_mrdrug.h"
#include "gameplay/stage/stage_def.h"
#include "gl/texture.h"
#include "render/world/render_world.h"
#include "support/test_support.h"

namespace vorn::test {
namespace {

using gameplay::EnemyStatus;
using gameplay::MrDrug;

// The root undoes the square, so 9 gives the point (0, 0, -3), straight ahead of a boss at the
// origin with heading 0.
Vec3 ahead(float distSq) { return {0, 0, -std::sqrt(distSq)}; }

// Short fall clips: the transformation, the revival and the death within the fixture's fall.
nlohmann::json shortTransform() { return {{"boss", {{"transform", {{"at", 0.5}, {"revive", 0.8}, {"death", 0.9}}}}}}; }

// The punch blow is erased because a definition that has it could supply the punch values. The
// definition is built by hand, since boss() can only set features.
TEST(MrDrugBoss, WithoutABossObjectEveryTuningValueIsTheDefault) {
    BossWorld w;
    nlohmann::json def = bossDefinition("mrdrug");
    def["blows"].erase("punch");
    MrDrug& md = w.spawnBoss<MrDrug>(w.assets(bossModel(), def), {0, 0, 0}, 1, 100);
    const gameplay::MrDrugTuning d;
    EXPECT_FLOAT_EQ(md.tuning.fightDistanceSq, 3.0f);
    EXPECT_EQ(md.tuning.punchPower, 12);
    EXPECT_FLOAT_EQ(md.tuning.punchToleranceSq, 0.5f);
    EXPECT_FLOAT_EQ(md.tuning.transformAt, 8.433f);
    EXPECT_FLOAT_EQ(md.tuning.riseVy0[1], -3.06f);
    EXPECT_EQ(md.tuning.texture, "spheremap.bmp");
    EXPECT_EQ(md.status, EnemyStatus::Waiting);
}

// Arrays one element long check that elements are read one by one: the first is taken over and the
// second keeps its default.
TEST(MrDrugBoss, ReadsItsTuningAndKeepsTheDefaultsOfShortArrays) {
    BossWorld w;
    nlohmann::json f = {{"boss",
                         {{"quake", {{"blow", "nothing"}, {"power", 9.7}}},
                          {"jumpShot", {{"dir", {0.3}}}},
                          {"rise", {{"vy0", {-1.0}}}},
                          {"entrance", {{"hSpeed", -8.0}}},
                          {"transform", {{"at", 2}, {"texture", "chrome.bmp"}}}}}};
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug", f), {0, 0, 0}, 1, 100);
    // The power is an integer, so 9.7 loses its fraction and becomes 9.
    EXPECT_EQ(md.tuning.quakePower, 9);
    EXPECT_EQ(md.tuning.punchPower, 12) << "a blow name the definition lacks keeps the defaults";
    EXPECT_FLOAT_EQ(md.tuning.jumpShotUp, 0.5f) << "element 1 is missing";
    EXPECT_FLOAT_EQ(md.tuning.riseVy0[0], -1.0f);
    EXPECT_FLOAT_EQ(md.tuning.riseVy0[1], -3.06f) << "element 1 is missing";
    // The speed is turned into the push of a single step: -8 at 80 steps a second is -0.1.
    EXPECT_FLOAT_EQ(md.tuning.entrancePush, -0.1f);
    EXPECT_FLOAT_EQ(md.tuning.transformAt, 2.0f);
    EXPECT_EQ(md.tuning.texture, "chrome.bmp");
}

// Unlike Cj100, which falls back to its defaults, MrDrug is not created when a value has the wrong
// type. The cases put the mistake in a plain value, in the boss object itself, in a nested object
// and in an array element, whose index must appear in the logged key.
TEST(MrDrugBoss, AWronglyTypedBossValueMakesNoBossAndNamesTheKey) {
    const struct {
        nlohmann::json features;
        const char* key;
    } cases[] = {{{{"boss", {{"waitingTime", "long"}}}}, "features.boss.waitingTime"},
                 {{{"boss", 3}}, "features.boss"},
                 {{{"boss", {{"quake", 2}}}}, "features.boss.quake"},
                 {{{"boss", {{"rise", {{"vy0", {"up", 1}}}}}}}, "features.boss.rise.vy0[0]"}};
    for (const auto& c : cases) {
        BossWorld w;
        LogCapture log;
        gameplay::CheckpointEnemy entry;
        entry.life = 100;
        entry.behaviour = 1;
        // The factory is called directly because the expected result is null, and spawnBoss needs
        // an enemy to refer to.
        const auto made = gameplay::makeStageEnemy(w.world, w.boss("mrdrug", c.features), nullptr, entry);
        EXPECT_EQ(made, nullptr) << c.key;
        EXPECT_TRUE(log.contains(std::string("character 'mrdrug': ") + c.key)) << c.key;
    }
}

TEST(MrDrugBoss, HisEntranceRunsInSlowMotionAndFiresTwoShotsOnce) {
    BossWorld w;
    LogCapture log;
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 0, 100);
    EXPECT_EQ(md.status, EnemyStatus::Entering);
    // Slow motion is set by the spawn itself, before any step, and has to be back at 1 when the
    // entrance ends.
    EXPECT_FLOAT_EQ(w.world.speedFactor, 0.5f);
    ASSERT_TRUE(w.stepUntil([&] { return md.status == EnemyStatus::Waiting; }, 400));
    // The count is taken once he is Waiting, so a shot repeated later in the entrance would be
    // seen.
    ASSERT_EQ(w.services.shots.size(), 2u);
    EXPECT_EQ(w.services.shots[0].type, 3);
    EXPECT_GT(w.services.shots[0].direction.y, 0.9f);
    EXPECT_FLOAT_EQ(w.world.speedFactor, 1.0f);
    EXPECT_TRUE(log.contains("mrdrug entered at ("));
    EXPECT_TRUE(log.contains("mrdrug shoots"));
}

// Number 2 only selects the start: the behaviour field reads 1 afterwards. Attack 0 is the one the
// decision table picks at a squared distance of 10, the same that leads to the quake.
TEST(MrDrugBoss, SpawnedWithBehaviourTwoHeStartsWithTheQuakePunch) {
    BossWorld w;
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 2, 100);
    EXPECT_EQ(md.status, EnemyStatus::Fighting);
    EXPECT_EQ(md.behaviour, 1);
    EXPECT_EQ(md.currentAttack, 0);
}

// Life matters as well as distance: at 8 he uses attack 1 with full life but jumps with 25 left.
// At 13 and 14 he is still Waiting, because a single step does not use up his first wait.
TEST(MrDrugBoss, ChoosesHisMoveByTheDecisionTableOfBehaviourZero) {
    const struct {
        float distSq;
        int life;
        EnemyStatus status;
        int attack;
    } cases[] = {{10, 100, EnemyStatus::Fighting, 0}, {8, 100, EnemyStatus::Fighting, 1},
                 {8, 25, EnemyStatus::Jump, -1},      {2, 100, EnemyStatus::Fighting, 1},
                 {13, 100, EnemyStatus::Waiting, -1}, {14, 100, EnemyStatus::Waiting, -1}};
    for (const auto& c : cases) {
        BossWorld w;
        w.hero(ahead(c.distSq));
        MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 1, 100);
        md.behaviour = 0;
        // Life is lowered after the spawn, so that 25 is a quarter of his starting life and not
        // the starting life itself.
        md.life = c.life;
        w.step();
        EXPECT_EQ(md.status, c.status) << c.distSq << " life " << c.life;
        if (c.attack >= 0) {
            EXPECT_EQ(md.currentAttack, c.attack) << c.distSq;
        }
    }
}

TEST(MrDrugBoss, AtFourteenHeWalksOnceHisFirstWaitIsOver) {
    BossWorld w;
    w.hero(ahead(14));
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 1, 100);
    md.behaviour = 0;
    // 30 steps are 0.375 s and the 20 that follow bring it to 0.625 s, so the two checks lie on
    // either side of the 0.5 s wait.
    w.steps(30);
    EXPECT_EQ(md.status, EnemyStatus::Waiting);
    w.steps(20); // past "waitingTime"
    EXPECT_EQ(md.status, EnemyStatus::Walking);
}

TEST(MrDrugBoss, AtThirteenWithFullLifeHeWaitsAndWalksInTurns) {
    BossWorld w;
    w.hero(ahead(13));
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 1, 100);
    md.behaviour = 0;
    int waiting = 0, walking = 0;
    for (int i = 0; i < 160; ++i) { // two cycles of 2 x 0.5 s
        w.step();
        // He moves when he walks, so the hero is put back after each step. Otherwise the squared
        // distance would drift away from 13 and another row of the decision table would apply. The
        // position lies 1 below the body point.
        w.heroes[0]->position = md.bodyPoint + Vec3{0, -1, -std::sqrt(13.0f)};
        w.heroes[0]->bodyPoint = md.bodyPoint + Vec3{0, 0, -std::sqrt(13.0f)};
        waiting += md.status == EnemyStatus::Waiting;
        walking += md.status == EnemyStatus::Walking;
    }
    // Even turns would give about 80 steps each. Half of that leaves room for the steps in which
    // he changes over.
    EXPECT_GT(waiting, 40);
    EXPECT_GT(walking, 40);
}

// The hero stands about 3.2 away and the bystander about 8.5, at (6, 0, 6), so a strike bound to
// the reach of a fist could not hit both.
TEST(MrDrugBoss, TheQuakeStrikesEveryoneOnTheGroundAtTheirOwnPlace) {
    BossWorld w;
    LogCapture log;
    StandingHero& hero = w.hero(ahead(10));
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 1, 100);
    gameplay::Enemy& bystander = w.spawn(w.kind(), {6, 0, 6}, 0, 1, 40);
    md.behaviour = 0;
    w.step();
    ASSERT_EQ(md.status, EnemyStatus::Fighting);
    // The log line marks the strike itself; the status is Fighting from before it and cannot show
    // the moment.
    ASSERT_TRUE(w.stepUntil([&] { return log.contains("mrdrug quake"); }, 100));
    // Power and blow number alone could also fit the punch, whose power is 12 too by default. The
    // squared tolerance of 0.1, against 0.5 for the punch, tells the quake apart.
    const gameplay::Blow* quake = nullptr;
    for (const gameplay::Blow& b : hero.blows)
        if (b.blowId == 0 && b.power == 12 && std::fabs(b.toleranceSq - 0.1f) < 1e-6f) quake = &b;
    ASSERT_NE(quake, nullptr);
    // The strike point takes x and z from the hero but its height from the boss, which puts it on
    // the ground beneath the hero.
    EXPECT_FLOAT_EQ(quake->points[0].x, hero.bodyPoint.x);
    EXPECT_FLOAT_EQ(quake->points[0].z, hero.bodyPoint.z);
    EXPECT_FLOAT_EQ(quake->points[0].y, md.position.y);
    EXPECT_FLOAT_EQ(w.world.shakeTime, 0.5f);
    // 40 - 12 = 28, so the quake took its full power off once, without weakening over the
    // distance.
    EXPECT_EQ(bystander.life, 28) << "the far enemy on the ground is struck too";
}

TEST(MrDrugBoss, ALongComboIsAnsweredWithTheHeadButt) {
    BossWorld w;
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 1, 100);
    w.steps(160);
    std::vector<int32_t> answers;
    // The blows fall at 0, 0.3, 0.6 and 0.9 s. The fourth is already answered with 2, one blow
    // sooner than Cj100 counters at the same pace.
    for (int i = 0; i < 4; ++i) {
        if (i > 0) w.steps(24);
        answers.push_back(md.receiveBlow(blowAt(md.boneOnStage(md.headBone), 3, 3.1416f, 10 + i)));
    }
    EXPECT_EQ(answers, (std::vector<int32_t>{1, 1, 1, 2}));
    EXPECT_EQ(md.status, EnemyStatus::Reacting);
    EXPECT_EQ(md.receiveBlow(blowAt(md.boneOnStage(md.headBone), 3, 3.1416f, 30)), 0) << "head-butting";
}

TEST(MrDrugBoss, KnockedOutInHisFirstFormHeTransformsAndRisesWithHalfHisLife) {
    BossWorld w;
    LogCapture log;
    // An odd life shows the rounding: half of 31 is cut down to 15. That figure is both the life
    // he gets back and the power of the blast.
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug", shortTransform()), {0, 0, 0}, 1, 31);
    gameplay::Enemy& near = w.spawn(w.kind(), {1, 0, 1}, 0, 1, 40);
    // The blow takes more than he has, yet life stops at 0 and the answer is the 1 of an ordinary
    // hit, where a kill would give 700.
    EXPECT_EQ(md.receiveBlow(blowAt(md.boneOnStage(md.headBone), 40, 3.1416f)), 1) << "no kill in the first form";
    EXPECT_EQ(md.life, 0);
    EXPECT_EQ(md.hitKind, gameplay::FallBack);
    EXPECT_FLOAT_EQ(w.world.speedFactor, 0.25f);
    EXPECT_TRUE(log.contains("mrdrug knocked down (transformation)"));
    ASSERT_TRUE(w.stepUntil([&] { return md.transformed; }, 200));
    EXPECT_TRUE(log.contains("mrdrug transforms (life 0 -> 15)"));
    // 40 - 15 = 25.
    EXPECT_EQ(near.life, 25) << "the blast of power 15 reaches the enemy next to him";
    EXPECT_EQ(near.lastBlowId, 1998);
    ASSERT_TRUE(w.stepUntil([&] { return md.status == EnemyStatus::Waiting; }, 200));
    // Life is checked again once he stands, since rising must not change what the transformation
    // gave him.
    EXPECT_EQ(md.life, 15);
}

TEST(MrDrugBoss, KnockedOutInHisFinalFormHeDiesAndStrikesDownEveryOtherEnemy) {
    BossWorld w;
    LogCapture log;
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug", shortTransform()), {0, 0, 0}, 1, 40);
    gameplay::Enemy& other = w.spawn(w.kind(), {6, 0, 6}, 0, 1, 40);
    // Setting the flag by hand skips the first form, so the next knock-out is final. With a life
    // of 5, the blow of 8 is enough.
    md.transformed = true;
    md.life = 5;
    EXPECT_EQ(md.receiveBlow(blowAt(md.boneOnStage(md.headBone), 8, 3.1416f)), 700);
    EXPECT_TRUE(log.contains("mrdrug knocked down (final)"));
    ASSERT_TRUE(w.stepUntil([&] { return md.status == EnemyStatus::Dying; }, 200));
    EXPECT_TRUE(log.contains("mrdrug dies"));
    // The other enemy stands about 8.5 away, well outside any contact, so its death comes from his
    // dying and not from a nearby blast.
    EXPECT_LE(other.life, 0);
    EXPECT_EQ(other.lastBlowId, 1001);
    EXPECT_TRUE(other.immune);
    EXPECT_TRUE(md.framed);
    // 85 steps are a little over one second, counted from the step in which he became Dying.
    w.steps(85);
    EXPECT_FALSE(md.framed);
    EXPECT_TRUE(log.contains("mrdrug inactive (defeated)"));
    EXPECT_FALSE(md.done) << "his body stays on the stage";
}

// A throw takes life through receiveTake instead of receiveBlow, so the rule that the first form
// cannot be killed has to hold on this path too.
TEST(MrDrugBoss, AThrowThatWouldKillHisFirstFormScoresNoKill) {
    BossWorld w;
    StandingHero& hero = w.hero({0, 0, -1});
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 1, 20);
    gameplay::TakeInfo grab;
    // The grab must succeed: a squared distance of 1 lies inside the reach of 4, and the ground
    // point has the hero's x and z.
    grab.grabReachSq = 4;
    grab.distanceSq = 1;
    grab.angle = 3.1416f;
    grab.ground = {0, 0.1f, -1};
    grab.taker = &hero;
    ASSERT_EQ(md.receiveTake(grab), 1);
    ASSERT_EQ(md.status, EnemyStatus::Held);
    // The second call reuses the grab and adds a power and a take number. It is answered with 3
    // because he is already Held; 50 against a life of 20 would be deadly for an ordinary enemy.
    gameplay::TakeInfo blowInHold = grab;
    blowInHold.power = 50;
    blowInHold.takeId = 1;
    EXPECT_EQ(md.receiveTake(blowInHold), 3);
    EXPECT_LE(md.life, 0);
    EXPECT_FALSE(md.finalDeath);
}

TEST(MrDrugBoss, HisFinalFormIsDrawnWithChromeCopiesThatStayPutAsTheyGrow) {
    BossWorld w;
    MrDrug& md = w.spawnBoss<MrDrug>(w.boss("mrdrug"), {0, 0, 0}, 1, 100);
    // Only the address of this texture is compared, so it needs no image. Setting it by hand means
    // no texture file has to be found.
    gl::Texture chrome;
    md.transformTexture = &chrome;
    md.draw(w.frame);
    ASSERT_FALSE(w.frame.instances.empty());
    const MeshMaterial* own = w.frame.instances[0].material;
    // The material pointer may be null here, so it is tested before sphereMap is read.
    EXPECT_FALSE(own && own->sphereMap) << "the first form keeps his materials";

    md.transformed = true;
    // Clearing the list makes instance 0 belong to the transformed draw and not to the one before
    // it.
    w.frame.instances.clear();
    md.draw(w.frame);
    const size_t n = w.frame.instances.size();
    ASSERT_GT(n, 0u);
    const MeshMaterial* first = w.frame.instances[0].material;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->texture, &chrome);
    EXPECT_TRUE(first->sphereMap);
    EXPECT_EQ(first->kind, "NERS_1LTGen1");
    // A model with a second part needs more copies at the next draw into the same frame:
    // the copies the first draw's instances point at must not move as the list grows.
    md.model()->meshes[0].parts.push_back(md.model()->meshes[0].parts[0]);
    // The frame is not cleared this time, so instance 0 still holds the pointer stored by the
    // earlier draw.
    md.draw(w.frame);
    ASSERT_GT(md.transformMaterials.size(), n);
    // Equal addresses prove that the first copy stayed in place. A container that moves its
    // elements as it grows would leave the earlier instances pointing at freed memory.
    EXPECT_EQ(w.frame.instances[0].material, &md.transformMaterials[0]);
    EXPECT_EQ(first->texture, &chrome);
    // The newest instance must use the newest copy, so the second draw adds to the list instead of
    // reusing the entries of the first.
    EXPECT_EQ(w.frame.instances.back().material, &md.transformMaterials[md.transformMaterials.size() - 1]);
}

} // namespace
} // namespace vorn::test
