/*
 * Reads sprite frames from a stage definition's JSON into a GfxSet and plays them on a GfxTrack as
 * quads turned to the camera. The load functions fill the set, setupGfxTrack copies one type's
 * frames into a track, and place or setInstances then chooses which frames show where. That last
 * step is needed before draw emits anything, because the setup empties the instances. The track's
 * times and frames run in parallel, and addFrame keeps them paired and sorted.
 */
#include "render/effects/gfx_track.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "gl/texture_cache.h"
#include "render/effects/effect_geometry.h"

namespace vorn::render {
namespace {

constexpr const char* kFrameKeys[kGfxTypes] = {
    "general.Gfx1Frame", "general.Gfx2Frame", "general.Gfx3Frame", "general.Gfx4Frame", "general.Gfx5Frame",
    "general.Gfx6Frame", "general.Gfx7Frame", "general.Gfx8Frame", "stage.Gfx1Frame",   "stage.Gfx2Frame"};

// Two triangles over corners 0 (top left), 1, 2, 3 of a sprite quad.
constexpr uint16_t kQuadIndices[6] = {0, 3, 1, 1, 3, 2};

// Missing parts keep their defaults, and the caller stores even an empty frame, so it still takes
// its share of the type's duration. Vertices past the fourth are ignored.
Quad3D readFrame(const nlohmann::json& j, const GfxTextureLookup& lookup) {
    Quad3D q;
    if (!j.is_object()) return q;
    if (auto t = j.find("texture"); t != j.end() && t->is_string()) q.texture = lookup(t->get<std::string>());
    auto vs = j.find("vertices");
    if (vs == j.end() || !vs->is_array()) return q;
    for (size_t i = 0; i < vs->size() && i < 4; ++i) {
        const nlohmann::json& v = (*vs)[i];
        if (!v.is_object()) continue;
        DynamicVertex& c = q.corners[i];
        if (auto p = v.find("pos"); p != v.end())
            c.position = {p->at(0).get<float>(), p->at(1).get<float>(), p->at(2).get<float>()};
        if (auto uv = v.find("uv"); uv != v.end()) {
            c.u = uv->at(0).get<float>();
            c.v = uv->at(1).get<float>();
        }
        if (auto col = v.find("color"); col != v.end()) c.colour = parseHexColour(col->get<std::string>());
    }
    return q;
}

} // namespace

const char* gfxFrameKey(int type) { return type >= 0 && type < kGfxTypes ? kFrameKeys[type] : ""; }

float gfxTypeDuration(int type) {
    switch (type) {
    case 0:
    case 7: return 0.28f;
    case 1:
    case 2:
    case 3:
    case 4: return 0.3f;
    case 5: return 0.35f;
    case 8:
    case 9: return 0.8f;
    default: return 1.0f;
    }
}

void loadGfxFramesWith(GfxSet& set, const nlohmann::json& gfx, const GfxTextureLookup& lookup) {
    for (int type = 0; type < kGfxTypes; ++type) {
        auto& frames = set.frames[size_t(type)];
        frames.clear();
        if (!gfx.is_object()) continue;
        auto list = gfx.find(kFrameKeys[type]);
        if (list == gfx.end() || !(list->is_array() || list->is_object())) continue;
        for (const auto& frame : *list) frames.push_back(readFrame(frame, lookup));
    }
    // Cleared ahead of the checks below, so a definition without positions does not keep those of
    // an earlier load.
    set.positions.clear();
    if (!gfx.is_object()) return;
    auto positions = gfx.find("positions");
    if (positions == gfx.end() || !positions->is_object()) return;
    auto list = positions->find("Gfx1Position");
    if (list == positions->end() || !list->is_array()) return;
    for (const auto& p : *list)
        set.positions.push_back({p.at(0).get<float>(), p.at(1).get<float>(), p.at(2).get<float>()});
}

void loadGfxFrames(GfxSet& set, const nlohmann::json& gfx, gl::TextureCache& textures) {
    loadGfxFramesWith(set, gfx, [&](const std::string& name) { return textures.get(name); });
}

std::unique_ptr<GfxTrack> GfxTrack::create() { return std::make_unique<GfxTrack>(); }

int GfxTrack::frameAt(float time) const {
    // The last frame whose start is not after the time (-1 when none).
    return int(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
}

// With a frame at 0.1, a time of 0.100005 is dropped, while 0.099995 finds the frame before it and
// goes in ahead of 0.1. Both vectors take the entry at the same index.
void GfxTrack::addFrame(float time, const Quad3D& frame) {
    const int i = frameAt(time);
    if (i >= 0 && times[size_t(i)] > time - 1e-5f) return;
    times.insert(times.begin() + (i + 1), time);
    frames.insert(frames.begin() + (i + 1), frame);
}

void GfxTrack::clear() {
    times.clear();
    frames.clear();
    instances.clear();
}

// A null list empties the instances whatever the count. The cursor goes to -1, as a free list of
// instances has no single playing position.
void GfxTrack::setInstances(const Instance* list, int count) {
    count = std::clamp(count, 0, kMaxInstances);
    instances.assign(list, list + (list ? count : 0));
    cursor = -1;
}

bool GfxTrack::place(float time, const Vec3& position) {
    const int i = frameAt(time);
    if (i < 0) return false;
    instances.assign(1, Instance{i, position});
    const size_t n = times.size();
    const size_t k = size_t(i);
    auto share = [](float part, float whole) { return whole > 0 ? std::clamp(part / whole, 0.0f, 1.0f) : 0.0f; };
    // With starts 0, 0.1 and 0.2, time 0.15 gives 1.5. The last frame has no successor and borrows
    // the length of the one before: 0.25 gives 2.5, and from 0.3 on the cursor stays at 3.
    if (k + 1 < n) cursor = float(i) + share(time - times[k], times[k + 1] - times[k]);
    else if (n > 1) cursor = float(i) + share(time - times[k], times[k] - times[k - 1]);
    else cursor = 0;
    return true;
}

ClassicMaterial* GfxTrack::materialFor(gl::Texture* texture) {
    for (auto& m : materials)
        if (m->texture == texture) return m.get();
    auto m = std::make_unique<ClassicMaterial>(ClassicMaterial::spriteAdditive());
    m->texture = texture;
    // The track's blend is read only here, so changing it later affects just the textures that
    // have no material yet.
    m->blend = blend;
    materials.push_back(std::move(m));
    return materials.back().get();
}

void GfxTrack::draw(RenderWorld& world) {
    if (!visible || instances.empty() || frames.empty()) return;
    // The mesh still goes through transform, so the turn to the camera is expressed in track
    // space, with transform's own rotation taken out.
    const Mat4 r = relativeRotation(transform, world.camera.view);
    // Sized once before the loop: growing it inside could move vertices whose addresses
    // addEffectMesh has already been given.
    scratch.resize(instances.size() * 4);
    for (size_t i = 0; i < instances.size(); ++i) {
        const Instance& inst = instances[i];
        if (inst.frame < 0 || size_t(inst.frame) >= frames.size()) continue;
        const Quad3D& q = frames[size_t(inst.frame)];
        DynamicVertex* out = &scratch[i * 4];
        for (size_t c = 0; c < 4; ++c) {
            out[c] = q.corners[c];
            out[c].position = rotateVector(r, q.corners[c].position) + inst.position;
        }
        DynamicMesh& m =
            addEffectMesh(world, *materialFor(q.texture), out, 4, kQuadIndices, 6, transform, DrawPass::Effects, kind);
        m.position = transformPoint(transform, inst.position);
        m.extra = cursor;
    }
}

void setupGfxTrack(const GfxSet& set, GfxTrack& track, int type) {
    track.clear();
    if (type < 0 || type >= kGfxTypes) return;
    const auto& frames = set.frames[size_t(type)];
    // Four frames of type 0 start at 0, 0.07, 0.14 and 0.21 of its 0.28 seconds. Dividing by 1 for
    // an empty list avoids a division by zero.
    const float step = gfxTypeDuration(type) / float(frames.size() ? frames.size() : 1);
    for (size_t i = 0; i < frames.size(); ++i) track.addFrame(step * float(i), frames[i]);
}

} // namespace vorn::render
