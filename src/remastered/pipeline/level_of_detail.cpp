/*
 * Chooses the detail level of each mesh instance from its apparent size and fades between levels
 * over time. LodChooser::choose gathers the triangle counts and switch values, lets pickLevel
 * select, moves the stored state with advanceLod and hands the parts to the emitter. A level index
 * equal to the number of levels stands for the base form, or the source mesh when there is no
 * base. States live in states_, stamped with the frame of their last use, and dropOld removes idle
 * ones. The same call also fills separate part lists for the bakes and the shadow casters.
 */
#include "remastered/pipeline/level_of_detail.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/part_materials.h"
#include "remastered/pipeline/placement.h"
#include "scene/model.h"

namespace vorn::remastered {

int64_t levelTriangles(const DetailLevel& level) {
    int64_t t = 0;
    for (const DetailPart& p : level.parts)
        if (p.mesh) t += p.mesh->indexCount / 3;
    return t;
}

LodMultipliers lodMultipliers(std::span<const int64_t> tris, int64_t baseTris, const LodView& view) {
    LodMultipliers out;
    out.m.fill(view.defaultMultiplier);
    out.rest = view.defaultMultiplier;
    if (view.noRules || (view.saveTris <= 0 && view.maxTris <= 0)) return out;
    // Levels past the eighth get no multiplier of their own here.
    const size_t n = std::min<size_t>(tris.size(), 8);
    const int64_t save = std::max(view.saveTris, 1);
    if (view.saveTris > 0) {
        for (size_t k = n; k-- > 0;) {
            const int64_t coarser = k + 1 < tris.size() ? tris[k + 1] : baseTris;
            // lodScale applies only where the next coarser form saves enough. With 5000 and 2000
            // triangles, a base of 1800 and a saving of 1000, level 0 saves 3000 and gets
            // lodScale, while level 1 saves 200 and gets 1.
            out.m[k] = tris[k] - coarser < save ? 1.0f : view.lodScale;
        }
    }
    // Skips the finest level when it is over the limit, but only if level 1 has triangles and
    // saves enough.
    if (view.maxTris > 0 && tris.size() >= 2 && tris[0] > view.maxTris && tris[0] - tris[1] >= save && tris[1] > 0)
        out.start = 1;
    return out;
}

// Returns the first level, from fine to coarse, whose scaled switch value lies below the scaled
// size. The 10 percent margins stop flicker at a border: with switch value 0.5 and multiplier 1, a
// finer level needs a size above 0.55, while the current one holds down to 0.45. A current of -1
// means no history and no margin.
int pickLevel(std::span<const float> switches, const LodMultipliers& m, float size, int current) {
    const int levels = int(switches.size());
    for (int i = m.start; i < levels; ++i) {
        float f = 1.0f;
        if (current >= 0) f = i < current ? 1.1f : 0.9f;
        if (f * switches[size_t(i)] < m.at(size_t(i)) * size) return i;
    }
    return levels;
}

void advanceLod(LodState& s, int chosen, float timeStep) {
    if (chosen != s.current) {
        // Turning back in the middle of a fade continues from the mirrored point: 0.3 of the way
        // in becomes 0.7 of the way back. Any other change starts at 0.
        s.progress = chosen == s.previous && s.progress < 1 ? 1 - s.progress : 0;
        s.previous = s.current;
        s.current = chosen;
    }
    // A fade is complete once the time steps add up to 0.25.
    s.progress = std::min(1.0f, s.progress + 4 * timeStep);
}

uint64_t lodStateKey(uint64_t key, const Vec3& c) {
    // Rounds to quarter units, so copies of a mesh at different places keep separate states while
    // tiny shifts mostly keep the same one. An object that moves to another step gets a new state
    // and starts without a fade.
    auto q = [](float v) { return uint64_t(int64_t(std::lround(4.0f * v))); };
    return ((key * 1000003ull + q(c.x)) * 1000003ull + q(c.y)) * 1000003ull + q(c.z);
}

// Null when choose has stored nothing for this key and place; the pointer ends with its entry,
// which dropOld may erase.
const LodState* LodChooser::stateOf(uint64_t key, const Vec3& centre) const {
    auto it = states_.find(lodStateKey(key, centre));
    return it == states_.end() ? nullptr : &it->second;
}

void LodChooser::dropOld(uint32_t frame) {
    // Sweeps on every 256th frame only, and erases states unused for more than 120 frames.
    if ((frame & 0xFFu) != 0) return;
    for (auto it = states_.begin(); it != states_.end();)
        it = it->second.frame + 120 < frame ? states_.erase(it) : std::next(it);
}

void LodChooser::choose(const render::MeshInstance& source, const LodRequest& req, const LodView& view, Outputs& out) {
    // Advanced ahead of the early return below, so an instance that waits for its material takes a
    // number too.
    out.cursor.number += 1;
    static const std::vector<DetailLevel> kNone;
    const std::vector<DetailLevel>& levels = req.levels ? *req.levels : kNone;
    const float distance = std::max(length(req.centre - view.eye), 0.01f);
    const float size = view.sizeFactor * req.radius / distance;

    std::vector<int64_t> tris(levels.size());
    std::vector<float> switchValues(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        tris[i] = levelTriangles(levels[i]);
        switchValues[i] = levels[i].switchValue;
    }
    int64_t baseTris = 0;
    if (req.base) {
        for (const DetailPart& p : *req.base)
            if (p.mesh) baseTris += p.mesh->indexCount / 3;
    } else if (source.part) {
        baseTris = source.part->indexCount / 3;
    }
    // The switch is tested first, so a key is remembered, and its line logged once, only while
    // logging is on.
    if (switches::set(Switch::LodTris) && logged_.insert(req.key).second) {
        std::string list;
        for (int64_t t : tris) list += std::to_string(t) + " ";
        logInfo("lod tris {}: {}| {} (radius {:.2f}, switch {})", source.part ? source.part->name : "?", list, baseTris,
                req.radius, levels.empty() ? 0.0f : levels.front().switchValue);
    }

    // Per-level part lists for the emitter.
    std::vector<std::vector<DetailPart>> parts;
    parts.reserve(levels.size());
    for (const DetailLevel& l : levels) parts.push_back(l.parts);
    LevelEmitter emit{out.placed,    out.cursor,   out.parts,      &parts,   req.base, source,
                      req.transform, req.twoSided, req.footHeight, req.foot, nullptr};

    // A material still on its way keeps the object in its 2001 form.
    const MeshMaterial* material = source.material;
    const MeshMaterial* textured = material && material->copiedFrom ? material->copiedFrom : material;
    // Leaves before states_ is touched. An object that waited is then treated as newly seen and
    // shows its level at once, without a fade.
    if (!req.base && view.materials && textured && textured->texture && out.materialWaiting &&
        out.materialWaiting(textured->texture)) {
        ++counts.waits;
        if (switches::set(Switch::WaitLog))
            logInfo("wait frame {}: {} drawn as the original, its material {} on its way", view.frame,
                    source.part ? source.part->name : "?", textured->name);
        emit.emit(int(levels.size()), 0, false);
        if (!switches::set(Switch::BakeWaitingOff) && !levels.empty()) {
            for (const DetailPart& p : levels.front().parts)
                out.detail.push_back(out.parts.instanceFor(p, source, req.transform, req.twoSided));
        }
        return;
    }

    const LodMultipliers m = lodMultipliers(tris, baseTris, view);
    auto [slot, fresh] = states_.try_emplace(lodStateKey(req.key, req.centre));
    LodState& state = slot->second;
    // True only if the state was stamped in the previous frame or later: a stamp of 10 counts in
    // frame 11 but not in 12. After a gap the level is set directly, since a fade from a stale
    // level would be visible.
    const bool seen = !fresh && state.frame + 1 >= view.frame;
    if (!seen) {
        const int level = pickLevel(switchValues, m, size, -1);
        state.current = state.previous = level;
        state.progress = 1;
    } else {
        // Passes a time step of 0 because the progress is moved on once for both branches just
        // below.
        advanceLod(state, pickLevel(switchValues, m, size, state.current), 0);
    }
    state.progress = std::min(1.0f, state.progress + 4 * view.timeStep);
    state.frame = view.frame;

    if (state.current >= int(levels.size())) ++counts.original;
    else ++counts.levels[size_t(std::min(state.current, 2))];
    float opacity = 1;
    // The top byte of textureFactor is the alpha: 0x80 gives 128 / 255, about 0.5.
    if (material && material->copiedFrom) opacity = float((material->textureFactor >> 24) & 0xFFu) / 255.0f;
    const bool opaque = opacity >= 1;
    if (opaque) {
        if (state.progress < 1 && state.previous != state.current) {
            // The positive share draws the incoming level and the negative one the outgoing level.
            // The floor keeps the share off 0, the value passed for a level drawn whole.
            const float share = std::max(state.progress, 1.0f / 64);
            emit.emit(state.current, share, false);
            emit.emit(state.previous, -share, false);
        } else {
            emit.emit(state.current, 0, false);
        }
    } else {
        // The share carries the opacity here, so see-through objects change level without a
        // cross-fade. The floor of 1/255 again avoids 0.
        emit.emit(state.current, std::max(opacity, 1.0f / 255), false);
    }

    // The finest level for the bakes, the coarsest form for the casters (only those lists).
    auto partsOf = [&](int level, float dither, std::vector<render::MeshInstance>& list) {
        const std::vector<DetailPart>* l = level < int(levels.size()) ? &levels[size_t(level)].parts : req.base;
        if (!l || l->empty()) {
            // An existing level without parts adds nothing; only the original form falls back to a
            // copy of the source instance.
            if (level < int(levels.size())) return;
            render::MeshInstance copy = source;
            if (copy.material && copy.material->copiedFrom) copy.material = copy.material->copiedFrom;
            copy.dither = dither;
            list.push_back(copy);
            return;
        }
        for (const DetailPart& p : *l) {
            render::MeshInstance inst = out.parts.instanceFor(p, source, req.transform, req.twoSided);
            inst.dither = dither;
            list.push_back(inst);
        }
    };
    partsOf(0, 0, out.detail);
    // Casters take the last level while any level is in use, and the original form otherwise: with
    // three levels, current 0 gives 2 and current 3 gives 3.
    const int coarsest = state.current < int(levels.size()) ? int(levels.size()) - 1 : int(levels.size());
    partsOf(coarsest, opaque ? 0.0f : std::max(opacity, 1.0f / 255), out.casters);
}

} // namespace vorn::remastered
