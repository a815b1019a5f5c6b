// The frame's placement of the world's instances (what is drawn in place of each 2001 mesh
// part: nothing, the part itself, its copies, its detail levels or its detail objects), the
// near fade's reach of the placed instances, and the small per-frame questions the draws ask
// of them (near-fade class, wind sway, a lamp's glow, a sky texture's luminance).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/texture.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/lamp_glow.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/near_fade.h"
#include "scene/model.h"

namespace vorn::remastered {

using render::MeshInstance;

// The list is rebuilt when the switch gives something else than at the last read. hiddenRead_
// forces the first read, where the comparison alone could find no difference.
const std::vector<std::string>& PlacementSwitches::hidden() {
    const char* text = switches::text(Switch::ModernHide);
    if (!hiddenRead_ || text != hiddenText_) {
        hidden_ = hideDebugObjects();
        hiddenText_ = text;
        hiddenRead_ = true;
    }
    return hidden_;
}

const CutoutTrial& PlacementSwitches::trial() {
    const char* text = switches::text(Switch::CutoutTrial);
    if (!trialRead_ || text != trialText_) {
        trial_ = parseCutoutTrial(text);
        trialText_ = text;
        trialRead_ = true;
    }
    return trial_;
}

namespace {

// The detail meshes a set grows grass under: its levels' parts, and its objects' levels and base.
void addSetMeshes(const DetailSet& d, std::unordered_set<const scene::GpuMesh*>& out) {
    auto parts = [&](const std::vector<DetailPart>& list) {
        for (const DetailPart& p : list)
            if (p.mesh) out.insert(p.mesh);
    };
    for (const DetailLevel& l : d.levels) parts(l.parts);
    for (const DetailObject& o : d.objects) {
        for (const DetailLevel& l : o.levels) parts(l.parts);
        parts(o.base);
    }
}

// Each number brings its own leading space, so the log text that it follows needs no separator.
std::string matrixText(const Mat4& m) {
    std::string s;
    for (float v : m.m) s += " " + std::to_string(v);
    return s;
}

} // namespace

// Rebuilds the frame's lists from the world's instances. An instance passes the hide test, the
// light-ray test and the detail lookup, then is turned into one or more copies; each copy goes to
// placeInstance as the part itself, to chooseLod for its levels and objects, or both. nearFade and
// nearFadeClass read placed_, so they have to run after this.
void ModernPipeline::placeInstances(const render::RenderWorld& world) {
    // 1. The level-of-detail reduction is off in the menu's backdrops and the options' scenes.
    const bool reduced = !world.menuWorld && shading_.stageId.rfind("options", 0) != 0;
    LodView view;
    view.eye = world.camera.eye;
    // For a usual perspective projection this is the cotangent of half the vertical angle: 1 for a
    // view of 90 degrees, about 1.73 for 60, so a narrower view gives a larger factor.
    view.sizeFactor = world.camera.projection.m[5];
    view.defaultMultiplier = reduced ? settings_.lodScale : 1.0f;
    view.lodScale = reduced ? settings_.lodScale : 1.0f;
    view.noRules = !reduced;
    view.saveTris = settings_.lodSaveTris;
    view.maxTris = settings_.lodMaxTris;
    view.materials = settings_.materials;
    view.timeStep = shading_.timeStep;

    // 2. A new frame's lists.
    frameCounter_ += 1;
    // Copied after the step, so that the choices made in this pass and the dropOld call at its end
    // work with the same frame number.
    view.frame = frameCounter_;
    centres_.clear();
    placed_.clear();
    detailInstances_.clear();
    casterInstances_.clear();
    grassGrounds_.clear();
    lightRayMeshes_.clear();
    lods_.counts = {};

    // 3-4. Hiding and the detail geometry.
    const std::vector<std::string>& hidden = placementSwitches_.hidden();
    const std::vector<std::string>* worldHidden = world.menuWorld ? world.hiddenNames : nullptr;
    // With both lists empty no name is tested, which also spares building the joined names of the
    // detail objects below.
    const bool hiding = !hidden.empty() || (worldHidden && !worldHidden->empty());
    auto isHidden = [&](std::string_view name) {
        return containsAny(hidden, name) || (worldHidden && containsAny(*worldHidden, name));
    };
    const PlacementSources& sources = placementSources_;
    // The source callables may be unset. Testing detailFor here lets the loop call it without a
    // further check.
    const bool detailInUse = settings_.geometry && sources.detailInUse && sources.detailFor;
    const CutoutTrial& trial = placementSwitches_.trial();
    const bool motionOff = switches::set(Switch::PlaceMotionWorld);
    const std::string_view traced = switches::textOr(Switch::TracePlaced, "");
    const std::map<std::string, FineNetEntry>& fineNets = effects_.fineNets.meshes;

    // One cursor serves the whole pass: its number runs on across instances and copies, while key
    // and object are set afresh for each copy.
    PlacementCursor cursor;
    std::vector<Mat4>& copies = placementCopies_;
    for (const MeshInstance& w : world.instances) {
        // An instance without a mesh skips the name, ray and detail tests and is still placed as
        // it is, with 0 for its lowest point.
        const scene::GpuMesh* mesh = w.part;
        // 5.1. Hidden by name.
        if (hiding && mesh && isHidden(mesh->name)) continue;
        // 5.2. A light-ray mesh is not drawn: it becomes light cones.
        if (settings_.lightCones > 0 && mesh) {
            if (const std::vector<LightRay>* rays = lightRaysOf(mesh)) {
                // The entry holds the address of an element of world.instances and of a list
                // inside effects_.rays, so neither container may change while lightRayMeshes_ is
                // in use.
                lightRayMeshes_.push_back({&w, rays});
                continue;
            }
        }
        // 5.3. The detail set.
        const DetailSet* d = nullptr;
        // In a menu world a mesh whose textures are not ready gets no set and shows as its plain
        // part for now. An unset texturesReady counts as ready.
        if (detailInUse && mesh && (!world.menuWorld || !sources.texturesReady || sources.texturesReady(mesh)))
            d = sources.detailFor(mesh);
        if (d && d->hidden) continue;

        // 5.4. The copies: the first at the set's place, one more per extra.
        copies.clear();
        copies.push_back(w.world);
        const bool moves = d && w.objectMatrix && !motionOff && (d->hasPlace || !d->extras.empty());
        auto placedAt = [&](const Mat4& m) {
            if (!moves) return multiply(m, w.world);
            const Mat4& o = *w.objectMatrix;
            // The left factor applies first: the part goes to the world, back into its object's
            // space, through m, and out again with the object's motion. With o a shift by 5,
            // w.world a shift by 7 and m a scaling by 3, the part's origin goes to 7, 2, 6 and
            // then 11, where the plain form above gives 7. If w.world equals o, both forms agree.
            // The object matrix must be invertible.
            return multiply(multiply(multiply(w.world, inverse(o)), m), o);
        };
        // The place replaces the first copy, while the extras are worked out from w.world and not
        // from that place. A set with two extras and no place therefore gives three copies, the
        // first at w.world.
        if (d && d->hasPlace) copies[0] = placedAt(d->place);
        if (d)
            for (const Mat4& extra : d->extras) copies.push_back(placedAt(extra));
        // 5.5. The trace of a placed set.
        if (d && d->hasPlace && !traced.empty() && mesh && mesh->name == traced)
            logInfo("placed {} world{}", mesh->name, matrixText(copies[0]));
        // 5.6. A set with nothing in it: the part itself when it keeps its original, else nothing.
        if (d && !d->hasPlace && d->extras.empty() && d->levels.empty() && d->objects.empty() && d->original)
            d = nullptr;

        for (const Mat4& at : copies) {
            MeshInstance c = w;
            c.world = at;
            cursor.key = mesh;
            cursor.object = nullptr;
            // 5.7.1. Grass.
            if (detailInUse && mesh && sources.grassFor && sources.grassFor(mesh)) {
                grassGrounds_.insert(mesh);
                if (d) addSetMeshes(*d, grassGrounds_);
            }
            // 5.7.2 and 5.8. The 2001 part itself.
            if (!d || (d->levels.empty() && d->original)) {
                // Reached without a set, or with one that keeps its original and has no levels.
                // Where there are levels, the original is left to chooseLod through a null base.
                cursor.number += 1;
                MeshInstance out = c;
                bool solid = true;
                if (!trial.name.empty() && mesh && c.material && mesh->name.find(trial.name) != std::string::npos) {
                    const MeshMaterial* m = placementMaterials_.cutout(*c.material, trial, mesh->name);
                    // cutout() has to come first: at() looks up an entry for m and does not create
                    // one.
                    parts_.coverageOverride[m] = placementMaterials_.coverageLod().at(m);
                    out.material = m;
                    out.pass = trial.blend ? render::DrawPass::Transparent : render::DrawPass::Opaque;
                    out.opacity = c.opacity * (trial.blend ? trial.blendValue : 1.0f);
                    // A trial part is placed, but stays out of the detail and caster lists, and
                    // the check below also skips the detail objects of this copy.
                    solid = false;
                } else if (!fineNets.empty() && mesh && c.material) {
                    if (auto net = fineNets.find(mesh->name); net != fineNets.end()) {
                        // The net is keyed by the material that this one was copied from, so that
                        // copies of one material share a key; the copy itself is still passed
                        // along.
                        const MeshMaterial& key = c.material->copiedFrom ? *c.material->copiedFrom : *c.material;
                        const MeshMaterial* m = placementMaterials_.fineNet(key, *c.material, net->second, mesh->name);
                        fineNetSet_.insert(m);
                        out.material = m;
                        out.opacity = c.opacity * net->second.gain;
                    }
                }
                placeInstance(placed_, cursor, out, c.dither, 1, mesh ? mesh->boundsMin.y : 0.0f, {});
                // A negative dither keeps the part out of both lists. The caster entry has its
                // dither set to 0, so a part that is partly dithered in the picture is handed on
                // as a caster without that dither.
                if (solid && c.dither >= 0) {
                    detailInstances_.push_back(out);
                    casterInstances_.push_back(out);
                    casterInstances_.back().dither = 0;
                }
                if (!solid) continue;
            }
            if (!d || !mesh) continue;
            // 5.7.3. The detail levels of the set.
            if (!d->levels.empty()) {
                // A skinned part takes its position and scale from its first bone, because its
                // pose comes from the bones. Without bones the copy's own matrix serves.
                const bool bones = mesh->skinned && c.bones && c.boneCount > 0;
                const Mat4& f = bones ? c.bones[0] : c.world;
                static const std::vector<DetailPart> kNoParts;
                LodRequest r;
                r.levels = &d->levels;
                // Null for a set that keeps its original and an empty list for one that does not,
                // so chooseLod can tell the two apart. The list is static because the request
                // holds its address.
                r.base = d->original ? nullptr : &kNoParts;
                r.transform = d->hasTransform ? &d->transform : nullptr;
                r.twoSided = d->twoSided;
                r.centre = centres_.centreOf(c);
                // Half the box's diagonal, enlarged by the greatest axis scale so that uneven
                // scaling cannot make it too small. A box of 2 by 4 by 4 has a diagonal of 6, so
                // at scale 2 the radius is 6.
                r.radius = maxAxisScale(f) * 0.5f * length(mesh->boundsMax - mesh->boundsMin);
                r.key = uint64_t(reinterpret_cast<uintptr_t>(mesh));
                const Vec3 foot{(mesh->boundsMin.x + mesh->boundsMax.x) / 2, mesh->boundsMin.y,
                                (mesh->boundsMin.z + mesh->boundsMax.z) / 2};
                // The foot is the middle of the box's underside, taken in mesh space and then
                // moved with the same matrix as the radius.
                r.foot = transformPoint(f, foot);
                r.footHeight = mesh->boundsMin.y;
                chooseLod(c, r, view, cursor);
            }
            // 5.7.4. The detail objects, each at each of its placements.
            for (size_t k = 0; k < d->objects.size(); ++k) {
                const DetailObject& o = d->objects[k];
                // A single object can be hidden under its joined name: object "b" of mesh "a" is
                // tested as "a/b".
                if (o.hidden || (hiding && isHidden(mesh->name + "/" + o.name))) continue;
                for (size_t j = 0; j < o.placements.size(); ++j) {
                    // The placement applies first, then the set's own transform, then the copy's
                    // world matrix.
                    const Mat4 local = d->hasTransform ? multiply(o.placements[j], d->transform) : o.placements[j];
                    const Mat4 placedWorld = multiply(local, c.world);
                    LodRequest r;
                    r.levels = &o.levels;
                    r.base = &o.base;
                    // Points at a matrix that lives for this one placement, so the address must
                    // not be kept past the chooseLod call.
                    r.transform = &local;
                    r.twoSided = d->twoSided;
                    r.centre = transformPoint(placedWorld, o.centre);
                    r.radius = o.radius * maxAxisScale(placedWorld);
                    // Mixes mesh, object and placement into one key. The first object's third
                    // placement adds 31 + 2 = 33 to the mesh's share, the second object's first
                    // adds 62. A sum that is too large wraps, which is well defined for an
                    // unsigned type.
                    r.key = uint64_t(reinterpret_cast<uintptr_t>(mesh)) * 961u + uint64_t(k + 1) * 31u + uint64_t(j);
                    // An object has no foot of its own here: its centre stands in, with a height
                    // of 0.
                    r.foot = r.centre;
                    r.footHeight = 0;
                    cursor.object = &o;
                    chooseLod(c, r, view, cursor);
                    // Cleared again so that no later placement is credited to this object.
                    cursor.object = nullptr;
                }
            }
        }
    }

    // 6. The geometry ids of a large world, when their number changed.
    if (switches::set(Switch::GeometryIds) && world.instances.size() > 40 &&
        world.instances.size() != geometryIdsLogged_) {
        // Remembered so that an unchanged number is not logged again in each frame. Worlds of 40
        // instances or fewer leave it alone: going from 60 to 30 and back to 60 logs once.
        geometryIdsLogged_ = world.instances.size();
        for (const MeshInstance& w : world.instances) {
            if (!w.part) continue;
            const Vec3 c = centres_.centreOf(w);
            logInfo("geometry id {} at ({:.1f},{:.1f},{:.1f}) {} triangles{}", w.part->name, c.x, c.y, c.z,
                    w.part->indexCount / 3, w.part->skinned ? " skinned" : "");
        }
    }
    // 7. Level-of-detail states left unused.
    lods_.dropOld(frameCounter_);
}

// Returns a pointer into effects_.rays, or null if the stage or the mesh has no rays. Both answers
// are remembered per mesh, as placeInstances asks for each instance in each frame.
const std::vector<LightRay>* ModernPipeline::lightRaysOf(const scene::GpuMesh* mesh) {
    if (!mesh) return nullptr;
    // The table is the current stage's: a new stage starts the lookups afresh.
    if (rayCacheStage_ != shading_.stageId) {
        rayCache_.clear();
        rayCacheStage_ = shading_.stageId;
    }
    RayLookup& found = rayCache_[mesh];
    // The name is checked as well as the address, since a new mesh can lie where an old one was. A
    // stored name with null rays is a remembered miss. A fresh entry has an empty name, so an
    // unnamed mesh is not mistaken for one already looked up.
    if (found.name == mesh->name && (found.rays || !found.name.empty())) return found.rays;
    found.name = mesh->name;
    found.rays = nullptr;
    const auto stage = effects_.rays.find(shading_.stageId);
    if (stage == effects_.rays.end()) return nullptr;
    // Cuts the name at its first '#', so "beam#2" looks up "beam". Without a '#', find gives npos
    // and the whole name is kept.
    const std::string stem = mesh->name.substr(0, mesh->name.find('#'));
    if (auto it = stage->second.find(stem); it != stage->second.end()) found.rays = &it->second;
    return found.rays;
}

// A part sways if its material is alpha-tested or listed as foliage, but the cloth list overrules
// both. It also needs normals and a lit or prelit material. A skinned part is ruled out just when
// it has bones to pose it.
bool ModernPipeline::swaysInWind(const MeshInstance& i) const {
    if (!i.part || !i.material) return false;
    const MeshMaterial* m = i.material;
    if (!m->alphaTest && !parts_.foliageSet.count(m)) return false;
    if (parts_.clothSet.count(m)) return false;
    if (!i.part->hasNormal || !(m->lighting || m->prelit)) return false;
    return !(i.part->skinned && i.bones);
}

float ModernPipeline::nearFadeClass(const MeshInstance& i, bool character) const {
    NearFadeFacts facts;
    facts.character = character;
    facts.vehiclesOff = switches::set(Switch::NearVehiclesOff);
    facts.thinOff = switches::set(Switch::NearThinOff);
    if (!character && !isSkinned(i)) {
        facts.swaysInWind = swaysInWind(i);
        // The lookup goes by address, so callers should pass the element of placed_.instances
        // itself; a copy would leave the source unset.
        const int at = placed_.indexOf(&i);
        if (at >= 0 && size_t(at) < placed_.source.size()) facts.source = placed_.source[size_t(at)];
    }
    return nearFadeClassOf(i, facts);
}

void ModernPipeline::nearFade(const render::RenderWorld& world) {
    // Cleared before the tests below, so an invalid view, or a visibility list that does not match
    // this placement in size, leaves no instance fading.
    placed_.nearFade.assign(placed_.size(), 0);
    const NearFadeView view = NearFadeView::of(world.camera, shading_.nearFadeEnd, shading_.heroView);
    const bool logged = switches::set(Switch::NearLog);
    std::string reached;
    if (view.valid && culling_.visible.size() == placed_.size()) {
        for (size_t i = 0; i < placed_.size(); ++i) {
            const MeshInstance& inst = placed_.instances[i];
            if (!inst.part || !culling_.visible[i]) continue;
            const BoundingSphere s = i < culling_.spheres.size() ? culling_.spheres[i] : centres_.sphereOf(inst);
            // The class is asked only of what is near enough and not a skinned part.
            const bool near = s.radius < 0 || dot(s.centre - view.eye, view.forward) - s.radius < view.reach;
            // The nearness test uses the depth of the sphere's nearest point: a centre 12 ahead
            // with a radius of 3 counts as 9. A negative radius passes as near but gets no class
            // here; -1 stands for a class that was not asked for.
            const float nearClass = near && !isSkinned(inst) && s.radius >= 0 ? nearFadeClass(inst, false) : -1.0f;
            if (!nearFadeReaches(inst, s.centre, s.radius, view, nearClass)) continue;
            placed_.nearFade[i] = 1;
            if (logged) reached += " " + inst.part->name;
        }
    }
    if (logged && frameCounter_ % 120 == 0) logInfo("near fade reaches:{}", reached.empty() ? " nothing" : reached);
}

const LampGlow* ModernPipeline::lampGlowOf(const MeshInstance& i) {
    const std::vector<LampGlow>& glows = lighting_.list.glows;
    if (glows.empty() || !i.part || !i.material) return nullptr;
    const MeshMaterial& m = *i.material;
    // One channel above 0 is enough to go on: an emissive of (0, 0, 0.2) qualifies, (0, 0, 0) does
    // not.
    if (std::max({m.emissive[0], m.emissive[1], m.emissive[2]}) <= 0) return nullptr;
    if (parts_.glow.count(&m)) return nullptr; // a blinking part keeps its own glow
    return nearestLampGlow(glows, centres_.centreOf(i));
}

Mat4 ModernPipeline::spriteMatrixOf(const render::DynamicMesh& sprite) const {
    const auto placed = effects_.lightStages.find(shading_.stageId);
    // A stage without an entry hands over null, so the helper is called either way and decides the
    // matrix.
    return stageSpriteOverride(sprite, placed == effects_.lightStages.end() ? nullptr : &placed->second);
}

// Reads the full top level back from the GPU, which can make the CPU wait, so the mean is kept per
// texture id and later calls return it at once. An unusable texture gives 0 and is not remembered.
float ModernPipeline::skydomeLuminance(const gl::Texture* texture) {
    if (!texture || texture->width <= 0 || texture->height <= 0 || !texture->id) return 0;
    if (auto it = skydomeCache_.find(texture->id); it != skydomeCache_.end()) return it->second;
    const size_t texels = size_t(texture->width) * size_t(texture->height);
    std::vector<uint8_t> rgba(texels * 4);
    GLint bound = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // The buffer is sized for rows without padding. At an alignment of 8, a row of 3 texels would
    // grow from 12 to 16 bytes and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The earlier binding and alignment are put back, because other drawing code shares this GL
    // state.
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const float mean = meanLuminance(rgba.data(), texels);
    logInfo("modern: stage {}: skydome texture {}x{}, mean luminance {:.4f}", shading_.stageId, texture->width,
            texture->height, mean);
    skydomeCache_[texture->id] = mean;
    return mean;
}

} // namespace vorn::remastered
