/*
 * Answers where the floor is, whether a move crosses a wall or a prop box, and which heading leads
 * round an obstacle. Walls and moves share one form, a segment with a unit normal and a line, so a
 * crossing is decided by signed distances; whoever moves a segment's end must run init again
 * before the next test. The lists hold indices into the floor and wall tables, and the queries
 * walk a list up to its count. Steering sits on top: slideMove tries imagined steps through
 * stepBlocked, which joins the box and wall tests, and returns only a heading.
 */
#include "gameplay/world/stage_planes.h"

#include <algorithm>
#include <cmath>

namespace vorn::gameplay {

namespace {

// Moves are tested as segments this thin, so the wall test is a plain straddle test.
constexpr float kMoveTolerance = 0.0001f;
// Lets floors that meet edge to edge overlap slightly, so a point on the seam is covered.
constexpr float kFloorMargin = 0.05f;
// Serves twice in stepBlocked: as the climb above which nothing blocks, and as the band added to a
// box's height range.
constexpr float kStepClimb = 0.6f;

bool validFloor(int32_t i) { return i >= 0 && i < kMaxFloors; }
bool validWall(int32_t i) { return i >= 0 && i < kMaxWalls; }
bool withinBand(const WallSegment& w, float y) { return y > w.yMin && y < w.yMax; }

} // namespace

// A turned quad is covered by its bounding rectangle: corners (0,1), (1,0), (2,1), (1,2) give the
// whole square 0 to 2.
void FloorRect::set(int32_t owner_, float x0, float z0, float x1, float z1, float x2, float z2, float x3, float z3,
                    float y_) {
    minX = std::min(std::min(x0, x1), std::min(x2, x3));
    maxX = std::max(std::max(x0, x1), std::max(x2, x3));
    minZ = std::min(std::min(z0, z1), std::min(z2, z3));
    maxZ = std::max(std::max(z0, z1), std::max(z2, z3));
    y = y_;
    owner = owner_;
}

bool planeRectContains(const FloorRect& rect, float x, float z) {
    return rect.minX < x + kFloorMargin && rect.maxX > x - kFloorMargin && rect.minZ < z + kFloorMargin &&
           rect.maxZ > z - kFloorMargin;
}

// The reset comes first so that a failed init leaves a zero normal and not the one of an earlier
// segment.
bool WallSegment::set(float x0_, float z0_, float x1_, float z1_, float yMin_, float yMax_, float tolerance_) {
    *this = WallSegment{};
    x0 = x0_;
    z0 = z0_;
    x1 = x1_;
    z1 = z1_;
    tolerance = tolerance_;
    bool ok = init();
    yMin = yMin_;
    yMax = yMax_;
    return ok;
}

// Ends (0,0) and (2,0) give length 2, normal (0,1) and lineD 0, so a point at z = 3 has the signed
// distance 3. Swapping the ends flips the normal and the sign.
bool WallSegment::init() {
    const float dx = x1 - x0, dz = z1 - z0;
    const float s = dx * dx + dz * dz;
    if (!(s > 0)) return false;
    length = std::sqrt(s);
    lineNx = normalX = -dz / length;
    lineNz = normalZ = dx / length;
    halfDx = dx * 0.5f;
    halfDz = dz * 0.5f;
    lineD = -(lineNx * x0 + lineNz * z0);
    return true;
}

// a and b are the distances along the wall from the point to either end. For a wall from x = 0 to
// 2, x = 0.5 gives -0.5 and 1.5, which is inside; x = 2 gives -2 and 0, which is outside.
bool WallSegment::spans(float x, float z) const {
    const float a = (x0 - x) * normalZ - (z0 - z) * normalX;
    const float b = (x1 - x) * normalZ - (z1 - z) * normalX;
    return (a > 0 && b <= 0) || (a <= 0 && b > 0);
}

// Shifts the end along the wall's normal only, so the part of the move along the wall survives as
// the slide. With tolerance 0.3, a positive start and dEnd -0.2 the shift is 0.5 and the end lands
// at distance 0.3. Length, normal and line still describe the old move afterwards.
void WallSegment::pushEndOut(const WallSegment& wall, float dStart, float dEnd) {
    const float by = dStart > 0 ? wall.tolerance - dEnd : -(wall.tolerance + dEnd);
    x1 += by * wall.normalX;
    z1 += by * wall.normalZ;
}

bool WallSegment::slideAgainst(const WallSegment& wall) {
    float dStart, dEnd;
    if (!wallSegmentsIntersect(*this, wall, dStart, dEnd)) return false;
    pushEndOut(wall, dStart, dEnd);
    return true;
}

// Both segments need a valid line. A start at distance 1 with its end at 0.2 reaches a wall of
// tolerance 0.3 without touching its line; a start at exactly 0 counts as the negative side.
bool wallSegmentsIntersect(const WallSegment& move, const WallSegment& wall, float& dStart, float& dEnd) {
    const float ds = wall.lineNx * move.x0 + wall.lineNz * move.z0 + wall.lineD;
    const float de = wall.lineNx * move.x1 + wall.lineNz * move.z1 + wall.lineD;
    const bool reaches = ds > 0 ? de < wall.tolerance : de > -wall.tolerance;
    const float es = move.lineNx * wall.x0 + move.lineNz * wall.z0 + move.lineD;
    const float ee = move.lineNx * wall.x1 + move.lineNz * wall.z1 + move.lineD;
    const bool straddles = es > 0 ? ee < move.tolerance : ee > -move.tolerance;
    if (reaches && straddles) {
        dStart = ds;
        dEnd = de;
        return true;
    }
    dStart = dEnd = 0;
    return false;
}

// Only the counts are reset; old entries stay in the arrays but lie beyond what the queries read.
void StagePlanes::clear() {
    floorCount = wallCount = boxCount = 0;
    for (int l = 0; l < kPlaneLists; ++l) floorListCounts[l] = wallListCounts[l] = 0;
}

bool StagePlanes::addFloor(const FloorRect& floor) {
    if (floorCount >= kMaxFloors || floorListCounts[0] >= kMaxFloors) return false;
    floors[size_t(floorCount)] = floor;
    floorLists[0][floorListCounts[0]++] = floorCount++;
    return true;
}

bool StagePlanes::addWall(int list, const WallSegment& wall) {
    if (list < 0 || list >= kPlaneLists || wallCount >= kMaxWalls || wallListCounts[list] >= kMaxWalls) return false;
    walls[size_t(wallCount)] = wall;
    wallLists[list][wallListCounts[list]++] = wallCount++;
    return true;
}

bool StagePlanes::addBox(const PropBox& box) {
    if (boxCount >= kMaxBoxes) return false;
    boxes[size_t(boxCount++)] = box;
    return true;
}

// The height has no margin: with floors at 0 and 1, a point at 0.99 gets the lower one and a point
// at 1 the upper. The list number is not checked here and must be 0 to 4.
int StagePlanes::floorUnder(int list, const Vec3& p) const {
    float best = -1000000.0f;
    int result = -1;
    for (int i = 0; i < floorListCounts[list]; ++i) {
        const int32_t idx = floorLists[list][i];
        if (!validFloor(idx)) continue;
        const FloorRect& f = floors[idx];
        if (p.x + kFloorMargin > f.minX && f.maxX > p.x - kFloorMargin && p.z + kFloorMargin > f.minZ &&
            f.maxZ > p.z - kFloorMargin && p.y >= f.y && f.y > best) {
            result = idx;
            best = f.y;
        }
    }
    return result;
}

float StagePlanes::highestFloorIn(int list, float x, float z, float fallback) const {
    bool found = false;
    float h = fallback;
    for (int i = 0; i < floorListCounts[list]; ++i) {
        const int32_t idx = floorLists[list][i];
        if (!validFloor(idx)) continue;
        const FloorRect& f = floors[idx];
        if (f.owner >= 0) continue;
        if (x + kFloorMargin > f.minX && x - kFloorMargin < f.maxX && z + kFloorMargin > f.minZ &&
            z - kFloorMargin < f.maxZ) {
            // The first match replaces the fallback even when it is lower: fallback 0 and a single
            // floor at -2 give -2.
            if (!found || f.y > h) h = f.y;
            found = true;
        }
    }
    return h;
}

// The wall's height band is compared with the start's y alone, so a climbing move is judged at the
// height it starts from. A move with no ground length hits nothing.
bool StagePlanes::segmentHitsWall(int list, const Vec3& from, const Vec3& to, int skip) const {
    WallSegment move;
    if (!move.set(from.x, from.z, to.x, to.z, 0, 0, kMoveTolerance)) return false;
    for (int i = 0; i < wallListCounts[list]; ++i) {
        const int32_t w = wallLists[list][i];
        if (w == skip || !validWall(w)) continue;
        const WallSegment& wall = walls[w];
        float ds, de;
        if (withinBand(wall, from.y) && wallSegmentsIntersect(move, wall, ds, de)) return true;
    }
    return false;
}

// The first wall hit corrects the move at once when the start faces it, otherwise it is noted as a
// corner and settled after the scan. One further wall may then correct the result.
bool StagePlanes::segmentCrossesWall(int list, const Vec3& from, Vec3& to, int skip) const {
    WallSegment move;
    if (!move.set(from.x, from.z, to.x, to.z, 0, 0, kMoveTolerance)) return false;
    const int count = wallListCounts[list];
    const int32_t* entries = wallLists[list];
    int32_t hit = -1;
    bool corner = false, second = false, degenerate = false;
    // Leaves out the wall already hit, so the second scan looks only for another one.
    auto passedOver = [&](int pos) {
        const int32_t w = entries[pos];
        return pos == skip || !validWall(w) || w == hit || !withinBand(walls[w], from.y);
    };

    for (int pos = 0; pos < count && !degenerate; ++pos) {
        if (passedOver(pos)) continue;
        const int32_t w = entries[pos];
        const WallSegment& wall = walls[w];
        if (hit < 0) {
            float ds, de;
            if (!wallSegmentsIntersect(move, wall, ds, de)) continue;
            if (wall.spans(from.x, from.z)) {
                move.pushEndOut(wall, ds, de);
                degenerate = !move.init();
            } else {
                // The start lies past the wall's end, so sliding waits: a neighbouring wall may
                // turn the move away first.
                corner = true;
            }
            hit = w;
            // The shifted end may now cross a wall that was passed before. With hit set, this
            // branch cannot run again, so the restart happens once.
            pos = -1; // scan again from the first position
        } else if (move.slideAgainst(wall)) {
            degenerate = !move.init();
            second = true;
            break;
        }
    }

    // Tests the corner wall against the move as it now stands, since a slide along the second wall
    // may already have cleared it. Without a second wall, one more is looked for.
    if (!degenerate && corner) {
        if (move.slideAgainst(walls[hit])) degenerate = !move.init();
        if (!degenerate && !second) {
            for (int pos = 0; pos < count; ++pos) {
                if (passedOver(pos)) continue;
                if (move.slideAgainst(walls[entries[pos]])) break;
            }
        }
    }

    if (hit < 0) return false;
    // The height in to is left alone. When the correction used up the whole move, to gets the
    // start's x and z and the result is still a hit.
    to.x = move.x1;
    to.z = move.z1;
    return true;
}

namespace {

// A box's extent on the ground grown by its clearance.
struct Grown {
    float x0, x1, z0, z1;
};

bool holdsHeight(const PropBox& b, float y, float band) {
    return y > b.bottomY - band && y < b.bottomY + b.height + band;
}

Grown grown(const PropBox& b) {
    return {b.centreX - b.halfX - b.clearance, b.centreX + b.halfX + b.clearance, b.centreZ - b.halfZ - b.clearance,
            b.centreZ + b.halfZ + b.clearance};
}

// Cuts one component c of a step from p short at the grown side (lo or hi) it runs into;
// the side test uses the bare box, so a point inside the clearance is pushed back out.
float cutAt(float p, float c, float centre, float half, float lo, float hi) {
    // For centre 5, half 1 and clearance 0.5, lo is 3.5: from 3 a step of 2 is cut to 0.5, and
    // from 3.8 a step of 1 becomes -0.3. A point within the bare box on this axis keeps its step,
    // so it can walk out.
    if (p < centre - half) {
        if (p + c > lo) return lo - p;
    } else if (p > centre + half) {
        if (p + c < hi) return hi - p;
    }
    return c;
}

} // namespace

// Each box cuts what the earlier ones left of the step. The result can point against step.z when
// pos is inside a clearance.
float StagePlanes::wallPushZ(const Vec3& step, const Vec3& pos, float band) const {
    float zc = step.z;
    for (int i = 0; i < boxCount && i < kMaxBoxes; ++i) {
        const PropBox& b = boxes[i];
        if (!holdsHeight(b, pos.y, band)) continue;
        const Grown g = grown(b);
        // The point is in the box's x range, or the step enters it from either side.
        if ((pos.x > g.x0 && pos.x < g.x1) || (pos.x > g.x1 && g.x1 > pos.x + step.x) ||
            (pos.x < g.x0 && g.x0 < pos.x + step.x))
            zc = cutAt(pos.z, zc, b.centreZ, b.halfZ, g.z0, g.z1);
    }
    return zc;
}

// With a grown z range of 2 to 4, a step from z = 1 to 3 is not cut, while one from 1 to 5 is.
float StagePlanes::wallPushX(const Vec3& step, const Vec3& pos, float band) const {
    float xc = step.x;
    for (int i = 0; i < boxCount && i < kMaxBoxes; ++i) {
        const PropBox& b = boxes[i];
        if (!holdsHeight(b, pos.y, band)) continue;
        const Grown g = grown(b);
        // Not the mirror of the z pass: outside the z range only a step that carries the
        // point right across it counts.
        if ((pos.z > g.z0 && pos.z < g.z1) || (pos.z < g.z1 && pos.z + step.z > g.z1) ||
            (pos.z > g.z0 && pos.z + step.z < g.z0))
            xc = cutAt(pos.x, xc, b.centreX, b.halfX, g.x0, g.x1);
    }
    return xc;
}

// The exact comparisons work because the push functions return the step's part untouched when no
// box cuts it.
bool StagePlanes::stepBlocked(const Vec3& step, const Vec3& probe) const {
    if (step.y > kStepClimb) return false;
    if (wallPushZ(step, probe, kStepClimb) != step.z) return true;
    if (wallPushX(step, probe, kStepClimb) != step.x) return true;
    return segmentHitsWall(0, probe, probe + step, -1);
}

const SlideDirections& slideDirections() {
    static const SlideDirections table = [] {
        SlideDirections t{};
        const double pi = 3.14159265358979323846;
        for (int k = 0; k < 12; ++k) {
            const double a = k * pi / 6.0;
            t.dirs[size_t(k)] = {float(-std::sin(a)), 0.0f, float(-std::cos(a))};
        }
        // A flat direction midway between two entries is 15° from both, a squared distance of
        // about 0.0681, just under this limit, so no gap is left between sectors.
        t.sectorThreshold = 0.06853893f;
        return t;
    }();
    return table;
}

// Only the quarter holding v is scanned, and the first entry close enough wins: (1, 0, 1) lies
// midway between 7 and 8 and gives 7. The length includes y, so a steep v has a short ground part
// and may match none.
int slideSector(Vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    v = len > 0 ? v / len : Vec3{};
    int first, last;
    if (v.x < 0 && v.z < 0) {
        first = 0, last = 3;
    } else if (v.x < 0) {
        first = 3, last = 6;
    } else if (v.z > 0) {
        first = 6, last = 9;
    } else {
        first = 9, last = 12;
    }
    const SlideDirections& t = slideDirections();
    for (int k = first; k <= last; ++k) {
        const Vec3& d = t.dirs[size_t(k % 12)];
        const float ez = v.z - d.z, ex = v.x - d.x;
        if (ez * ez + ex * ex <= t.sectorThreshold) return k % 12;
    }
    return 0;
}

namespace {

// Agrees with the direction table: entry k has the heading k·30°, wrapped to ±π, and heading 0
// looks along -z.
float headingOf(const Vec3& v) { return std::atan2(-v.x, -v.z); }

// Turned steps are 0.8 long on the ground, whereas the aim spans the whole way to the target. They
// carry the aim's y, so the climb rule treats both alike.
Vec3 rotatedStep(int k, float y) {
    const Vec3& d = slideDirections().dirs[size_t(k)];
    return {0.8f * d.x, y, 0.8f * d.z};
}

enum class WalkEnd { AimFree, WalkedOut, OutOfTurns };

struct Walk {
    WalkEnd end = WalkEnd::AimFree;
    int walked = 0;
    Vec3 candidate; // the first free turned step, or the first aim when it never walked
    Vec3 probe;     // where the walk ended
};

// Also stands in slideMove as the count of a walk that never saw a free aim; a successful walk has
// at most 6.
constexpr int kMaxWalkSteps = 7;

// Walks from `from` towards `to`, turning one way (+1 up the table, −1 down) whenever the
// way ahead is blocked, re-aiming at `to` after every step; at most maxTests blocked tests
// in a row after an aim.
Walk walkAround(const StagePlanes& planes, const Vec3& from, const Vec3& to, int turn, int maxTests) {
    Walk w;
    w.probe = from;
    Vec3 aim = to - from;
    w.candidate = aim;
    Vec3 step = aim;
    bool isAim = true;
    int blocked = 0, k = 0;
    for (;;) {
        if (!planes.stepBlocked(step, w.probe)) {
            if (isAim) {
                w.end = WalkEnd::AimFree;
                return w;
            }
            // Only the first step matters to the caller, which turns it into a heading; later
            // steps just measure the way round.
            if (w.walked == 0) w.candidate = step;
            w.probe += step;
            if (++w.walked == kMaxWalkSteps) {
                w.end = WalkEnd::WalkedOut;
                return w;
            }
            aim = to - w.probe;
            step = aim;
            isAim = true;
            blocked = 0;
            continue;
        }
        // The aim itself is counted, so a limit of 6 allows the aim and five turned steps.
        if (++blocked == maxTests) {
            w.end = WalkEnd::OutOfTurns;
            return w;
        }
        if (isAim) {
            // slideSector normalises its argument, and the aim's own y is still needed for the
            // turned steps.
            Vec3 copy = aim;
            k = slideSector(copy);
        }
        // Adding 12 keeps the remainder from going negative: turning down from 0 gives 11.
        k = (k + turn + 12) % 12;
        step = rotatedStep(k, aim.y);
        isAim = false;
    }
}

float groundDistSq(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

} // namespace

// The chosen side stays in mode between calls, so a character keeps to one way round an obstacle
// and does not waver; the caller must keep one mode per mover.
float slideMove(const StagePlanes& planes, const Vec3& from, const Vec3& to, int& mode) {
    const Vec3 aim = to - from;
    if (mode == 1) {
        // Turning up without walking ahead: the aim, then up to five turned steps.
        if (!planes.stepBlocked(aim, from)) {
            mode = 0;
            return headingOf(aim);
        }
        Vec3 copy = aim;
        int k = slideSector(copy);
        for (int i = 0; i < 5; ++i) {
            k = (k + 1) % 12;
            const Vec3 step = rotatedStep(k, aim.y);
            if (!planes.stepBlocked(step, from)) return headingOf(step);
        }
        // All five turns are blocked: head straight for the target and choose a side anew on the
        // next call.
        mode = 0;
        return headingOf(aim);
    }
    if (mode == 2) {
        const Walk w = walkAround(planes, from, to, -1, 6);
        // A free aim ends the detour only when no step was needed to get it.
        if (w.end == WalkEnd::OutOfTurns || (w.end == WalkEnd::AimFree && w.walked == 0)) mode = 0;
        return headingOf(w.candidate);
    }
    // Undecided: try both sides and keep the shorter way round.
    const Walk up = walkAround(planes, from, to, +1, 12);
    const Walk down = walkAround(planes, from, to, -1, 12);
    const int upCount = up.end == WalkEnd::AimFree ? up.walked : kMaxWalkSteps;
    const int downCount = down.end == WalkEnd::AimFree ? down.walked : kMaxWalkSteps;
    // On equal counts the walk that ended nearer the target wins, and a full tie goes down. An
    // open way is such a tie: mode becomes 2 with the straight heading, and the next call resets
    // it if the way is still open.
    const bool upWins =
        upCount < downCount || (upCount == downCount && groundDistSq(down.probe, to) > groundDistSq(up.probe, to));
    if (upWins) {
        mode = 1;
        return headingOf(up.candidate);
    }
    mode = 2;
    return headingOf(down.candidate);
}

} // namespace vorn::gameplay
