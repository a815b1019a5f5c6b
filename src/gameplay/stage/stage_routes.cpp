/*
 * Answers questions about a stage definition without changing it: which checkpoints may follow
 * one, where its path runs, how far along it a point lies and how high the floor is there. Paths
 * take their height from the players' spawn, and the first one its starting point too. The route
 * listing walks the successor pairs depth first from checkpoint 0. An index outside the checkpoint
 * list gets a neutral answer, not an error.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "gameplay/stage/stage_def.h"

namespace vorn::gameplay {

namespace {

bool validIndex(const StageDef& def, int32_t index) { return index >= 0 && index < int32_t(def.checkpoints.size()); }

int32_t wayNext(const Json& branch, const char* way) {
    const Json& w = jsonChild(branch, way);
    return jsonIntOr(w, "next", -1);
}

} // namespace

// A fork gives {whenEndPassed, otherwise}, a plain exit {next, -1}; -1 stands for no successor.
std::pair<int32_t, int32_t> StageDef::nextCheckpoint(int32_t index) const {
    if (!validIndex(*this, index)) return {-1, -1};
    const Json& exit = *checkpoints[size_t(index)].exit;
    if (exit.is_object()) {
        auto branch = exit.find("branch");
        if (branch != exit.end()) return {wayNext(*branch, "whenEndPassed"), wayNext(*branch, "otherwise")};
    }
    auto flagSet = [&](const char* key) {
        if (!exit.is_object()) return false;
        auto it = exit.find(key);
        // Only a literal true counts, so "never": 1 leaves the exit open.
        return it != exit.end() && it->is_boolean() && it->get<bool>();
    };
    if (flagSet("never") || flagSet("end")) return {-1, -1};
    int32_t next = jsonIntOr(exit, "next", index + 1);
    // With 4 checkpoints, index 3 without a "next" gives 4, which is past the list and becomes -1.
    return {next < int32_t(checkpoints.size()) ? next : -1, -1};
}

Vec3 StageDef::playersSpawn() const {
    const Json& doc = *json;
    const Json& spawn = jsonChild(jsonChild(doc, "players"), "spawn");
    return {jsonNumberOr(spawn, "x", 0), jsonNumberOr(spawn, "y", 0.1f), jsonNumberOr(spawn, "z", 0)};
}

CheckpointPath StageDef::checkpointStart(int32_t index) const {
    CheckpointPath path;
    if (!validIndex(*this, index)) return path;
    const Vec3 p = playersSpawn();
    const CheckpointDef& c = checkpoints[size_t(index)];
    path.start = index == 0 ? p : Vec3{c.start.x, p.y, c.start.z};
    path.end = {c.end.x, p.y, c.end.z};
    const float dx = path.end.x - path.start.x, dz = path.end.z - path.start.z;
    // The lower bound keeps pathFraction from dividing by zero when start and end coincide.
    path.length = std::max(0.01f, std::sqrt(dx * dx + dz * dz));
    return path;
}

float StageDef::pathFraction(int32_t index, const Vec3& point) const {
    if (!validIndex(*this, index)) return 0;
    const CheckpointPath path = checkpointStart(index);
    const Vec3& s = path.start;
    const Vec3& e = path.end;
    // Projects the point on the path, so a sideways offset does not count: from (0, 0) to (10, 0),
    // the point (4, 3) gives 40 / 100 = 0.4.
    float f = ((e.z - s.z) * (point.z - s.z) + (e.x - s.x) * (point.x - s.x)) / (path.length * path.length);
    return std::clamp(f, 0.0f, 1.0f);
}

float StageDef::floorAt(int32_t index, float x, float z) const {
    if (!validIndex(*this, index)) return playersSpawn().y;
    const std::vector<FloorQuad>& quads = checkpoints[size_t(index)].floors;
    if (quads.empty()) return playersSpawn().y;
    bool found = false;
    float lowest = 0;
    for (const FloorQuad& q : quads) {
        const float xs[4] = {q.x0, q.x1, q.x2, q.x3};
        const float zs[4] = {q.z0, q.z1, q.z2, q.z3};
        // Even-odd crossings over the edges 0-3, 1-0, 2-1, 3-2.
        bool inside = false;
        for (int i = 0, j = 3; i < 4; j = i++) {
            // The first test passes only when the edge's ends differ in z, so the division has no
            // zero divisor.
            if ((zs[i] > z) != (zs[j] > z) && x < (xs[j] - xs[i]) * (z - zs[i]) / (zs[j] - zs[i]) + xs[i])
                inside = !inside;
        }
        // Where quads overlap, the lowest one wins.
        if (inside && (!found || q.y < lowest)) {
            lowest = q.y;
            found = true;
        }
    }
    // Outside every quad, the one whose corner average is nearest gives the height.
    if (found) return lowest;
    float best = std::numeric_limits<float>::infinity();
    float y = quads.front().y;
    for (const FloorQuad& q : quads) {
        const float cx = (q.x0 + q.x1 + q.x2 + q.x3) / 4, cz = (q.z0 + q.z1 + q.z2 + q.z3) / 4;
        const float d = (cx - x) * (cx - x) + (cz - z) * (cz - z);
        if (d < best) {
            best = d;
            y = q.y;
        }
    }
    return y;
}

namespace {

void walkRoutes(const StageDef& def, int32_t c, std::vector<int32_t>& path, std::vector<std::vector<int32_t>>& routes) {
    // A checkpoint already on the path is not entered again, so a loop ends: 0 to 1 and back to 0
    // gives {0, 1}.
    if (c >= 0 && std::find(path.begin(), path.end(), c) == path.end() && routes.size() < 16) {
        path.push_back(c);
        auto [a, b] = def.nextCheckpoint(c);
        if (a < 0 && b < 0) routes.push_back(path);
        if (a >= 0) walkRoutes(def, a, path, routes);
        if (b >= 0) walkRoutes(def, b, path, routes);
        // Restores the path for the caller's other way: a fork from 0 to the end points 1 and 2
        // gives {0, 1} and {0, 2}.
        path.pop_back();
    } else if (!path.empty()) {
        routes.push_back(path);
    }
}

} // namespace

std::vector<std::vector<int32_t>> stageRoutes(const StageDef& def) {
    std::vector<std::vector<int32_t>> routes;
    if (def.checkpoints.empty()) return routes;
    std::vector<int32_t> path;
    walkRoutes(def, 0, path, routes);
    return routes;
}

} // namespace vorn::gameplay
