#pragma once
// The stage's collision table and the queries that fighters, flying weapons and bots ask
// of it many times a frame: floors under a point, moves across walls, steps into prop
// boxes and the steering past obstacles. Fixed capacities, plain arrays, no allocation.
#include <array>
#include <cstdint>

#include "app/core/math.h"

namespace vorn::gameplay {

// One floor: a horizontal rectangle at a height.
struct FloorRect {
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    float y = 0;
    int32_t owner = -1; // the prop whose top this is; a floor of the stage carries its own id

    // The rectangle around a quad's four corners, in any order.
    void set(int32_t owner_, float x0, float z0, float x1, float z1, float x2, float z2, float x3, float z3, float y_);
};

// The rectangle grown by 0.05 on every side holds (x, z), strictly.
bool planeRectContains(const FloorRect& rect, float x, float z);

// A vertical wall seen from above: a segment with a half thickness and a height band.
// Also the form in which a move is tested against walls.
struct WallSegment {
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    float lineNx = 0, lineNz = 0, lineD = 0; // signed distance = lineNx·x + lineNz·z + lineD
    float halfDx = 0, halfDz = 0;
    float normalX = 0, normalZ = 0;
    float length = 0;
    float tolerance = 0;
    float yMin = 0, yMax = 0;

    // Clears the derived values, stores the ends and tolerance, runs init, then stores the
    // height band (also when init fails). False for a segment of no length.
    bool set(float x0_, float z0_, float x1_, float z1_, float yMin_, float yMax_, float tolerance_);
    // Length, normal and line from the ends; false (and nothing changed) for no length.
    bool init();
    // Whether the point's projection falls from the start (included) to the end (excluded).
    bool spans(float x, float z) const;
    // Moves this move's end out of the wall's band, back to the side the move started on.
    void pushEndOut(const WallSegment& wall, float dStart, float dEnd);
    // pushEndOut when the move crosses the wall; true when it did.
    bool slideAgainst(const WallSegment& wall);
};

// Whether a move reaches a wall's band and the wall straddles the move's line; gives the
// signed distances of the move's ends from the wall's line (both 0 when false).
bool wallSegmentsIntersect(const WallSegment& move, const WallSegment& wall, float& dStart, float& dEnd);

// One prop's collision box.
struct PropBox {
    float centreX = 0, bottomY = 0, centreZ = 0;
    float halfX = 0, height = 0, halfZ = 0;
    float clearance = 0; // added on every side along x and z by the step tests
    int32_t prop = -1;
};

inline constexpr int kMaxFloors = 80;
inline constexpr int kMaxWalls = 80;
inline constexpr int kMaxBoxes = 100;
inline constexpr int kPlaneLists = 5;

// Wall lists: 0 the checkpoint's walls, 1 the camera planes, 2 the enemies' segments,
// 3 the heroes' segments (a hero's position there is its index among the heroes). Floor
// list 0 holds every floor in use; the other lists stay empty.
struct StagePlanes {
    std::array<FloorRect, kMaxFloors> floors{};
    int32_t floorCount = 0;
    int32_t floorLists[kPlaneLists][kMaxFloors] = {};
    int32_t floorListCounts[kPlaneLists] = {};
    std::array<WallSegment, kMaxWalls> walls{};
    int32_t wallCount = 0;
    int32_t wallLists[kPlaneLists][kMaxWalls] = {};
    int32_t wallListCounts[kPlaneLists] = {};
    std::array<PropBox, kMaxBoxes> boxes{};
    int32_t boxCount = 0;

    // Empties the table and every list.
    void clear();
    // Append to the table (a floor also to floor list 0, a wall to the given list); false,
    // and nothing changed, when the table or the list is full.
    bool addFloor(const FloorRect& floor);
    bool addWall(int list, const WallSegment& wall);
    bool addBox(const PropBox& box);

    // The floor of the list that the point stands on or above (the highest; the first of
    // equal ones), −1 when none.
    int floorUnder(int list, const Vec3& p) const;
    // The highest of the stage's own floors (owner < 0) covering (x, z), else fallback.
    float highestFloorIn(int list, float x, float z, float fallback) const;

    // Whether the move on the ground plane crosses a wall of the list; skip is a wall index.
    bool segmentHitsWall(int list, const Vec3& from, const Vec3& to, int skip) const;
    // The same test; on a hit the move slides along at most two walls and its corrected end
    // goes into to's x and z. skip is a position in the list that is not tested.
    bool segmentCrossesWall(int list, const Vec3& from, Vec3& to, int skip) const;

    // The z (x) part of a step, cut short by the prop boxes whose height range grown by band
    // holds pos.
    float wallPushZ(const Vec3& step, const Vec3& pos, float band) const;
    float wallPushX(const Vec3& step, const Vec3& pos, float band) const;
    // Whether a step from probe runs into a prop box or a wall of list 0; a step that climbs
    // more than 0.6 is never blocked.
    bool stepBlocked(const Vec3& step, const Vec3& probe) const;
};

// The twelve step directions of the steering, entry k = (−sin(k·30°), 0, −cos(k·30°)).
struct SlideDirections {
    std::array<Vec3, 12> dirs;
    float sectorThreshold; // (π/12)²
};
const SlideDirections& slideDirections();

// Normalises v in place (a zero vector stays zero) and gives the table direction it falls
// in, 0 to 11; 0 when none is close enough.
int slideSector(Vec3& v);

// The heading that a character at from should take towards to past props and walls.
// mode is the caller's, starting at 0: 0 undecided, 1 turning up the table, 2 turning down.
float slideMove(const StagePlanes& planes, const Vec3& from, const Vec3& to, int& mode);

} // namespace vorn::gameplay
