#include <gtest/gtest.h>

#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_hints.h"
#include "render/world/render_world.h"
#include "stage_fixture.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

// Runs the hints for a number of seconds in steps of 1/80 s.
void run(StageHints& h, float seconds) {
    for (int i = 0; i < int(seconds * 80 + 0.5f); ++i) h.update(0.0125f);
}

// The guide arrows of the sample tree take the render states of their kind: alpha blended by
// their texture's alpha, without depth writes.
TEST(StageHints, TheArrowsDrawWithTheRenderStatesOfTheirKind) {
    AssetLocator locator;
    if (!locator.init(sampleData() / "TheVorn" / "assets")) GTEST_SKIP() << "no sample tree";
    GameContext context;
    context.assets = &locator;
    StageHints h;
    ASSERT_TRUE(h.load(context));
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_GE(h.arrowNodes[k], 0) << k;
        const MeshMaterial& m = h.arrowMaterials[k];
        EXPECT_EQ(m.kind, "NERS_1LTAtx") << k;
        EXPECT_EQ(m.alphaSource, AlphaSource::Texture) << k;
        EXPECT_EQ(m.blend, gl::BlendMode::Alpha) << k;
        EXPECT_EQ(m.colorOp, ColorOp::Modulate) << k;
        EXPECT_FALSE(m.depthWrite) << k;
    }
}

TEST(StageHints, TheEleventhSignTakesTheFirstSlotAgain) {
    StageHints h;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(h.showSign(1, {float(i), 0, 0}, 5), i);
    EXPECT_EQ(h.showSign(3, {9, 9, 9}, 5), 0);
    EXPECT_EQ(h.signs[0].kind, 3);
    EXPECT_EQ(h.signs[0].position.x, 9);
    EXPECT_EQ(h.nextSign, 1);
    // Arrows keep a ring of their own.
    for (int i = 0; i < 11; ++i) h.placeArrow(0, {}, 0, 5, 0, 0);
    EXPECT_EQ(h.nextArrow, 1);
}

TEST(StageHints, ArrowKindsAreClampedAndTheirTimeIsCutToWholeSeconds) {
    StageHints h;
    h.placeArrow(5, {1, 2, 3}, 0, 2.9f, 0, 0);
    h.placeArrow(-1, {}, 0, 0.5f, 0, 0);
    EXPECT_EQ(h.arrows[0].kind, 2);
    EXPECT_EQ(h.arrows[0].time, 2.0f);
    EXPECT_EQ(h.arrows[0].transform[12], 1);
    EXPECT_EQ(h.arrows[0].transform[14], 3);
    EXPECT_EQ(h.arrows[1].kind, 0);
    EXPECT_EQ(h.arrows[1].time, 0.0f);
    // A time of 0 ends the arrow at the first blink tick, 0.3 s on.
    run(h, 0.28f);
    EXPECT_TRUE(h.arrows[1].active);
    run(h, 0.05f);
    EXPECT_FALSE(h.arrows[1].active);
    EXPECT_TRUE(h.arrows[0].active);
}

TEST(StageHints, SignsBlinkEveryFifthOfASecondAndEndAfterTheirTime) {
    StageHints h;
    const int s = h.showSign(0, {0, 1, 0}, 1);
    EXPECT_TRUE(h.signs[size_t(s)].visible);
    run(h, 0.21f);
    EXPECT_FALSE(h.signs[size_t(s)].visible);
    EXPECT_FALSE(h.signTracks[size_t(s)]->visible);
    run(h, 0.2f);
    EXPECT_TRUE(h.signs[size_t(s)].visible);
    run(h, 0.5f);
    EXPECT_TRUE(h.signs[size_t(s)].active); // 0.9 s of its 1 s
    run(h, 0.4f);
    EXPECT_FALSE(h.signs[size_t(s)].active);
}

TEST(StageHints, MovingASignChecksItsSlot) {
    StageHints h;
    const int s = h.showSign(4, {0, 0, 0}, 5);
    h.moveSign(s, {1, 2, 3});
    EXPECT_EQ(h.signs[size_t(s)].position.z, 3);
    for (int bad : {-1, 10, 1}) h.moveSign(bad, {7, 7, 7}); // out of range, out of range, inactive
    EXPECT_EQ(h.signs[1].position.x, 0);
    EXPECT_EQ(h.signs[size_t(s)].position.x, 1);
}

TEST(StageHints, UntilTheCheckpointArrowsBlinkOnAndAreReleasedByTheNext) {
    LogCapture log;
    StageHints h;
    h.untilCheckpoint = true;
    h.placeArrow(0, {}, 0, 3, 0, 0);
    h.placeArrow(1, {}, 0, 3, 0, 0);
    h.showSign(2, {}, 3);
    run(h, 4);
    EXPECT_TRUE(h.arrows[0].active);
    h.checkpointReached(1);
    EXPECT_TRUE(
        log.contains("stage hints: checkpoint 1 reached, 2 arrow(s) and 1 sign(s) blinking for 4.0 s released"));
    h.ageArrows();
    EXPECT_EQ(h.arrows[0].elapsed, 2.0f);
    run(h, 0.7f);
    EXPECT_TRUE(h.arrows[0].active);
    run(h, 0.7f);
    EXPECT_FALSE(h.arrows[0].active);
    EXPECT_TRUE(log.contains("stage hints: the arrows let go at the checkpoint gone"));
    EXPECT_EQ(h.letGoTime, -1);
    // The sign shows for its full time from the checkpoint on.
    EXPECT_TRUE(h.signs[0].active);

    h.placeArrow(0, {}, 0, 3, 0, 0);
    h.checkpointReached(-1);
    EXPECT_FALSE(h.arrows[h.nextArrow - 1].active);
}

// A hint that waits for the next checkpoint says "go on": once its own time is out it rests
// unseen while the checkpoint's enemies stand, and shows again when they are down.
TEST(StageHints, AWaitingHintRestsWhileTheFightLastsAndComesBackAfterIt) {
    StageHints h;
    h.untilCheckpoint = true;
    h.goOnScreen = true;
    h.fightOn = true;
    const int s = h.showSign(0, {0, 2, 0}, 1);
    h.placeArrow(0, {}, 0, 1, 0, 0);
    render::RenderWorld world;
    h.draw(world);
    EXPECT_FALSE(world.quads.empty()) << "its own time: the GO shows";
    run(h, 1.5f);
    ASSERT_TRUE(h.signs[size_t(s)].active);
    ASSERT_TRUE(h.arrows[0].active);
    for (int i = 0; i < 40; ++i) {
        h.update(0.0125f);
        EXPECT_FALSE(h.signs[size_t(s)].visible);
        EXPECT_FALSE(h.arrows[0].visible);
    }
    EXPECT_EQ(h.goTime, 0) << "a resting GO does not count its time";
    world.clear();
    h.draw(world);
    EXPECT_TRUE(world.quads.empty()) << "no GO while the enemies stand";
    EXPECT_TRUE(world.instances.empty());

    h.fightOn = false;
    bool signSeen = false, arrowSeen = false;
    for (int i = 0; i < 32; ++i) {
        h.update(0.0125f);
        signSeen = signSeen || h.signs[size_t(s)].visible;
        arrowSeen = arrowSeen || h.arrows[0].visible;
    }
    EXPECT_TRUE(signSeen) << "it blinks again, until the next checkpoint";
    EXPECT_TRUE(arrowSeen);
    EXPECT_GT(h.goTime, 0);
    run(h, 5);
    EXPECT_TRUE(h.signs[size_t(s)].active);
    EXPECT_TRUE(h.arrows[0].active);
}

// Once the checkpoint it waited for is reached, a hint runs out the rest of its time: unseen
// while the new checkpoint's enemies stand, as the others are shown when there is no fight.
TEST(StageHints, AReleasedHintRunsOutItsTimeUnseenInTheNextFight) {
    StageHints h;
    h.untilCheckpoint = true;
    const int s = h.showSign(0, {}, 1);
    h.placeArrow(0, {}, 0, 3, 0, 0);
    run(h, 4);
    h.fightOn = true; // the next checkpoint's enemies come in at once
    h.checkpointReached(1);
    h.ageArrows();
    EXPECT_TRUE(h.signs[size_t(s)].released);
    for (int i = 0; i < 60; ++i) {
        h.update(0.0125f);
        EXPECT_FALSE(h.signs[size_t(s)].visible);
        EXPECT_FALSE(h.arrows[0].visible);
    }
    EXPECT_TRUE(h.signs[size_t(s)].active) << "0.75 s of its 1 s from the checkpoint on";
    run(h, 0.5f);
    EXPECT_FALSE(h.signs[size_t(s)].active) << "its time is out";
    run(h, 0.5f);
    EXPECT_FALSE(h.arrows[0].active) << "the arrow's too, from its 2 s to its 3";
    EXPECT_EQ(h.letGoTime, -1);
}

TEST(StageHints, SteadyArrowsFadeOutForTheFightAndInAfterIt) {
    StageHints h;
    h.untilCheckpoint = true;
    h.steadyArrows = true;
    h.fightOn = true;
    h.placeArrow(0, {}, 0, 1, 0, 0);
    run(h, 1);
    EXPECT_EQ(h.arrows[0].opacity, 1);
    run(h, 0.6f);
    EXPECT_EQ(h.arrows[0].opacity, 0);
    EXPECT_TRUE(h.arrows[0].active);
    EXPECT_FALSE(h.arrows[0].fadingOut);
    h.fightOn = false;
    run(h, 0.6f);
    EXPECT_EQ(h.arrows[0].opacity, 1);
}

TEST(StageHints, WithoutTheSwitchAFightChangesNothing) {
    StageHints h;
    h.fightOn = true;
    const int s = h.showSign(0, {}, 1);
    run(h, 0.9f);
    EXPECT_TRUE(h.signs[size_t(s)].active);
    run(h, 0.3f);
    EXPECT_FALSE(h.signs[size_t(s)].active) << "it ends with its time, as in 2001";
}

TEST(StageHints, TheScreensGoIsLeftOutUnderAMenu) {
    StageHints h;
    h.goOnScreen = true;
    h.showSign(0, {0, 2, 0}, 5);
    render::RenderWorld world;
    h.draw(world, false);
    EXPECT_TRUE(world.quads.empty());
    h.draw(world, true);
    EXPECT_FALSE(world.quads.empty());
}

TEST(StageHints, TheCheckpointLineNeedsAnArrowOrALowSign) {
    LogCapture log;
    StageHints h;
    h.showSign(3, {}, 5); // a player's indication does not count
    h.checkpointReached(0);
    EXPECT_FALSE(log.contains("reached"));
}

TEST(StageHints, GoOnScreenDrawsTheGoIn2DAndTwoOfThemOnBothSides) {
    StageHints h;
    h.goOnScreen = true;
    h.showSign(2, {0, 2, 0}, 5); // kind 2 becomes the GO
    EXPECT_EQ(h.signs[0].kind, 0);
    render::RenderWorld world;
    h.draw(world);
    ASSERT_FALSE(world.quads.empty());
    EXPECT_TRUE(world.dynamicMeshes.empty()); // not in 3D
    float minX = 1e9f, maxX = -1e9f;
    for (const Quad2D& q : world.quads) {
        minX = std::min(minX, q.pos[0].x);
        maxX = std::max(maxX, q.pos[2].x);
    }
    EXPECT_GE(minX, 264);
    EXPECT_LE(maxX, 376);
    world.quads.clear();
    h.showSign(0, {0, 2, 0}, 5);
    h.draw(world);
    bool left = false, right = false;
    for (const Quad2D& q : world.quads) {
        left = left || (q.pos[0].x < 100 && q.anchor == 0);
        right = right || (q.pos[2].x > 540 && q.anchor == 1);
        EXPECT_FALSE(q.pos[0].x > 200 && q.pos[2].x < 440) << "nothing in the middle";
    }
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);
}

} // namespace

namespace {

using StageIndication = vorn::test::StageTest;

TEST_F(StageIndication, AnEnteringHerosSignFollowsItForItsTime) {
    nlohmann::json s = basicStage(nlohmann::json::array({checkpointAt(0), checkpointAt(10)}));
    s["timing"] = {{"playerIndication", 1}};
    ASSERT_TRUE(makeStage(s));
    ASSERT_EQ(heroes.size(), 1u);
    const int slot = stage->players.indicationSign[0];
    ASSERT_GE(slot, 0);
    const SignSlot& sign = stage->hints.signs[size_t(slot)];
    EXPECT_EQ(sign.kind, 3); // player 1
    EXPECT_NEAR(sign.position.y, heroes[0]->position.y + 2.6f, 1e-5f);
    heroes[0]->standAt({1, 0, 3});
    stage->update(0.0125f, 1);
    EXPECT_EQ(sign.position, (Vec3{1, 2.6f, 3})) << "over the hero's head, as high as it came in";
    for (int i = 0; i < 100; ++i) stage->update(0.0125f, 1);
    heroes[0]->standAt({2, 0, 3});
    stage->update(0.0125f, 1);
    EXPECT_EQ(sign.position.x, 1) << "its time is out: the sign stays";
}

} // namespace

namespace {

// The stage's start phase runs the hints too: an entering hero's sign blinks out with its
// own time there, while it still follows him, and does not wait for play to begin.
TEST_F(StageIndication, TheSignEndsWithItsTimeWhilePlayHasNotBegun) {
    nlohmann::json s = basicStage(nlohmann::json::array({checkpointAt(0), checkpointAt(10)}));
    s["timing"] = {{"playerIndication", 1}, {"startStage", 1000}};
    ASSERT_TRUE(makeStage(s));
    ASSERT_EQ(stage->phase, StagePhase::Start);
    const int slot = stage->players.indicationSign[0];
    ASSERT_GE(slot, 0);
    const SignSlot& sign = stage->hints.signs[size_t(slot)];
    for (int i = 0; i < 60; ++i) stage->update(0.0125f, 1);
    EXPECT_TRUE(sign.active) << "0.75 s of its 1 s";
    EXPECT_NE(sign.visible, true) << "it blinks";
    for (int i = 0; i < 40; ++i) stage->update(0.0125f, 1);
    EXPECT_EQ(stage->phase, StagePhase::Start);
    EXPECT_FALSE(sign.active) << "1.25 s: its time is out";
}

} // namespace

namespace {

using StageGoSign = vorn::test::StageTest;

// On a stage: the GO that the checkpoint shows as it is entered stays away while its enemy
// stands and blinks from the moment he is down until the heroes reach the next checkpoint.
TEST_F(StageGoSign, TheCheckpointsGoWaitsForItsEnemies) {
    ctx.gameplay.hintsUntilCheckpoint = true;
    nlohmann::json cp0 = checkpointAt(0);
    cp0["enemies"] = nlohmann::json::array({{{"type", 0}, {"pos", {1, 0, 5}}, {"life", 40}}});
    cp0["onEnter"] = nlohmann::json::array({{{"op", "text"}, {"kind", 0}, {"pos", {0, 2, 8}}, {"time", 1}}});
    nlohmann::json s = basicStage(nlohmann::json::array({cp0, checkpointAt(10)}));
    s["enemies"] = {"grunt"};
    play(s);
    ASSERT_EQ(enemies.size(), 1u);
    const SignSlot* found = nullptr;
    for (const SignSlot& sign : stage->hints.signs)
        if (sign.active && sign.kind == 0) found = &sign;
    ASSERT_TRUE(found);
    const SignSlot& go = *found;
    runUntil([&] { return false; }, 120);
    EXPECT_TRUE(go.active);
    EXPECT_TRUE(stage->hints.resting(go));
    bool seen = false;
    for (int i = 0; i < 80; ++i) {
        stage->update(0.0125f, 1);
        seen = seen || go.visible;
    }
    EXPECT_FALSE(seen) << "no GO while the enemy stands";
    enemies[0]->done = true;
    for (int i = 0; i < 80; ++i) {
        stage->update(0.0125f, 1);
        seen = seen || go.visible;
    }
    EXPECT_FALSE(stage->fightOn());
    EXPECT_TRUE(seen) << "the way is free: GO";
    EXPECT_TRUE(go.active);
}

} // namespace
