// The collision queries run many times a frame: they must never allocate. This file
// replaces the global operator new of the whole test program to count allocations.
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "gameplay/world/full_planes.h"

namespace {
// Counts calls from the whole program, gtest's included, so only the difference between two
// readings means anything.
std::atomic<long> allocations{0};
}

// The library's default array and nothrow forms call this one, so they are counted as well.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero size asks malloc for one byte, as malloc(0) may return null, which would be taken for
    // a failure.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both delete forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace vorn;
using namespace vorn::gameplay;
using vorn::test::FullPlanesSpots;

TEST(StagePlanesAllocations, NoQueryAllocates) {
    const StagePlanes planes = test::fullPlanes();
    ASSERT_EQ(planes.floorCount, kMaxFloors);
    ASSERT_EQ(planes.wallCount, kMaxWalls);
    ASSERT_EQ(planes.boxCount, kMaxBoxes);
    Vec3 warm{0, 0, -1};
    slideSector(warm); // the direction table is made on first use

    // Read after the table is built and the directions are warm, so neither counts against the
    // queries.
    const long before = allocations.load();
    // Gathers the results so the optimiser cannot drop the calls as unused.
    float sink = 0;
    for (int i = 0; i < 50; ++i) {
        const float x = -7.0f + 0.3f * float(i);
        sink += float(planes.floorUnder(0, {x, 0.5f, 1}));
        sink += planes.highestFloorIn(0, x, 1, -1e30f) > 0 ? 1.0f : 0.0f;
        // Made anew in each round, since a crossing rewrites it.
        Vec3 to{x + 0.3f, 1, FullPlanesSpots::longWallZ - 0.5f};
        sink += planes.segmentCrossesWall(0, {x, 1, FullPlanesSpots::longWallZ + 0.5f}, to, -1) ? to.x : 0;
        sink += planes.segmentHitsWall(1, {x, 1, 59}, {x, 1, 63}, -1) ? 1.0f : 0.0f;
        sink += planes.wallPushZ({0, 0, 3}, {-40, 0.5f, 36}, 0.4f) + planes.wallPushX({3, 0, 0}, {-44, 0.5f, 40}, 0.5f);
        sink += planes.stepBlocked({0.5f, 0, -0.5f}, {x, 1, 0}) ? 1.0f : 0.0f;
        for (int mode0 = 0; mode0 < 3; ++mode0) {
            // slideMove writes to its mode, so both calls start from a fresh copy of mode0.
            int mode = mode0;
            sink += slideMove(planes, {FullPlanesSpots::ringX, 1, FullPlanesSpots::ringZ},
                              {FullPlanesSpots::ringX, 1, FullPlanesSpots::ringZ - 10}, mode);
            mode = mode0;
            sink += slideMove(planes, {x, 1, 0}, {x, 1, -20}, mode);
        }
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_TRUE(std::isfinite(sink));
}
