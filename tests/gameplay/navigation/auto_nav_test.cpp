// The walkable grid over a stage's floors, walls and prop boxes, and the routes its search
// finds: levels, climbs and drops, walls and boxes in the way, goals out of reach, the size
// bound of long stages, and rebuilding only when what the grid is built from changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>
#include <tuple>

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

// Floors so far apart that their extent is beyond what a float holds: no grid, where the
// cell count came out of a division of infinities.
TEST(AutoNav, AnExtentBeyondTheFloatRangeMakesNoGrid) {
    StagePlanes p;
    p.addFloor(rect(-3e38f, -3e38f, -2.9e38f, -2.9e38f, 0));
    p.addFloor(rect(2.9e38f, 2.9e38f, 3e38f, 3e38f, 0));
    AutoNav nav;
    nav.build(p, kNone, {-3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f});
    EXPECT_FALSE(nav.hasGrid());
    std::vector<AutoNav::Step> steps;
    bool reached = true;
    EXPECT_FALSE(nav.plan({0, 0, 1}, -1, {1, 0, 1}, -2, steps, reached));
    EXPECT_FALSE(reached);
    // The same floors inside an ordinary box make the box's grid.
    nav.build(p, kNone, {});
    EXPECT_TRUE(nav.hasGrid());
    EXPECT_LE(nav.columns(), AutoNav::kMaxCellsPerSide + 1);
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

// The search as plainly as it can be written: fresh arrays over every node of the grid, a
// queue of (estimate, node) pairs that takes a node again whenever its cost improves, and the
// moves worked out from the levels, prop bits and wall bands on the way. The estimate counts a
// diagonal step's extra cost as diagonalExtra; without an estimate (kNoEstimate) it is the plain
// least-cost search.
struct PlainResult {
    std::vector<AutoNav::Step> steps;
    bool reached = false;
    int closed = 0;
    float cost = 0;   // of the node the steps end at
    int32_t end = -1; // that node: cell x 6 + level
};

constexpr float kNoEstimate = -1;
// What the search's estimate counts for a diagonal step beyond a straight one.
constexpr float kDiagonalExtra = 0.414f;

// The estimate from a cell to the goal's cell.
float estimate(int32_t columns, float size, int32_t cell, int32_t goalColumn, int32_t goalRow, float diagonalExtra) {
    if (diagonalExtra == kNoEstimate) return 0;
    const int32_t dc = std::abs(cell % columns - goalColumn), dr = std::abs(cell / columns - goalRow);
    return (diagonalExtra * float(std::min(dr, dc)) + float(std::max(dr, dc))) * size;
}

PlainResult plainPlan(const AutoNav& nav, const StagePlanes& planes, const Vec3& from, int32_t fromFloor,
                      const Vec3& to, int32_t toFloor, bool throughBreakables, float diagonalExtra = kDiagonalExtra) {
    PlainResult r;
    const int32_t columns = nav.columns(), rows = nav.rows();
    const float size = nav.cellSize();
    const float gx = std::clamp(to.x, nav.originX(), nav.originX() + float(columns) * size - 0.01f);
    const float gz = std::clamp(to.z, nav.originZ(), nav.originZ() + float(rows) * size - 0.01f);
    const int32_t goalColumn = std::clamp(int32_t(std::floor((gx - nav.originX()) / size)), 0, columns - 1);
    const int32_t goalRow = std::clamp(int32_t(std::floor((gz - nav.originZ()) / size)), 0, rows - 1);
    auto heuristic = [&](int32_t cell) { return estimate(columns, size, cell, goalColumn, goalRow, diagonalExtra); };
    auto highestAtMost = [&](int32_t cell, float y) {
        int32_t best = -1;
        for (int32_t i = 0; i < nav.levelCount(cell) && nav.level(cell, i).height <= y; ++i) best = i;
        return best;
    };
    const int32_t start = nav.cellAt(from.x, from.z);
    if (start < 0 || nav.levelCount(start) == 0) return r;
    int32_t startLevel = nav.levelOfFloor(start, fromFloor);
    if (startLevel < 0) startLevel = highestAtMost(start, from.y - 0.6f);
    if (startLevel < 0 || (fromFloor == -1 && nav.levelOfFloor(start, -1) < 0)) return r;

    const size_t nodes = size_t(columns) * size_t(rows) * 6;
    std::vector<float> cost(nodes, 1e30f);
    std::vector<int32_t> parent(nodes, -1);
    std::vector<char> climbed(nodes, 0), closed(nodes, 0);
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    const int32_t startNode = start * 6 + startLevel;
    cost[size_t(startNode)] = 0;
    open.push({heuristic(start), startNode});
    const float startY = nav.level(start, startLevel).height;
    for (int32_t d = 0; d < 8; ++d) {
        const int32_t c = start % columns + kNavDirectionSteps[d][0], w = start / columns + kNavDirectionSteps[d][1];
        if (c < 0 || c >= columns || w < 0 || w >= rows) continue;
        const int32_t n = c + w * columns;
        const int32_t l = highestAtMost(n, startY + 0.45f);
        if (l < 0 || nav.anyPropAt(n, l)) continue;
        const float h = nav.level(n, l).height + 0.9f;
        if (planes.segmentHitsWall(0, {from.x, h, from.z}, {nav.centreX(n), h, nav.centreZ(n)}, -1)) continue;
        cost[size_t(n * 6 + l)] = 0;
        open.push({heuristic(n), n * 6 + l});
    }
    int32_t best = startNode, found = -1;
    float bestHeuristic = heuristic(start) + 1;
    auto blocked = [&](int32_t cell, int32_t l) {
        return throughBreakables ? nav.solidPropAt(cell, l) : nav.anyPropAt(cell, l);
    };
    auto inside = [](float y, std::pair<float, float> band) { return y > band.first && y < band.second; };
    while (!open.empty()) {
        const int32_t node = open.top().second;
        open.pop();
        if (closed[size_t(node)]) continue;
        closed[size_t(node)] = 1;
        if (++r.closed > AutoNav::kMaxClosed) break;
        const int32_t cell = node / 6, index = node % 6;
        const float y = nav.level(cell, index).height;
        if (heuristic(cell) < bestHeuristic) {
            best = node;
            bestHeuristic = heuristic(cell);
        }
        const float gdx = nav.centreX(cell) - to.x, gdz = nav.centreZ(cell) - to.z;
        if ((toFloor == -2 || nav.level(cell, index).floor == toFloor) && gdx * gdx + gdz * gdz < 0.64f) {
            found = node;
            break;
        }
        for (int32_t d = 0; d < 8; ++d) {
            const int32_t c = cell % columns + kNavDirectionSteps[d][0], w = cell / columns + kNavDirectionSteps[d][1];
            if (c < 0 || c >= columns || w < 0 || w >= rows) continue;
            const int32_t n = c + w * columns;
            for (int move = 0; move < 2; ++move) {
                const bool climb = move == 1;
                const int32_t l = highestAtMost(n, y + (climb ? 1.6f : 0.45f));
                if (l < 0) continue;
                const float ny = nav.level(n, l).height;
                if (climb && !(ny > y + 0.45f)) continue;
                const float a = climb ? ny : std::max(ny, y);
                const float b = climb ? std::max(ny + 0.9f, y + 2.1f) : a + 0.9f;
                if (inside(b, nav.wallBand(cell, d)) || inside(a + 0.9f, nav.wallBand(cell, d))) continue;
                if (blocked(n, l) && !blocked(cell, index) && !(ny <= y - 0.9f)) continue;
                const int32_t target = n * 6 + l;
                if (closed[size_t(target)]) continue;
                const float next = cost[size_t(node)] + size * (d < 4 ? 1.0f : 1.4142f) + (climb ? 2.0f : 0.0f) +
                                   (ny < y - 1.5f ? 1.0f : 0.0f);
                if (next < cost[size_t(target)]) {
                    cost[size_t(target)] = next;
                    parent[size_t(target)] = node;
                    climbed[size_t(target)] = climb;
                    open.push({next + heuristic(n), target});
                }
            }
        }
    }
    r.reached = found >= 0;
    r.end = r.reached ? found : best;
    r.cost = cost[size_t(r.end)];
    for (int32_t node = r.reached ? found : best; node >= 0 && cost[size_t(node)] > 0; node = parent[size_t(node)]) {
        const AutoNav::Level& l = nav.level(node / 6, node % 6);
        r.steps.push_back(
            {nav.centreX(node / 6), l.height, nav.centreZ(node / 6), l.floor, climbed[size_t(node)] != 0});
    }
    std::reverse(r.steps.begin(), r.steps.end());
    return r;
}

// A yard of raised floors, ledges, walls with gaps and crates, some of them breakable.
StagePlanes yard() {
    StagePlanes p;
    p.addFloor(rect(0, 0, 30, 20, 0));
    p.addFloor(rect(4, 3, 9, 8, 0.4f));
    p.addFloor(rect(9, 3, 13, 8, 1.2f));
    p.addFloor(rect(13, 3, 17, 8, 2.5f)); // two floors within reach of no climb from the ground
    p.addFloor(rect(18, 10, 26, 18, 3.0f));
    p.addFloor(rect(20, 12, 24, 16, 1.7f)); // below the higher floor: a level of its own
    p.addWall(0, wallSeg(2, 10, 16, 10));
    p.addWall(0, wallSeg(17.5f, 10, 28, 10));
    p.addWall(0, wallSeg(16, 12, 16, 20, -1, 0.5f)); // low enough to be climbed over
    p.addWall(0, wallSeg(6, 12, 12, 17));
    for (int i = 0; i < 6; ++i) p.addBox(propBox(3.0f + float(i) * 4.5f, 14, 0.6f, 1.0f, i));
    return p;
}

struct Trip {
    Vec3 from, to;
    int32_t toFloor;
    bool throughBreakables;
};

// Trips across the yard, to every kind of goal floor, some of them through the breakables.
std::vector<Trip> yardTrips() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(-1, 31), z(-1, 21);
    std::vector<Trip> trips;
    for (int trip = 0; trip < 160; ++trip) {
        const Vec3 from{x(random), 4, z(random)}, to{x(random), 0, z(random)};
        const int32_t floors[] = {-2, -1, 0, 2};
        trips.push_back({from, to, floors[trip % 4], trip % 3 == 0});
    }
    return trips;
}

bool planTrip(AutoNav& nav, const Trip& t, std::vector<AutoNav::Step>& steps, bool& reached) {
    nav.throughBreakables = t.throughBreakables;
    const bool planned = nav.plan(t.from, -2, t.to, t.toFloor, steps, reached);
    nav.throughBreakables = false;
    return planned;
}

TEST(AutoNav, TheSearchFindsTheRoutesOfAPlainSearchOverFreshArrays) {
    const StagePlanes p = yard();
    AutoNav nav;
    nav.build(p, [](int32_t prop) { return prop % 2 == 0; }, {});
    ASSERT_TRUE(nav.hasGrid());
    int reachedCount = 0, unreached = 0, trip = 0;
    std::vector<AutoNav::Step> steps;
    for (const Trip& t : yardTrips()) {
        bool reached = false;
        const bool planned = planTrip(nav, t, steps, reached);
        const PlainResult plain = plainPlan(nav, p, t.from, -2, t.to, t.toFloor, t.throughBreakables);
        ASSERT_EQ(planned, nav.cellAt(t.from.x, t.from.z) >= 0) << "trip " << trip;
        ASSERT_EQ(reached, plain.reached) << "trip " << trip;
        ASSERT_EQ(steps.size(), plain.steps.size()) << "trip " << trip;
        for (size_t i = 0; i < steps.size(); ++i) {
            const auto key = [](const AutoNav::Step& s) { return std::tuple(s.x, s.y, s.z, s.floor, s.climb); };
            ASSERT_EQ(key(steps[i]), key(plain.steps[i])) << "trip " << trip << " step " << i;
        }
        if (planned && !steps.empty()) {
            EXPECT_EQ(nav.lastClosed(), plain.closed) << "trip " << trip;
        }
        if (planned && !steps.empty()) ++(reached ? reachedCount : unreached);
        ++trip;
    }
    // The trips take both outcomes, and climbs among them.
    EXPECT_GT(reachedCount, 40);
    EXPECT_GT(unreached, 5);
}

// Goals at and beyond the grid's edges, near enough to a border cell's centre or not, and far
// away: reached, steps and closed nodes as the plain search has them.
TEST(AutoNav, GoalsAtAndBeyondTheEdgesAreReachedAsThePlainSearchReachesThem) {
    const StagePlanes p = corridor(); // a grid from (-3, -3) to (15, 7.2) of 0.3 cells
    AutoNav nav;
    nav.build(p, kNone, {});
    ASSERT_TRUE(nav.hasGrid());
    struct Case {
        Vec3 to;
        bool reached;
    };
    const Case cases[] = {
        {{15.5f, 0, 2}, true}, {{15.7f, 0, 2}, false},     {{-3.5f, 0, 2}, true},     {{-3.7f, 0, 2}, false},
        {{6, 0, 7.8f}, true},  {{6, 0, 7.9f}, false},      {{-3.4f, 0, -3.4f}, true}, {{15.6f, 0, 7.6f}, false},
        {{1e9f, 0, 2}, false}, {{-1e9f, 0, -1e9f}, false}, {{6, 0, 1e9f}, false},     {{14.8f, 0, 6.8f}, true},
    };
    std::vector<AutoNav::Step> steps;
    for (const Case& c : cases) {
        bool reached = !c.reached;
        ASSERT_TRUE(nav.plan({1, 1, 2}, -2, c.to, -2, steps, reached));
        const PlainResult plain = plainPlan(nav, p, {1, 1, 2}, -2, c.to, -2, false);
        EXPECT_EQ(reached, c.reached) << c.to.x << ", " << c.to.z;
        EXPECT_EQ(plain.reached, c.reached) << c.to.x << ", " << c.to.z;
        EXPECT_EQ(steps.size(), plain.steps.size()) << c.to.x << ", " << c.to.z;
        EXPECT_EQ(nav.lastClosed(), plain.closed) << c.to.x << ", " << c.to.z;
    }
}

// The estimate never counts more than a way costs, so the routes found cost the least a
// route to the goal can cost, give or take how far the goal's cell lies from the goal node
// that the least-cost search reaches (the estimate is measured to the goal's cell, while any
// node within reach of the goal point ends the search). The goal is reached exactly when the
// least-cost search reaches it.
TEST(AutoNav, TheRoutesCostTheLeast) {
    const StagePlanes p = yard();
    AutoNav nav;
    nav.build(p, [](int32_t prop) { return prop % 2 == 0; }, {});
    ASSERT_TRUE(nav.hasGrid());
    int compared = 0, trip = 0;
    std::vector<AutoNav::Step> steps;
    for (const Trip& t : yardTrips()) {
        bool reached = false;
        const int tripIndex = trip++;
        if (!planTrip(nav, t, steps, reached)) continue;
        const PlainResult search = plainPlan(nav, p, t.from, -2, t.to, t.toFloor, t.throughBreakables);
        const PlainResult least = plainPlan(nav, p, t.from, -2, t.to, t.toFloor, t.throughBreakables, kNoEstimate);
        ASSERT_EQ(reached, least.reached) << "trip " << tripIndex;
        if (!reached) continue;
        ++compared;
        const int32_t columns = nav.columns();
        const int32_t goal =
            nav.cellAt(std::clamp(t.to.x, nav.originX(), nav.originX() + float(columns) * nav.cellSize() - 0.01f),
                       std::clamp(t.to.z, nav.originZ(), nav.originZ() + float(nav.rows()) * nav.cellSize() - 0.01f));
        const float slack =
            estimate(columns, nav.cellSize(), least.end / 6, goal % columns, goal / columns, kDiagonalExtra);
        EXPECT_GE(search.cost, least.cost - 1e-3f) << "trip " << tripIndex;
        EXPECT_LE(search.cost, least.cost + slack + 1e-3f) << "trip " << tripIndex;
    }
    EXPECT_GT(compared, 40);
}

} // namespace
} // namespace vorn::gameplay
