#pragma once
// The walkable grid that the bots plan their routes on: a grid of cells laid over the
// current checkpoint's floors and walls, each cell holding up to six walkable levels (the
// ground and the floors above it), with the walls that stand between neighbouring cells and
// the prop boxes that block a level; and a best-first search over it that walks, climbs and
// drops from level to level. The grid is made again only when what it is built from changes.
#include <bit>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/core/math.h"
#include "gameplay/navigation/node_heap.h"
#include "gameplay/world/stage_planes.h"

namespace vorn::gameplay {

class AutoNav {
public:
    static constexpr int kMaxLevels = 6;
    static constexpr int kDirections = 8;
    // The most cells along the grid's longer side, and the least cell size.
    static constexpr int kMaxCellsPerSide = 260;
    static constexpr float kMinCellSize = 0.3f;
    // A search gives up once it has closed this many nodes.
    static constexpr int kMaxClosed = 400000;

    // One walkable level of a cell: its height and the floor it stands on (-1 the ground).
    struct Level {
        float height = 0;
        int32_t floor = -1;
    };

    // One waypoint of a route: the cell's centre at the level's height.
    struct Step {
        float x = 0, y = 0, z = 0;
        int32_t floor = -1;
        bool climb = false; // reached by climbing onto a higher level
    };

    // The area the grid may cover, x0..x1 by z0..z1.
    struct Box {
        float x0 = -1e9f, z0 = -1e9f, x1 = 1e9f, z1 = 1e9f;
    };

    // Whether the prop of that index is a breakable obstacle, which a fighter can smash.
    using BreakableTest = std::function<bool(int32_t prop)>;
    using Heuristic = std::function<float(int32_t cell)>;
    using GoalTest = std::function<bool(int32_t cell, int32_t level)>;
    using PointTest = std::function<bool(const Vec3& point)>;

    // Builds the grid over the planes' current floors and walls within the box, unless the
    // planes are those of the last build and nothing it is built from has changed. True when
    // it built.
    bool build(const StagePlanes& planes, const BreakableTest& breakable, const Box& box);

    // A route from a point on a floor (-1 the ground) to the goal point on the goal floor (-2
    // any floor). False only without a grid or with the start outside it; reached tells
    // whether the steps end at the goal, else they lead as close to it as the search got.
    bool plan(const Vec3& from, int32_t fromFloor, const Vec3& to, int32_t toFloor, std::vector<Step>& steps,
              bool& reached) const;
    // A route to the nearest point that the test accepts (no steps when none is found).
    bool planWhere(const Vec3& from, int32_t fromFloor, const PointTest& goal, std::vector<Step>& steps,
                   bool& reached) const;
    // The search both share.
    bool search(const Vec3& from, int32_t fromFloor, const Heuristic& heuristic, const GoalTest& goal,
                std::vector<Step>& steps, bool& reached) const;

    // The cell holding (x, z), -1 outside the grid.
    int32_t cellAt(float x, float z) const;
    // The first level of the cell standing on that floor, -1 when none.
    int32_t levelOfFloor(int32_t cell, int32_t floor) const;
    // Whether a prop box (with solidOnly: one that is not a breakable obstacle) stands in the
    // band above height y at the cell's centre.
    bool cellBlocked(int32_t cell, float y, bool solidOnly) const;
    // The prop of the first breakable obstacle whose box, grown by 0.35, holds the point; -1.
    int32_t breakableAt(const Vec3& point) const;
    // Whether a wall of the checkpoint stands between the point and the step at that height.
    bool wallBetween(const Vec3& from, const Step& step, float height) const;

    bool hasGrid() const { return columns_ > 0 && rows_ > 0; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    float cellSize() const { return cellSize_; }
    float originX() const { return originX_; }
    float originZ() const { return originZ_; }
    uint64_t fingerprint() const { return fingerprint_; }
    // How many times the grid has been built (a build skipped for an unchanged fingerprint
    // does not count).
    int32_t builds() const { return builds_; }
    int32_t levelCount(int32_t cell) const { return cells_[size_t(cell)].count; }
    const Level& level(int32_t cell, int32_t index) const { return levels_[size_t(cell) * kMaxLevels + size_t(index)]; }
    // The walls' height band between the cell's centre and its neighbour's in a direction;
    // (1e9, -1e9) when no wall stands there.
    std::pair<float, float> wallBand(int32_t cell, int32_t direction) const {
        const size_t i = (size_t(cell) * kDirections + size_t(direction)) * 2;
        return {wallBands_[i], wallBands_[i + 1]};
    }
    bool anyPropAt(int32_t cell, int32_t level) const { return (cells_[size_t(cell)].anyProp >> level) & 1u; }
    bool solidPropAt(int32_t cell, int32_t level) const { return (cells_[size_t(cell)].solidProp >> level) & 1u; }
    const std::vector<int32_t>& breakableObstacles() const { return breakables_; }
    // The cell's centre.
    float centreX(int32_t cell) const { return (float(cell % columns_) + 0.5f) * cellSize_ + originX_; }
    float centreZ(int32_t cell) const { return (float(cell / columns_) + 0.5f) * cellSize_ + originZ_; }
    float centreOfColumn(int32_t column) const { return (float(column) + 0.5f) * cellSize_ + originX_; }
    float centreOfRow(int32_t row) const { return (float(row) + 0.5f) * cellSize_ + originZ_; }

    // The search's nodes, one for each level of each cell, numbered in cell order and within a
    // cell from the lowest level up (the order of cell x 6 + level).
    int32_t nodeCount() const { return levelTotal_; }
    int32_t nodeOf(int32_t cell, int32_t level) const { return cells_[size_t(cell)].first + level; }
    int32_t cellOfNode(int32_t node) const { return links_[size_t(node)].cell; }
    int32_t levelOfNode(int32_t node) const { return node - cells_[size_t(links_[size_t(node)].cell)].first; }

    // Calls fn(target node, direction, climb, long drop) for each move from the node that the
    // prop rule of the search (see throughBreakables) allows, in the order of the directions,
    // walking before climbing. A walk goes onto the neighbouring cell's highest level within a
    // walk's reach, a climb onto the highest within a climb's reach when that lies above a
    // walk's; the head room under the walls between the cells is tested with the grid, so a
    // search only looks its moves up. A long drop goes down more than 1.5.
    template <class Fn>
    void forEachMove(int32_t node, const Fn& fn) const;

    // How many nodes the last search closed.
    int32_t lastClosed() const { return lastClosed_; }

    // Set by the caller around a search: the boxes of breakable obstacles do not block.
    bool throughBreakables = false;

private:
    uint64_t fingerprintOf(const StagePlanes& planes, const Box& box) const;
    // The search with the caller's own callables, called directly.
    template <class HeuristicFn, class GoalFn>
    bool searchWith(const Vec3& from, int32_t fromFloor, const HeuristicFn& heuristic, const GoalFn& goal,
                    std::vector<Step>& steps, bool& reached) const;
    bool isBreakable(int32_t prop) const;
    // The cell's highest level at most at that height, -1 when none.
    int32_t highestLevelAtMost(int32_t cell, float height) const;
    int32_t neighbour(int32_t cell, int32_t direction) const;
    // The moves of every node, from the levels, prop bits and wall bands.
    void buildMoves();

    mutable int32_t lastClosed_ = 0;
    // What the grid keeps of a node for the search.
    struct NodeLinks {
        int32_t cell;
        // Bit 2d: walking in direction d is allowed, bit 2d + 1: climbing; among all the props'
        // boxes, and through the breakable obstacles.
        uint16_t moves[2];
        // Three bits for each move (as in moves): the level it ends on; bit 48 + d: walking in
        // direction d drops more than 1.5.
        uint64_t targets;
    };
    static_assert(kMaxLevels <= 8 && 3 * 2 * kDirections <= 48, "a move's level takes three bits");
    // Whether none of the node's moves (under the prop rule in force) climbs or drops far.
    bool plainMoves(int32_t node) const {
        const NodeLinks& r = links_[size_t(node)];
        constexpr uint32_t kClimbs = 0xaaaau; // the odd bits of the moves
        return (r.targets >> 48) == 0 && (r.moves[throughBreakables ? 1 : 0] & kClimbs) == 0;
    }
    std::vector<NodeLinks> links_;
    // What a search keeps of each node: its cost (kNoCost until found; a closed node's is below
    // any cost a move can bring), which every move reads; the node it was reached from (-1 for
    // a start) and its cell's estimate, which only a move that finds a lower cost needs; and
    // the nodes it found, whose costs the next search puts back.
    struct Way {
        int32_t parent;
        float heuristic;
    };
    mutable std::vector<float> costs_ = {};
    mutable std::vector<Way> ways_ = {};
    mutable std::vector<int32_t> found_ = {};
    mutable NodeHeap open_ = {};
    // The cell number steps of the directions.
    int32_t cellSteps_[kDirections] = {};
    const StagePlanes* planes_ = nullptr;
    uint64_t fingerprint_ = 0;
    int32_t builds_ = 0;
    float originX_ = 0, originZ_ = 0, cellSize_ = 1;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<Level> levels_; // kMaxLevels per cell, in ascending height
    int32_t levelTotal_ = 0;
    // What the search reads of a cell, side by side.
    struct CellInfo {
        int32_t first = 0;     // its first level among the grid's levels
        uint8_t count = 0;     // its levels
        uint8_t anyProp = 0;   // bit i: a prop box blocks level i
        uint8_t solidProp = 0; // bit i: a box of a prop that cannot be smashed blocks level i
        uint8_t walls = 0;     // bit d: a wall stands between it and its neighbour in direction d
    };
    std::vector<CellInfo> cells_;
    std::vector<float> wallBands_;    // (low, high) per cell and direction
    std::vector<float> heights_;      // the levels' heights, by node
    std::vector<int32_t> firsts_;     // each cell's first node
    std::vector<int32_t> breakables_; // prop indices, in prop-box order
};

// The column and row steps of the eight directions: four straight, then four diagonal.
inline constexpr int32_t kNavDirectionSteps[AutoNav::kDirections][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                                                        {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

template <class Fn>
void AutoNav::forEachMove(int32_t node, const Fn& fn) const {
    // Copied out first: fn may write to memory, which would otherwise make every move read
    // them again.
    const NodeLinks& r = links_[size_t(node)];
    const uint64_t targets = r.targets;
    const int32_t* const around = &firsts_[size_t(r.cell)];
    int32_t steps[kDirections];
    for (int32_t d = 0; d < kDirections; ++d) steps[d] = cellSteps_[d];
    for (uint32_t bits = r.moves[throughBreakables ? 1 : 0]; bits != 0; bits &= bits - 1) {
        const int move = std::countr_zero(bits);
        const int direction = move >> 1;
        const int32_t level = int32_t((targets >> (3 * move)) & 7u);
        fn(around[steps[direction]] + level, direction, (move & 1) != 0, ((targets >> (48 + direction)) & 1u) != 0);
    }
}

} // namespace vorn::gameplay
