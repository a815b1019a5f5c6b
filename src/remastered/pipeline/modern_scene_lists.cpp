// The scene's lists: culling into view lists, the level-of-detail choice, instanced batches
// and the drawing of one list with the scene programs (its sub-passes, the variant of each
// batch, the draw's uniforms and lights), the opaque pass with its depth prepass, and the
// timing of scene passes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/texture.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/scene_lists.h"
#include "scene/model.h"

namespace vorn::remastered {

using render::DrawPass;
using render::InstanceKind;
using render::MeshInstance;

// Must run before the lists are drawn: drawBatches reads culling_.visible by position in
// placed_.instances. If the two differ in size, the flags are ignored and the instances count as
// visible.
void ModernPipeline::cull(const render::RenderWorld& world) {
    culling_.run(world.camera, world.fogEnabled, shading_.fogEnd, settings_.culling, placed_.instances,
                 detailInstances_, centres_);
}

// The chooser gets references to the pipeline's own lists, so its results land there directly. The
// caller owns the cursor and passes it in again for each source. The callback lets the chooser ask
// whether a texture is still being decoded.
void ModernPipeline::chooseLod(const MeshInstance& source, const LodRequest& request, const LodView& view,
                               PlacementCursor& cursor) {
    LodChooser::Outputs out{placed_,          cursor,
                            parts_,           detailInstances_,
                            casterInstances_, [this](const gl::Texture* t) { return materials_.decodePending(t); }};
    lods_.choose(source, request, view, out);
}

// A batch takes its dither, pick-up light and bulb glow from its first member alone. An instance
// that is dithered, partly faded, a pick-up or a lamp's bulb therefore has to be drawn by itself.
bool ModernPipeline::mayShare(const MeshInstance& i) const {
    if (lodDitherOf(&i) != 0 || i.fade < 1 || i.kind == InstanceKind::PickupItem) return false;
    return !(services_ && services_->bulbLightOf(i));
}

// Zero means no number: the instance is not in the placed list, or the near fade does not reach
// it.
float ModernPipeline::objectNumberOf(const MeshInstance& i) const {
    const int at = placed_.indexOf(&i);
    if (at < 0 || !placed_.reachedByNearFade(&i)) return 0.0f;
    return placed_.objectNumber[size_t(at)];
}

// The visible flags run parallel to instances, one byte each. Object numbers are given to the
// batcher only while objectNumbers_ is set, which drawBatches does just around its call for the
// main view.
void ModernPipeline::buildInstanceBatches(std::span<const MeshInstance* const> instances, bool keepOrder,
                                          std::vector<InstanceBatch>& batches, const uint8_t* visible) {
    BatchRules rules;
    rules.instancing = !switches::set(Switch::NoInstancing);
    rules.mayShare = [this](const MeshInstance& i) { return mayShare(i); };
    if (objectNumbers_) rules.objectNumber = [this](const MeshInstance& i) { return objectNumberOf(i); };
    batcher_.tally = meshTallyOfRow();
    batcher_.build(instances, keepOrder, visible, rules, batches);
}

// Draws one batch, with the caller's reduced mesh if there is one. The usual path goes straight to
// the batcher; the hidden first frame also times the draw, and the DrawKeys switch records the
// driver state it was made with.
void ModernPipeline::drawMeshInstanced(const InstanceBatch& batch, const SimplifiedRef* reduced) {
    const scene::GpuMesh* part = batch.first ? batch.first->part : nullptr;
    // The character reduction is looked up only when the caller gave none, so an explicit choice
    // wins.
    if (!reduced && part && settings_.characterLod > 0 && part->skinned && services_)
        reduced = services_->characterLodFor(*part);
    const bool keys = switches::set(Switch::DrawKeys) && prepare_.keyFramesLeft > 0;
    if (!frame_.preroll && !keys) {
        batcher_.draw(batch, reduced, drawStats_[size_t(statsRow_)]);
        return;
    }
    // The hidden first frame: each draw's CPU time by the program it drew with.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // Slots 0 to 7 are the scene variants, and 8 gathers the draws of every other program. The
    // per-variant totals below are indexed by this value, so they need nine entries.
    size_t slot = 8;
    for (size_t k = 0; k < 8; ++k)
        if (scene_.slot(int(k)).id != 0 && GLint(scene_.slot(int(k)).id) == current) slot = k;
    if (keys)
        prepare_.keys.add(slot < 8 ? sceneVariantName(int(slot)) : "other programs",
                          gl::currentDrawStateKey(GLuint(current)));
    if (!frame_.preroll) {
        batcher_.draw(batch, reduced, drawStats_[size_t(statsRow_)]);
        return;
    }
    // This measures the processor's time to issue the draw, where a driver's late shader compile
    // would show, and not the time the GPU spends on it.
    const auto start = std::chrono::steady_clock::now();
    batcher_.draw(batch, reduced, drawStats_[size_t(statsRow_)]);
    prepare_.variantMs[slot] +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++prepare_.variantDraws[slot];
}

// drawTargets_ remembers the last choice so that repeated calls cost nothing. Code that changes
// the draw buffers directly has to update it too, as opaqueScenePass does, or the next call may be
// skipped wrongly.
void ModernPipeline::setDrawToAll(bool all) {
    if (drawTargets_ == int(all)) return;
    drawTargets_ = int(all);
    if (all) drawToAllTargets();
    else drawToFirstTarget();
}

// Does nothing when the binding function was not loaded, so the NV enum is never passed to a
// driver without it. shadingRateOn_ mirrors the GL state and saves repeated switches.
void ModernPipeline::setShadingRateImage(bool on) {
    if (on == shadingRateOn_ || !bindShadingRateImage_) return;
    shadingRateOn_ = on;
    if (on) glEnable(GL_SHADING_RATE_IMAGE_NV);
    else glDisable(GL_SHADING_RATE_IMAGE_NV);
}

const MaterialSet* ModernPipeline::materialSetOf(const MeshMaterial* m) const {
    if (!m || !m->texture || !services_) return nullptr;
    return services_->materialSetOf(m->texture);
}

// What one list draw decided before its sub-passes.
struct ModernPipeline::ListPlan {
    // World and list are held by reference, so a plan is valid only during the drawInstances call
    // that made it.
    const render::RenderWorld& world;
    const std::vector<MeshInstance>& list;
    bool seeThrough;
    SceneMode mode;
    ListPass type;
    bool main, placedList, sharedPrepass, prepassAo, leavesLaid, marks;
    SubPassRange range;
};

// Scans the list to learn which sub-passes it needs, fixes those decisions in a plan, then runs
// the sub-passes section by section through drawBatches. Sub-pass -1 lays depth only.
void ModernPipeline::drawInstances(const render::RenderWorld& world, const std::vector<MeshInstance>& list,
                                   bool seeThrough, SceneMode mode, ListPass type) {
    if (!services_) return;
    const bool main = mode == SceneMode::Main;
    bool foliage = false, cutout = false;
    for (const MeshInstance& i : list) {
        // Only instances this call can draw count: the transparent ones when seeThrough is set,
        // otherwise all others.
        if (!i.part || !i.material || (i.pass == DrawPass::Transparent) != seeThrough) continue;
        if (i.material->alphaTest) foliage = true;
        if (parts_.cutoutSet.count(i.material)) cutout = true;
    }
    // With the shared prepass, all opaque geometry may lay its depth first. Without it, a prepass
    // is still asked for when the list holds cutout materials.
    const bool shared = opaqueDepthPrepass() && main && !seeThrough && !fineNetPass_;
    const bool leavesPrepass = (cutout || shared) && main && !seeThrough;
    ListPlan plan{world,
                  list,
                  seeThrough,
                  mode,
                  type,
                  main,
                  &list == &placed_.instances,
                  shared,
                  main && type == ListPass::Prepass,
                  false,
                  main && !seeThrough && !fineNetPass_,
                  planSubPasses(foliage, leavesPrepass, type)};
    // Filled in afterwards because it depends on the planned range. Leaf depth is there either
    // because this call starts at sub-pass -1, or because an earlier call with ListPass::Prepass
    // laid it.
    plan.leavesLaid = plan.range.first == -1 || type == ListPass::AfterPrepass;
    const ListSections sections = listSections(plan.range, foliage, type);
    for (int k = 0; k < sections.count; ++k) {
        const ListSections::Section& section = sections.sections[size_t(k)];
        for (int j = 0; j < section.count; ++j) drawBatches(world, plan, section.subPasses[size_t(j)]);
        if (plan.marks) gpuTimer_.mark(section.name);
    }
    subPass_ = 0;
    if (mode != SceneMode::Probe) glEnable(GL_CULL_FACE);
}

// Runs one sub-pass: filters the list, groups it into batches, then for each batch picks the
// program variant, sets its state and draws it. State changed for a batch or sub-pass can leak
// into the next, so the order of the steps matters.
void ModernPipeline::drawBatches(const render::RenderWorld& world, const ListPlan& plan, int p) {
    const bool main = plan.main;
    // Depth laying reports itself as sub-pass 1 to whatever reads subPass_.
    subPass_ = p == -1 ? 1 : p;
    // The menu says whether its doors stand before the stage; their rectangles alone do not.
    const bool doorsInWorld = world.menuDoors.on;
    if (p == -1) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // Set on all variants, because the batches below may switch between programs and each
        // program keeps its own uniforms.
        forEachSceneVariant([this] { scene_.current().setInt("uDepthOnly", 1); });
        if (plan.prepassAo) {
            glEnable(GL_STENCIL_TEST);
            // Only the top two stencil bits are written, and only where the depth test passes; the
            // lower six keep their values.
            glStencilMask(0xC0);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        }
    }

    // The instances of this sub-pass, in list order, with their visibility.
    listScratch_.clear();
    visibleScratch_.clear();
    // The flags are matched by position, so they serve only the placed list itself, and only while
    // the sizes agree.
    const bool haveFlags = plan.placedList && culling_.visible.size() == plan.list.size();
    const bool probeCull = plan.mode == SceneMode::Probe && culling_.switches.probe;
    int64_t probeTested = 0, probeCulled = 0;
    ListFilter filter;
    filter.seeThrough = plan.seeThrough;
    filter.subPass = p;
    filter.sharedPrepass = plan.sharedPrepass;
    filter.prepassAo = plan.prepassAo;
    filter.probe = plan.mode == SceneMode::Probe;
    filter.fineNets = fineNetSet_.empty() ? nullptr : &fineNetSet_;
    filter.fineNetPass = fineNetPass_;
    filter.split = plan.seeThrough ? seeThroughSplit_ : 0;
    filter.cutouts = &parts_.cutoutSet;
    filter.noFoliage = switches::set(Switch::NoFoliage);
    filter.shellsDrawn = !settings_.explosions;
    // The guide arrows and the pick-up texts are drawn here, with their materials, when their
    // glow passes do not draw them (a glow look switched off).
    filter.arrowsDrawn = !(stages_.guideArrows && stages_.drawGuideArrows);
    filter.textsDrawn = !(stages_.pickupTexts && stages_.drawPickupTexts);
    for (size_t i = 0; i < plan.list.size(); ++i) {
        const MeshInstance& inst = plan.list[i];
        // The material set matters to the filter only when see-through surfaces are split, so the
        // lookup is spared otherwise.
        const MaterialSet* set = filter.split ? materialSetOf(inst.material) : nullptr;
        if (!filter.accepts(inst, set, filter.probe ? lodDitherOf(&inst) : 0.0f)) continue;
        uint8_t shown = 1;
        if (haveFlags && main) shown = culling_.visible[i];
        else if (haveFlags && probeCull && i < culling_.spheres.size() && culling_.spheres[i].radius >= 0) {
            ++probeTested;
            const BoundingSphere& s = culling_.spheres[i];
            shown = sphereInFrustum(culling_.probePlanes, s.centre, cullRadius(s.radius)) ? 1 : 0;
            if (!shown) ++probeCulled;
        }
        if (isSkinned(inst) && !plan.seeThrough && !inst.material->depthWrite && !warnedDepthlessCharacter_) {
            warnedDepthlessCharacter_ = true;
            logWarn("modern: a character drawn opaque without depth write (a fade's material left on)");
        }
        // A culled instance stays in the list with flag 0. Both arrays grow together, as the
        // batcher needs a flag for each instance.
        listScratch_.push_back(&inst);
        visibleScratch_.push_back(shown);
    }
    if (probeTested) culling_.counters.add(CullSlot::Probe, double(probeTested), double(probeCulled));

    objectNumbers_ = main;
    // See-through surfaces keep their list order, because blending gives a different picture in
    // another order. Opaque ones may be regrouped freely.
    buildInstanceBatches(listScratch_, plan.seeThrough, batches_, visibleScratch_.data());
    objectNumbers_ = false;
    if (switches::set(Switch::SortOpaque) && main && !plan.seeThrough && plan.placedList)
        sortBatchesByDistance(batches_, batcher_, centres_, world.camera.eye);

    // This reaches only the program current now; variants entered later get the value when the
    // slot changes.
    scene_.current().setInt("uInstanced", 1);
    // These are the permissions for the whole sub-pass; chooseVariant narrows them per batch. The
    // stage variant builds on the solid one, so it shares its limits and is also barred from depth
    // laying.
    const bool solidOk = permissions_.solid && main && !plan.seeThrough && plan.placedList;
    const bool depthOk = permissions_.depth && main && p == -1;
    const bool doors = (depthOk || main) && doorsInWorld;
    const bool leanOk = permissions_.lean && main;
    const bool stageOk = permissions_.stage && solidOk && p != -1;
    const int drawFrame = switches::integer(Switch::DrawDump, -1);
    const bool dump = main && drawFrame >= 0 && uint32_t(drawFrame) == shading_.frame;
    StageSurfaceTally tally;
    int leanBatches = 0;

    for (const InstanceBatch& batch : batches_) {
        const MeshInstance& inst = *batch.first;
        const MeshMaterial& m = *inst.material;
        const scene::GpuMesh* part = inst.part;
        const bool skinned = isSkinned(inst);
        const MaterialSet* set = materialSetOf(&m);

        // 1. The variant.
        bool nearMember = false, skinOrPickup = false;
        for (int k = 0; k < batch.memberCount; ++k) {
            const size_t at = size_t(batch.firstMember + k);
            if (!batcher_.memberVisible()[at]) continue;
            const MeshInstance* member = batcher_.members()[at];
            if (placed_.reachedByNearFade(member)) nearMember = true;
            if (isSkinned(*member) || member->kind == InstanceKind::PickupItem) skinOrPickup = true;
        }
        const float dither = lodDitherOf(&inst);
        const VariantInputs vi{solidOk,
                               depthOk,
                               leanOk,
                               stageOk,
                               doors && inst.doorCut,
                               m.blend == gl::BlendMode::AlphaTest || m.alphaTest,
                               dither != 0,
                               fineNetPass_,
                               nearMember,
                               services_->parallaxDepthOf(m, part),
                               m.sphereMap || (m.upgraded && m.ownTexture && m.specularEnable),
                               parts_.canopySet.count(&m) > 0,
                               set && (set->hair || set->gem > 0),
                               skinOrPickup};
        const VariantChoice choice = chooseVariant(vi);
        if (choice.lean) ++leanBatches;
        tally.count(vi, choice);
        // Uniforms belong to a program, so a newly entered variant may still hold an old
        // uInstanced and must be told again.
        const int before = scene_.currentSlot();
        scene_.use(choice.solid, choice.lean, choice.depth, choice.stage);
        gl::Program& prog = scene_.current();
        if (scene_.currentSlot() != before) prog.setInt("uInstanced", 1);

        // 2. The menu's doors.
        if (doors) {
            if (!inst.doorCut) {
                // The program keeps the count of an earlier cut batch, so an uncut one has to
                // clear it.
                prog.setInt("uDoorCount", 0);
            } else {
                const auto& list = world.menuDoors.doors;
                // The shader arrays hold four doors: with six in the list, the first four are
                // used. All four slots are uploaded, the unused ones as zeros.
                const int n = int(std::min<size_t>(4, list.size()));
                float rects[16] = {}, depths[4] = {};
                for (int d = 0; d < n; ++d) {
                    rects[d * 4] = list[size_t(d)].x0;
                    rects[d * 4 + 1] = list[size_t(d)].y0;
                    rects[d * 4 + 2] = list[size_t(d)].x1;
                    rects[d * 4 + 3] = list[size_t(d)].y1;
                    depths[d] = list[size_t(d)].depth;
                }
                prog.setInt("uDoorCount", n);
                glUniform4fv(prog.uniform("uDoorRect"), 4, rects);
                glUniform1fv(prog.uniform("uDoorZ"), 4, depths);
                prog.setMat4("uDoorSpace", world.menuDoors.space);
                prog.setVec3("uDoorEye", transformPoint(world.menuDoors.space, world.camera.eye));
            }
        }
        // 3-5. The shading-rate image, the title softness, the targets.
        setShadingRateImage(choice.solid && p != -1 && !skinned && shadingRateInUse_);
        prog.setFloat("uTitleSoft", plan.mode == SceneMode::Title ? inst.titleSoftness : -1.0f);
        if (main) {
            const bool relief = set && set->relief > 0;
            // In the main view, see-through surfaces write all targets only when their material
            // has relief. Alpha-tested ones in sub-pass 2 and the fine nets write the first target
            // alone.
            setDrawToAll((!plan.seeThrough || relief) && !(p == 2 && m.alphaTest) && !fineNetPass_);
        }
        // 6-7. The material.
        const bool maps = services_->setMaterialUniforms(prog, world, m, part);
        // The depth prepass writes no colour: its blend state changes no pixel, and one state
        // for all its draws spares a driver that keys shader variants on it a compile per mode.
        if (p == -1) glDisable(GL_BLEND);
        if (dump) {
            const gl::Texture* t = m.texture;
            const gl::Texture* albedo = set && set->albedo ? set->albedo : nullptr;
            logInfo("draw dump pass {} {}: texture {} id {} {}x{} | maps {} albedo {} {}x{}", subPass_,
                    part ? part->name : "", t ? t->name : "none", t ? t->id : 0u, t ? t->width : 0, t ? t->height : 0,
                    maps ? "yes" : "no", albedo ? albedo->id : 0u, albedo ? albedo->width : 0,
                    albedo ? albedo->height : 0);
        }
        // 8-9. A lamp's bulb takes its glow; the sway.
        if (const LampGlow* glow = services_->bulbLightOf(inst)) {
            const float l = luminance({m.emissive[0], m.emissive[1], m.emissive[2]});
            prog.setVec3("uMatEmissive", glow->colour * (glow->strength * l));
        }
        services_->setSwayUniforms(prog, inst, plan.mode == SceneMode::Title);
        // 10. Leaves over their laid depth: only the front-most leaf is shaded.
        const bool equalDepth =
            p == 1 && plan.leavesLaid && parts_.cutoutSet.count(&m) && !switches::set(Switch::LeavesLequal);
        // GL_EQUAL passes only a fragment whose depth matches the laid value exactly, so both
        // sub-passes must place the vertices identically, sway included. Depth is already final
        // here and need not be written.
        if (equalDepth) {
            glDepthMask(GL_FALSE);
            glDepthFunc(GL_EQUAL);
        }
        // 11-14. The draw's own values.
        prog.setInt("uSkinned", skinned ? 1 : 0);
        prog.setFloat("uSaturation", inst.saturation);
        prog.setFloat("uShade", inst.shade);
        if (main && inst.kind == InstanceKind::PickupItem) {
            // The green and blue parts are lowered for a warm light: a strength of 2 gives 2, 1.7
            // and 1.6. The fourth value carries the rim.
            const float k = env_.pickupLight;
            prog.setVec4("uPickupLight", k, 0.85f * k, 0.8f * k, env_.pickupRim);
        } else {
            prog.setVec4("uPickupLight", 0, 0, 0, 0);
        }
        prog.setFloat("uGrassGround", main && grassGrounds_.count(part) ? 0.8f : 0.0f);
        // The probe sends no dither, as its filter has already been given the value to accept or
        // refuse the instance.
        prog.setFloat("uDither", plan.placedList && plan.mode != SceneMode::Probe ? dither : 0.0f);
        prog.setInt("uFadeBlend", plan.seeThrough ? fadeBlendOf(m.blend) : 0);
        // A skinned mesh that has material maps counts as a character only if its material is
        // upgraded.
        const bool character = skinned && (!maps || m.upgraded);
        prog.setFloat("uNearClass", services_->nearFadeClass(inst, character));
        if (p == -1 && plan.prepassAo) {
            // A corpse sets both top bits, another character only the upper one, and everything
            // else writes 0. Writing the 0 matters: a wall drawn in front of a character clears
            // the mark it left.
            const int ref = character && inst.corpse && !switches::set(Switch::CorpseAoOff) ? 0xC0
                            : character                                                     ? 0x80
                                                                                            : 0;
            glStencilFunc(GL_ALWAYS, ref, 0xC0);
        }
        const int at = placed_.indexOf(&inst);
        // Levels are stored by position in the placed list; an instance from elsewhere is given
        // level 1.
        prog.setFloat("uLodLevel", plan.placedList && at >= 0 ? float(placed_.level[size_t(at)]) : 1.0f);
        prog.setInt("uSkinnedReceiver", character ? 1 : 0);
        prog.setInt("uUpgraded", skinned && maps && m.upgraded ? 1 : 0);
        if (skinned) palettes_.upload(inst.bones, inst.boneCount, part ? part->name.c_str() : nullptr);
        services_->setMorph(prog, inst);

        // 15. The lights.
        int indices[kMaxFrameLights];
        int count = 0;
        // Depth laying shades nothing, and a mesh without normals cannot be lit, so both go with a
        // count of 0.
        if (p != -1 && part && part->hasNormal) {
            const bool leaf = parts_.cutoutSet.count(&m) > 0;
            // Leaves get tighter limits, 6 lights per member and 8 per batch. Two members with six
            // different lights each would ask for 12, and the batch still keeps to 8.
            const int memberLimit = leaf ? 6 : 64;
            const int batchLimit = leaf ? 8 : 64;
            count = batchLights(*services_, batchMembers(batcher_, batch), memberLimit, batchLimit, indices);
        }
        prog.setInt("uLightNum", count);
        if (count > 0) glUniform1iv(prog.uniform("uLightIdx"), count, indices);

        // 16. The object ids of debug view 29.
        if (debugLevel_ == 29 && main) {
            // Ids continue from the entries already listed, one per visible member in draw order.
            // With 120 entries present the base is 120, and the third visible member becomes entry
            // 122.
            prog.setInt("uIdBase", int(objectIds_.size()));
            for (int k = 0; k < batch.memberCount; ++k) {
                const size_t at2 = size_t(batch.firstMember + k);
                if (!batcher_.memberVisible()[at2]) continue;
                const MeshInstance* member = batcher_.members()[at2];
                const int idx = placed_.indexOf(member);
                const scene::GpuMesh* source = idx >= 0 ? placed_.source[size_t(idx)] : member->part;
                objectIds_.push_back({source ? source->name : "", member->part ? member->part->name : "",
                                      idx >= 0 ? int(placed_.level[size_t(idx)]) : 1, source});
            }
        }
        // 17-18. Decals over what they lie on; the draw.
        const bool decal = parts_.decalSet.count(&m) > 0;
        if (decal) {
            // The negative offset draws the decal slightly nearer in depth, so it does not flicker
            // against the surface it shares. It is turned off right after the draw, or later
            // batches would be shifted too.
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(-1, -2);
        }
        drawMeshInstanced(batch);
        if (decal) glDisable(GL_POLYGON_OFFSET_FILL);
        // The next batch may have no laid depth, and under GL_EQUAL it would vanish.
        if (equalDepth) glDepthFunc(GL_LEQUAL);
    }

    // After the batches.
    if (doors) forEachSceneVariant([this] { scene_.current().setInt("uDoorCount", 0); });
    // Later code expects the base variant, so it is made current and its per-draw values are set
    // back to neutral.
    scene_.use(false, false, false, false);
    gl::Program& base = scene_.current();
    base.setFloat("uNearClass", 0);
    base.setInt("uFadeBlend", 0);
    base.setVec4("uPickupLight", 0, 0, 0, 0);
    if (p == -1) {
        // Colour writes and shading come back for every variant, since the next sub-pass may start
        // with any of them.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        forEachSceneVariant([this] { scene_.current().setInt("uDepthOnly", 0); });
        if (plan.prepassAo) {
            glDisable(GL_STENCIL_TEST);
            glStencilMask(0xFF);
        }
    }

    // Once-per-stage statistics of the opaque list.
    if (main && !plan.seeThrough && p == plan.range.last) {
        if (permissions_.lean && leanLoggedStage_ != shading_.stageId) {
            leanLoggedStage_ = shading_.stageId;
            logInfo("modern: stage {}: {} of {} opaque groups drawn without the relief march (no relief)",
                    shading_.stageId, leanBatches, batches_.size());
        }
    }
    // Waits for a well-filled list and a settled scene: the first frame that can pass is 511,
    // which is above 500 and leaves 127 when divided by 128. The remembered stage id keeps it to
    // one line until the stage changes.
    if (main && !plan.seeThrough && permissions_.stage && batches_.size() >= 20 && shading_.frame > 500 &&
        shading_.frame % 128 == 127 && stageLoggedStage_ != shading_.stageId) {
        stageLoggedStage_ = shading_.stageId;
        logInfo("modern: stage {}: {} of {} opaque groups drawn by the stage-surface program (not: {} may discard - "
                "{} alpha-tested, {} a level's fade, {} the near fade -, {} eye/sphere map/cabin glass, {} hair/gem, "
                "{} skinned/pick-up)",
                shading_.stageId, tally.stage, batches_.size(), tally.discard, tally.alphaTested, tally.levelFade,
                tally.nearFade, tally.eye, tally.hairGem, tally.skinnedPickup);
    }
}

// When ambient occlusion comes from the prepass, the list is drawn twice: first for depth and
// character marks, then, once the occlusion is traced from them, for colour. Otherwise one call
// does all the sub-passes.
void ModernPipeline::opaqueScenePass(const render::RenderWorld& world, const std::vector<MeshInstance>& list,
                                     SceneMode mode, int width, int height) {
    if (mode != SceneMode::Main || !aoFromPrepass_ || !services_) {
        drawInstances(world, list, false, mode, ListPass::All);
        return;
    }
    drawInstances(world, list, false, mode, ListPass::Prepass);
    services_->ambientOcclusion(world, width, height);
    gpuTimer_.mark("ssao trace");
    // The occlusion pass may leave its own framebuffer and states bound, so everything the colour
    // pass relies on is set again here.
    glBindFramebuffer(GL_FRAMEBUFFER, sceneTargets_.framebuffer);
    drawToAllTargets();
    // The draw buffers were just set directly, so the value setDrawToAll remembers is brought into
    // line.
    drawTargets_ = 1;
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE2);
    const GLuint ao = services_->ambientOcclusionTexture();
    // Without an occlusion texture, white is bound, which reads as 1 everywhere and so as
    // unoccluded.
    glBindTexture(GL_TEXTURE_2D, ao ? ao : shared_.whiteTexture);
    // Unit 0 is made active again so that later texture binds do not replace the occlusion on unit
    // 2.
    glActiveTexture(GL_TEXTURE0);
    scene_.use(false, false, false, false);
    drawInstances(world, list, false, mode, ListPass::AfterPrepass);
}

// With the Overdraw switch on, adds the pass's GPU time in nanoseconds per pixel to entry k:
// 4147200 ns at 1920 by 1080 adds 2. GL allows one active GL_TIME_ELAPSED query at a time, so the
// pass must not begin another.
void ModernPipeline::timedScenePass(int k, const std::function<void()>& pass, SceneMode mode, int width, int height) {
    if (!switches::set(Switch::Overdraw) || mode != SceneMode::Main) {
        pass();
        return;
    }
    if (!overdrawQuery_) glGenQueries(1, &overdrawQuery_);
    glBeginQuery(GL_TIME_ELAPSED, overdrawQuery_);
    pass();
    glEndQuery(GL_TIME_ELAPSED);
    GLuint64 ns = 0;
    // Asking for the result waits until the GPU has finished, which stalls the frame; hence it is
    // done only under the switch.
    glGetQueryObjectui64v(overdrawQuery_, GL_QUERY_RESULT, &ns);
    // The floor of 1 avoids dividing by zero for an empty view.
    overdraw_[size_t(k)] += double(ns) / double(std::max(1, width * height));
}

// Calls materialFor for its effect and drops the result, so the material is asked for before a
// draw needs it. Materials that are neither lit nor prelit, and sphere-mapped ones, are passed
// over.
void ModernPipeline::warmMaterialSet(const MeshMaterial* m) {
    if (!m || !m->texture) return;
    if ((m->lighting || m->prelit) && !m->sphereMap) (void)materials_.materialFor(m->texture);
}

} // namespace vorn::remastered
