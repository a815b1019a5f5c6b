// The bots on small in-memory stages, with heroes that walk the way their input points: the
// steering, the walk to a checkpoint's exit, the attack on a near enemy, the pulses of an
// empty slot, and the watchdog's reports, warps and lingering.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "gameplay/autoplay/stage_bots.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_fixture.h"
#include "support/test_support.h"

namespace vorn::gameplay {
namespace {

using nlohmann::json;

// A hero that walks where its input points, read as the hero reads it: an angle a the way
// (−sin a, −cos a).
struct WalkingHero : test::FakeHero {
    using FakeHero::FakeHero;
    void update() override {
        ++updates;
        const PlayerInput* in = override_;
        if (!in) return;
        last = *in;
        float a = 0;
        if (!inputDirection(*in, false, stage->cameraYaw(), a)) return;
        const float dx = -std::sin(a), dz = -std::cos(a);
        const float len = std::sqrt(dx * dx + dz * dz);
        if (len < 1e-3f) return;
        Vec3 by{dx / len * speed * stage->step, 0, dz / len * speed * stage->step};
        by.z = std::min(by.z, std::max(maxZ - position.z, 0.0f)); // no step past the fence
        position += by;
        bodyPoint += by;
    }
    void setOverrideInput(const PlayerInput* in) override { override_ = in; }
    int32_t statusOrdinal() const override { return 0; } // walking
    const PlayerInput* override_ = nullptr;
    PlayerInput last{};
    float speed = 3;
    float maxZ = 1e30f; // a line the hero may not walk past, as the view's planes are
};

struct DyingEnemy : test::FakeEnemy {
    using FakeEnemy::FakeEnemy;
    int32_t statusOrdinal() const override { return dying ? 9 : 0; }
    // Walks up to the first hero while it is farther than the reach of its blows.
    void update() override {
        FakeEnemy::update();
        if (!comesWithin || stage->heroes.empty()) return;
        const Vec3 d = stage->heroes.front()->bodyPoint - bodyPoint;
        const float len = std::hypot(d.x, d.z);
        if (len <= comesWithin) return;
        const float by = std::min(2 * stage->step, len - comesWithin);
        position += Vec3{d.x / len * by, 0, d.z / len * by};
        bodyPoint += Vec3{d.x / len * by, 0, d.z / len * by};
    }
    bool dying = false;
    float comesWithin = 0;
};

float horizontalDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

class StageBotsTest : public test::StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        makers.heroes.add("",
                          [this](StageWorld& w, const std::shared_ptr<CharacterAssets>&, gl::Texture*, int player,
                                 const Vec3& pos, float) -> std::unique_ptr<StageHero> {
                              if (player == noHeroFor) return nullptr;
                              auto h = std::make_unique<WalkingHero>(w);
                              h->playerIndex = player;
                              h->standAt(pos);
                              h->speed = heroSpeed;
                              walkers.push_back(h.get());
                              return h;
                          });
        makers.enemies.add("",
                           [this](StageWorld& w, const std::shared_ptr<CharacterAssets>& c, gl::Texture*,
                                  const CheckpointEnemy& spawn) -> std::unique_ptr<StageEnemy> {
                               auto e = std::make_unique<DyingEnemy>(w);
                               e->characterName = c->def->id;
                               e->position = spawn.pos;
                               e->bodyPoint = spawn.pos + Vec3{0, 1, 0};
                               e->life = e->fullLife = spawn.life;
                               foes.push_back(e.get());
                               return e;
                           });
        makers.autoplays.add("",
                             [](Stage&) -> std::unique_ptr<StageAutoplay> { return std::make_unique<StageBots>(); });
    }

    void play(json s) {
        s["timing"] = {{"startStage", 0.5}};
        ASSERT_TRUE(makeStage(s));
        ASSERT_TRUE(stage->bots);
        runUntil([&] { return stage->phase == StagePhase::Game; }, 200, kStep);
        ASSERT_EQ(stage->phase, StagePhase::Game);
    }
    StageBots& bots() { return static_cast<StageBots&>(*stage->bots); }
    int runFor(
        float seconds, const std::function<bool()>& done = [] { return false; }) {
        return runUntil([&] { return ctx.quit || stage->ended || done(); }, int(seconds / kStep), kStep);
    }

    static constexpr float kStep = 1.0f / 60.0f;
    SwitchOverride autoplay{Switch::Autoplay, "1"};
    float heroSpeed = 3;
    int noHeroFor = -1;
    std::vector<WalkingHero*> walkers;
    std::vector<DyingEnemy*> foes;
};

TEST(AutoplaySteer, TheNearestOfTheEightDirectionsIsPressedAndKeptWithinReach) {
    GameContext ctx;
    Stage stage(ctx, "steer");
    struct Case {
        float camera, angle;
        int32_t before;
        bool up, down, left, right;
        int32_t after;
    };
    const Case cases[] = {
        {0, 0, -1, true, false, false, false, 0},
        {0, 1.571f, -1, false, false, true, false, 2},
        {0, -1.571f, -1, false, false, false, true, 6},
        {0, 3.1f, -1, false, true, false, false, 4},
        {0, -3.1f, -1, false, true, false, false, 4},
        {0, 0.8f, -1, true, false, true, false, 1},
        {0, -2.3f, -1, false, true, false, true, 5},
        {1.571f, 1.571f, -1, true, false, false, false, 0},
        {0, 0.5f, 0, true, false, false, false, 0}, // kept: within 0.6 of up
        {0, 0.7f, 0, true, false, true, false, 1},  // too far from up: up and left
        {0, 0.39f, 1, true, false, true, false, 1}, // kept the other way
        {0, 6.2832f + 1.571f, -1, false, false, true, false, 2},
    };
    for (const Case& c : cases) {
        // "camera" is the yaw the directions turn around: the stage keeps its heading a quarter
        // turn on.
        stage.world.cameraHeading = c.camera + 1.571f;
        PlayerInput in{};
        int32_t direction = c.before;
        autoplaySteer(stage, in, c.angle, &direction);
        // The hero, reading the same input, walks within half a direction of the angle wanted
        // (a kept direction within its 0.6 reach).
        float walked = 0;
        ASSERT_TRUE(inputDirection(in, false, stage.world.cameraYaw(), walked));
        EXPECT_LE(std::fabs(std::remainder(walked - c.angle, 6.2832f)), c.before >= 0 ? 0.6f : 0.3931f) << c.angle;
        EXPECT_EQ(bool(in.up), c.up) << c.angle;
        EXPECT_EQ(bool(in.down), c.down) << c.angle;
        EXPECT_EQ(bool(in.left), c.left) << c.angle;
        EXPECT_EQ(bool(in.right), c.right) << c.angle;
        EXPECT_EQ(direction, c.after) << c.angle;
        EXPECT_EQ(in.punch + in.kick + in.jump, 0);
    }
}

TEST_F(StageBotsTest, AHeroIsWalkedThroughTheCheckpointsToTheStagesEnd) {
    test::LogCapture log;
    play(test::basicStage(json::array({test::checkpointAt(0), test::checkpointAt(10)})));
    ASSERT_EQ(walkers.size(), 1u);
    runFor(60, [&] { return stage->route.currentCheckpoint == 1; });
    EXPECT_EQ(stage->route.currentCheckpoint, 1) << log.all();
    EXPECT_GT(walkers[0]->position.z, 9);
    runFor(60);
    EXPECT_TRUE(stage->ended) << log.all();
    EXPECT_FALSE(log.contains("autoplay FAILED")) << log.all();
    EXPECT_FALSE(ctx.quit);
}

TEST_F(StageBotsTest, ANearEnemyIsAttackedWithoutADirectionAndADyingOneIsLeftAlone) {
    json cp0 = test::checkpointAt(0);
    cp0["enemies"] = json::array({{{"type", 0}, {"pos", {0, 0, 1}}, {"life", 40}}});
    json s = test::basicStage(json::array({cp0, test::checkpointAt(10)}));
    s["enemies"] = {"grunt"};
    heroSpeed = 0;
    play(s);
    ASSERT_EQ(foes.size(), 1u);
    int kicks = 0, punches = 0, directions = 0;
    for (int i = 0; i < 60; ++i) {
        stage->update(kStep, 1);
        const PlayerInput& in = bots().inputs[0];
        kicks += in.kick;
        punches += in.punch;
        directions += in.up + in.down + in.left + in.right;
    }
    EXPECT_GT(kicks, 0);
    EXPECT_GT(punches, 0);
    EXPECT_EQ(directions, 0);
    EXPECT_NE(bots().states[0].goalText.find("enemy grunt"), std::string::npos) << bots().states[0].goalText;

    foes[0]->dying = true;
    stage->update(kStep, 1);
    EXPECT_EQ(bots().states[0].goalText, "the checkpoint exit");
}

// Blows that do not land (these fakes take none) change the bot's tactics: after a while near
// the enemy it steps in and jump-kicks. A fight in which no one is hurt then ends the run
// through the watchdog; one in which the hero is hurt goes on; and an enemy that keeps losing
// life is fought where it stands for as long as it takes.
TEST_F(StageBotsTest, AFightThatDrawsNoBloodStepsInAndEndsTheRunWhenNoOneIsHurt) {
    enum Hurt { Nobody, TheEnemy, TheHero };
    for (const Hurt hurt : {Nobody, TheEnemy, TheHero}) {
        SCOPED_TRACE(hurt == Nobody ? "nobody hurt" : hurt == TheEnemy ? "the enemy hurt" : "the hero hurt");
        json cp0 = test::checkpointAt(0);
        cp0["enemies"] = json::array({{{"type", 0}, {"pos", {0, 0, 1}}, {"life", 400}}});
        json s = test::basicStage(json::array({cp0, test::checkpointAt(10)}));
        s["enemies"] = {"grunt"};
        walkers.clear();
        foes.clear();
        ctx.quit = false;
        test::LogCapture log;
        play(s);
        ASSERT_EQ(foes.size(), 1u);
        const Vec3 at = walkers[0]->position;
        auto apart = [&] { return horizontalDistance(walkers[0]->bodyPoint, foes[0]->bodyPoint); };
        ASSERT_LT(apart(), 1.2f);
        ASSERT_GT(apart(), 1.0f);
        const float start = stage->world.time;
        float lastBlood = start, steppedInAt = -1, lastDistance = apart();
        int jumpsBefore = 0, jumpsAfter = 0, stepsBefore = 0, stepsAfter = 0;
        runFor(40, [&] {
            if (hurt != Nobody && stage->world.time - lastBlood > 2) {
                lastBlood = stage->world.time;
                (hurt == TheEnemy ? foes[0]->life : walkers[0]->life) -= 1;
            }
            lastDistance = apart();
            if (steppedInAt < 0 && lastDistance < 0.85f) steppedInAt = stage->world.time - start;
            (steppedInAt < 0 ? jumpsBefore : jumpsAfter) += bots().inputs[0].jump;
            ++(steppedInAt < 0 ? stepsBefore : stepsAfter);
            return false;
        });
        if (hurt == TheEnemy) {
            EXPECT_EQ(walkers[0]->position.x, at.x) << "it walked away from a fight that goes on";
            EXPECT_EQ(walkers[0]->position.z, at.z);
            EXPECT_FALSE(log.contains("autoplay FAILED")) << log.all();
            EXPECT_FALSE(ctx.quit);
            continue;
        }
        EXPECT_GT(steppedInAt, 3.5f) << "it stepped in before its blows had their time";
        EXPECT_LT(steppedInAt, 6.0f) << "it never stepped in";
        EXPECT_LT(lastDistance, 0.85f);
        // Before it stepped in, only the jump kicks of one second in four; then every second.
        ASSERT_GT(stepsBefore, 0);
        ASSERT_GT(stepsAfter, 0);
        EXPECT_GT(float(jumpsAfter) / float(stepsAfter), 2.5f * float(jumpsBefore) / float(stepsBefore))
            << jumpsBefore << " jumps in " << stepsBefore << " steps before, " << jumpsAfter << " in " << stepsAfter
            << " after";
        if (hurt == TheHero) {
            EXPECT_FALSE(log.contains("autoplay FAILED")) << log.all();
            EXPECT_FALSE(ctx.quit);
        } else {
            EXPECT_TRUE(ctx.quit);
            EXPECT_EQ(log.count("autoplay FAILED: P1 stuck: no progress for 25 s towards enemy grunt guard at "), 1)
                << log.all();
            EXPECT_GT(stage->world.time - start, 29);
            EXPECT_LT(stage->world.time - start, 31);
        }
        stage.reset();
    }
}

// An enemy just past a line the hero may not cross (beside the camera, outside the view's
// planes) and near enough to think its blows reach: the bot, walking at it in vain, backs
// away, the enemy follows, and the two meet where the hero may go.
TEST_F(StageBotsTest, ABotThatCannotCloseInBacksAwayAndTheEnemyFollows) {
    json cp0 = test::checkpointAt(0);
    cp0["enemies"] = json::array({{{"type", 0}, {"pos", {0, 0, 1.6f}}, {"life", 400}}});
    json s = test::basicStage(json::array({cp0, test::checkpointAt(10)}));
    s["enemies"] = {"grunt"};
    test::LogCapture log;
    play(s);
    ASSERT_EQ(foes.size(), 1u);
    ASSERT_EQ(walkers.size(), 1u);
    walkers[0]->maxZ = walkers[0]->position.z + 0.1f;
    foes[0]->comesWithin = 1.8f;
    auto apart = [&] { return horizontalDistance(walkers[0]->bodyPoint, foes[0]->bodyPoint); };
    ASSERT_GT(apart(), 1.3f) << "out of the bot's reach";
    runFor(3);
    EXPECT_GT(apart(), 1.3f) << "the fence let the hero through";
    float closest = apart();
    runFor(17, [&] {
        closest = std::min(closest, apart());
        return false;
    });
    EXPECT_LT(closest, 1.26f) << "it never closed in";
    EXPECT_TRUE(log.contains("autoplay P1: backs away from enemy grunt at ")) << log.all();
    EXPECT_LT(foes[0]->bodyPoint.z, 1.0f) << "the enemy stayed where it stood";
    EXPECT_FALSE(log.contains("autoplay FAILED")) << log.all();
}

// From a step 0.2 above the ground the bot's blows miss an enemy on the ground beside it;
// once they have missed for a while it goes down onto the enemy's floor and in.
TEST_F(StageBotsTest, ABotOnAStepAboveTheEnemyGoesDownToItsFloor) {
    json cp0 = test::checkpointAt(0);
    cp0["hplanes"].push_back({{"quad", json::array({{-3, -2}, {-1, -2}, {-1, 2}, {-3, 2}})}, {"y", 0.2}});
    cp0["enemies"] = json::array({{{"type", 0}, {"pos", {-0.2f, 0, 0}}, {"life", 400}}});
    json s = test::basicStage(json::array({cp0, test::checkpointAt(10)}));
    s["enemies"] = {"grunt"};
    s["players"]["spawn"] = {{"x", -0.9}, {"y", 0.3}, {"z", 0}};
    play(s);
    ASSERT_EQ(foes.size(), 1u);
    const StagePlanes& planes = stage->world.planes;
    const int32_t step = floorUnderPoint(*stage, walkers[0]->position);
    const int32_t ground = floorUnderPoint(*stage, foes[0]->position);
    ASSERT_NE(step, ground);
    ASSERT_NEAR(floorHeight(*stage, step) - floorHeight(*stage, ground), 0.2f, 1e-4f);
    ASSERT_LT(horizontalDistance(walkers[0]->bodyPoint, foes[0]->bodyPoint), 1.265f) << "near from the start";
    runFor(3.5f);
    EXPECT_EQ(floorUnderPoint(*stage, walkers[0]->position), step) << "it left a fight still young";
    runFor(3);
    EXPECT_EQ(floorUnderPoint(*stage, walkers[0]->position), ground) << "still on the step";
    EXPECT_LT(horizontalDistance(walkers[0]->bodyPoint, foes[0]->bodyPoint), 0.85f);
    EXPECT_GT(planes.floorCount, 1);
}

TEST_F(StageBotsTest, ASlotWithoutAHeroPressesPunchInQuarterSecondPulses) {
    ctx.players = 2;
    noHeroFor = 1; // its hero could not be made
    play(test::basicStage(json::array({test::checkpointAt(0), test::checkpointAt(10)})));
    ASSERT_EQ(stage->world.numPlayers, 2);
    ASSERT_EQ(walkers.size(), 1u);
    std::string pulses;
    for (int i = 0; i < 60; ++i) {
        stage->update(kStep, 1);
        pulses += bots().inputs[1].punch ? '1' : '0';
        EXPECT_EQ(bots().inputs[2].punch, 0) << "beyond the number of players";
        EXPECT_EQ(bots().inputs[1].kick + bots().inputs[1].up + bots().inputs[1].down, 0);
    }
    // About fifteen steps on, fifteen off (the clock is a sum of float steps).
    std::vector<size_t> runs;
    for (size_t i = 0; i < pulses.size();) {
        size_t j = i;
        while (j < pulses.size() && pulses[j] == pulses[i]) ++j;
        runs.push_back(j - i);
        i = j;
    }
    ASSERT_GE(runs.size(), 4u) << pulses;
    for (size_t r = 1; r + 1 < runs.size(); ++r) {
        EXPECT_GE(runs[r], 14u) << pulses;
        EXPECT_LE(runs[r], 16u) << pulses;
    }
    EXPECT_EQ(stage->world.playerInput[1], &bots().inputs[1]);
}

TEST_F(StageBotsTest, AHeroThatCannotMoveEndsTheRunWithOneFailure) {
    heroSpeed = 0;
    test::LogCapture log;
    play(test::basicStage(json::array({test::checkpointAt(0), test::checkpointAt(10)})));
    runFor(40);
    EXPECT_TRUE(ctx.quit);
    EXPECT_EQ(
        log.count("autoplay FAILED: P1 stuck: no progress for 25 s towards the checkpoint exit at (-0.50,0.10,0.00) "
                  "checkpoint 0 t="),
        1)
        << log.all();
    EXPECT_EQ(log.count("autoplay FAILED detail: stage t1 ck 0 hero -0.50,0.00,0.10 state standing goal "
                        "0.00,10.00,0.00 reached true "),
              1)
        << log.all();
    EXPECT_EQ(log.count("autoplay FAILED"), 2);
}

// A slow but steady walk to an exit more than 25 s away is no failure: the watchdog
// measures the progress from where the walk begins, also after a fight close by.
TEST_F(StageBotsTest, ASlowSteadyWalkIsNotTakenForBeingStuck) {
    for (const bool fight : {false, true}) {
        SCOPED_TRACE(fight ? "after a fight" : "from the start");
        json cp0 = test::checkpointAt(0);
        if (fight) cp0["enemies"] = json::array({{{"type", 0}, {"pos", {-0.5f, 0, 0.8f}}, {"life", 40}}});
        json s = test::basicStage(json::array({cp0, test::checkpointAt(10)}));
        s["enemies"] = {"grunt"};
        heroSpeed = 0.36f;
        walkers.clear();
        foes.clear();
        test::LogCapture log;
        play(s);
        if (fight) {
            ASSERT_EQ(foes.size(), 1u);
            runFor(1);
            foes[0]->done = true;
        }
        const float start = stage->world.time;
        runFor(60, [&] { return stage->route.currentCheckpoint == 1; });
        EXPECT_EQ(stage->route.currentCheckpoint, 1) << log.all();
        EXPECT_GT(stage->world.time - start, 25);
        EXPECT_FALSE(log.contains("autoplay FAILED")) << log.all();
        stage.reset();
    }
}

TEST_F(StageBotsTest, GodModeKeepsLifeAtSixty) {
    SwitchOverride god(Switch::God, "1");
    play(test::basicStage(json::array({test::checkpointAt(0), test::checkpointAt(10)})));
    walkers[0]->life = 10;
    stage->update(kStep, 1);
    EXPECT_EQ(walkers[0]->life, 60);
    walkers[0]->life = 90;
    stage->update(kStep, 1);
    EXPECT_EQ(walkers[0]->life, 90);
}

TEST_F(StageBotsTest, WarpMovesTheHeroesPastTheEndAfterTheWarpTimeThenEveryHalfOfIt) {
    SwitchOverride warp(Switch::AutoplayWarp, "1");
    heroSpeed = 0;
    test::LogCapture log;
    play(test::basicStage(json::array({test::checkpointAt(0), test::checkpointAt(10), test::checkpointAt(20)})));
    runFor(1.05f);
    EXPECT_EQ(log.count("autoplay: warp P1 to (0.0,0.0,11.0) at checkpoint 0 t="), 1) << log.all();
    EXPECT_NEAR(walkers[0]->position.z, 11, 0.01f);
    EXPECT_NEAR(walkers[0]->bodyPoint.z, 11, 0.01f);
    EXPECT_NEAR(walkers[0]->position.y, 0.3f, 0.01f); // onto the floor at 0, 0.2 above where it stood
}

TEST_F(StageBotsTest, LingeringHoldsTheHeroesInAClearCheckpointOnce) {
    SwitchOverride linger(Switch::AutoplayLinger, "2");
    test::LogCapture log;
    play(test::basicStage(json::array({test::checkpointAt(0), test::checkpointAt(10)})));
    const Vec3 at = walkers[0]->position;
    runFor(1.5f);
    EXPECT_FLOAT_EQ(walkers[0]->position.z, at.z) << "lingering";
    runFor(1.0f);
    EXPECT_GT(walkers[0]->position.z, at.z + 0.5f);
    EXPECT_EQ(log.count("autoplay: lingered 2.0 s in the clear checkpoint 0 t="), 1) << log.all();
}

} // namespace
} // namespace vorn::gameplay
