// The walkable grid of the largest sample stage checkpoint: how long it takes to build (in a
// new object, and again in the same one), and a hundred searches across it with the best-first
// search against a plain breadth-first search over the same grid and moves (ratios printed at
// the end), and the two searches taking turns on each trip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "gameplay/navigation/auto_nav.h"
#include "gameplay/stage/stage_def.h"
#include "support/ratio.h"

namespace {

using namespace vorn;
using namespace vorn::gameplay;
namespace fs = std::filesystem;

// The collision table of one checkpoint: its walls, its floors and its props' boxes.
StagePlanes checkpointPlanes(const StageDef& def, const CheckpointDef& c) {
    StagePlanes p;
    for (const WallDef& w : c.walls) {
        WallSegment s;
        s.set(w.ax, w.az, w.bx, w.bz, w.yMin, w.yMax, w.tol >= 0 ? w.tol : 0.2f);
        p.addWall(0, s);
    }
    for (int32_t k : c.props) {
        if (k < 0 || k >= int32_t(def.props.size())) continue;
        const PropDef& d = def.props[size_t(k)];
        p.addBox({d.pos.x, d.pos.y, d.pos.z, d.halfX, d.height, d.halfZ, d.tol, k});
    }
    for (const FloorQuad& q : c.floors) {
        FloorRect f;
        f.set(q.id, q.x0, q.z0, q.x1, q.z1, q.x2, q.z2, q.x3, q.z3, q.y);
        p.addFloor(f);
    }
    return p;
}

float extentOf(const StagePlanes& p) {
    float x0 = 1e9f, z0 = 1e9f, x1 = -1e9f, z1 = -1e9f;
    for (int32_t i = 0; i < p.floorCount; ++i) {
        x0 = std::min(x0, p.floors[size_t(i)].minX);
        z0 = std::min(z0, p.floors[size_t(i)].minZ);
        x1 = std::max(x1, p.floors[size_t(i)].maxX);
        z1 = std::max(z1, p.floors[size_t(i)].maxZ);
    }
    return p.floorCount > 0 ? (x1 - x0) * (z1 - z0) : 0;
}

struct Fixture {
    StagePlanes planes;
    std::string name;
    AutoNav nav;
    std::vector<std::pair<Vec3, Vec3>> trips;

    Fixture() {
        const fs::path stages = fs::path(VORN_SAMPLE_DATA) / "TheVorn/assets/gamedata/stages";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(stages, ec)) {
            if (e.path().extension() != ".json") continue;
            const std::string id = e.path().stem().string();
            const auto def = loadStageDef(id, e.path(), {});
            if (!def) continue;
            for (size_t c = 0; c < def->checkpoints.size(); ++c) {
                StagePlanes p = checkpointPlanes(*def, def->checkpoints[c]);
                if (extentOf(p) > extentOf(planes)) {
                    planes = p;
                    name = id + " checkpoint " + std::to_string(c);
                }
            }
        }
        if (planes.floorCount == 0) {
            std::fprintf(stderr, "no sample stage under %s: build the sample assets first\n", stages.c_str());
            std::exit(1);
        }
        nav.build(planes, [](int32_t) { return false; }, {});
        // A hundred trips between cells on the ground level, from one end towards the other.
        std::mt19937 random(7);
        const int32_t cells = nav.columns() * nav.rows();
        auto groundCell = [&](bool firstHalf) {
            for (;;) {
                const int32_t cell = int32_t(random() % uint32_t(cells));
                const bool inFirst = cell % nav.columns() < nav.columns() / 2;
                if (nav.levelCount(cell) > 0 && inFirst == firstHalf)
                    return Vec3{nav.centreX(cell), nav.level(cell, 0).height + 1, nav.centreZ(cell)};
            }
        };
        for (int i = 0; i < 100; ++i) trips.push_back({groundCell(true), groundCell(false)});
        std::printf("grid of %s: %dx%d cells of %.2f\n", name.c_str(), nav.columns(), nav.rows(), nav.cellSize());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The same grid, start level and moves (the grid's own moves under the same prop rule) and the
// same goal test, without costs or estimates: nodes are taken in the order they are found, so
// the route found is one of the fewest steps. Its records are kept between searches and made
// fresh by a stamp, as the best-first search's are.
struct BreadthFirst {
    std::vector<uint32_t> seen; // the search's stamp once found
    std::vector<int32_t> parent;
    std::vector<int32_t> queue;
    uint32_t stamp = 0;
    size_t visited = 0;

    bool run(const AutoNav& nav, const Vec3& from, const Vec3& to, std::vector<AutoNav::Step>& steps) {
        steps.clear();
        const int32_t start = nav.cellAt(from.x, from.z);
        if (start < 0 || nav.levelCount(start) == 0) return false;
        // The trips start off any floor: the highest level at least 0.6 below the point.
        int32_t startLevel = -1;
        for (int32_t i = 0; i < nav.levelCount(start) && nav.level(start, i).height <= from.y - 0.6f; ++i)
            startLevel = i;
        if (startLevel < 0) return false;
        if (seen.size() != size_t(nav.nodeCount())) {
            seen.assign(size_t(nav.nodeCount()), 0);
            parent.assign(size_t(nav.nodeCount()), -1);
            queue.resize(size_t(nav.nodeCount()));
        }
        ++stamp;
        const int32_t first = nav.nodeOf(start, startLevel);
        size_t head = 0, tail = 0;
        seen[size_t(first)] = stamp;
        parent[size_t(first)] = -1;
        queue[tail++] = first;
        int32_t found = -1;
        while (head < tail) {
            const int32_t node = queue[head++];
            ++visited;
            const int32_t cell = nav.cellOfNode(node);
            const float dx = nav.centreX(cell) - to.x, dz = nav.centreZ(cell) - to.z;
            if (dx * dx + dz * dz < 0.64f) {
                found = node;
                break;
            }
            nav.forEachMove(node, [&](int32_t target, int32_t, bool, bool) {
                if (seen[size_t(target)] == stamp) return;
                seen[size_t(target)] = stamp;
                parent[size_t(target)] = node;
                queue[tail++] = target;
            });
        }
        for (int32_t node = found; node >= 0 && node != first; node = parent[size_t(node)]) {
            const int32_t cell = nav.cellOfNode(node);
            const AutoNav::Level& l = nav.level(cell, nav.levelOfNode(node));
            steps.push_back({nav.centreX(cell), l.height, nav.centreZ(cell), l.floor});
        }
        std::reverse(steps.begin(), steps.end());
        return found >= 0;
    }
};

void BM_BuildGrid(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        AutoNav nav;
        nav.build(f.planes, [](int32_t) { return false; }, {});
        benchmark::DoNotOptimize(nav.columns());
    }
}
BENCHMARK(BM_BuildGrid)->Unit(benchmark::kMillisecond);

// The stage's own grid made again, as when what it is built from changes: the same object, its
// storage kept, built from two copies of the planes in turn (each counts as other planes).
void BM_RebuildGrid(benchmark::State& state) {
    const Fixture& f = fixture();
    const StagePlanes copies[2] = {f.planes, f.planes};
    AutoNav nav;
    size_t turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nav.build(copies[turn], [](int32_t) { return false; }, {}));
        turn ^= 1;
    }
}
BENCHMARK(BM_RebuildGrid)->Unit(benchmark::kMillisecond);

// One search a run, through the hundred trips in turn.
void BM_BestFirstSearch(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<AutoNav::Step> steps;
    size_t trip = 0, reached = 0, closed = 0;
    for (auto _ : state) {
        bool ok = false;
        f.nav.plan(f.trips[trip].first, -2, f.trips[trip].second, -2, steps, ok);
        reached += ok;
        closed += size_t(f.nav.lastClosed());
        trip = (trip + 1) % f.trips.size();
        benchmark::DoNotOptimize(steps.data());
    }
    state.counters["reached"] = double(reached) / double(state.iterations());
    state.counters["closed"] = double(closed) / double(state.iterations());
}
BENCHMARK(BM_BestFirstSearch)->Unit(benchmark::kMicrosecond);

void BM_BreadthFirstSearch(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<AutoNav::Step> steps;
    BreadthFirst search;
    size_t trip = 0, reached = 0;
    for (auto _ : state) {
        reached += search.run(f.nav, f.trips[trip].first, f.trips[trip].second, steps);
        trip = (trip + 1) % f.trips.size();
        benchmark::DoNotOptimize(steps.data());
    }
    state.counters["reached"] = double(reached) / double(state.iterations());
    state.counters["closed"] = double(search.visited) / double(state.iterations());
}
BENCHMARK(BM_BreadthFirstSearch)->Unit(benchmark::kMicrosecond);

// Both searches on each trip in turn, each timed by itself: on a shared machine whatever slows
// one slows the other alike, so their ratio holds steadier than the two benchmarks' above.
void BM_BestFirstAgainstBreadthFirst(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<AutoNav::Step> steps;
    BreadthFirst search;
    size_t trip = 0;
    double bestFirst = 0, breadthFirst = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        bool ok = false;
        const Clock::time_point t0 = Clock::now();
        f.nav.plan(f.trips[trip].first, -2, f.trips[trip].second, -2, steps, ok);
        const Clock::time_point t1 = Clock::now();
        search.run(f.nav, f.trips[trip].first, f.trips[trip].second, steps);
        const Clock::time_point t2 = Clock::now();
        bestFirst += std::chrono::duration<double, std::micro>(t1 - t0).count();
        breadthFirst += std::chrono::duration<double, std::micro>(t2 - t1).count();
        trip = (trip + 1) % f.trips.size();
        benchmark::DoNotOptimize(steps.data());
    }
    const double runs = double(state.iterations());
    state.counters["best_first_us"] = bestFirst / runs;
    state.counters["breadth_first_us"] = breadthFirst / runs;
    state.counters["ratio"] = breadthFirst > 0 ? bestFirst / breadthFirst : 0;
}
BENCHMARK(BM_BestFirstAgainstBreadthFirst)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return vorn::bench::runWithRatios(argc, argv, {{"BM_BestFirstSearch", "BM_BreadthFirstSearch"}});
}
