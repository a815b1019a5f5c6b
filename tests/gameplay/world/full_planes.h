#pragma once
// A collision table filled to its capacities (80 floors, 77 checkpoint walls and 3 camera
// planes, 100 boxes), for the allocation test and the benchmarks.
#include <cmath>

#include "gameplay/world/stage_planes.h"

namespace vorn::test {

inline gameplay::WallSegment wall(float x0, float z0, float x1, float z1, float tol = 0.2f, float yMin = -1,
                                  float yMax = 3) {
    gameplay::WallSegment w;
    w.set(x0, z0, x1, z1, yMin, yMax, tol);
    return w;
}

// Where the full table's spots are.
struct FullPlanesSpots {
    static constexpr float ringX = 30, ringZ = 30; // walled in on every side by a ring of 12 walls
    static constexpr float longWallZ = -3;         // a wall from x −50 to 50 across the way to −z
};

inline gameplay::StagePlanes fullPlanes() {
    using namespace gameplay;
    StagePlanes p;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 8; ++c) {
            const float x0 = -8.0f + 2.0f * float(c), z0 = -10.0f + 2.0f * float(r);
            FloorRect f;
            f.set(-1, x0, z0, x0 + 2, z0, x0 + 2, z0 + 2, x0, z0 + 2, (r + c) % 5 == 0 ? 0.3f : 0.0f);
            p.addFloor(f);
        }
    p.addWall(0, wall(-50, FullPlanesSpots::longWallZ, 50, FullPlanesSpots::longWallZ));
    for (int k = 0; k < 12; ++k) {
        const float a0 = float(k) * 0.5235988f, a1 = float(k + 1) * 0.5235988f;
        p.addWall(0, wall(FullPlanesSpots::ringX + 0.5f * std::cos(a0), FullPlanesSpots::ringZ + 0.5f * std::sin(a0),
                          FullPlanesSpots::ringX + 0.5f * std::cos(a1), FullPlanesSpots::ringZ + 0.5f * std::sin(a1)));
    }
    while (p.wallListCounts[0] < 77) {
        const float x = 100.0f + float(p.wallListCounts[0]);
        p.addWall(0, wall(x, 100, x, 101));
    }
    for (int k = 0; k < 3; ++k) p.addWall(1, wall(-60, 60.0f + float(k), 60, 60.0f + float(k)));
    for (int k = 0; k < 100; ++k) {
        PropBox b;
        b.centreX = -40.0f + float(k % 10) * 8.0f;
        b.centreZ = 40.0f + float(k / 10) * 8.0f;
        b.halfX = b.halfZ = 0.5f;
        b.height = 1;
        b.clearance = 0.1f;
        b.prop = k;
        p.addBox(b);
    }
    return p;
}

} // namespace vorn::test
