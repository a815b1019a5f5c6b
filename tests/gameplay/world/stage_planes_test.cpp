/*
 * Checks the collision table's geometry and queries against small scenes whose results can be
 * worked out by hand. A test that needs a table fills its own, so none depends on another. The
 * order of adding matters within a test, because queries return or skip planes by index. Several
 * tests walk an array of cases and print the one that fails. The last ones cover sliding, where
 * slideMove tries its steps against a table and hands its turning state back through the mode
 * argument.
 */
#include "gameplay/world/stage_planes.h"

#include <cmath>

#include <gtest/gtest.h>

#include "gameplay/world/full_planes.h"

using namespace vorn;
using namespace vorn::gameplay;
using vorn::test::wall;

namespace {

constexpr float kPi = 3.14159265f;

// Passes the corners in ring order. The default owner of −1 marks a floor of the stage itself, the
// only kind highestFloorIn counts.
FloorRect rect(float x0, float z0, float x1, float z1, float y, int32_t owner = -1) {
    FloorRect f;
    f.set(owner, x0, z0, x1, z0, x1, z1, x0, z1, y);
    return f;
}

PropBox box(float cx, float cz, float half, float height, float clearance) {
    PropBox b;
    b.centreX = cx;
    b.centreZ = cz;
    b.halfX = b.halfZ = half;
    b.height = height;
    b.clearance = clearance;
    return b;
}

} // namespace

TEST(StagePlanes, QuadCornersInAnyOrderGiveTheSameRectangle) {
    const float xs[4] = {-1, 3, 3, -1}, zs[4] = {2, 2, 5, 5};
    // The last two orders start across a diagonal, from corner 2 to 0 and from 1 to 3, so the
    // bounds must come from the smallest and largest coordinates, not from fixed places in the
    // argument list.
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}};
    for (const auto& o : orders) {
        FloorRect f;
        f.set(7, xs[o[0]], zs[o[0]], xs[o[1]], zs[o[1]], xs[o[2]], zs[o[2]], xs[o[3]], zs[o[3]], 1.5f);
        EXPECT_EQ(f.minX, -1);
        EXPECT_EQ(f.maxX, 3);
        EXPECT_EQ(f.minZ, 2);
        EXPECT_EQ(f.maxZ, 5);
        EXPECT_EQ(f.y, 1.5f);
        EXPECT_EQ(f.owner, 7);
    }
}

TEST(StagePlanes, FloorUnderAtTheEdgeMargins) {
    StagePlanes p;
    p.addFloor(rect(0, 0, 2, 2, 1));
    struct Case {
        Vec3 point;
        int floor;
    } cases[] = {
        {{1, 1.5f, 1}, 0},       {{2.04f, 1.5f, 1}, 0}, {{2.06f, 1.5f, 1}, -1}, {{-0.04f, 1.5f, 1}, 0},
        {{-0.06f, 1.5f, 1}, -1}, {{1, 1.5f, 2.04f}, 0}, {{1, 1.5f, 2.06f}, -1}, {{1, 1.5f, -0.04f}, 0},
        {{1, 1.5f, -0.06f}, -1}, {{1, 1, 1}, 0},        {{1, 0.999f, 1}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.floorUnder(0, c.point), c.floor) << c.point.x << ", " << c.point.y << ", " << c.point.z;
    // Both margins hold together, so a point just outside a corner is still inside.
    EXPECT_TRUE(planeRectContains(p.floors[0], 2.04f, -0.04f));
    EXPECT_FALSE(planeRectContains(p.floors[0], 2.06f, 1));
}

TEST(StagePlanes, FloorUnderTakesTheHighestBelowAndTheFirstOfEqualOnes) {
    StagePlanes p;
    p.addFloor(rect(0, 0, 4, 4, 0));    // 0
    p.addFloor(rect(0, 0, 4, 4, 0.5f)); // 1
    p.addFloor(rect(0, 0, 4, 4, 0.5f)); // 2, as high as 1
    p.addFloor(rect(0, 0, 4, 4, 3));    // 3, above the point
    EXPECT_EQ(p.floorUnder(0, {1, 1, 1}), 1);
    // Swaps the list entries, not the floors: the tie now goes to floor 2, so list order decides
    // it, and the result is an index into floors, not a place in the list.
    std::swap(p.floorLists[0][1], p.floorLists[0][2]);
    EXPECT_EQ(p.floorUnder(0, {1, 1, 1}), 2);
    EXPECT_EQ(p.floorUnder(0, {1, 3.2f, 1}), 3);
    EXPECT_EQ(p.floorUnder(1, {1, 1, 1}), -1); // an empty list
}

TEST(StagePlanes, HighestFloorInCountsOnlyTheStagesOwnFloors) {
    StagePlanes p;
    p.addFloor(rect(0, 0, 4, 4, 2, /*owner*/ 5)); // a prop's top
    // With only a prop's top under the point, the fallback comes back unchanged.
    EXPECT_EQ(p.highestFloorIn(0, 1, 1, -1e30f), -1e30f);
    p.addFloor(rect(0, 0, 4, 4, 0.5f));
    // Lower than the floor before it and added later, so the answer of 0.5 at (1, 1) must be the
    // highest, not the last one found.
    p.addFloor(rect(0, 0, 2, 2, 0.25f));
    EXPECT_EQ(p.highestFloorIn(0, 1, 1, -1e30f), 0.5f);
    // The first floor taken replaces the fallback whatever its height.
    EXPECT_EQ(p.highestFloorIn(0, 3, 3, 100), 0.5f);
    EXPECT_EQ(p.highestFloorIn(0, 9, 9, 100), 100);
}

TEST(StagePlanes, TheTableRefusesToGrowPastItsCapacities) {
    StagePlanes p;
    for (int i = 0; i < kMaxFloors; ++i) ASSERT_TRUE(p.addFloor(rect(0, 0, 1, 1, 0)));
    EXPECT_FALSE(p.addFloor(rect(0, 0, 1, 1, 0)));
    // Spreads the 80 walls over four lists, 20 in each. The next one is refused although list 0
    // holds only those 20: the capacity belongs to the table, not to a list.
    for (int i = 0; i < kMaxWalls; ++i) ASSERT_TRUE(p.addWall(i % 4, wall(0, 0, 1, 0)));
    EXPECT_FALSE(p.addWall(0, wall(0, 0, 1, 0)));
    for (int i = 0; i < kMaxBoxes; ++i) ASSERT_TRUE(p.addBox(box(0, 0, 1, 1, 0)));
    EXPECT_FALSE(p.addBox(box(0, 0, 1, 1, 0)));
    // A refused add leaves the counts as they were.
    EXPECT_EQ(p.floorCount, 80);
    EXPECT_EQ(p.wallCount, 80);
    EXPECT_EQ(p.boxCount, 100);
    p.clear();
    // A floor at height 0 covered this point before clear, so −1 shows that the lists were emptied
    // too.
    EXPECT_EQ(p.floorUnder(0, {0.5f, 1, 0.5f}), -1);
}

TEST(StagePlanes, WallSegmentGeometry) {
    WallSegment w;
    ASSERT_TRUE(w.set(0, 0, 4, 0, -1, 3, 0.2f));
    EXPECT_FLOAT_EQ(w.length, 4);
    EXPECT_FLOAT_EQ(w.normalX, 0);
    EXPECT_FLOAT_EQ(w.normalZ, 1);
    EXPECT_FLOAT_EQ(w.lineNz, 1);
    EXPECT_FLOAT_EQ(w.halfDx, 2);
    // spans looks only at the place along the wall, so the distance of 5 to its side plays no
    // part. With one end left out, a point at the joint of two walls laid end to end belongs to
    // just one of them.
    EXPECT_TRUE(w.spans(0, 5));  // the start is included
    EXPECT_FALSE(w.spans(4, 5)); // the end is not
    EXPECT_TRUE(w.spans(3.9f, -2));
    EXPECT_FALSE(w.spans(-0.1f, 0));

    // A wall whose ends coincide has no direction. set reports that by returning false with length
    // 0, but still stores the height band.
    WallSegment d;
    EXPECT_FALSE(d.set(1, 1, 1, 1, -2, 5, 0.3f));
    EXPECT_EQ(d.length, 0);
    EXPECT_EQ(d.yMin, -2);
    EXPECT_EQ(d.yMax, 5);
}

// A hit needs the move to get nearer than the tolerance, from either side of the wall: with 0.2,
// ending at z 0.2 is clear and ending at 0.19 is a hit.
TEST(StagePlanes, SegmentHitsWallAtTheBandsEdge) {
    StagePlanes p;
    p.addWall(0, wall(-5, 0, 5, 0)); // normal towards +z, tolerance 0.2, band −1..3
    struct Case {
        Vec3 from, to;
        int skip;
        bool hit;
    } cases[] = {
        {{0, 1, 1}, {0, 1, 0.2f}, -1, false}, // ends exactly a tolerance short
        {{0, 1, 1}, {0, 1, 0.19f}, -1, true}, {{0, 1, 1}, {0, 1, -1}, -1, true},
        {{0, 1, -1}, {0, 1, 1}, -1, true},  // from the other side
        {{0, 1, 1}, {0, 2, 1}, -1, false},  // no length on the ground
        {{6, 1, 1}, {6, 1, -1}, -1, false}, // beside the wall's end
        {{0, 4, 1}, {0, 4, -1}, -1, false}, // above its height band
        {{0, 1, 1}, {0, 1, -1}, 0, false},  // the wall is skipped
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.segmentHitsWall(0, c.from, c.to, c.skip), c.hit) << c.from.z << " -> " << c.to.z;
}

TEST(StagePlanes, AMoveIntoACornerSlidesAlongTheFirstWallAndStopsAtTheSecond) {
    StagePlanes p;
    p.addWall(0, wall(-5, 0, 5, 0)); // the room lies at z > 0 ...
    p.addWall(0, wall(2, 5, 2, -5)); // ... and x < 2
    const Vec3 from{1, 1, 1};
    // The first wall lifts z from −1 to 0.2, its tolerance, and keeps x at 3. The second then cuts
    // x to 2 − 0.2 = 1.8. The target's height of 7 is above both walls' top of 3, yet they still
    // stop the move.
    Vec3 to{3, 7, -1};
    ASSERT_TRUE(p.segmentCrossesWall(0, from, to, -1));
    EXPECT_NEAR(to.x, 1.8f, 1e-5);
    EXPECT_NEAR(to.z, 0.2f, 1e-5);
    EXPECT_EQ(to.y, 7); // never changed
    // On the start's side of both walls, outside both bands.
    EXPECT_GE(to.z, 0.2f - 1e-5f);
    EXPECT_LE(to.x, 1.8f + 1e-5f);

    // A move that stays clear is left alone.
    Vec3 clear{0, 1, 3};
    // When nothing is crossed the target must come back untouched, as callers go on using it.
    EXPECT_FALSE(p.segmentCrossesWall(0, from, clear, -1));
    EXPECT_EQ(clear, (Vec3{0, 1, 3}));
}

TEST(StagePlanes, AWallThatDoesNotSpanTheStartIsACorner) {
    StagePlanes p;
    p.addWall(0, wall(2, 0, 5, 0));  // a short wall whose end lies ahead of the start
    p.addWall(0, wall(2, 5, 2, -5)); // and one across the way
    // The straight way crosses z 0 at x 2.5, on the short wall, but the start at x 1.5 lies before
    // that wall's end at 2, so spans fails for it. The long wall then cuts x alone and z stays at
    // −1.
    Vec3 to{3.5f, 1, -1};
    ASSERT_TRUE(p.segmentCrossesWall(0, {1.5f, 1, 1}, to, -1));
    // Stopped by the long wall only: the short one's end is passed.
    EXPECT_NEAR(to.x, 1.8f, 1e-5);
    EXPECT_NEAR(to.z, -1, 1e-5);
}

TEST(StagePlanes, AHeroIsNotStoppedByItsOwnSegment) {
    StagePlanes p;
    p.addWall(3, wall(-1, 3, 1, 3, 0.3f)); // hero 0
    p.addWall(3, wall(-1, 0, 1, 0, 0.3f)); // hero 1, lying across its own way
    const Vec3 from{0, 1, 0.5f};
    Vec3 own{0, 1, -1};
    // The last argument is the index of the wall to leave out, here hero 1's own. With −1 nothing
    // is left out, and the same move stops at that wall's tolerance of 0.3.
    EXPECT_FALSE(p.segmentCrossesWall(3, from, own, 1));
    EXPECT_EQ(own, (Vec3{0, 1, -1}));
    Vec3 stopped{0, 1, -1};
    EXPECT_TRUE(p.segmentCrossesWall(3, from, stopped, -1));
    EXPECT_NEAR(stopped.z, 0.3f, 1e-5);
}

// The two passes differ. The z pass looks at where the step ends in x: from 3 by −2.5 is 0.5,
// inside the box's range, so z is cut to 3.9 − 3 = 0.9. The x pass lets a step from z 3 to 4
// through uncut, though 4 is inside the z range, but cuts one from 3 to 7, which crosses all of
// it, to −1.1 + 3 = 1.9.
TEST(StagePlanes, BoxPushesCutTheStepAtTheClearance) {
    StagePlanes p;
    p.addBox(box(0, 5, 1, 1, 0.1f)); // x −1..1, z 4..6, up to 1; with clearance x −1.1..1.1, z 3.9..6.1
    struct Case {
        const char* what;
        Vec3 step, pos;
        float band, z, x;
    } cases[] = {
        {"straight in along z", {0, 0, 2.5f}, {0, 0.5f, 3}, 0.4f, 0.9f, 0},
        {"above the box and its band", {0, 0, 2.5f}, {0, 1.5f, 3}, 0.4f, 2.5f, 0},
        {"inside the band", {0, 0, 2.5f}, {0, 1.3f, 3}, 0.4f, 0.9f, 0},
        {"straight in along x", {2.5f, 0, 0}, {-3, 0.5f, 5}, 0.4f, 0, 1.9f},
        {"z pass: entering the x range from the side", {-2.5f, 0, 1}, {3, 0.5f, 3}, 0.4f, 0.9f, -2.5f},
        {"x pass: entering the z range only is not cut", {2.5f, 0, 1}, {-3, 0.5f, 3}, 0.4f, 0.9f, 2.5f},
        {"x pass: carried right across the z range", {2.5f, 0, 4}, {-3, 0.5f, 3}, 0.4f, 0.9f, 1.9f},
        {"inside the clearance, pushed back out", {0, 0, 0}, {0, 0.5f, 3.95f}, 0.4f, -0.05f, 0},
    };
    // Both passes get the same whole step; the z result is not fed into the x pass. The band is
    // added to the box's top, so 1 + 0.4 still catches a point at 1.3 but not one at 1.5. A point
    // already inside the clearance gets a push even from a zero step: 3.9 − 3.95 = −0.05.
    for (const Case& c : cases) {
        EXPECT_NEAR(p.wallPushZ(c.step, c.pos, c.band), c.z, 1e-5) << c.what;
        EXPECT_NEAR(p.wallPushX(c.step, c.pos, c.band), c.x, 1e-5) << c.what;
    }
}

TEST(StagePlanes, StepBlockedByBoxesAndWallsButNeverWhenClimbing) {
    StagePlanes p;
    p.addBox(box(0, 5, 1, 1, 0.1f));
    p.addWall(0, wall(-5, -2, 5, -2));
    p.addWall(1, wall(-5, 2, 5, 2)); // not list 0: not a step's concern
    // A rise of 0.6 is still blocked, one of 0.61 is let through.
    EXPECT_TRUE(p.stepBlocked({0, 0.6f, 2}, {0, 0.5f, 3}));
    EXPECT_FALSE(p.stepBlocked({0, 0.61f, 2}, {0, 0.5f, 3}));
    EXPECT_TRUE(p.stepBlocked({0, 0, -2}, {0, 0.5f, -1}));
    EXPECT_FALSE(p.stepBlocked({0, 0, 1}, {0, 0.5f, 1}));
    // The point is already within the wall's tolerance, 0.1 from it, so only the missing length
    // keeps this from being blocked.
    EXPECT_FALSE(p.stepBlocked({0, 0, 0}, {0, 0.5f, -1.9f})); // no length: no wall test
}

TEST(StagePlanes, SlideDirectionsAndSectors) {
    // Twelve directions, 30 degrees apart, start at −z and turn through −x, +z and +x. The
    // threshold is the square of half a step, 15 degrees in radians, or about 0.0685.
    const SlideDirections& t = slideDirections();
    EXPECT_NEAR(t.dirs[0].z, -1, 1e-6);
    EXPECT_NEAR(t.dirs[3].x, -1, 1e-6);
    EXPECT_NEAR(t.dirs[6].z, 1, 1e-6);
    EXPECT_NEAR(t.dirs[9].x, 1, 1e-6);
    EXPECT_NEAR(t.sectorThreshold, (kPi / 12) * (kPi / 12), 1e-6);
    struct Case {
        Vec3 v;
        int sector;
    } cases[] = {
        {{0, 0, -1}, 0},
        {{-1, 0, 0}, 3},
        {{0, 0, 1}, 6},
        {{1, 0, 0}, 9},
        {{-0.5f, 0, -0.866f}, 1},
        {{0.5f, 0, -0.866f}, 11},
        {{-3, 0, 3}, 4 /* on the border of 4 and 5: both match, the first wins */},
        {{0, 0, 0}, 0},
        {{0, 1, 0}, 0},
        {{3, 0, 0}, 9},
        {{0.2f, 5, -0.2f}, 0},
    };
    // The last case shows that height counts: on the ground alone (0.2, −0.2) would lie between
    // sectors 10 and 11, but the steep vector matches none and falls back to 0, as zero and
    // upright vectors do.
    for (const Case& c : cases) {
        // slideSector normalises its argument in place, so it gets a copy and the length is taken
        // from the original. A zero vector must stay exactly zero, not be divided by its length.
        Vec3 v = c.v;
        EXPECT_EQ(slideSector(v), c.sector) << c.v.x << ", " << c.v.y << ", " << c.v.z;
        const float len = length(c.v);
        if (len > 0) EXPECT_NEAR(length(v), 1, 1e-5);
        else EXPECT_EQ(v, Vec3{});
    }
}

namespace {

enum Scene { Free, LongWall, ShortLeftWall, WalledIn };

// The walls are placed around the start that SlideMoveInEveryMode uses, (0, −2.5): the straight
// ones lie 0.5 ahead of it, and the ring has it at its centre. Free leaves the table empty.
StagePlanes scene(Scene s) {
    StagePlanes p;
    if (s == LongWall) p.addWall(0, wall(-50, -3, 50, -3));
    if (s == ShortLeftWall) p.addWall(0, wall(-1, -3, 50, -3));
    if (s == WalledIn)
        for (int k = 0; k < 12; ++k) {
            // Each wall covers 30 degrees of a circle of radius 0.5, and its end is the next one's
            // start, so the ring has no gap.
            const float a0 = float(k) * kPi / 6, a1 = float(k + 1) * kPi / 6;
            p.addWall(0, wall(0.5f * std::cos(a0), -2.5f + 0.5f * std::sin(a0), 0.5f * std::cos(a1),
                              -2.5f + 0.5f * std::sin(a1)));
        }
    return p;
}

} // namespace

// Mode 0 is undecided, 1 turns up and 2 turns down. A heading of 0 goes straight for the target,
// and up is towards −x, the way the sector numbers grow. At the long wall, turns of 30 and 60
// degrees still lead into it, so the first free one is 90 degrees, π/2 up or −π/2 down.
TEST(StagePlanes, SlideMoveInEveryMode) {
    const Vec3 from{0, 1, -2.5f}, to{0, 1, -10};
    struct Case {
        const char* what;
        Scene scene;
        int modeBefore;
        float heading;
        int modeAfter;
    } cases[] = {
        {"undecided, free way: direct, and on to mode 2", Free, 0, 0, 2},
        {"turning down, free way: direct, decided again", Free, 2, 0, 0},
        {"turning up, free way: direct, decided again", Free, 1, 0, 0},
        {"turning up at a wall: the first free turned step", LongWall, 1, kPi / 2, 1},
        {"turning down at a wall: walks along it", LongWall, 2, -kPi / 2, 2},
        {"undecided at a wall too long both ways: the down side", LongWall, 0, -kPi / 2, 2},
        {"undecided at a wall that ends on the left: the up side", ShortLeftWall, 0, kPi / 2, 1},
        {"turning up, six sectors blocked: direct, undecided", WalledIn, 1, 0, 0},
        {"turning down, out of turns: direct, undecided", WalledIn, 2, 0, 0},
        {"undecided, walled in: direct, the down side", WalledIn, 0, 0, 2},
    };
    for (const Case& c : cases) {
        const StagePlanes p = scene(c.scene);
        // slideMove reads the old mode and writes the next one to the same variable, so both its
        // return value and the mode left behind are checked.
        int mode = c.modeBefore;
        EXPECT_NEAR(slideMove(p, from, to, mode), c.heading, 1e-4) << c.what;
        EXPECT_EQ(mode, c.modeAfter) << c.what;
    }
}
