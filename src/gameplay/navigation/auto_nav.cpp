#include "gameplay/navigation/auto_nav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "app/core/log.h"

namespace vorn::gameplay {

namespace {

constexpr uint64_t kHashStart = 0x14650fb0739d0383ull;
constexpr uint64_t kHashPrime = 0x100000001b3ull;

// Levels closer than this in height are one level.
constexpr float kSameLevel = 0.05f;
// A floor above this leaves no ground under it.
constexpr float kGroundCover = 1.5f;
// How far a prop box reaches beyond its sides for the cells, and for breakableAt.
constexpr float kPropMargin = 0.25f;
constexpr float kBreakableMargin = 0.35f;
// Walking takes levels at most this much higher; climbing up to kClimbReach.
constexpr float kWalkReach = 0.45f;
constexpr float kClimbReach = 1.6f;
// The head room a move needs above the level it ends on, and above where a climb starts.
constexpr float kHeadRoom = 0.9f;
constexpr float kClimbClearance = 2.1f;
// A drop larger than this costs one more.
constexpr float kLongDrop = 1.5f;
// Dropping at least this far leaves a blocked level for one below.
constexpr float kDropOut = 0.9f;
// The start level of a point off the floors it names: at least this far below the point.
constexpr float kStartBelow = 0.6f;
// A goal cell's centre lies closer than this to the goal point (squared).
constexpr float kGoalReachSq = 0.64f;
constexpr float kDiagonal = 1.4142f;
// What the estimate towards the goal counts for a diagonal step beyond a straight one: a little
// short of the step's own figure, so it never counts more than a way costs.
constexpr float kDiagonalExtra = 0.414f;
constexpr float kNoCost = 1e30f;
constexpr float kClosedCost = -1.0f;
// The move segments of the wall tests are this thin.
constexpr float kMoveTolerance = 0.0001f;

void mixWord(uint64_t& h, uint32_t word) {
    h ^= word;
    h *= kHashPrime;
}

void mixFloat(uint64_t& h, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    mixWord(h, bits);
}

bool strictlyInside(float y, const std::pair<float, float>& band) { return y > band.first && y < band.second; }

} // namespace

uint64_t AutoNav::fingerprintOf(const StagePlanes& planes, const Box& box) const {
    uint64_t h = kHashStart;
    const int32_t walls = planes.wallListCounts[0];
    mixWord(h, uint32_t(walls));
    for (int32_t i = 0; i < walls; ++i) {
        const WallSegment& w = planes.walls[size_t(planes.wallLists[0][i])];
        mixFloat(h, w.x0);
        mixFloat(h, w.z0);
        mixFloat(h, w.x1);
        mixFloat(h, w.z1);
    }
    const int32_t floors = planes.floorListCounts[0];
    mixWord(h, uint32_t(floors));
    for (int32_t i = 0; i < floors; ++i) {
        const FloorRect& f = planes.floors[size_t(planes.floorLists[0][i])];
        mixFloat(h, f.minX);
        mixFloat(h, f.minZ);
        mixFloat(h, f.maxX);
        mixFloat(h, f.maxZ);
        mixFloat(h, f.y);
    }
    mixFloat(h, box.x0);
    mixFloat(h, box.z0);
    mixFloat(h, box.x1);
    mixFloat(h, box.z1);
    mixWord(h, uint32_t(planes.boxCount));
    for (int32_t i = 0; i < planes.boxCount; ++i) {
        const PropBox& b = planes.boxes[size_t(i)];
        mixFloat(h, b.centreX);
        mixFloat(h, b.centreZ);
        mixWord(h, uint32_t(b.prop));
    }
    return h;
}

bool AutoNav::build(const StagePlanes& planes, const BreakableTest& breakable, const Box& box) {
    const uint64_t print = fingerprintOf(planes, box);
    if (planes_ == &planes && print == fingerprint_) return false;
    planes_ = &planes;
    fingerprint_ = print;
    ++builds_;

    breakables_.clear();
    for (int32_t i = 0; i < planes.boxCount; ++i)
        if (breakable && breakable(planes.boxes[size_t(i)].prop)) breakables_.push_back(planes.boxes[size_t(i)].prop);

    columns_ = rows_ = 0;
    levelTotal_ = 0;
    levels_.clear();
    cells_.clear();
    wallBands_.clear();
    heights_.clear();
    firsts_.clear();
    links_.clear();
    costs_.clear();
    ways_.clear();
    found_.clear();

    // The extent of the walls and floors in use.
    bool any = false;
    float ex0 = 0, ez0 = 0, ex1 = 0, ez1 = 0;
    auto take = [&](float x, float z) {
        if (!any) {
            ex0 = ex1 = x;
            ez0 = ez1 = z;
            any = true;
            return;
        }
        ex0 = std::min(ex0, x);
        ex1 = std::max(ex1, x);
        ez0 = std::min(ez0, z);
        ez1 = std::max(ez1, z);
    };
    for (int32_t i = 0; i < planes.wallListCounts[0]; ++i) {
        const WallSegment& w = planes.walls[size_t(planes.wallLists[0][i])];
        take(w.x0, w.z0);
        take(w.x1, w.z1);
    }
    for (int32_t i = 0; i < planes.floorListCounts[0]; ++i) {
        const FloorRect& f = planes.floors[size_t(planes.floorLists[0][i])];
        take(f.minX, f.minZ);
        take(f.maxX, f.maxZ);
    }
    if (!any) return true;
    const float x0 = std::max(box.x0, ex0 - 3), z0 = std::max(box.z0, ez0 - 3);
    const float x1 = std::min(box.x1, ex1 + 3), z1 = std::min(box.z1, ez1 + 3);
    if (x0 >= x1 || z0 >= z1) return true;
    // Floors or a box so far apart that the extent is beyond a float (or not a number) make
    // no grid: the cell counts would come out of infinities.
    if (!std::isfinite(x1 - x0) || !std::isfinite(z1 - z0)) return true;

    cellSize_ = std::max(std::max(x1 - x0, z1 - z0) / float(kMaxCellsPerSide), kMinCellSize);
    originX_ = x0;
    originZ_ = z0;
    columns_ = int32_t(std::ceil((x1 - x0) / cellSize_));
    rows_ = int32_t(std::ceil((z1 - z0) / cellSize_));
    const size_t cells = size_t(columns_) * size_t(rows_);
    levels_.assign(cells * kMaxLevels, Level{});
    cells_.assign(cells, CellInfo{});
    wallBands_.assign(cells * kDirections * 2, 0.0f);

    std::vector<Level> found;
    found.reserve(16);
    for (int32_t row = 0; row < rows_; ++row) {
        for (int32_t column = 0; column < columns_; ++column) {
            const int32_t cell = column + row * columns_;
            const float cx = (float(column) + 0.5f) * cellSize_ + x0;
            const float cz = (float(row) + 0.5f) * cellSize_ + z0;

            found.clear();
            bool covered = false;
            for (int32_t i = 0; i < planes.floorListCounts[0]; ++i) {
                const int32_t index = planes.floorLists[0][i];
                const FloorRect& f = planes.floors[size_t(index)];
                if (!planeRectContains(f, cx, cz)) continue;
                found.push_back({f.y, index});
                if (f.y > kGroundCover) covered = true;
            }
            if (!covered) found.push_back({0, -1});
            std::stable_sort(found.begin(), found.end(),
                             [](const Level& a, const Level& b) { return a.height < b.height; });
            int32_t kept = 0;
            Level* out = &levels_[size_t(cell) * kMaxLevels];
            for (const Level& l : found) {
                if (kept == kMaxLevels) break;
                if (kept > 0 && l.height - out[kept - 1].height < kSameLevel) continue;
                out[kept++] = l;
            }
            CellInfo& info = cells_[size_t(cell)];
            info.count = uint8_t(kept);
            for (int32_t i = 0; i < kept; ++i) {
                if (cellBlocked(cell, out[i].height, false)) info.anyProp |= uint8_t(1u << i);
                if (cellBlocked(cell, out[i].height, true)) info.solidProp |= uint8_t(1u << i);
            }

            for (int32_t d = 0; d < kDirections; ++d) {
                float low = 1e9f, high = -1e9f;
                WallSegment move;
                const float nx = cx + float(kNavDirectionSteps[d][0]) * cellSize_;
                const float nz = cz + float(kNavDirectionSteps[d][1]) * cellSize_;
                if (move.set(cx, cz, nx, nz, 0, 0, kMoveTolerance)) {
                    for (int32_t i = 0; i < planes.wallListCounts[0]; ++i) {
                        const WallSegment& wall = planes.walls[size_t(planes.wallLists[0][i])];
                        float ds, de;
                        if (!wallSegmentsIntersect(move, wall, ds, de)) continue;
                        low = std::min(low, wall.yMin);
                        high = std::max(high, wall.yMax);
                    }
                }
                const size_t at = (size_t(cell) * kDirections + size_t(d)) * 2;
                wallBands_[at] = low;
                wallBands_[at + 1] = high;
                if (low <= high) info.walls |= uint8_t(1u << d);
            }
        }
    }
    // Where each cell's levels begin among all the levels of the grid, for the search's
    // records of the levels that exist.
    int32_t total = 0;
    for (CellInfo& info : cells_) {
        info.first = total;
        total += info.count;
    }
    levelTotal_ = total;
    heights_.resize(size_t(total));
    firsts_.resize(cells);
    links_.assign(size_t(total), NodeLinks{});
    for (size_t cell = 0; cell < cells; ++cell) {
        firsts_[cell] = cells_[cell].first;
        for (int32_t i = 0; i < cells_[cell].count; ++i) {
            heights_[size_t(cells_[cell].first + i)] = levels_[cell * kMaxLevels + size_t(i)].height;
            links_[size_t(cells_[cell].first + i)].cell = int32_t(cell);
        }
    }
    for (int32_t d = 0; d < kDirections; ++d)
        cellSteps_[d] = kNavDirectionSteps[d][0] + kNavDirectionSteps[d][1] * columns_;
    buildMoves();
    logDebug("autonav: {}x{} cells of {:.2f} over ({:.1f},{:.1f})-({:.1f},{:.1f})", columns_, rows_, cellSize_, x0, z0,
             x1, z1);
    return true;
}

void AutoNav::buildMoves() {
    for (int32_t node = 0; node < levelTotal_; ++node) {
        NodeLinks& record = links_[size_t(node)];
        const int32_t cell = record.cell;
        const int32_t column = cell % columns_, row = cell / columns_;
        const CellInfo& here = cells_[size_t(cell)];
        const int32_t index = node - here.first;
        const float y = heights_[size_t(node)];
        for (int32_t d = 0; d < kDirections; ++d) {
            const int32_t nc = column + kNavDirectionSteps[d][0], nr = row + kNavDirectionSteps[d][1];
            if (nc < 0 || nc >= columns_ || nr < 0 || nr >= rows_) continue;
            const int32_t n = nc + nr * columns_;
            const std::pair<float, float> band =
                (here.walls >> d) & 1u ? wallBand(cell, d) : std::pair<float, float>{1e9f, -1e9f};
            // The highest levels within a walk's and a climb's reach, in one pass up the
            // ascending levels.
            const CellInfo& there = cells_[size_t(n)];
            const float* heights = &heights_[size_t(there.first)];
            int32_t reach[2] = {-1, -1};
            for (int32_t i = 0; i < there.count && heights[i] <= y + kClimbReach; ++i) {
                reach[1] = i;
                if (heights[i] <= y + kWalkReach) reach[0] = i;
            }
            for (int kind = 0; kind < 2; ++kind) {
                const bool climb = kind == 1;
                const int32_t l = reach[kind];
                if (l < 0) continue;
                const float ny = heights[l];
                if (climb && !(ny > y + kWalkReach)) continue;
                const float a = climb ? ny : std::max(ny, y);
                const float b = climb ? std::max(ny + kHeadRoom, y + kClimbClearance) : a + kHeadRoom;
                if (strictlyInside(b, band) || strictlyInside(a + kHeadRoom, band)) continue;
                // A blocked level is entered only from a blocked level, or by dropping onto it.
                const bool dropIn = ny <= y - kDropOut;
                const auto allowed = [&](uint8_t hereBits, uint8_t thereBits) {
                    return !((thereBits >> l) & 1u) || ((hereBits >> index) & 1u) || dropIn;
                };
                const int move = 2 * d + kind;
                if (allowed(here.anyProp, there.anyProp)) record.moves[0] |= uint16_t(1u << move);
                if (allowed(here.solidProp, there.solidProp)) record.moves[1] |= uint16_t(1u << move);
                record.targets |= uint64_t(l) << (3 * move);
                if (ny < y - kLongDrop) record.targets |= uint64_t(1) << (48 + d);
            }
        }
    }
}

bool AutoNav::isBreakable(int32_t prop) const {
    return std::find(breakables_.begin(), breakables_.end(), prop) != breakables_.end();
}

bool AutoNav::cellBlocked(int32_t cell, float y, bool solidOnly) const {
    if (!planes_ || cell < 0 || !hasGrid()) return false;
    const float cx = centreX(cell), cz = centreZ(cell);
    for (int32_t i = 0; i < planes_->boxCount; ++i) {
        const PropBox& b = planes_->boxes[size_t(i)];
        if (solidOnly && isBreakable(b.prop)) continue;
        if (std::fabs(cx - b.centreX) < b.halfX + kPropMargin && std::fabs(cz - b.centreZ) < b.halfZ + kPropMargin &&
            y + 1.2f > b.bottomY && b.bottomY + b.height > y + 0.2f)
            return true;
    }
    return false;
}

int32_t AutoNav::breakableAt(const Vec3& point) const {
    if (!planes_) return -1;
    for (int32_t i = 0; i < planes_->boxCount; ++i) {
        const PropBox& b = planes_->boxes[size_t(i)];
        if (!isBreakable(b.prop)) continue;
        if (std::fabs(point.x - b.centreX) < b.halfX + kBreakableMargin &&
            std::fabs(point.z - b.centreZ) < b.halfZ + kBreakableMargin)
            return b.prop;
    }
    return -1;
}

int32_t AutoNav::cellAt(float x, float z) const {
    if (!hasGrid()) return -1;
    const float fc = std::floor((x - originX_) / cellSize_), fr = std::floor((z - originZ_) / cellSize_);
    // Compared as floats first, so that a point far away cannot overflow the conversion.
    if (!(fc >= 0 && fc < float(columns_) && fr >= 0 && fr < float(rows_))) return -1;
    return int32_t(fc) + int32_t(fr) * columns_;
}

int32_t AutoNav::levelOfFloor(int32_t cell, int32_t floor) const {
    if (cell < 0 || !hasGrid()) return -1;
    for (int32_t i = 0; i < levelCount(cell); ++i)
        if (level(cell, i).floor == floor) return i;
    return -1;
}

bool AutoNav::wallBetween(const Vec3& from, const Step& step, float height) const {
    if (!planes_) return false;
    return planes_->segmentHitsWall(0, {from.x, height, from.z}, {step.x, height, step.z}, -1);
}

int32_t AutoNav::highestLevelAtMost(int32_t cell, float height) const {
    // The levels are in ascending height.
    const int32_t count = levelCount(cell);
    const Level* levels = &levels_[size_t(cell) * kMaxLevels];
    int32_t best = -1;
    for (int32_t i = 0; i < count && levels[i].height <= height; ++i) best = i;
    return best;
}

int32_t AutoNav::neighbour(int32_t cell, int32_t direction) const {
    const int32_t column = cell % columns_ + kNavDirectionSteps[direction][0];
    const int32_t row = cell / columns_ + kNavDirectionSteps[direction][1];
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return -1;
    return column + row * columns_;
}

bool AutoNav::plan(const Vec3& from, int32_t fromFloor, const Vec3& to, int32_t toFloor, std::vector<Step>& steps,
                   bool& reached) const {
    steps.clear();
    reached = false;
    if (!hasGrid()) return false;
    const float gx = std::clamp(to.x, originX_, originX_ + float(columns_) * cellSize_ - 0.01f);
    const float gz = std::clamp(to.z, originZ_, originZ_ + float(rows_) * cellSize_ - 0.01f);
    const int32_t goalColumn = std::clamp(int32_t(std::floor((gx - originX_) / cellSize_)), 0, columns_ - 1);
    const int32_t goalRow = std::clamp(int32_t(std::floor((gz - originZ_) / cellSize_)), 0, rows_ - 1);
    const float size = cellSize_;
    // The differences are whole numbers well below 2^24, exact as floats.
    const float goalX = float(goalColumn), goalZ = float(goalRow);
    const auto heuristic = [=](int32_t, int32_t column, int32_t row) {
        const float dc = std::fabs(float(column) - goalX), dr = std::fabs(float(row) - goalZ);
        return (kDiagonalExtra * std::min(dr, dc) + std::max(dr, dc)) * size;
    };
    // The columns and rows whose centres may lie within reach of the goal point, a cell wider on
    // each side; the test of the distance itself decides.
    const auto span = [&](float at, float origin, int32_t count, int32_t& first, int32_t& last) {
        const float reach = std::sqrt(kGoalReachSq);
        // Kept to a little beyond the grid, so that far points convert safely (not a number
        // too: no centre lies within reach of it, whatever the span).
        const auto near = [count](float cells) {
            const float above = cells > -2.0f ? cells : -2.0f;
            return std::floor(above < float(count) + 1 ? above : float(count) + 1);
        };
        first = int32_t(near((at - reach - origin) / cellSize_)) - 1;
        last = int32_t(near((at + reach - origin) / cellSize_)) + 1;
    };
    int32_t firstColumn, lastColumn, firstRow, lastRow;
    span(to.x, originX_, columns_, firstColumn, lastColumn);
    span(to.z, originZ_, rows_, firstRow, lastRow);
    const auto goal = [&, toFloor](int32_t cell, int32_t index, int32_t column, int32_t row) {
        if (uint32_t(column - firstColumn) > uint32_t(lastColumn - firstColumn) ||
            uint32_t(row - firstRow) > uint32_t(lastRow - firstRow))
            return false;
        if (toFloor != -2 && level(cell, index).floor != toFloor) return false;
        const float dx = centreOfColumn(column) - to.x, dz = centreOfRow(row) - to.z;
        return dx * dx + dz * dz < kGoalReachSq;
    };
    return searchWith(from, fromFloor, heuristic, goal, steps, reached);
}

bool AutoNav::planWhere(const Vec3& from, int32_t fromFloor, const PointTest& test, std::vector<Step>& steps,
                        bool& reached) const {
    steps.clear();
    reached = false;
    if (!hasGrid()) return false;
    const auto heuristic = [](int32_t, int32_t, int32_t) { return 0.0f; };
    const auto goal = [&](int32_t cell, int32_t index, int32_t column, int32_t row) {
        return test(Vec3{centreOfColumn(column), level(cell, index).height, centreOfRow(row)});
    };
    return searchWith(from, fromFloor, heuristic, goal, steps, reached);
}

bool AutoNav::search(const Vec3& from, int32_t fromFloor, const Heuristic& heuristic, const GoalTest& goal,
                     std::vector<Step>& steps, bool& reached) const {
    return searchWith(
        from, fromFloor, [&heuristic](int32_t cell, int32_t, int32_t) { return heuristic(cell); },
        [&goal](int32_t cell, int32_t index, int32_t, int32_t) { return goal(cell, index); }, steps, reached);
}

namespace {

// An open-list entry as one number: the estimate's bits made to sort as the floats do (a
// negative zero counts as zero), then the node, so that the least number is the least
// estimate and, among equal estimates, the lower node.
uint64_t openKey(float estimate, int32_t node) {
    const float e = estimate + 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &e, sizeof bits);
    // A negative estimate's bits all turn over, a positive one's sign bit alone.
    bits ^= uint32_t(int32_t(bits) >> 31) | 0x80000000u;
    return uint64_t(bits) << 32 | uint32_t(node);
}

} // namespace

template <class HeuristicFn, class GoalFn>
bool AutoNav::searchWith(const Vec3& from, int32_t fromFloor, const HeuristicFn& heuristic, const GoalFn& goal,
                         std::vector<Step>& steps, bool& reached) const {
    steps.clear();
    reached = false;
    const int32_t start = cellAt(from.x, from.z);
    if (start < 0) return false;
    if (levelCount(start) == 0) return true;
    int32_t startLevel = levelOfFloor(start, fromFloor);
    if (startLevel < 0) startLevel = highestLevelAtMost(start, from.y - kStartBelow);
    if (startLevel < 0) return true;
    if (fromFloor == -1 && levelOfFloor(start, -1) < 0) return true;

    // What the search keeps of every node: made by the first search after a build, then kept
    // between searches. A search puts back the costs of the nodes the last one found, so that
    // it neither allocates nor clears the whole grid's worth, and a node not found yet is one
    // whose cost is still kNoCost. The costs run a row's worth of nodes past both ends, so that
    // the costs of the rows around any node can be fetched ahead without a bound on the row.
    const size_t margin = size_t(columns_);
    if (costs_.size() != size_t(levelTotal_) + 2 * margin) {
        costs_.assign(size_t(levelTotal_) + 2 * margin, kNoCost);
        ways_.assign(size_t(levelTotal_), Way{});
        found_.clear();
    }
    float* const costs = costs_.data() + margin;
    Way* const ways = ways_.data();
    for (const int32_t node : found_) costs[node] = kNoCost;
    found_.clear();
    // The column and row of a cell without a division: the cell numbers stay below 2^17 and
    // the columns below 2^9, where the rounded-up reciprocal is exact.
    const uint64_t perColumn = ((uint64_t(1) << 32) + uint64_t(columns_) - 1) / uint64_t(columns_);
    static_assert(kMaxCellsPerSide < 500, "the reciprocal division needs fewer cells");
    auto rowOf = [perColumn](int32_t cell) { return int32_t((uint64_t(uint32_t(cell)) * perColumn) >> 32); };

    // The open list holds (estimate, node) pairs as one key each, one for each open node: a
    // node whose cost improves takes its lower estimate in place.
    const int32_t startColumn = start % columns_, startRow = start / columns_;
    const float startHeuristic = heuristic(start, startColumn, startRow);
    NodeHeap& queue = open_;
    queue.reset(size_t(levelTotal_));
    const int32_t startNode = nodeOf(start, startLevel);
    const float startHeight = heights_[size_t(startNode)];
    // A start: found at no cost, and without a parent.
    auto startAt = [&](int32_t node, float h) {
        costs[node] = 0;
        ways[node] = {-1, h};
        found_.push_back(node);
        queue.push(openKey(h, node));
    };
    startAt(startNode, startHeuristic);
    for (int32_t d = 0; d < kDirections; ++d) {
        const int32_t n = neighbour(start, d);
        if (n < 0) continue;
        const int32_t l = highestLevelAtMost(n, startHeight + kWalkReach);
        if (l < 0 || anyPropAt(n, l)) continue;
        const float h = level(n, l).height + kHeadRoom;
        if (planes_ && planes_->segmentHitsWall(0, {from.x, h, from.z}, {centreX(n), h, centreZ(n)}, -1)) continue;
        startAt(nodeOf(n, l),
                heuristic(n, startColumn + kNavDirectionSteps[d][0], startRow + kNavDirectionSteps[d][1]));
    }

    int32_t best = startNode;
    float bestHeuristic = startHeuristic + 1;
    int32_t found = -1;
    int32_t closedCount = 0;
    float lengths[kDirections];
    for (int32_t d = 0; d < kDirections; ++d) lengths[d] = d < 4 ? cellSize_ : cellSize_ * kDiagonal;
    while (!queue.empty()) {
        const int32_t node = int32_t(uint32_t(queue.pop()));
        if (!queue.empty()) {
            // The node likely to come next, and the costs of the rows around it, are fetched
            // while this one is worked on: the order of the nodes leaves the memory no pattern
            // to follow by itself.
            const int32_t likely = int32_t(uint32_t(queue.top()));
            __builtin_prefetch(&links_[size_t(likely)]);
            __builtin_prefetch(&costs[likely - columns_]);
            __builtin_prefetch(&costs[likely + columns_]);
        }
        // The heap holds each open node once: what it gives is never closed yet. A closed node
        // keeps a cost below any a move can bring, so that no move improves on it and the moves
        // need no test of their own for it.
        const float hereCost = costs[node];
        costs[node] = kClosedCost;
        if (++closedCount > kMaxClosed) break;
        const int32_t cell = links_[size_t(node)].cell;
        const int32_t row = rowOf(cell), column = cell - row * columns_;
        const float hereHeuristic = ways[node].heuristic;
        if (hereHeuristic < bestHeuristic) {
            best = node;
            bestHeuristic = hereHeuristic;
        }
        if (goal(cell, node - firsts_[size_t(cell)], column, row)) {
            found = node;
            break;
        }
        const auto relax = [&](int32_t target, int32_t d, float cost) __attribute__((always_inline)) {
            const float known = costs[target];
            if (!(cost < known)) return;
            costs[target] = cost;
            Way& way = ways[target];
            way.parent = node;
            if (known == kNoCost) {
                const int32_t nc = column + kNavDirectionSteps[d][0], nr = row + kNavDirectionSteps[d][1];
                way.heuristic = heuristic(nc + nr * columns_, nc, nr);
                found_.push_back(target);
                queue.push(openKey(cost + way.heuristic, target));
            } else {
                queue.lower(openKey(cost + way.heuristic, target));
            }
        };
        // Most nodes have neither climbs nor long drops: their moves cost the step alone.
        if (plainMoves(node)) {
            forEachMove(node, [&](int32_t target, int32_t d, bool, bool) { relax(target, d, hereCost + lengths[d]); });
        } else {
            forEachMove(node, [&](int32_t target, int32_t d, bool climb, bool longDrop) {
                // Added in this order, so that the sums round alike everywhere.
                float cost = hereCost + lengths[d];
                if (climb) cost += 2.0f;
                if (longDrop) cost += 1.0f;
                relax(target, d, cost);
            });
        }
    }

    lastClosed_ = closedCount;
    reached = found >= 0;
    for (int32_t node = reached ? found : best; node >= 0;) {
        // The starts, where the route begins, are the nodes without a parent.
        if (ways[node].parent < 0) break;
        const int32_t cell = links_[size_t(node)].cell;
        const Level& l = level(cell, node - firsts_[size_t(cell)]);
        // Walking reaches at most kWalkReach higher, so a step that ends higher was a climb.
        const int32_t parent = ways[node].parent;
        const bool climbed = l.height > heights_[size_t(parent)] + kWalkReach;
        const int32_t row = rowOf(cell);
        steps.push_back({centreOfColumn(cell - row * columns_), l.height, centreOfRow(row), l.floor, climbed});
        node = parent;
    }
    std::reverse(steps.begin(), steps.end());
    return true;
}

} // namespace vorn::gameplay
