// The hero against the enemies on the generated first stage, with the fighters this build
// makes: the checkpoint's enemies come in once a hero plays, take their places on the ring
// around him and hit him; his blows reach them, and a kill adds its points to his score.
// Then the bots play the same stage through its enemies to its end. In the play room the
// enemy stands passive before the hero until it is made active, and takes the weapon asked.
#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "app/device/input.h"
#include "app/game/app_config.h"
#include "app/game/edition.h"
#include "gameplay/autoplay/stage_bots.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/enemies/enemy.h"
#include "gameplay/hero/hero.h"
#include "gameplay/scripts/stage_extras.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_fixture.h"
#include "render/world/render_world.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

bool dying(const StageEnemy& e) { return e.statusOrdinal() == int32_t(EnemyStatus::Dying); }

class StageFight : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        makers = stageMakersOfThisBuild();
        makers.replays = {};
        if (!withBots) makers.autoplays = {};
        // The rules the game plays by.
        ctx.gameplay = remasterGameplay();
    }
    void TearDown() override { stage.reset(); }

    // The generated stage of that id with this build's heroes and enemies.
    bool loadSample(const std::string& id) {
        if (!sample.open()) return false;
        ctx.assets = &sample.locator;
        stage = std::make_unique<Stage>(ctx, id);
        return stage->load();
    }
    Hero* theHero() const {
        return stage->world.heroes.empty() ? nullptr : dynamic_cast<Hero*>(stage->world.heroes.front());
    }
    const StageEnemy* nearestEnemy(const Hero& h, float& distSq) const {
        const StageEnemy* best = nullptr;
        for (const StageEnemy* e : stage->world.enemies) {
            if (dying(*e)) continue;
            const float dx = e->bodyPoint.x - h.bodyPoint.x, dz = e->bodyPoint.z - h.bodyPoint.z;
            if (!best || dx * dx + dz * dz < distSq) best = e, distSq = dx * dx + dz * dz;
        }
        return best;
    }

    SampleAssets sample;
    bool withBots = false;
    SwitchOverride seed{Switch::Seed, "3"};
};

#define LOAD_STAGE1()                                                                                                  \
    if (!std::filesystem::exists(sampleData() / "TheVorn" / "assets" / "gamedata" / "stages" / "stage1.json"))         \
        GTEST_SKIP() << "no generated sample data";                                                                    \
    ASSERT_TRUE(loadSample("stage1"))

TEST_F(StageFight, TheEnemiesSurroundAndHitTheHeroAndAKillScoresItsPoints) {
    LogCapture log;
    LOAD_STAGE1();
    Hero* h = theHero();
    ASSERT_NE(h, nullptr) << "the build made no hero";
    // The player's hands: walk up to the nearest enemy, turn to it now and then, punch.
    PlayerInput script{};
    stage->world.playerInput[0] = &script;

    int mostOnRing = 0, mostEngaged = 0;
    bool heroHurt = false, enemyHurt = false;
    int kills = 0;
    std::map<const StageEnemy*, int32_t> lifeOf;
    for (int i = 0; i < 12000 && (kills == 0 || !heroHurt); ++i) {
        script = {};
        float d2 = 0;
        if (const StageEnemy* e = stage->phase == StagePhase::Game ? nearestEnemy(*h, d2) : nullptr) {
            const float a = std::atan2(-(e->bodyPoint.x - h->bodyPoint.x), -(e->bodyPoint.z - h->bodyPoint.z));
            if (d2 > 1.0f || i % 40 == 0) autoplaySteer(*stage, script, a);
            else if (i % 16 < 3) script.punch = 1;
        }
        const int32_t lifeBefore = h->life, pointsBefore = h->points;
        for (const StageEnemy* e : stage->world.enemies) lifeOf[e] = e->life;
        const std::vector<StageEnemy*> standing = stage->world.enemies;

        stage->update(0.0125f, 1);

        heroHurt = heroHurt || h->life < lifeBefore;
        mostOnRing = std::max(mostOnRing, std::popcount(uint32_t(h->attackers[1])));
        mostEngaged = std::max(mostEngaged, h->engagedCount());
        for (const StageEnemy* e : standing) {
            if (e->life < lifeOf[e]) enemyHurt = true;
            if (lifeOf[e] <= 0 || e->life > 0) continue;
            // The blow that killed it answered its points into the hero's score.
            ++kills;
            EXPECT_GE(h->points - pointsBefore, e->definition()->points) << e->characterName;
            EXPECT_GT(e->definition()->points, 100);
        }
    }
    EXPECT_TRUE(log.contains("spawn billy (type 0) at (-2.0,0.0,6.0)")) << log.all();
    EXPECT_TRUE(log.contains("spawn rock (type 2) at (0.0,0.0,7.5)"));
    EXPECT_EQ(mostEngaged, 3) << "the checkpoint's three enemies did not all go for the hero";
    EXPECT_GE(mostOnRing, 2) << "the enemies took no places of their own around him";
    EXPECT_TRUE(heroHurt) << "no enemy blow reached the hero";
    EXPECT_TRUE(log.contains("hero hit: power "));
    EXPECT_TRUE(enemyHurt) << "no blow of the hero reached an enemy";
    EXPECT_GE(kills, 1) << "no enemy fell";
}

// The bots at the recording's step. The fight's course hangs on every draw of the stage's
// generator; from this seed the hero clears the stage with the lives he has.
class StageBotsFight : public StageFight {
protected:
    void SetUp() override {
        withBots = true;
        StageFight::SetUp();
    }
    SwitchOverride autoplay{Switch::Autoplay, "1"};
    SwitchOverride botsSeed{Switch::Seed, "7"};
};

TEST_F(StageBotsFight, TheBotFightsThroughEveryWaveToTheStagesEnd) {
    LogCapture log;
    LOAD_STAGE1();
    ASSERT_TRUE(stage->bots);
    const float dt = 1.0f / 60;
    int steps = 0;
    for (; steps < 60 * 300 && stage->phase != StagePhase::End && !ctx.quit; ++steps) stage->update(dt, dt / 0.0125f);
    EXPECT_FALSE(log.contains("autoplay FAILED")) << log.all();
    ASSERT_EQ(stage->phase, StagePhase::End) << "after " << steps * dt << " s";
    // Both checkpoints were cleared of their enemies, the second one's wave included.
    EXPECT_TRUE(log.contains("checkpoint 0 cleared"));
    EXPECT_TRUE(log.contains("checkpoint 1 second wave (2 enemies)"));
    EXPECT_TRUE(log.contains("checkpoint 1 cleared"));
    EXPECT_EQ(log.count(" dies"), 7) << log.all();
    const Hero* h = theHero();
    ASSERT_NE(h, nullptr);
    EXPECT_GE(h->points, 7 * 500);
}

} // namespace

namespace {

// The bodies this build keeps on the ground, from the fight the game plays with autoplay at
// its fixed 12.5 ms step: with seed 3 the checkpoint's three enemies fall away from the heroes
// onto the street; with seed 1 one of them falls onto the 0.2 m step where the heroes start,
// its hips at the step's edge and its legs out over the street. Each body is drawn as a corpse
// is, and lies with its legs along the ground under them (the floor, or the street where a leg
// lies out over the step's edge), not stood up on its shins or held stiffly in the air.
class StageCorpses : public StageFight, public ::testing::WithParamInterface<std::pair<const char*, bool>> {
protected:
    void SetUp() override {
        withBots = true;
        StageFight::SetUp();
        config.corpsesStay = true;
        ctx.config = &config;
    }
    AppConfig config;
    SwitchOverride autoplay{Switch::Autoplay, "1"};
    SwitchOverride corpseSeed{Switch::Seed, GetParam().first};
};

TEST_P(StageCorpses, TheKeptBodiesLieWithTheirLegsAlongTheGround) {
    LogCapture log;
    settings.renderPipeline = "modern";
    LOAD_STAGE1();
    const auto& bodies = stage->roster.fadingBodies;
    render::RenderWorld frame;
    frame.modern = true;
    // Drawn after every step, as the game draws its frames; the bodies that were kept get
    // their first draw as corpses in the last one.
    bool kept = false;
    for (int i = 0; i < 80 * 60 && !kept && !ctx.quit; ++i) {
        stage->update(0.0125f, 1);
        kept = bodies.size() >= 3;
        frame.clear();
        stage->render(frame);
    }
    ASSERT_EQ(bodies.size(), 3u) << "the three enemies of the first checkpoint were not all kept";
    const gameplay::StagePlanes& planes = stage->world.planes;
    const auto groundUnder = [&](const Vec3& p) {
        const int under = planes.floorUnder(0, p + Vec3{0, 0.1f, 0});
        return under >= 0 ? planes.floors[size_t(under)].y : 0.0f;
    };
    bool overTheEdge = false;
    for (const gameplay::FadingBody& b : bodies) {
        const gameplay::Character& c = *b.body;
        ASSERT_TRUE(c.isCorpse && c.corpseDrawn);
        const Vec3 hips = gameplay::translationOf(c.drawPose.world[size_t(c.limbs.leftLeg[0])]);
        for (const auto& leg : {c.limbs.leftLeg, c.limbs.rightLeg}) {
            const Vec3 knee = gameplay::translationOf(c.drawPose.world[size_t(leg[1])]);
            const Vec3 foot = gameplay::translationOf(c.drawPose.world[size_t(leg[2])]);
            const float ground = groundUnder(foot);
            overTheEdge = overTheEdge || groundUnder(hips) > ground + 0.1f;
            const Vec3 shin = foot - knee;
            const float rise = std::atan2(shin.y, std::hypot(shin.x, shin.z)) * 180 / 3.1416f;
            const std::string where = fmt::format("{}: knee at {:.3f}, foot at {:.3f} over ground at {:.3f}, the shin "
                                                  "rising {:.0f} degrees",
                                                  c.name(), knee.y, foot.y, ground, rise);
            EXPECT_LT(foot.y - ground, 0.2f) << where << ": the foot stands up off its ground";
            EXPECT_LT(rise, 30) << where << ": the shin stands up from its knee";
        }
    }
    EXPECT_EQ(overTheEdge, GetParam().second)
        << (GetParam().second ? "no body lies on the step with a leg out over the street: the fight has moved"
                              : "a body lies on the step: the fight has moved");
}

INSTANTIATE_TEST_SUITE_P(Seeds, StageCorpses,
                         ::testing::Values(std::pair<const char*, bool>{"3", false},
                                           std::pair<const char*, bool>{"1", true}),
                         [](const auto& info) { return std::string("seed") + info.param.first; });

} // namespace

namespace {

// Hold mode: the bot walks the hero into an enemy until he holds it, and then jumps in
// the hold (the hold jump); in throw mode it throws the enemy it holds.
class StageBotsHold : public StageBotsFight {};

TEST_F(StageBotsHold, TheHeroHoldsAnEnemyAndJumpsInTheHold) {
    for (const char* mode : {"1", "throw"}) {
        SCOPED_TRACE(mode);
        SwitchOverride hold{Switch::AutoHold, mode};
        LOAD_STAGE1();
        bool held = false, jumped = false, threw = false;
        for (int i = 0; i < 60 * 120 && !ctx.quit && !(held && (jumped || threw)); ++i) {
            stage->update(1.0f / 60, 1.0f / 60 / 0.0125f);
            const Hero* h = theHero();
            if (!h) continue;
            held = held || h->status() == HeroStatus::Holding;
            jumped = jumped || h->hold.holdJump >= 0;
            threw = threw || (h->status() == HeroStatus::Taking && h->hold.holdJump < 0);
        }
        EXPECT_TRUE(held) << "the hero never held an enemy";
        if (std::string(mode) == "1") EXPECT_TRUE(jumped) << "no hold jump";
        else {
            EXPECT_TRUE(threw) << "no throw";
            EXPECT_FALSE(jumped) << "throw mode jumped in the hold";
        }
        stage.reset();
    }
}

} // namespace

namespace {

// Two heroes played by the bots at a fixed step, as a repeatable run plays: from every seed the
// pair clears the stage, and no watchdog report ends it early. The seed decides every draw of
// the stage's generator, so each seed is a fight of its own. The coarse steps are a slow
// machine's frames, at which the heroes once stood on the step beside the first enemies, or
// at the edge of their reach, trading blows that never landed.
class StageBotsPair : public StageBotsFight, public ::testing::WithParamInterface<std::tuple<float, int>> {
protected:
    SwitchOverride players{Switch::Players, "max,max"};
    SwitchOverride pairSeed{Switch::Seed, std::to_string(std::get<1>(GetParam())).c_str()};
};

TEST_P(StageBotsPair, ClearsTheFirstStage) {
    LogCapture log;
    LOAD_STAGE1();
    ASSERT_TRUE(stage->bots);
    ASSERT_EQ(stage->world.heroes.size(), 2u);
    const float dt = std::get<0>(GetParam());
    int steps = 0;
    for (; steps < int(300 / dt) && stage->phase != StagePhase::End && !ctx.quit; ++steps)
        stage->update(dt, dt / 0.0125f);
    EXPECT_FALSE(log.contains("autoplay FAILED")) << log.all();
    ASSERT_EQ(stage->phase, StagePhase::End) << "after " << float(steps) * dt << " s";
    EXPECT_TRUE(log.contains("checkpoint 0 cleared"));
    EXPECT_TRUE(log.contains("checkpoint 1 cleared"));
    EXPECT_EQ(log.count(" dies"), 7);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StageBotsPair,
                         ::testing::Combine(::testing::Values(0.0125f, 0.033333f, 0.036f), ::testing::Range(1, 11)),
                         [](const ::testing::TestParamInfo<std::tuple<float, int>>& info) {
                             return fmt::format("{}Hz_seed{}", int(std::lround(1 / std::get<0>(info.param))),
                                                std::get<1>(info.param));
                         });

} // namespace

namespace {

// The play room with this build's fighters, its keys pressed through the input's key table.
class PlayroomFight : public StageFight {
protected:
    void SetUp() override {
        StageFight::SetUp();
        ctx.input = &input;
    }
    bool loadRoom() {
        if (!std::filesystem::exists(sampleData() / "TheVorn" / "assets" / "gamedata" / "stages" / "playroom.json"))
            return false;
        if (!loadSample("playroom")) return false;
        for (int i = 0; i < 4000 && stage->phase != StagePhase::Game; ++i) stage->update(0.0125f, 1);
        return stage->phase == StagePhase::Game;
    }
    // The room's enemy: the first kind of its table.
    const StageEnemy* roomEnemy() const {
        for (const StageEnemy* e : stage->world.enemies)
            if (!e->done && e->characterName == "billy") return e;
        return nullptr;
    }
    // Steps the stage; true when the room's enemy is attacking.
    bool stepAttacking() {
        stage->update(0.0125f, 1);
        const StageEnemy* e = roomEnemy();
        return e && e->statusOrdinal() == int32_t(EnemyStatus::Fighting);
    }
    void press(int scancode) {
        input.keys[size_t(scancode)] = 1;
        stage->update(0.0125f, 1);
        input.keys[size_t(scancode)] = 0;
    }

    Input input;
    SwitchOverride gap{Switch::PlayroomGap, "1.2"};
};

TEST_F(PlayroomFight, ThePassiveEnemyNeverAttacksUntilF2MakesItActive) {
    LogCapture log;
    if (!loadRoom()) GTEST_SKIP() << "no generated play room";
    ASSERT_NE(theHero(), nullptr);
    bool struck = false, came = false;
    for (int i = 0; i < 800; ++i) {
        struck = stepAttacking() || struck;
        came = came || roomEnemy();
    }
    ASSERT_TRUE(came) << log.all();
    EXPECT_TRUE(log.contains("playroom: enemy billy (1 of 25), passive"));
    EXPECT_FALSE(struck) << "the passive enemy attacked";
    EXPECT_FALSE(log.contains("playroom: max hit by")) << log.all();

    press(59); // F2
    EXPECT_TRUE(log.contains("playroom: billy active"));
    for (int i = 0; i < 2400 && !struck; ++i) struck = stepAttacking();
    EXPECT_TRUE(struck) << "the active enemy never attacked the hero before it";
}

TEST_F(PlayroomFight, TheEnemyTakesTheWeaponTheSwitchAsksFor) {
    LogCapture log;
    SwitchOverride weapon{Switch::PlayroomWeapon, "0"};
    if (!loadRoom()) GTEST_SKIP() << "no generated play room";
    for (int i = 0; i < 200 && !log.contains("armed with weapon type"); ++i) stage->update(0.0125f, 1);
    EXPECT_TRUE(log.contains("playroom: billy armed with weapon type 0: held,")) << log.all();
    const StageEnemy* e = roomEnemy();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->heldWeapon, 0);
}

} // namespace
