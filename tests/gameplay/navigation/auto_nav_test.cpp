// The walkable grid over a stage's floors, walls and prop boxes, and the routes its search
// finds: levels, climbs and drops, walls and boxes in the way, goals out of reach, the size
// bound of long stages, and rebuilding only when what the grid is built from changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gameplay/navigation/auto_nav.h"
#include "gameplay/world/stage_planes.h"

namespace vorn::gameplay {
namespace {

FloorRect rect(float x0, float z0, float x1, float z1, float y) {
    FloorRect f;
    f.set(-1, x0, z0, x1, z0, x1, z1, x0, z1, y);
    return f;
}

WallSegment wallSeg(float x0, float z0, float x1, float z1, float yMin = -1, float yMax = 3) {
    WallSegment w;
    w.set(x0, z0, x1, z1, yMin, yMax, 0.05f);
    return w;
}

PropBox propBox(float cx, float cz, float half, float height, int32_t prop) {
    PropBox b;
    b.centreX = cx;
    b.centreZ = cz;
    b.halfX = b.halfZ = half;
    b.height = height;
    b.prop = prop;
    return b;
}

// A ground floor from x 0 to 12 and z 0 to 4, the way the tests walk along.
StagePlanes corridor() {
    StagePlanes p;
    p.addFloor(rect(0, 0, 12, 4, 0));
    return p;
}

const AutoNav::BreakableTest kNone = [](int32_t) { return false; };

bool anyStepAt(const std::vector<AutoNav::Step>& steps, float y) {
    return std::any_of(steps.begin(), steps.end(), [y](const AutoNav::Step& s) { return std::fabs(s.y - y) < 0.01f; });
}

int climbs(const std::vector<AutoNav::Step>& steps) {
    return int(std::count_if(steps.begin(), steps.end(), [](const AutoNav::Step& s) { return s.climb; }));
}

TEST(AutoNav, NoFloorsAndNoWallsMakeNoGridAndEveryPlanAnswersFalse) {
    StagePlanes empty;
    AutoNav nav;
    nav.build(empty, kNone, {});
    EXPECT_FALSE(nav.hasGrid());
    std::vector<AutoNav::Step> steps{{}};
    bool reached = true;
    EXPECT_FALSE(nav.plan({0, 0, 0}, -1, {1, 0, 1}, -2, steps, reached));
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(reached);
    EXPECT_FALSE(nav.planWhere(
        {0, 0, 0}, -1, [](const Vec3&) { return true; }, steps, reached));
}

TEST(AutoNav, TheGridCoversTheFloorsWithAMarginInsideTheBox) {
    StagePlanes p = corridor();
    AutoNav nav;
    nav.build(p, kNone, {});
    ASSERT_TRUE(nav.hasGrid());
    EXPECT_FLOAT_EQ(nav.cellSize(), 0.3f);
    EXPECT_FLOAT_EQ(nav.originX(), -3);
    EXPECT_FLOAT_EQ(nav.originZ(), -3);
    EXPECT_EQ(nav.columns(), 60); // 18 / 0.3
    EXPECT_EQ(nav.rows(), 34);    // ceil(10 / 0.3)
    // The box cuts the margin off.
    AutoNav boxed;
    boxed.build(p, kNone, {-1, -1, 20, 20});
    EXPECT_FLOAT_EQ(boxed.originX(), -1);
    EXPECT_EQ(boxed.cellAt(-1.5f, 1), -1);
    EXPECT_GE(boxed.cellAt(-0.5f, 1), 0);
}

TEST(AutoNav, ALongStageKeepsTo260CellsAlongItsLongerSide) {
    StagePlanes p;
    p.addFloor(rect(0, 0, 400, 6, 0));
    AutoNav nav;
    nav.build(p, kNone, {});
    ASSERT_TRUE(nav.hasGrid());
    // About 260: the division may round up by one.
    EXPECT_LE(nav.columns(), AutoNav::kMaxCellsPerSide + 1);
    EXPECT_GE(nav.columns(), AutoNav::kMaxCellsPerSide);
    EXPECT_GE(float(nav.columns()) * nav.cellSize(), 406.0f);
    EXPECT_NEAR(nav.cellSize(), 406.0f / 260.0f, 1e-4f);
    std::vector<AutoNav::Step> steps;
    bool reached = false;
    ASSERT_TRUE(nav.plan({1, 0, 3}, 0, {399, 0, 3}, -2, steps, reached));
    EXPECT_TRUE(reached);
    ASSERT_FALSE(steps.empty());
    EXPECT_NEAR(steps.back().x, 399, 0.8f);
}

TEST(AutoNav, APointOutsideTheGridAnswersFalseAndAGoalCloseByNeedsNoSteps) {
    StagePlanes p = corridor();
    AutoNav nav;
    nav.build(p, kNone, {});
    std::vector<AutoNav::Step> steps;
    bool reached = false;
    EXPECT_FALSE(nav.plan({-50, 0, 2}, -1, {5, 0, 2}, -2, steps, reached));
    EXPECT_TRUE(nav.plan({5, 0, 2}, 0, {5.3f, 0, 2.2f}, -2, steps, reached));
    EXPECT_TRUE(reached);
    EXPECT_TRUE(steps.empty());
}

TEST(AutoNav, AGoalOutsideTheGridIsReachedOnlyWithinReachOfACellCentre) {
    StagePlanes p = corridor();
    AutoNav nav;
    nav.build(p, kNone, {});
    std::vector<AutoNav::Step> steps;
    bool reached = true;
    // 6 beyond the grid's edge at x 15: steered towards, never reached.
    ASSERT_TRUE(nav.plan({1, 0, 2}, 0, {21, 0, 2}, -2, steps, reached));
    EXPECT_FALSE(reached);
    ASSERT_FALSE(steps.empty());
    EXPECT_GT(steps.back().x, 14);
    // Just beyond: the last column's centre lies within 0.8 of it.
    ASSERT_TRUE(nav.plan({1, 0, 2}, 0, {15.5f, 0, 2}, -2, steps, reached));
    EXPECT_TRUE(reached);
}

TEST(AutoNav, LevelsComeFromTheFloorsOverACell) {
    StagePlanes p;
    p.addFloor(rect(2, 0, 4, 4, 1.0f));  // a crate top: the ground stays under it
    p.addFloor(rect(6, 0, 8, 4, 2.0f));  // a balcony: no ground under it
    p.addFloor(rect(6, 0, 8, 4, 2.03f)); // within 0.05 of it: one level
    p.addFloor(rect(10, 0, 12, 4, 0.02f));
    AutoNav nav;
    nav.build(p, kNone, {});
    const int32_t crate = nav.cellAt(3, 2), balcony = nav.cellAt(7, 2), mat = nav.cellAt(11, 2);
    ASSERT_EQ(nav.levelCount(crate), 2);
    EXPECT_EQ(nav.level(crate, 0).floor, -1);
    EXPECT_EQ(nav.level(crate, 1).floor, 0);
    EXPECT_FLOAT_EQ(nav.level(crate, 1).height, 1.0f);
    EXPECT_EQ(nav.levelOfFloor(crate, 0), 1);
    EXPECT_EQ(nav.levelOfFloor(crate, 2), -1);
    ASSERT_EQ(nav.levelCount(balcony), 1);
    EXPECT_FLOAT_EQ(nav.level(balcony, 0).height, 2.0f);
    EXPECT_EQ(nav.level(balcony, 0).floor, 1);
    // A mat on the ground and the ground: one level, the lower.
    ASSERT_EQ(nav.levelCount(mat), 1);
    EXPECT_EQ(nav.level(mat, 0).floor, -1);
    // Off every floor but inside the margin: the bare ground.
    const int32_t margin = nav.cellAt(0, 2);
    ASSERT_EQ(nav.levelCount(margin), 1);
    EXPECT_EQ(nav.level(margin, 0).floor, -1);
}

// Onto a ledge: up to 0.45 is a walk, up to 1.6 a climb (flagged), beyond that out of reach.
struct ClimbCase {
    float height;
    bool reached;
    int climbs;
};

class AutoNavClimb : public ::testing::TestWithParam<ClimbCase> {};

TEST_P(AutoNavClimb, ALedgeIsWalkedClimbedOrOutOfReach) {
    const ClimbCase c = GetParam();
    StagePlanes p = corridor();
    p.addFloor(rect(6, 0, 12, 4, c.height));
    AutoNav nav;
    nav.build(p, kNone, {});
    std::vector<AutoNav::Step> steps;
    bool reached = false;
    ASSERT_TRUE(nav.plan({1, 0, 2}, 0, {10, c.height, 2}, 1, steps, reached));
    EXPECT_EQ(reached, c.reached);
    if (!c.reached) {
        // As close as it got, on the ground.
        ASSERT_FALSE(steps.empty());
        EXPECT_NE(steps.back().floor, 1);
        EXPECT_FLOAT_EQ(steps.back().y, 0);
        return;
    }
    // The ground stays under a ledge this low: the climb may come anywhere on the way, but
    // it is the step onto the ledge that carries the flag.
    EXPECT_EQ(climbs(steps), c.climbs);
    const auto up = std::find_if(steps.begin(), steps.end(), [](const AutoNav::Step& s) { return s.floor == 1; });
    ASSERT_NE(up, steps.end());
    EXPECT_EQ(up->climb, c.climbs == 1);
    EXPECT_EQ(steps.back().floor, 1);
}

INSTANTIATE_TEST_SUITE_P(Heights, AutoNavClimb,
                         ::testing::Values(ClimbCase{0.3f, true, 0}, ClimbCase{0.45f, true, 0},
                                           ClimbCase{0.8f, true, 1}, ClimbCase{1.6f, true, 1},
                                           ClimbCase{1.7f, false, 0}));

// A climb costs 2 more than the walk: stairs a little way off are taken instead, stairs far
// off are not.
TEST(AutoNav, AClimbCostsTwoMoreThanWalkingRoundToStairs) {
    for (const auto& [stairsZ, climbed] : {std::pair{6.0f, false}, std::pair{13.0f, true}}) {
        StagePlanes p;
        p.addFloor(rect(0, 0, 12, 16, 0));
        p.addFloor(rect(6, 0, 12, 16, 1.0f));
        // Stairs against the ledge: 0.35 and 0.7.
        p.addFloor(rect(5, stairsZ - 0.5f, 5.5f, stairsZ + 0.5f, 0.35f));
        p.addFloor(rect(5.5f, stairsZ - 0.5f, 6, stairsZ + 0.5f, 0.7f));
        AutoNav nav;
        nav.build(p, kNone, {});
        std::vector<AutoNav::Step> steps;
        bool reached = false;
        ASSERT_TRUE(nav.plan({2, 0, 5}, 0, {9, 1, 5}, 1, steps, reached));
        ASSERT_TRUE(reached);
        EXPECT_EQ(climbs(steps) > 0, climbed) << "stairs at z " << stairsZ;
        EXPECT_EQ(anyStepAt(steps, 0.7f), !climbed) << "stairs at z " << stairsZ;
    }
}

// A drop of more than 1.5 costs 1 more: from a roof of 2.0 the way down goes over a ledge a
// little to the side; from a roof of 1.4 it drops straight down.
TEST(AutoNav, ADropOfMoreThanOneAndAHalfCostsOneMore) {
    for (const auto& [roof, overLedge] : {std::pair{2.0f, true}, std::pair{1.4f, false}}) {
        StagePlanes p;
        p.addFloor(rect(-6, -2, 6, 10, 0));
        p.addFloor(rect(-1, -1, 1, 1, roof));
        p.addFloor(rect(0.6f, 1, 3, 2, 0.7f));
        AutoNav nav;
        nav.build(p, kNone, {});
        std::vector<AutoNav::Step> steps;
        bool reached = false;
        ASSERT_TRUE(nav.plan({0, roof, 0}, 1, {0, 0, 6}, 0, steps, reached));
        ASSERT_TRUE(reached);
        EXPECT_EQ(anyStepAt(steps, 0.7f), overLedge) << "roof " << roof;
        EXPECT_EQ(climbs(steps), 0);
    }
}

TEST(AutoNav, ABalconyOutOfReachIsNotReachedAndTheStepsEndBelowIt) {
    StagePlanes p = corridor();
    p.addFloor(rect(8, 0, 12, 4, 2.5f));
    AutoNav nav;
    nav.build(p, kNone, {});
    std::vector<AutoNav::Step> steps;
    bool reached = true;
    ASSERT_TRUE(nav.plan({1, 0, 2}, 0, {10, 2.5f, 2}, 1, steps, reached));
    EXPECT_FALSE(reached);
    ASSERT_FALSE(steps.empty());
    EXPECT_FLOAT_EQ(steps.back().y, 0);
    // Any point of the balcony, through the test: nothing found, no steps.
    ASSERT_TRUE(nav.planWhere(
        {1, 0, 2}, 0, [](const Vec3& q) { return q.y > 2; }, steps, reached));
    EXPECT_FALSE(reached);
    EXPECT_TRUE(steps.empty());
    // Down from it is fine.
    ASSERT_TRUE(nav.plan({10, 2.5f, 2}, 1, {1, 0, 2}, -2, steps, reached));
    EXPECT_TRUE(reached);
}

TEST(AutoNav, AWallAcrossTheWayBlocksTheExitUnlessItIsLow) {
    for (const auto& [top, through] : {std::pair{3.0f, false}, std::pair{0.3f, true}}) {
        StagePlanes p = corridor();
        p.addWall(0, wallSeg(6, -5, 6, 9, -1, top));
        AutoNav nav;
        // The box keeps the grid within the wall's length: no way round its ends.
        nav.build(p, kNone, {-3, -3, 15, 7});
        std::vector<AutoNav::Step> steps;
        bool reached = !through;
        ASSERT_TRUE(nav.plan({1, 0, 2}, 0, {10, 0, 2}, -2, steps, reached));
        EXPECT_EQ(reached, through) << "wall top " << top;
        if (!through) {
            ASSERT_FALSE(steps.empty());
            EXPECT_LT(steps.back().x, 6);
            EXPECT_GT(steps.back().x, 5);
        }
        // The wall's band between a cell at its foot and the next one over.
        const int32_t foot = nav.cellAt(5.85f, 2);
        EXPECT_FLOAT_EQ(nav.wallBand(foot, 0).second, top);
        EXPECT_FLOAT_EQ(nav.wallBand(foot, 1).second, -1e9f);
        EXPECT_TRUE(nav.wallBetween({1, 0, 2}, {10, 0, 2}, top - 0.1f));
        EXPECT_FALSE(nav.wallBetween({1, 0, 2}, {5, 0, 2}, top - 0.1f));
    }
}

TEST(AutoNav, AGapInAWallIsFound) {
    StagePlanes p = corridor();
    p.addWall(0, wallSeg(6, -5, 6, 3));
    AutoNav nav;
    nav.build(p, kNone, {});
    std::vector<AutoNav::Step> steps;
    bool reached = false;
    ASSERT_TRUE(nav.plan({1, 0, 1}, 0, {10, 0, 1}, -2, steps, reached));
    EXPECT_TRUE(reached);
    // Through the gap above z 3.
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const AutoNav::Step& s) { return s.z > 3; }));
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_FALSE(nav.wallBetween({steps[i - 1].x, 0, steps[i - 1].z}, steps[i], 1)) << "step " << i;
}

// A crate across the way: a solid one blocks, a breakable one blocks unless the search goes
// through breakables, where the step at the crate names it.
TEST(AutoNav, ABreakableCrateBlocksUnlessTheSearchGoesThroughBreakables) {
    StagePlanes p;
    p.addFloor(rect(0, 0, 12, 1.2f, 0));
    // Walled in on every side.
    p.addWall(0, wallSeg(-0.1f, 0, 12.1f, 0));
    p.addWall(0, wallSeg(-0.1f, 1.2f, 12.1f, 1.2f));
    p.addWall(0, wallSeg(0, -0.1f, 0, 1.3f));
    p.addWall(0, wallSeg(12, -0.1f, 12, 1.3f));
    p.addBox(propBox(6, 0.6f, 0.6f, 1.0f, 4));
    AutoNav nav;
    const AutoNav::BreakableTest crateFour = [](int32_t prop) { return prop == 4; };
    nav.build(p, crateFour, {});
    EXPECT_EQ(nav.breakableObstacles(), std::vector<int32_t>{4});
    const int32_t at = nav.cellAt(6, 0.6f);
    EXPECT_TRUE(nav.anyPropAt(at, 0));
    EXPECT_FALSE(nav.solidPropAt(at, 0));
    EXPECT_EQ(nav.breakableAt({6.9f, 0, 0.6f}), 4);
    EXPECT_EQ(nav.breakableAt({7.0f, 0, 0.6f}), -1);

    std::vector<AutoNav::Step> steps;
    bool reached = true;
    ASSERT_TRUE(nav.plan({1, 0, 0.6f}, 0, {11, 0, 0.6f}, -2, steps, reached));
    EXPECT_FALSE(reached);
    nav.throughBreakables = true;
    ASSERT_TRUE(nav.plan({1, 0, 0.6f}, 0, {11, 0, 0.6f}, -2, steps, reached));
    nav.throughBreakables = false;
    EXPECT_TRUE(reached);
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const AutoNav::Step& s) {
        return nav.breakableAt({s.x, s.y, s.z}) == 4;
    }));

    // The same crate, not breakable: no way through either way.
    AutoNav solid;
    solid.build(p, kNone, {});
    EXPECT_TRUE(solid.solidPropAt(at, 0));
    solid.throughBreakables = true;
    ASSERT_TRUE(solid.plan({1, 0, 0.6f}, 0, {11, 0, 0.6f}, -2, steps, reached));
    EXPECT_FALSE(reached);
}

TEST(AutoNav, AFighterInsideABoxWalksOutOfIt) {
    StagePlanes p = corridor();
    p.addBox(propBox(3, 2, 1.0f, 1.0f, 0));
    AutoNav nav;
    nav.build(p, kNone, {});
    std::vector<AutoNav::Step> steps;
    bool reached = false;
    ASSERT_TRUE(nav.plan({3, 0, 2}, 0, {10, 0, 2}, -2, steps, reached));
    EXPECT_TRUE(reached);
}

TEST(AutoNav, TheGridIsBuiltAgainOnlyWhenWhatItIsBuiltFromChanges) {
    StagePlanes p = corridor();
    p.addBox(propBox(3, 2, 0.5f, 1, 0));
    AutoNav nav;
    bool breakable = false;
    const AutoNav::BreakableTest test = [&](int32_t) { return breakable; };
    EXPECT_TRUE(nav.build(p, test, {}));
    const uint64_t first = nav.fingerprint();
    EXPECT_FALSE(nav.build(p, test, {}));
    // What the test answers is no part of the fingerprint.
    breakable = true;
    EXPECT_FALSE(nav.build(p, test, {}));
    EXPECT_EQ(nav.builds(), 1);

    p.boxes[0].centreX = 4;
    EXPECT_TRUE(nav.build(p, test, {}));
    EXPECT_NE(nav.fingerprint(), first);
    EXPECT_EQ(nav.breakableObstacles().size(), 1u);
    EXPECT_TRUE(nav.build(p, test, {-10, -10, 10, 10})); // another box
    p.addWall(0, wallSeg(1, 1, 2, 2));
    EXPECT_TRUE(nav.build(p, test, {-10, -10, 10, 10}));
    p.floors[0].maxX = 11;
    EXPECT_TRUE(nav.build(p, test, {-10, -10, 10, 10}));
    // The same contents in another table: built again.
    const StagePlanes copy = p;
    EXPECT_TRUE(nav.build(copy, test, {-10, -10, 10, 10}));
    EXPECT_EQ(nav.builds(), 6);
}

TEST(AutoNav, PlanWhereFindsTheNearestPointThatTheTestAccepts) {
    StagePlanes p = corridor();
    AutoNav nav;
    nav.build(p, kNone, {});
    std::vector<AutoNav::Step> steps;
    bool reached = false;
    ASSERT_TRUE(nav.planWhere(
        {1, 0, 2}, 0, [](const Vec3& q) { return q.x > 8 || q.x < -1; }, steps, reached));
    EXPECT_TRUE(reached);
    ASSERT_FALSE(steps.empty());
    EXPECT_LT(steps.back().x, -1); // 2.3 away, not 7
}

} // namespace
} // namespace vorn::gameplay
