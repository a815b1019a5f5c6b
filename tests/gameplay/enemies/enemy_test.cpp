// The enemy fighter on a flat stage world: construction by id, the status machine, spacing,
// blows taken and given, holds and throws, its AI and a gunner's shots.
#include <cmath>

#include <gtest/gtest.h>

#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy_fixture.h"
#include "gameplay/stage/stage_def.h"
#include "support/test_support.h"

namespace vorn::test {
namespace {

using gameplay::Enemy;
using gameplay::EnemyStatus;

// Samples the table instead of walking it. 0 and 20 are its two named ends, and 21 and -1 lie one
// step beyond them, so a bounds check that is off by one shows up here.
TEST(EnemyStatusNames, NamesEveryStatusAndAnswersAQuestionMarkOutsideTheTable) {
    const struct {
        int value;
        const char* name;
    } cases[] = {{0, "Walking"}, {1, "Turning"},     {2, "Waiting"}, {3, "IsHit"}, {5, "Held"}, {8, "Fighting"},
                 {9, "Dying"},   {20, "Helicopter"}, {21, "?"},      {-1, "?"},    {1000, "?"}};
    // Compares the characters, since two equal names need not share an address.
    for (const auto& c : cases) EXPECT_STREQ(gameplay::enemyStatusName(c.value), c.name) << c.value;
}

TEST(EnemyConstruction, LooksUpItsClipsAndStartsWaitingOnTheGround) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {1, 0, 2}, 0.5f, 1, 40);
    EXPECT_EQ(e.status, EnemyStatus::Waiting);
    EXPECT_EQ(e.statusName(), "Waiting");
    EXPECT_EQ(e.guardClip, e.clipIndex("guard"));
    // The comparison above would also hold if both lookups failed alike, so the index itself must
    // be a real one.
    EXPECT_GE(e.guardClip, 0);
    // The hit clips are indexed by the hit kind and the rise clips by the side of the fall, 1
    // being forward. A new order of the hit kinds must keep the clips in step with it.
    EXPECT_EQ(e.hitClips[gameplay::FallForward], e.clipIndex("fallforward"));
    EXPECT_EQ(e.riseClips[1], e.clipIndex("riseforward"));
    // No "idle" object: the idle pair is "wait1" and "wait2".
    EXPECT_EQ(e.idleClips[0], e.clipIndex("wait1"));
    EXPECT_EQ(e.idleClips[1], e.clipIndex("wait2"));
    ASSERT_EQ(e.attacks.size(), 1u);
    EXPECT_EQ(e.attacks[0].clip, e.clipIndex("punch"));
    EXPECT_NE(e.attacks[0].blow, nullptr);
    EXPECT_EQ(e.life, 40);
    EXPECT_EQ(e.fullLife, 40);
    EXPECT_FLOAT_EQ(e.home.x, 1);
    EXPECT_FLOAT_EQ(e.home.z, 2);
    EXPECT_NEAR(e.position.y, 0.12f, 1e-4f); // the definition's default "translationY"
}

// 4.0 is above π and comes out as 4 - 6.2832 = -2.2832, while -4.0 stays as given although it is
// below -π. Code that reads a fresh heading therefore can't count on the range from -π to π.
TEST(EnemyConstruction, ReducesAFacingAboveHalfATurnOnly) {
    const struct { float spawn, facing; } cases[] = {{4.0f, 4.0f - 6.2832f}, {-4.0f, -4.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        EnemyWorld w;
        Enemy& e = w.spawn(w.kind(), {0, 0, 0}, c.spawn);
        EXPECT_NEAR(e.heading, c.facing, 1e-5f) << c.spawn;
        EXPECT_NEAR(e.targetAngle, c.facing, 1e-5f) << c.spawn;
    }
}

TEST(EnemyConstruction, CapsTheDeadZoneByTheFacingToleranceAndFillsTheIdlePairFromOneName) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition();
    def["ai"]["facingTolerance"] = 0.5;
    // The dead zone asked for, 90, is far beyond the facing tolerance of 0.5, so the result of 0.4
    // can only come from the cap. The single idle name is "wait2" because "wait1" is the default
    // of the first place and would hide a fallback.
    def["features"] = {{"guardTurn", {{"deadZone", 90}}}, {"idle", {{"anims", {"wait2"}}}}};
    Enemy& e = w.spawn(w.kind(def), {0, 0, 0});
    EXPECT_NEAR(e.features.deadZone, 0.4f, 1e-5f);
    EXPECT_EQ(e.idleClips[0], e.clipIndex("wait2"));
    EXPECT_EQ(e.idleClips[1], e.clipIndex("wait2"));
}

TEST(EnemyConstruction, ResolvesTheAirAttackByBlowNameAndLeavesAnUnknownOneOut) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition();
    // One name is in the definition's blows and the other is not. The first resolves to its index
    // in the attack list, 0, and the second to -1, without stopping the enemy from being made.
    def["features"] = {{"airAttack", {{"blow", "punch"}}}, {"charge", {{"blow", "uppercut"}}}};
    Enemy& e = w.spawn(w.kind(def), {0, 0, 0});
    EXPECT_EQ(e.features.airAttack, 0);
    EXPECT_EQ(e.features.chargeAttack, -1);
}

TEST(EnemyConstruction, SuccessiveEnemiesOfAKindAlternateTheirVoiceTakes) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition();
    def["voices"] = {{"files", {"v0.wav", "v1.wav"}}};
    // The three spawns share this one kind, because the takes alternate among enemies of the same
    // kind. With two files the third enemy is back at take 0.
    auto kind = w.kind(def);
    EXPECT_EQ(w.spawn(kind, {0, 0, 0}).voiceTake, 0);
    EXPECT_EQ(w.spawn(kind, {3, 0, 0}).voiceTake, 1);
    EXPECT_EQ(w.spawn(kind, {6, 0, 0}).voiceTake, 0);
}

TEST(EnemyMaker, AWronglyTypedKeyLogsTheCharacterAndMakesNoEnemy) {
    const struct {
        const char* what;
        nlohmann::json features;
    } cases[] = {
        {"a number for the idle clip names", {{"idle", {{"anims", 5}}}}},
        {"a text among the weapon kinds", {{"weapon", {{"types", {1, "knife"}}}}}},
        {"a number among the counter blow's bones", {{"counterReact", {{"sources", {3}}}}}},
    };
    // The wrong type sits at a different depth in each case: in place of a whole list, as a text
    // among numbers, and as a number among texts. All must end in a null result and a logged line,
    // not in an exception that leaves the maker.
    for (const auto& c : cases) {
        EnemyWorld w;
        nlohmann::json def = enemyDefinition("broken");
        def["features"] = c.features;
        LogCapture log;
        gameplay::CheckpointEnemy entry;
        entry.pos = {0, 0, 0};
        EXPECT_EQ(gameplay::makeStageEnemy(w.world, w.kind(def), nullptr, entry), nullptr) << c.what;
        // The prefix carries the definition's id, so the line tells which character is at fault.
        EXPECT_TRUE(log.contains("character 'broken': ")) << c.what << "\n" << log.all();
    }
    // A sound definition makes its enemy with the checkpoint entry's numbers.
    EnemyWorld w;
    gameplay::CheckpointEnemy entry;
    entry.pos = {2, 0, 3};
    entry.life = 33;
    auto made = gameplay::makeStageEnemy(w.world, w.kind(), nullptr, entry);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->life, 33);
    EXPECT_EQ(made->characterName, "grunt");
}

// ---- Spawn rules: the spawn's behaviour picks the rule that sets the start status.

TEST(EnemySpawnRules, TheSpawnBehaviourPicksTheRuleAndItsStartStatus) {
    // Rule keys are behaviour numbers written as text. Key "7" and behaviour 5 meet because both
    // lie past the last index and count as that index. "0" and "00" name the same behaviour; the
    // JSON object keeps its keys sorted, so "00" is read second and wins.
    const struct {
        const char* what;
        nlohmann::json spawn;
        int behaviour;
        EnemyStatus status;
    } cases[] = {
        {"no rules", nullptr, 1, EnemyStatus::Waiting},
        {"an entrance without its clip", {{"1", "entrance"}}, 1, EnemyStatus::Waiting},
        {"an idle rule for another behaviour", {{"0", "idle"}}, 1, EnemyStatus::Waiting},
        {"an idle rule: the dance", {{"0", "idle"}}, 0, EnemyStatus::Dancing},
        {"a blow rule past the last index", {{"7", {{"mode", "blow"}, {"blow", "punch"}}}}, 5, EnemyStatus::Fighting},
        {"a blow rule naming no attack", {{"2", {{"mode", "blow"}, {"blow", "kick"}}}}, 2, EnemyStatus::Waiting},
        {"a value neither text nor object", {{"0", 3}}, 0, EnemyStatus::Waiting},
        {"a later member overwrites", {{"0", "idle"}, {"00", "waiting"}}, 0, EnemyStatus::Waiting},
    };
    for (const auto& c : cases) {
        EnemyWorld w;
        nlohmann::json def = enemyDefinition();
        // A null stands for a definition with no "spawn" key at all, which is a different case
        // from a key that holds a bad value.
        if (!c.spawn.is_null()) def["features"]["spawn"] = c.spawn;
        Enemy& e = w.spawn(w.kind(def), {0, 0, 0}, 0, c.behaviour);
        EXPECT_EQ(e.status, c.status) << c.what << ": " << e.statusName();
        // Only a blow rule starts in an attack, and "punch" is the definition's single one, so its
        // index is 0.
        if (c.status == EnemyStatus::Fighting) {
            EXPECT_EQ(e.currentAttack, 0) << c.what;
        }
    }
}

TEST(EnemySpawnRules, ARuleMayNameTheBehaviourAndSwitchWallsAndBlowsOff) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition();
    // The key "1" is matched against the behaviour given at the spawn; the rule then replaces that
    // behaviour with 2.
    def["features"]["spawn"] = {{"1", {{"mode", "waiting"}, {"behaviour", 2}, {"wallsOff", true}, {"immune", true}}}};
    Enemy& e = w.spawn(w.kind(def), {0, 0, 0}, 0, 1, 20);
    EXPECT_EQ(e.behaviour, 2);
    EXPECT_TRUE(e.wallsOff);
    EXPECT_TRUE(e.immune);
    // The blow is on the head and from the front, which hurts an ordinary enemy, so the answer 0
    // comes from the immunity and not from a miss.
    EXPECT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 5, 3.1416f)), 0) << "an immune enemy was hurt";
    EXPECT_EQ(e.life, 20);
}

// ---- Spacing.

TEST(EnemySpacing, TwoCoincidentEnemiesSeparateInListOrder) {
    EnemyWorld w;
    // Spacing has to be switched on in the gameplay settings; the second world below leaves the
    // default and its enemies stay together.
    w.context.gameplay.enemiesKeepOffEnemies = true;
    auto kind = w.kind();
    Enemy& a = w.spawn(kind, {0, 0, 0});
    Enemy& b = w.spawn(kind, {0, 0, 0});
    w.steps(40);
    // The first of the list goes to +x, the second to -x.
    EXPECT_GT(a.position.x, 0.05f);
    EXPECT_LT(b.position.x, -0.05f);
    // Coincident enemies have no direction between them to be pushed along, so the push falls back
    // to the x axis and z must not change.
    EXPECT_NEAR(a.position.z, 0, 1e-4f);
    // Without the spacing they stay where they are.
    EnemyWorld off;
    Enemy& c = off.spawn(off.kind(), {0, 0, 0});
    Enemy& d = off.spawn(off.kind(), {0, 0, 0});
    off.steps(40);
    EXPECT_FLOAT_EQ(c.position.x, d.position.x);
}

TEST(EnemySpacing, TheFloorStepRuleRefusesAPushOntoAStepTooHigh) {
    const struct {
        float height;
        bool moves;
    } cases[] = {{0.1f, true}, {0.3f, false}};
    // The floor of the fixture lies at 0, so the two heights are the rises to climb. The limit of
    // the step rule lies somewhere between 0.1 and 0.3.
    for (const auto& c : cases) {
        EnemyWorld w;
        w.context.gameplay.enemiesKeepOffEnemies = true;
        w.addFloor(0.15f, -5, 5, 5, c.height); // a step just beside them on +x
        auto kind = w.kind();
        Enemy& a = w.spawn(kind, {0, 0, 0}); // pushed toward the step
        Enemy& b = w.spawn(kind, {0, 0, 0}); // pushed away from it
        w.steps(40);
        // The other enemy moves off over flat floor in both cases, which shows that the spacing
        // runs and that a refusal holds back only the enemy whose own way is barred.
        EXPECT_LT(b.position.x, -0.05f) << c.height;
        if (c.moves) {
            EXPECT_GT(a.position.x, 0.05f) << c.height;
        } else {
            // It doesn't creep up to the edge at 0.15 either: the push is refused from the first
            // step.
            EXPECT_NEAR(a.position.x, 0, 1e-4f) << "pushed onto a step of " << c.height;
        }
    }
}

// ---- Blows taken.

struct HitCase {
    const char* what;
    int power;
    bool fromBehind;
    bool atFoot;
    // The expected hit kind. The side matters as much as the power: 6 only staggers from the front
    // but fells from behind.
    int kind;
};

TEST(EnemyHurt, TheHitKindFollowsThePowerAndTheSide) {
    const HitCase cases[] = {
        {"a light blow at the head", 3, false, false, gameplay::HitLow},
        {"a light blow at the foot", 3, false, true, gameplay::HitDown},
        {"a strong blow", 6, false, false, gameplay::HitStrong},
        {"a heavy blow", 9, false, false, gameplay::FallBack},
        {"a light blow from behind", 3, true, false, gameplay::HitBack},
        {"a strong blow from behind", 6, true, false, gameplay::FallForward},
    };
    for (const HitCase& c : cases) {
        // Each case needs a fresh enemy, because the blows all carry the default id 1 and a
        // repeated id is ignored.
        EnemyWorld w;
        Enemy& e = w.spawn(w.kind(), {0, 0, 0}, 0, 1, 50);
        // The bone's present place is used so that the blow is sure to be within its reach, a
        // squared distance of 0.2.
        const Vec3 at = e.boneOnStage(c.atFoot ? e.lFootBone : e.headBone);
        // The enemy faces -z: a blow facing +z meets it from the front.
        const float angle = c.fromBehind ? 0.0f : 3.1416f;
        // A life of 50 outlasts even the blow of 9, so the answer is the plain 1 of a hit and not
        // the points of a kill.
        EXPECT_EQ(e.receiveBlow(blowAt(at, c.power, angle)), 1) << c.what;
        EXPECT_EQ(e.status, EnemyStatus::IsHit) << c.what;
        EXPECT_EQ(e.hitKind, c.kind) << c.what;
        EXPECT_EQ(e.life, 50 - c.power) << c.what;
    }
}

TEST(EnemyHurt, ABlowOutOfReachOrWithTheSameIdAgainDoesNothing) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, 0}, 0, 1, 50);
    // A squared tolerance of 0.2 reaches about 0.45 m, and this point is metres away from the
    // body.
    EXPECT_EQ(e.receiveBlow(blowAt({3, 1, 3}, 5, 3.1416f)), 0);
    EXPECT_EQ(e.life, 50);
    EXPECT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 3, 3.1416f, 9)), 1);
    // The id stands for one swing, which may touch over several steps but must hurt once: 50 - 3 =
    // 47, not 44.
    EXPECT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 3, 3.1416f, 9)), 0);
    EXPECT_EQ(e.life, 47);
}

TEST(EnemyHurt, ADefendingKindParriesALightBlowFromTheFront) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition();
    def["features"] = {{"defense", {{"maxPower", 4}}}};
    Enemy& e = w.spawn(w.kind(def), {0, 0, 0}, 0, 1, 50);
    // The answer 2 tells the striker of a parry, as against 0 for no effect and 1 for a hit. A
    // power of 3 is within the bound of 4, so no life is lost.
    EXPECT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 3, 3.1416f)), 2);
    EXPECT_EQ(e.status, EnemyStatus::Defense);
    EXPECT_EQ(e.life, 50);
    // A blow above its bound gets through.
    EnemyWorld w2;
    Enemy& f = w2.spawn(w2.kind(def), {0, 0, 0}, 0, 1, 50);
    EXPECT_EQ(f.receiveBlow(blowAt(f.boneOnStage(f.headBone), 6, 3.1416f)), 1);
    EXPECT_EQ(f.life, 44);
}

TEST(EnemyHurt, AnArmouredAttackShrugsOffBlowsBelowItsBound) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition();
    def["features"] = {{"armoredBlow", {{"blow", "punch"}, {"minPower", 8}}}};
    Enemy& e = w.spawn(w.kind(def), {0, 0, 0}, 0, 1, 50);
    // The armour belongs to the named blow and not to the enemy at large, so that attack has to be
    // running before the blows come in.
    e.startAttack(0, false);
    ASSERT_EQ(e.status, EnemyStatus::Fighting);
    // 6 is below the bound of 8: no life is lost and the attack is not broken off.
    EXPECT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 6, 3.1416f)), 0);
    EXPECT_EQ(e.life, 50);
    EXPECT_EQ(e.status, EnemyStatus::Fighting);
    // This one has an id of its own, so that it can't be dropped as a repeat of the blow before. 9
    // passes the bound and leaves 50 - 9 = 41.
    EXPECT_NE(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 9, 3.1416f, 2)), 0);
    EXPECT_EQ(e.life, 41);
}

TEST(EnemyHurt, AKillAnswersThePointsAndTheEnemyDiesAndLeaves) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, 0}, 0, 1, 5);
    // A kill answers the definition's points in place of the 1 of a hit, which is how the striker
    // tells the two apart.
    EXPECT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 9, 3.1416f)), 700);
    EXPECT_LE(e.life, 0);
    bool died = false;
    for (int i = 0; i < 800 && !e.done; ++i) {
        w.step();
        // Dying is only passed through on the way from the fall to the end, so it is noted step by
        // step. The loop gives up after 800 steps, 10 s of stage time.
        died = died || e.status == EnemyStatus::Dying;
    }
    EXPECT_TRUE(died);
    EXPECT_TRUE(e.done) << "the death never played out";
    // Nothing more reaches a dead enemy.
    EXPECT_EQ(e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 9, 3.1416f, 5)), 0);
}

// ---- The status machine.

TEST(EnemyStatusMachine, TurnsAboutToAHeroBehindItAndGoesBackToWaiting) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, 0}, 0); // facing -z
    w.hero({0, 0, 6});                          // behind it
    bool turned = false, backToWaiting = false;
    for (int i = 0; i < 400 && !backToWaiting; ++i) {
        w.step();
        // Both flags need the order: leaving the turn counts only once a turn has been seen.
        // Whatever status follows the turn sets the second flag.
        if (e.status == EnemyStatus::Turning) turned = true;
        else if (turned && e.status != EnemyStatus::Turning) backToWaiting = true;
    }
    EXPECT_TRUE(turned);
    EXPECT_TRUE(backToWaiting);
    // It now faces the hero: +z is a heading of about ±π.
    EXPECT_GT(std::fabs(e.heading), 2.5f);
}

TEST(EnemyStatusMachine, TheStatusBlendRunsFromZeroToOne) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, 0}, 0);
    w.hero({0, 0, -5}); // ahead: it walks there
    float least = 1;
    bool walked = false;
    for (int i = 0; i < 400 && !walked; ++i) {
        w.step();
        walked = walked || e.status == EnemyStatus::Walking;
        // The lowest value is kept because the blend restarts at a change of status and has
        // climbed again some steps later. Starting from 1, it stays there if no blend ever ran.
        least = std::min(least, e.blendProgress);
    }
    EXPECT_TRUE(walked);
    EXPECT_LT(least, 1.0f) << "the change of status never blended";
    // 60 steps are 0.75 s, time enough for the blend to finish while the hero, 5 m off at the
    // start, is still some way ahead.
    w.steps(60);
    EXPECT_GE(e.blendProgress, 1.0f);
}

// ---- The AI.

TEST(EnemyAi, ChoosesAHeroTakesARingSlotAndAttacks) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, -4}, 3.1416f);
    StandingHero& h = w.hero({0, 0, 0});
    for (int i = 0; i < 1200 && h.blows.empty(); ++i) w.step();
    EXPECT_EQ(e.targetHero, &h);
    EXPECT_GE(e.ringSlot, 0);
    // The slot is recorded on both sides, as an index in the enemy and as a flag and a count in
    // the hero. The three must agree, or slots leak as enemies come and go.
    EXPECT_TRUE(h.ringTaken(e.ringSlot));
    EXPECT_EQ(h.engagedCount(), 1);
    ASSERT_FALSE(h.blows.empty()) << "the enemy never struck";
    EXPECT_EQ(h.blows.front().power, 5);
}

// An enemy that waits facing an idle hero inside its fight distance but not yet within its
// attack margin (the fixture's fight distance² is 1.5, the margin 0.3) steps in and strikes; it
// never stands there for good. Within the margin it strikes from where it stands.
TEST(EnemyAi, AWaitingEnemyJustOutsideItsStrikingDistanceStepsInAndStrikes) {
    struct Case {
        float distance; // metres in front of the hero
        bool walks;
    };
    // Squared, the distances are 1.2544, 1.44 and 0.81. The first two lie between 1.5 - 0.3 = 1.2
    // and the fight distance of 1.5, so the enemy must walk; the last is already under 1.2.
    for (const Case c : {Case{1.12f, true}, Case{1.2f, true}, Case{0.9f, false}}) {
        SCOPED_TRACE(c.distance);
        EnemyWorld w;
        StandingHero& h = w.hero({0, 0, 0});
        Enemy& e = w.spawn(w.kind(), {0, 0, -c.distance}, 3.1416f);
        bool walked = false;
        for (int i = 0; i < 400 && h.blows.empty(); ++i) {
            w.step();
            walked = walked || e.status == EnemyStatus::Walking;
        }
        ASSERT_FALSE(h.blows.empty()) << "the enemy stood in " << gameplay::enemyStatusName(e.statusValue());
        EXPECT_EQ(walked, c.walks);
        // Whether it walked or not, it must be inside the margin once the blow has landed.
        EXPECT_LT(e.heroDistSq[0], 1.5f - 0.3f);
    }
}

TEST(EnemyAi, AFullRingTakesNoSlotAndRaisesNoCount) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, -3});
    StandingHero& h = w.hero({0, 0, 0});
    for (int s = 0; s < 8; ++s) h.setRingTaken(s, true);
    // The flags and the count are separate state, so a ring filled by hand needs both.
    h.engagedCount() = 8;
    e.takeRingSlot(&h);
    EXPECT_EQ(e.ringSlot, -1);
    EXPECT_EQ(h.engagedCount(), 8);
    // With a slot of -1 there is nothing to give back, so neither the count nor a flag may change.
    e.releaseRingSlot(&h);
    EXPECT_EQ(h.engagedCount(), 8) << "a release freed somebody else's slot";
    for (int s = 0; s < 8; ++s) EXPECT_TRUE(h.ringTaken(s));
}

TEST(EnemyAi, AnEnemyOnItsTargetsPointStaysFinite) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, 0});
    w.hero({0, 0, 0});
    w.steps(120);
    // At no distance the direction to the hero has no length. Dividing by it would give a NaN,
    // which would then spread through the heading and the position on later steps.
    EXPECT_TRUE(std::isfinite(e.position.x) && std::isfinite(e.position.z) && std::isfinite(e.heading));
}

TEST(EnemyAi, AGunnerFiresItsShotsThroughTheStage) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition("gunner");
    def["ai"]["strategy"] = "gunner";
    // The stage services here have no weapons, so the gun must work without one. The single band
    // sets no distance limits and offers nothing but the gun.
    def["features"] = {
        {"gun", {{"anim", "weaponblow"}, {"requiresWeapon", false}, {"cooldown", 1}, {"muzzle", "hand"}}},
        {"ai", {{"bands", nlohmann::json::array({{{"do", nlohmann::json::array({"gun"})}}})}}}};
    Enemy& e = w.spawn(w.kind(def), {0, 0, -6}, 3.1416f);
    w.hero({0, 0, 0});
    for (int i = 0; i < 800 && w.services.shots.empty(); ++i) w.step();
    ASSERT_FALSE(w.services.shots.empty()) << "no shot; status " << e.statusName();
    const auto& s = w.services.shots.front();
    EXPECT_EQ(s.type, 1);
    // The loop stops right after the step that fired, so the heading is still the one the shot was
    // aimed with.
    EXPECT_NEAR(s.angle, e.heading, 1e-4f);
    EXPECT_GT(s.from.y, 0.5f) << "the shot leaves from the hand";
}

// ---- Held and thrown.

gameplay::TakeInfo grab(StandingHero& h, const Enemy& e) {
    gameplay::TakeInfo t;
    t.taker = &h;
    t.grabReachSq = 1.0f;
    const Vec3 d = h.position - e.position;
    t.distanceSq = d.x * d.x + d.z * d.z;
    // A heading of 0 faces -z, hence the negated differences. For an enemy at z = -0.7 and the
    // hero at the origin this gives 0: the hero looks at the enemy, and an enemy heading of π
    // looks back at him.
    t.angle = std::atan2(-(e.position.x - h.position.x), -(e.position.z - h.position.z));
    t.point = h.bodyPoint;
    t.ground = h.position;
    return t;
}

TEST(EnemyHolds, AGrabFromTheFrontHoldsAndAThrowFlingsIt) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, -0.7f}, 3.1416f); // facing the hero at the origin
    StandingHero& h = w.hero({0, 0, 0});
    const gameplay::TakeInfo t = grab(h, e);
    EXPECT_EQ(e.receiveTake(t), 1);
    EXPECT_EQ(e.status, EnemyStatus::Held);
    EXPECT_FALSE(e.heldFromBehind);
    // A throw: the taking type 4 and up picks a thrown clip.
    gameplay::TakeInfo thr = t;
    thr.type = 4;
    thr.power = 6;
    // The throw goes to an enemy already held, through the same call as the grab; only the type
    // and power differ. 30 - 6 = 24 is left of the fixture's default life.
    EXPECT_EQ(e.receiveTake(thr), 0) << "a throw that does not kill answers nothing";
    EXPECT_EQ(e.status, EnemyStatus::Taked);
    EXPECT_EQ(e.life, 24);
    // It flies, lands and gets back up.
    bool landed = false;
    for (int i = 0; i < 800 && !landed; ++i) {
        w.step();
        // Any status other than Taked counts as landed, whichever way the enemy gets up.
        landed = e.status != EnemyStatus::Taked;
    }
    EXPECT_TRUE(landed);
    EXPECT_TRUE(std::isfinite(e.position.y));
}

TEST(EnemyHolds, AThrowThatKillsAnswersThePoints) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, -0.7f}, 3.1416f, 1, 5);
    StandingHero& h = w.hero({0, 0, 0});
    const gameplay::TakeInfo t = grab(h, e);
    ASSERT_EQ(e.receiveTake(t), 1);
    gameplay::TakeInfo thr = t;
    thr.type = 5;
    thr.power = 8;
    // A power of 8 exceeds the life of 5, so the throw answers as a killing blow does.
    EXPECT_EQ(e.receiveTake(thr), 700);
}

TEST(EnemyHolds, AGrabFromAsideIsRefused) {
    EnemyWorld w;
    Enemy& e = w.spawn(w.kind(), {0, 0, -0.7f}, 1.5708f); // side on to the hero
    StandingHero& h = w.hero({0, 0, 0});
    gameplay::TakeInfo t = grab(h, e);
    // At a quarter turn from the enemy's heading the grab is neither from the front nor from
    // behind. The distance is within reach, 0.49 against 1.0, so the angle alone causes the
    // refusal.
    t.angle = 0.0f;
    EXPECT_EQ(e.receiveTake(t), 0);
    EXPECT_NE(e.status, EnemyStatus::Held);
}

TEST(EnemyHolds, AHolderKindThrowsItsTakerBack) {
    EnemyWorld w;
    nlohmann::json def = enemyDefinition("holder");
    def["features"] = {{"counterThrow", {{"delayFactor", 0.05}, {"power", 12}}}};
    Enemy& e = w.spawn(w.kind(def), {0, 0, -0.7f}, 3.1416f);
    e.stupidity = 4; // counters after 4 × 0.05 s
    StandingHero& h = w.hero({0, 0, 0});
    ASSERT_EQ(e.receiveTake(grab(h, e)), 1);
    // The delay of 0.2 s is 16 steps. The counter reaches the hero as a take of his own, which is
    // why the loop watches his list.
    for (int i = 0; i < 200 && h.takes.empty(); ++i) w.step();
    ASSERT_FALSE(h.takes.empty()) << "no counter-throw; status " << e.statusName();
    EXPECT_EQ(h.takes.front().power, 12);
    EXPECT_GE(h.released, 0);
    // A holder in a hold jump is not countered.
    EnemyWorld w2;
    Enemy& f = w2.spawn(w2.kind(def), {0, 0, -0.7f}, 3.1416f);
    f.stupidity = 4;
    StandingHero& j = w2.hero({0, 0, 0});
    ASSERT_EQ(f.receiveTake(grab(j, f)), 1);
    // Set once the hold stands and before the first step, so the whole delay passes with the flag
    // up. The 200 steps that follow go far beyond the 16 after which the counter would come.
    j.inHoldJump = true;
    w2.steps(200);
    EXPECT_TRUE(j.takes.empty());
}

// ---- A duel: the same seed and script give the same fight.

struct DuelStep {
    float ex, ez, hx, hz;
    int enemyLife, heroLife;
};

// Everything that feeds the fight is fixed here: the seed, the places and the order of the hero's
// move, his jab and the enemy's step. A change of that order gives another fight, though still a
// repeatable one.
std::vector<DuelStep> duel(uint32_t seed) {
    EnemyWorld w(seed);
    Enemy& e = w.spawn(w.kind(), {0.5f, 0, -3}, 3.1416f, 0, 40);
    StandingHero& h = w.hero({0, 0, 0});
    std::vector<DuelStep> steps;
    for (int i = 0; i < 600; ++i) {
        // The hero's script: a step toward the enemy every frame it is far, a jab every 0.4 s.
        const Vec3 d = e.position - h.position;
        // Moves 0.01 m over the ground whatever the distance, 0.8 m/s at this step. The bound
        // stops the hero about 1.1 m away and also keeps the division from zero.
        if (d.x * d.x + d.z * d.z > 1.2f) h.position = h.position + d * (0.01f / std::sqrt(d.x * d.x + d.z * d.z));
        h.bodyPoint = h.position + Vec3{0, 1, 0};
        // Adding the step number gives each jab an id of its own; with a fixed id only the first
        // would count. The jab is placed right on the head, so it needs no closeness.
        if (i % 32 == 0) e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 3, std::atan2(-d.x, -d.z), 100 + i));
        w.step();
        steps.push_back({e.position.x, e.position.z, h.position.x, h.position.z, e.life, h.life});
    }
    return steps;
}

// An enemy that the stage's sweep blow killed is out of play: while it falls, a blow of
// another id, which a fall takes until its hit time, gets nothing from it, so that no one
// scores its kill again. Unmarked, the same blow lands.
TEST(EnemyHurt, AnEnemyTheSweepKilledTakesNoFurtherBlow) {
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        EnemyWorld w;
        Enemy& e = w.spawn(w.kind(), {0, 0, 0}, 3.1416f, 1, 1);
        // The blow's angle 0 is opposite to the heading of π, so it comes from the front, and its
        // power of 10 makes the enemy fall on its back.
        ASSERT_NE(e.receiveBlow(blowAt(e.boneOnStage(e.pelvisBone), 10, 0, 1001)), 0);
        ASSERT_LE(e.life, 0);
        ASSERT_EQ(e.status, EnemyStatus::IsHit);
        ASSERT_EQ(e.hitKind, gameplay::FallBack);
        // Set by hand in place of the stage's sweep; the kill before it is the same in both runs.
        e.stageKill = marked;
        // One step of 0.0125 s puts the enemy into the fall but well before the clip's hit time of
        // 0.6 s, the span in which another id still lands.
        w.step();
        const int32_t answer = e.receiveBlow(blowAt(e.boneOnStage(e.headBone), 9, 3.1416f, 7));
        if (marked) {
            EXPECT_EQ(answer, 0);
            // The id is still that of the killing blow, so the refusal comes before anything of
            // the new blow is recorded.
            EXPECT_EQ(e.lastBlowId, 1001);
        } else {
            EXPECT_NE(answer, 0) << "a fall before its hit time takes a blow of another id";
            EXPECT_EQ(e.lastBlowId, 7);
        }
    }
}

TEST(EnemyDuel, TheSameSeedAndScriptGiveTheSamePositionsAndLives) {
    const std::vector<DuelStep> a = duel(12345), b = duel(12345);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // The floats are compared exactly, since the same operations in the same order must give
        // the same bits. Stopping at the first difference names the step where the runs part;
        // later ones would only follow from it.
        ASSERT_EQ(a[i].ex, b[i].ex) << "step " << i;
        ASSERT_EQ(a[i].ez, b[i].ez) << "step " << i;
        ASSERT_EQ(a[i].hx, b[i].hx) << "step " << i;
        ASSERT_EQ(a[i].enemyLife, b[i].enemyLife) << "step " << i;
        ASSERT_EQ(a[i].heroLife, b[i].heroLife) << "step " << i;
    }
    // Two fights in which nothing happened would also match, so some life must have been lost. The
    // script has 19 jabs of 3 in its 600 steps.
    EXPECT_LT(a.back().enemyLife, 40) << "the hero's jabs never landed";
}

} // namespace
} // namespace vorn::test
