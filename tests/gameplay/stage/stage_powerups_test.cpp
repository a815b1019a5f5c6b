/*
 * Places power-ups, lets a fake hero take them and steps their fading and effects, checking life,
 * points and the lists left behind. A taken item stops being available at once but stays in the
 * items list while it fades, so tests that look at the list, or use an id again, have to run
 * update in between.
 */
#include <gtest/gtest.h>

#include "gameplay/stage/stage_powerups.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;

namespace {

class PowerUpsTest : public ::testing::Test {
protected:
    StageWorld world;
    // Built from world, so it must be declared after it: members are initialised in the order of
    // declaration.
    FakeHero hero{world};
    PowerUps p;
};

TEST_F(PowerUpsTest, APowerUpIsFoundOnlyWithinThePickUpDistance) {
    p.spawn(0, 7, {1, 0, 1});
    struct Case {
        Vec3 at;
        int id;
    } cases[] = {{{1, 0, 1}, 7}, {{2.8f, 0, 1}, -1}, {{1, 0.9f, 1.89f}, 7}, {{1.79f + 1, 0, 1}, 7}};
    // Along x the bound lies between 1.79, still found, and 1.8, no longer found.
    for (const Case& c : cases) EXPECT_EQ(p.near(c.at), c.id) << c.at.x << "," << c.at.y << "," << c.at.z;
}

TEST_F(PowerUpsTest, LifeFillsUpToAHundredAndAFullLifeGivesPointsInstead) {
    struct Case {
        int type, life, wantLife, wantPoints;
    } cases[] = {
        {7, 100, 100, 6000}, // life3 at full life
        {7, 95, 100, 0},     // life3 at 95
        {9, 10, 100, 0},     // life5
        {5, 50, 57, 0},      // life1: +7
        {8, 50, 78, 0},      // life4: +28
        {3, 100, 100, 10000},
    };
    for (const Case& c : cases) {
        hero.life = c.life;
        hero.points = 0;
        p.spawn(c.type, 1, {});
        EXPECT_EQ(p.take(world, 1, hero), c.type);
        EXPECT_EQ(hero.life, c.wantLife) << c.type;
        EXPECT_EQ(hero.points, c.wantPoints) << c.type;
        if (c.wantLife > c.life) {
            // The change is old minus new, so a gain is negative: 50 to 57 gives -7.
            EXPECT_EQ(hero.lifeChange, float(c.life - c.wantLife));
        }
        // Sixty steps are 0.75 s, longer than the half-second fade, so the taken item is gone
        // before the next case uses id 1 again.
        for (int i = 0; i < 60; ++i) p.update(0.0125f, 1);
    }
}

TEST_F(PowerUpsTest, EveryThreeHundredThousandPointsGiveALife) {
    struct Case {
        int from, add, lives;
    } cases[] = {{299000, 1000, 1}, {599000, 2000, 1}, {300000, 5000, 0}, {0, 1000, 0}, {290000, 615000, 1}};
    for (const Case& c : cases) {
        hero.points = c.from;
        world.slots[0].lives = 3;
        // Reaching a multiple exactly counts (299000 + 1000), starting on one does not (300000 +
        // 5000), and one call gives at most one life: 290000 + 615000 passes three multiples. The
        // slot's points are set from the hero's new total, not added to.
        addPoints(world, hero, c.add);
        EXPECT_EQ(world.slots[0].lives, 3 + c.lives) << c.from << " + " << c.add;
        EXPECT_EQ(world.slots[0].points, c.from + c.add);
    }
}

TEST_F(PowerUpsTest, TwoWithOneIdAreTakenOneAfterTheOther) {
    p.spawn(0, 4, {});
    p.spawn(1, 4, {});
    // The one placed first goes first, and although it is still fading it is not found again by
    // the second call.
    EXPECT_EQ(p.take(world, 4, hero), 0);
    EXPECT_EQ(p.take(world, 4, hero), 1);
    EXPECT_EQ(p.take(world, 4, hero), -1);
    EXPECT_EQ(p.take(world, 5, hero), -1);
    EXPECT_EQ(hero.points, 4000);
}

TEST_F(PowerUpsTest, TakenOnesFadeForHalfASecondAndLeaveOneAStep) {
    p.spawn(0, 1, {});
    p.spawn(0, 2, {});
    p.spawn(0, 3, {});
    p.take(world, 1, hero);
    p.take(world, 2, hero);
    int steps = 0;
    while (p.items.size() == 3 && steps < 100) {
        p.update(0.0125f, 1);
        ++steps;
    }
    EXPECT_EQ(steps, 41); // 0.5 s is passed in the 41st step of 1/80 s
    EXPECT_EQ(p.items.size(), 2u);
    // Both taken items have run out by now, but a step removes just one, so the second needs this
    // extra update.
    p.update(0.0125f, 1);
    EXPECT_EQ(p.items.size(), 1u);
    EXPECT_EQ(p.items[0].id, 3);
    EXPECT_EQ(p.near({}), 3);
}

TEST_F(PowerUpsTest, TheTakenEffectRisesAndEndsAfterTwoAndAHalfSeconds) {
    p.spawn(9, 1, {0, 0, 0});
    p.take(world, 1, hero);
    ASSERT_EQ(p.effects.size(), 1u);
    EXPECT_EQ(p.effects[0].type, 5);
    for (int i = 0; i < 80; ++i) p.update(0.0125f, 1);
    // The effect climbs 0.025 a step, which is 2 units after one second.
    EXPECT_NEAR(p.effects[0].position.y, 80 * 0.025f, 1e-3f);
    // Adding the squares of these two elements measures the scale whatever the turn about the
    // vertical axis.
    EXPECT_GT(p.effects[0].matrix[0] * p.effects[0].matrix[0] + p.effects[0].matrix[2] * p.effects[0].matrix[2], 1.5f);
    // 80 + 121 = 201 steps: the 200th reaches 2.5 s exactly and the next one passes it.
    for (int i = 0; i < 121; ++i) p.update(0.0125f, 1);
    EXPECT_TRUE(p.effects.empty());
}

TEST_F(PowerUpsTest, BadTypesAndThe201stAreNotPlaced) {
    p.spawn(10, 1, {});
    p.spawn(-1, 1, {});
    EXPECT_TRUE(p.items.empty());
    // Types 0 to 9 are all valid, so here it is the limit alone that turns the last five away.
    for (int i = 0; i < 205; ++i) p.spawn(i % 10, i, {});
    EXPECT_EQ(p.items.size(), kMaxPowerUps);
}

} // namespace
