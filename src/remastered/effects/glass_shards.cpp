/*
 * Turns reported breaks into instanced glass shards. Each draw runs the update first, which merges
 * the frame's break reports into the active list, drops the expired ones and, when the list
 * changed, rebuilds the point array on the processor. The draw then uploads that array if it is
 * new, passes the breaks, lamps, drop edges and floors as uniform arrays, and issues one instanced
 * call. The points carry the index of their break in the active list, so the buffer and the
 * uniform rows must come from the same state of that list.
 */
#include "remastered/effects/glass_shards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/core/log.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

// Whether a mesh part's name names the prop: after its last ':' the prop's name, then the
// end or '#'.
bool partOfProp(std::string_view part, std::string_view prop) {
    // With the prop "car", "yard:car" and "yard:car#2" match while "yard:carpet" does not, because
    // the character after the name is checked too.
    const size_t colon = part.rfind(':');
    if (colon == std::string_view::npos || prop.empty()) return false;
    const std::string_view rest = part.substr(colon + 1);
    if (rest.substr(0, prop.size()) != prop) return false;
    return rest.size() == prop.size() || rest[prop.size()] == '#';
}

// The count is in vectors of four floats, so values must hold 4 * count floats.
void uniform4(gl::Program& p, const char* name, const float* values, int count) {
    glUniform4fv(p.uniform(name), count, values);
}

void uniform3(gl::Program& p, const char* name, const float* values, int count) {
    glUniform3fv(p.uniform(name), count, values);
}

} // namespace

// A null text, or one with fewer than three leading numbers, gives no test. "1,0,2" is a plain
// break at that point, since e stays 0 when the fourth number is absent; "1,0,2,1" is an
// explosion.
std::optional<TestBreak> parseTestBreak(const char* text) {
    if (!text) return std::nullopt;
    TestBreak t;
    if (std::strncmp(text, "focus", 5) == 0) {
        t.focus = true;
        t.explosion = std::strchr(text, '1') != nullptr;
        return t;
    }
    float e = 0;
    if (std::sscanf(text, "%f,%f,%f,%f", &t.at.x, &t.at.y, &t.at.z, &e) < 3) return std::nullopt;
    t.explosion = e > 0.5f;
    return t;
}

// Starts a break, or recognises one that is already active. A break is ignored when the table has
// no glass for its key or when it is reported more than 4 s after it happened.
void GlassShards::addBreak(const render::GlassBreak& g, bool test, const Frame& f) {
    if (!table_) return;
    std::string key;
    key.reserve(f.stageId.size() + 1 + g.name.size());
    key.append(f.stageId).append(":").append(g.name);
    const auto entry = table_->find(key);
    if (entry == table_->end() || g.time > 4) return;
    // The start is kept on the pipeline clock, so a break reported 0.5 s late at time 20 starts at
    // 19.5 and its shards are already under way.
    const float start = f.time - g.time;
    const Vec3 centre{g.box[0], g.box[1], g.box[2]};
    // The same break may be reported in many frames. An equal key with a centre at most 0.5 m away
    // (0.25 squared) counts as the same one, so it isn't added twice. A test break whose start
    // moved by more than 1 s restarts in place; the points stay the same, so no rebuild is needed.
    for (ActiveBreak& a : active_) {
        const Vec3 d = a.centre - centre;
        if (a.key != key || dot(d, d) > 0.25f) continue;
        if (test && std::fabs(a.start - start) > 1) a.start = start;
        return;
    }
    // The ground its shards rest on: the prop's foot, or the lowest corner of its own mesh
    // nearest to it.
    float ground = g.box[1] - g.box[4];
    // A squared distance: only meshes whose middle lies less than 3 m away on the ground plane are
    // considered, and each closer match lowers the bound.
    float best = 9;
    for (const render::MeshInstance& i : f.instances) {
        if (!i.part || !partOfProp(i.part->name, g.name) || i.part->boundsMin.x > i.part->boundsMax.x) continue;
        Vec3 mean;
        float lowest = 1e30f;
        // The bits of c choose the low or high side per axis, which visits the eight corners of
        // the box; an eighth of each adds up to their mean.
        for (int c = 0; c < 8; ++c) {
            const scene::GpuMesh& p = *i.part;
            const Vec3 corner{c & 1 ? p.boundsMax.x : p.boundsMin.x, c & 2 ? p.boundsMax.y : p.boundsMin.y,
                              c & 4 ? p.boundsMax.z : p.boundsMin.z};
            const Vec3 w = transformPoint(i.world, corner);
            mean += w * 0.125f;
            lowest = std::min(lowest, w.y);
        }
        const float dx = mean.x - centre.x, dz = mean.z - centre.z;
        // A part whose lowest corner is more than 0.5 m from the box's foot is passed over, so a
        // piece lying much higher or lower can't move the ground.
        if (dx * dx + dz * dz < best && std::fabs(lowest - ground) <= 0.5f) {
            best = dx * dx + dz * dz;
            ground = lowest;
        }
    }
    ActiveBreak a;
    a.key = key;
    a.world = g.world;
    a.centre = centre;
    a.half = {g.box[3], g.box[4], g.box[5]};
    a.start = start;
    // The position and the number of active breaks both enter the seed, so breaks at different
    // places or in a row differ. For a centre at x 10, z 2 with an empty list it is 73.1 + 6.34 +
    // 3 = 82.44.
    a.seed = std::fmod(7.31f * centre.x + 3.17f * centre.z, 97.0f) + 17.0f * float(active_.size()) + 3;
    a.ground = ground;
    a.explosion = g.flag;
    a.points = entry->second.size();
    active_.push_back(a);
    // The oldest entry goes first. The uniform arrays in the draw have kMaxGlassBreaks rows and
    // are filled without a further check, so this bound must hold.
    if (active_.size() > kMaxGlassBreaks) active_.erase(active_.begin());
    rebuild_ = true;
    logInfo("modern: glass of {} {} ({} shards) at ({:.2f},{:.2f},{:.2f}), ground {:.2f}", key,
            g.flag ? "blown up" : "broken", 2 * a.points, g.world[12], g.world[13], g.world[14], ground);
}

// Clearing for a new stage comes before the reports are read, so that stage's first breaks are
// kept.
void GlassShards::update(const Frame& f) {
    const size_t before = active_.size();
    if (f.stageId != stage_) {
        stage_ = std::string(f.stageId);
        active_.clear();
        rebuild_ = true;
    }
    for (const render::GlassBreak& g : f.breaks) addBreak(g, false, f);
    if (test_ && table_) {
        const std::string car = std::string(f.stageId) + ":car", macchina = std::string(f.stageId) + ":macchina";
        // The first key in map order that begins with the stage and one of the two prefixes is
        // used, and the loop ends there.
        for (const auto& [key, points] : *table_) {
            if (key.rfind(car, 0) != 0 && key.rfind(macchina, 0) != 0) continue;
            const Vec3 at = test_->focus ? Vec3{f.focus.x, 0, f.focus.z} : test_->at;
            render::GlassBreak g;
            g.name = key.substr(f.stageId.size() + 1);
            g.box = {at.x, at.y + 0.65f, at.z, 2.0f, 0.65f, 0.9f};
            // The reported time wraps every 10 s, so the start jumps from 0 to 10 to 20 and
            // addBreak restarts the test break each time. The box's half height equals its lift
            // above the point, which puts the ground at the point itself.
            g.time = std::fmod(f.time, 10.0f);
            g.flag = test_->explosion;
            g.world = translation(at);
            addBreak(g, true, f);
            break;
        }
    }
    std::erase_if(active_, [&](const ActiveBreak& a) { return f.time - a.start > kGlassSeconds; });
    // Expiry shifts the later breaks down, which makes the break indices in the buffer stale. An
    // addition and an expiry in one frame can leave the size equal, but addBreak has then set the
    // flag itself.
    if (active_.size() != before) rebuild_ = true;
    // With no active break the flag stays set, and the rebuild happens once there is something to
    // build.
    if (active_.empty() || !rebuild_ || !table_) return;
    points_.clear();
    for (size_t b = 0; b < active_.size(); ++b) {
        const auto entry = table_->find(active_[b].key);
        if (entry == table_->end()) continue;
        for (size_t k = 0; k < entry->second.size(); ++k) {
            const GlassPane& p = entry->second[k];
            // Eight floats per glass point: position and break index, then normal and the point's
            // index within its prop.
            points_.insert(points_.end(), {p[0], p[1], p[2], float(b), p[3], p[4], p[5], float(k)});
        }
    }
    pointCount_ = points_.size() / 8;
    rebuild_ = false;
    upload_ = true;
}

void GlassShards::draw(const Frame& f) {
    update(f);
    if (active_.empty() || pointCount_ == 0 || !program_ || !program_->id || !f.camera) return;
    // The flag is cleared only past the early returns above, so points built while nothing could
    // be drawn are still uploaded later.
    if (upload_) {
        upload_ = false;
        const bool first = !vertexArray_.id;
        vertexArray_.bind();
        buffer_.upload(GL_ARRAY_BUFFER, points_.data(), GLsizeiptr(points_.size() * sizeof(float)), GL_DYNAMIC_DRAW);
        if (first) {
            gl::vertexAttrib(0, 4, GL_FLOAT, false, 32, 0);
            gl::vertexAttrib(1, 4, GL_FLOAT, false, 32, 16);
            // A divisor of 2 advances the attributes every second instance, so two shards share
            // each glass point; the draw therefore asks for 2 * pointCount_ instances.
            glVertexAttribDivisor(0, 2);
            glVertexAttribDivisor(1, 2);
        }
        glBindVertexArray(0);
    }
    gl::Program& p = *program_;
    p.use();
    p.setMat4("uView", f.camera->view);
    p.setMat4("uProj", f.camera->projection);
    // 1. The breaks.
    const int n = int(active_.size());
    Mat4 worlds[kMaxGlassBreaks];
    float info[kMaxGlassBreaks * 4] = {}, centres[kMaxGlassBreaks * 4] = {};
    for (int i = 0; i < n; ++i) {
        const ActiveBreak& a = active_[size_t(i)];
        worlds[i] = a.world;
        const float row[4] = {f.time - a.start, a.explosion ? 1.0f : 0.0f, a.ground, a.seed};
        std::copy(row, row + 4, info + 4 * i);
        const float c[4] = {a.centre.x, a.centre.y, a.centre.z, 0};
        std::copy(c, c + 4, centres + 4 * i);
    }
    p.setMat4Array("uBreakWorld", worlds, n);
    uniform4(p, "uBreakInfo", info, n);
    uniform4(p, "uBreakCenter", centres, n);
    // 2. The four lamps nearest to the breaks; dim grey ones 4 m above the eye for the rest.
    ranked_.clear();
    // Lamps are ranked by the squared distance to whichever break is closest to them. The stable
    // sort keeps equal lamps in their given order.
    for (size_t k = 0; k < f.lamps.size(); ++k) {
        float nearest = 1e30f;
        for (const ActiveBreak& a : active_) {
            const Vec3 d = f.lamps[k].position - a.centre;
            nearest = std::min(nearest, dot(d, d));
        }
        ranked_.push_back({nearest, k});
    }
    std::stable_sort(ranked_.begin(), ranked_.end(), [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
    float lampPos[12], lampColour[12];
    for (size_t k = 0; k < 4; ++k) {
        const bool real = k < ranked_.size();
        const Vec3 at = real ? f.lamps[ranked_[k].index].position : f.camera->eye + Vec3{0, 4, 0};
        const Vec3 colour = real ? f.lamps[ranked_[k].index].colour * 0.6f : Vec3{0.2f, 0.2f, 0.2f};
        const float a3[3] = {at.x, at.y, at.z}, c3[3] = {colour.x, colour.y, colour.z};
        std::copy(a3, a3 + 3, lampPos + 3 * k);
        std::copy(c3, c3 + 3, lampColour + 3 * k);
    }
    uniform3(p, "uLightPos", lampPos, 4);
    uniform3(p, "uLightColor", lampColour, 4);
    // 3. Ambient and environment.
    p.setVec3("uAmbient", f.ambient);
    p.setInt("uEnvMap", 1);
    p.setInt("uHasEnv", f.environment ? 1 : 0);
    p.setVec3("uCamPos", f.camera->eye);
    // 4. The drop edges.
    float edges[16] = {};
    // Edges beyond the fourth are left out in the order given, without ranking; unused rows stay
    // zero and the count tells how many are valid.
    const int edgeCount = int(std::min<size_t>(f.dropEdges.size(), 4));
    for (int k = 0; k < edgeCount; ++k) {
        const render::DropEdge& e = f.dropEdges[size_t(k)];
        const float v[4] = {e.x0, e.z0, e.x1, e.z1};
        std::copy(v, v + 4, edges + 4 * k);
    }
    uniform4(p, "uDropEdge", edges, 4);
    p.setInt("uDropEdges", edgeCount);
    // 5. The sixteen floors nearest to the breaks.
    ranked_.clear();
    for (size_t k = 0; k < f.floors.size(); ++k) {
        const render::SparkFloor& fl = f.floors[k];
        float nearest = 1e30f;
        for (const ActiveBreak& a : active_) {
            // The distance to the rectangle is zero for a break above or below it. For a floor
            // from x 0 to 4 and a break at x 6 the terms are -6, 0 and 2, so dx is 2.
            const float dx = std::max({fl.minX - a.centre.x, 0.0f, a.centre.x - fl.maxX});
            const float dz = std::max({fl.minZ - a.centre.z, 0.0f, a.centre.z - fl.maxZ});
            nearest = std::min(nearest, dx * dx + dz * dz);
        }
        ranked_.push_back({nearest, k});
    }
    std::stable_sort(ranked_.begin(), ranked_.end(), [](const Ranked& a, const Ranked& b) { return a.key < b.key; });
    float floors[64] = {}, heights[16] = {};
    const int floorCount = int(std::min<size_t>(ranked_.size(), 16));
    for (int k = 0; k < floorCount; ++k) {
        const render::SparkFloor& fl = f.floors[ranked_[size_t(k)].index];
        const float v[4] = {fl.minX, fl.minZ, fl.maxX, fl.maxZ};
        std::copy(v, v + 4, floors + 4 * k);
        heights[k] = fl.top;
    }
    uniform4(p, "uFloor", floors, 16);
    // The sixteen heights travel packed as four vectors, so floor k is component k % 4 of vector k
    // / 4.
    uniform4(p, "uFloorY", heights, 4);
    p.setInt("uFloors", floorCount);
    // 6. The draw.
    glEnable(GL_DEPTH_TEST);
    // Shards are hidden by the scene but write no depth, so they don't cut one another out while
    // blending. The blend function expects colours already multiplied by alpha.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    vertexArray_.bind();
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(2 * pointCount_));
    glBindVertexArray(0);
    // These are fixed values, not the state found on entry: blending ends off, depth writes and
    // culling end on.
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

} // namespace vorn::remastered
