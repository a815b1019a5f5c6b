// The collision queries on a table filled to its capacities.
#include <benchmark/benchmark.h>

#include "gameplay/world/full_planes.h"

using namespace vorn;
using namespace vorn::gameplay;
using vorn::test::FullPlanesSpots;

static void BM_FloorUnder(benchmark::State& state) {
    const StagePlanes planes = test::fullPlanes();
    Vec3 p{1.0f, 0.5f, 1.0f};
    for (auto _ : state) {
        benchmark::DoNotOptimize(planes.floorUnder(0, p));
        p.x = p.x > 7 ? -7.0f : p.x + 0.37f;
    }
}
BENCHMARK(BM_FloorUnder);

// A move into the long wall, which slides along it after scanning every wall of the list.
static void BM_SegmentCrossesWall(benchmark::State& state) {
    const StagePlanes planes = test::fullPlanes();
    const Vec3 from{0, 1, FullPlanesSpots::longWallZ + 0.5f};
    for (auto _ : state) {
        Vec3 to{0.3f, 1, FullPlanesSpots::longWallZ - 0.5f};
        benchmark::DoNotOptimize(planes.segmentCrossesWall(0, from, to, -1));
        benchmark::DoNotOptimize(to);
    }
}
BENCHMARK(BM_SegmentCrossesWall);

// Undecided, walled in on every side: both sides run through all twelve directions.
static void BM_SlideMoveWalledIn(benchmark::State& state) {
    const StagePlanes planes = test::fullPlanes();
    const Vec3 from{FullPlanesSpots::ringX, 1, FullPlanesSpots::ringZ};
    const Vec3 to{FullPlanesSpots::ringX, 1, FullPlanesSpots::ringZ - 10};
    for (auto _ : state) {
        int mode = 0;
        benchmark::DoNotOptimize(slideMove(planes, from, to, mode));
    }
}
BENCHMARK(BM_SlideMoveWalledIn);

// Undecided, behind a wall too long to get round: both sides walk their seven steps.
static void BM_SlideMoveAlongLongWall(benchmark::State& state) {
    const StagePlanes planes = test::fullPlanes();
    const Vec3 from{0, 1, 0};
    const Vec3 to{0, 1, -20};
    for (auto _ : state) {
        int mode = 0;
        benchmark::DoNotOptimize(slideMove(planes, from, to, mode));
    }
}
BENCHMARK(BM_SlideMoveAlongLongWall);
