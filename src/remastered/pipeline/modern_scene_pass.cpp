// One view of the scene drawn in its labelled stages (the opaque instances, the grass, the
// effects inside the scene, the water, the fine nets, the see-through instances and the
// effects over them), the depth prepass of view normals for the occlusion, the wind's motion
// vectors of swaying plants and the quarter-size mask of the dissolve pattern.
#include <algorithm>
#include <cmath>

#include "app/core/pass_label.h"
#include "app/core/switches.h"
#include "gl/blend.h"
#include "gl/texture.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "scene/model.h"

namespace vorn::remastered {

using render::InstanceKind;
using render::MeshInstance;

namespace {

// The label the GL messages name as the pass they came after.
void label(const char* text) { glDebugLabel = text; }

// Leaves the given unit active, so a plain glBindTexture after it lands on that unit.
void bindUnit(int unit, GLenum target, GLuint texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(target, texture);
}

} // namespace

// Runs the stages in a fixed order, because the later ones build on what the earlier ones left in
// colour and depth. The main view goes through all of them; the title skips the sprites, the night
// sky and the water stage, and a probe skips the stages marked for the main view. Callbacks in
// stages_ are optional and are tested before they are called.
void ModernPipeline::renderScene(const render::RenderWorld& world, const render::Camera& camera,
                                 const std::vector<MeshInstance>& instances, SceneMode mode, int w, int h) {
    const bool main = mode == SceneMode::Main;
    const bool title = mode == SceneMode::Title;
    const bool probe = mode == SceneMode::Probe;
    const SceneStages& st = stages_;
    // 1-2. The view and its GL state.
    sceneMode_ = mode;
    statsRow_ = main ? 0 : (title ? 4 : 3);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (probe) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);

    // 3-4. The variants this view prepares, each with the view's uniforms.
    const bool solidOff = switches::set(Switch::SolidOff);
    ViewPermissions perms;
    const bool plain = debugLevel_ != 0;
    // Only the main view may use the special variants, and a debug level other than 0 rules them
    // out too. The stage variant also needs the solid permission, so SolidOff switches off both.
    perms.solid = main && !plain && !solidOff;
    perms.lean = main && !plain && scene_.leanBuilt;
    perms.depth = main && !plain && scene_.depthBuilt;
    perms.stage = perms.solid && scene_.stageBuilt;
    permissions_ = perms;
    const bool ssao = st.ssao && main, shadows = st.shadows && main;
    // Uniforms belong to one program object, so the view's values have to be set on each variant
    // in turn. setShadingUniforms writes to scene_.current(), which the walk moves from variant to
    // variant.
    forEachSceneVariant([&] {
        setShadingUniforms(mode, camera, w, h, ssao, shadows, probe);
        scene_.current().setInt("uInstanced", 1);
    });
    useScene(false, false, false, false);
    setShadingUniforms(mode, camera, w, h, ssao, shadows, probe);

    // 5. The opaque instances.
    label("the opaque instances");
    timedScenePass(
        0, [&] { opaqueScenePass(world, instances, mode, w, h); }, mode, w, h);
    // 6. The grass and the effects that live inside the scene.
    if (main) {
        label("the grass");
        // drawTargets_ mirrors the GL draw buffers: 1 while the grass writes to all targets, 0
        // once only the first is written. The call and the member must change together, or later
        // draws work from the wrong state.
        drawToAllTargets();
        drawTargets_ = 1;
        timedScenePass(
            1, [&] { drawGrass(world); }, mode, w, h);
        gpuTimer_.mark("grass");
        drawToFirstTarget();
        drawTargets_ = 0;
        if (settings_.hits && !plain && st.updateHitLook) st.updateHitLook(world);
        if (settings_.blood && !plain) {
            if (st.updateBlood) st.updateBlood(world);
            if (st.drawBloodSplats) st.drawBloodSplats(world);
            // The blood callbacks may leave another program in use, so the scene's program is made
            // current again before the following stages set uniforms on it.
            scene_.current().use();
        }
    }
    // 7. The sprites and the night sky.
    if (!title) {
        label("the sprites");
        if (st.drawSprites) {
            // Sprites come in three groups. The main view draws 0 and 1 here and 2 after the
            // see-through instances; a probe draws only group 1.
            if (main) st.drawSprites(world, 0);
            st.drawSprites(world, 1);
        }
        if (st.nightSky && st.drawNightSky) st.drawNightSky(camera, h, mode == SceneMode::Probe);
    }
    // 8. The sky's uniforms.
    gl::Program& sky = scene_.current();
    sky.use();
    sky.setFloat("uSkyStars", st.nightSky && main ? st.skyBrightness : 0.0f);
    const float p11 = camera.projection.m[5];
    // For a perspective view, element 5 is the cotangent of half the vertical angle, so 2 * m / h
    // is the height of one pixel at distance 1. At 90 degrees and 1080 rows that is 2 / 1080,
    // about 0.00185. The absolute value covers a flipped projection, and a zero element falls back
    // to 1.
    const float m = p11 != 0 ? 1 / std::fabs(p11) : 1.0f;
    sky.setFloat("uSkyPixel", 2 * m / float(std::max(h, 1)));
    sky.setFloat("uSkyCloud", st.rain ? 0.55f : 0.3f);
    // 9. The focus of the depth of field.
    if (main && st.depthOfField) st.depthOfField(camera, w, h);
    // 10. The water.
    if (!title) {
        label("the water");
        useScene(false, false, false, false);
        // The see-through list is drawn in two parts: 1 picks the water here, 2 the rest further
        // down. The title never sets the split, so its single see-through draw is not divided. The
        // member returns to 0 after that draw, so the next view starts undivided.
        seeThroughSplit_ = 1;
        drawInstances(world, instances, true, mode, ListPass::All);
        seeThroughSplit_ = 2;
    }
    // 11. The fine nets over a copy of the opaque depth.
    if (main) {
        // Zero means that no depth copy is available. It is reset before the copy, so a failed
        // copy cannot leave the nets with a texture from an earlier stage.
        fineNetDepthTexture_ = 0;
        if (!fineNetSet_.empty()) {
            copyFineNetDepth(w, h);
            label("the fine nets");
            useScene(false, false, false, false);
            // The flag holds for this one draw of the non-see-through list and must be cleared
            // before the see-through instances go through the same drawInstances.
            fineNetPass_ = true;
            drawInstances(world, instances, false, mode, ListPass::All);
            fineNetPass_ = false;
        }
    }
    // 12. The temporal snapshot of the opaque scene.
    label("the temporal snapshot");
    // Taken before the general see-through draw, so those surfaces are not in the snapshot. The
    // water and the fine nets are already drawn by then.
    if (main && st.temporal && st.snapshotOpaque) st.snapshotOpaque(w, h);
    // 13. The see-through instances.
    label("the see-through instances");
    drawInstances(world, instances, true, mode, ListPass::All);
    seeThroughSplit_ = 0;
    // 14. The main view's effects over the see-through surfaces.
    if (main) {
        // The condition is worked out before the call, and the draw lambda runs only when it
        // holds, so an empty callback is never invoked. A skipped stage leaves the previous label
        // standing.
        auto stage = [](const char* name, bool on, const auto& draw) {
            if (!on) return;
            label(name);
            draw();
        };
        stage("the explosion shells", settings_.explosions && st.drawExplosionShells,
              [&] { st.drawExplosionShells(world, instances); });
        stage("the guide arrows", st.guideArrows && st.drawGuideArrows, [&] { st.drawGuideArrows(instances, camera); });
        stage("the pick-up texts", st.pickupTexts && st.drawPickupTexts,
              [&] { st.drawPickupTexts(instances, camera); });
        stage("the see-through dynamics", bool(st.drawSprites), [&] { st.drawSprites(world, 2); });
        stage("the shards", bool(st.drawGlassShards), [&] { st.drawGlassShards(world); });
        stage("the trails", settings_.trails && st.drawTrails, [&] { st.drawTrails(world); });
        stage("the hits", settings_.hits && !plain && st.drawHits, [&] { st.drawHits(world); });
        stage("the missiles' flames", settings_.explosions && !plain && !world.missiles.empty() && st.drawMissileFlames,
              [&] { st.drawMissileFlames(world); });
    }
    // 15. The end of the scene.
    label("the scene's end");
    gl::setBlend(gl::BlendMode::Opaque, true);
    glBindVertexArray(0);
}

// Returns 0 when the copy could not be made, which the caller has to handle. The texture is the
// same one the fine nets use, so its content lasts only until the next copy.
GLuint ModernPipeline::copyOpaqueDepth(int w, int h) {
    fineNetDepthTexture_ = 0; // the fine nets take theirs again after the water
    copyFineNetDepth(w, h);
    return fineNetDepthTexture_;
}

// The two probe cubes take turns by the lowest bit of the probe number: probe 4 uses cube 0, probe
// 5 cube 1. A negative number means no probe, and the sky's cube serves instead.
GLuint ModernPipeline::environmentCube() const {
    return shading_.currentProbe >= 0 ? shared_.probeCubes[shading_.currentProbe & 1] : environmentMaps_.sky;
}

// Writes the scene's depth into a separate float texture, so that shaders can read it while the
// real depth buffer is still attached for testing. It is called in the middle of a scene, so it
// saves the GL state it touches and puts it back; culling is the exception and ends switched on.
void ModernPipeline::copyFineNetDepth(int w, int h) {
    GLint framebuffer = 0, viewport[4] = {}, unit = 0, vertexArray = 0, program = 0, texture = 0;
    GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND), depthMask = GL_TRUE;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    // The active unit is read before this line changes it, and the texture after it, so the value
    // kept is the one bound to unit 0, which the copy replaces.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    if (fineNetDepth_.ensure(w, h, GL_R32F) && programs_.copy.id) {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, fineNetDepth_.framebuffer);
        glViewport(0, 0, w, h);
        programs_.copy.use();
        programs_.copy.setInt("uSrc", 0);
        glBindTexture(GL_TEXTURE_2D, sceneTargets_.depth);
        drawFullscreenTriangle();
        fineNetDepthTexture_ = fineNetDepth_.texture;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Unit 0 gets its texture back first, and only then does the caller's unit become active; the
    // other way round the texture would land on the wrong unit.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glActiveTexture(GLenum(unit));
    glBindVertexArray(GLuint(vertexArray));
    glUseProgram(GLuint(program));
    if (depthTest) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    if (blend) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    glDepthMask(depthMask);
    glEnable(GL_CULL_FACE);
}

// Lays view normals and depth for the plain instances that have normals and cast shadows. It needs
// this frame's near layer and culling results. On an early return the old frame stamp stays, and
// ownPrepassDepth then refuses the old depth.
void ModernPipeline::drawDepthPrepass(const render::Camera& camera, int w, int h) {
    if (!services_ || !prepass_.ensure(w, h)) return;
    // 1. The target and its state.
    glBindFramebuffer(GL_FRAMEBUFFER, prepass_.framebuffer);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.5f, 0.5f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    statsRow_ = 1;
    // 2. The view's uniforms on both programs.
    const auto near = nearFadeUniform(camera.projection, shading_.nearFadeEnd, shading_.heroView);
    for (gl::Program* p : {&programs_.normal, &programs_.normalSolid}) {
        if (!p->id) continue;
        p->use();
        p->setMat4("uView", camera.view);
        p->setMat4("uProj", camera.projection);
        p->setVec2("uNearFade", near[0], near[1]);
        p->setInt("uNearLayerOn", nearLayer_.ready ? 1 : 0);
        p->setInt("uTex0", 0);
        p->setInt("uSphereMap", 0);
        p->setInt("uInstanced", 1);
        p->setFloat("uTime", shading_.time);
    }
    // 3. The candidates, with what the main view and the fog leave out.
    const bool flags = culling_.visible.size() == placed_.size();
    const bool culled = flags && culling_.switches.normals;
    listScratch_.clear();
    visibleScratch_.clear();
    int64_t tested = 0, left = 0;
    for (size_t i = 0; i < placed_.size(); ++i) {
        const MeshInstance& inst = placed_.instances[i];
        if (!inst.part || !inst.material || inst.kind != InstanceKind::Plain || !inst.part->hasNormal) continue;
        const MeshMaterial& m = *inst.material;
        if (!castsShadow(m) || (m.blend == gl::BlendMode::Alpha && !m.alphaTest)) continue;
        uint8_t drawn = 1;
        if (flags) {
            ++tested;
            if (culled) {
                if (!culling_.visible[i]) drawn = 0;
                const BoundingSphere& s = culling_.spheres[i];
                // The fog test applies only to instances still visible, and a sphere with a
                // negative radius is never dropped by it.
                if (drawn && culling_.switches.fog && s.radius >= 0 &&
                    !sphereInFrustum(culling_.fogPlanes, s.centre, cullRadius(s.radius)))
                    drawn = 0;
            }
            if (!drawn) ++left;
        }
        // A hidden instance still enters the list, with a 0 beside it. Both scratch lists
        // therefore keep the same length and order, which the batch builder relies on.
        listScratch_.push_back(&inst);
        visibleScratch_.push_back(drawn);
    }
    if (flags) culling_.counters.add(CullSlot::Normals, double(tested), double(left));

    // 4. Batches by mesh, the near fade's object numbers in the instance matrices.
    objectNumbers_ = true;
    buildInstanceBatches(listScratch_, false, batches_, visibleScratch_.data());
    objectNumbers_ = false;
    const bool solidOff = switches::set(Switch::SolidOff);
    const bool corpseAoOff = switches::set(Switch::CorpseAoOff);
    GLuint used = 0;
    for (const InstanceBatch& batch : batches_) {
        const MeshInstance& inst = *batch.first;
        const MeshMaterial& m = *inst.material;
        const scene::GpuMesh* g = inst.part;
        const bool skinned = isSkinned(inst);
        const bool cutout = (m.blend == gl::BlendMode::AlphaTest || m.alphaTest) && m.texture && g->textured;
        const float dither = lodDitherOf(&inst);
        bool reached = false;
        // One visible member within reach of the near fade is enough to mark the whole batch,
        // since a batch is drawn with one program. Hidden members do not count. The indices refer
        // to the batcher's latest build, so no other list may be built inside this loop.
        for (int k = 0; k < batch.memberCount && !reached; ++k) {
            const size_t at = size_t(batch.firstMember + k);
            reached = batcher_.memberVisible()[at] && placed_.reachedByNearFade(batcher_.members()[at]);
        }
        // The solid program takes only batches whose pixels are all kept: no cutout, no dissolve
        // and no near fade. Without valid visibility flags, or when that program was not built,
        // the general one draws the batch.
        const bool solid = !solidOff && debugLevel_ == 0 && !cutout && dither == 0 && flags && !reached;
        gl::Program& p = solid && programs_.normalSolid.id ? programs_.normalSolid : programs_.normal;
        if (p.id != used) {
            p.use();
            used = p.id;
        }
        if (m.twoSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        p.setInt("uSkinned", skinned ? 1 : 0);
        if (skinned) palettes_.upload(inst.bones, inst.boneCount, g->name.c_str());
        services_->setMorph(p, inst);
        p.setInt("uUseTexture", cutout ? 1 : 0);
        p.setInt("uAlphaTest", cutout ? 1 : 0);
        // The floor is 16/255, the same as in the near layer.
        p.setFloat("uAlphaRef", std::max(m.alphaRef, 0.0627451f));
        p.setFloat("uDither", dither);
        int character = 0;
        if (skinned) {
            const MaterialSet* set = materialSetOf(&m);
            // 0 stands for a mesh that is not skinned, or a skinned one with a material set and no
            // texture of its own. Other skinned meshes get 1, and corpses 2 unless CorpseAoOff is
            // set, which puts them back to 1.
            if (!(set && !m.ownTexture)) character = inst.corpse && !corpseAoOff ? 2 : 1;
        }
        p.setInt("uCharacter", character);
        p.setFloat("uNearClass", services_->nearFadeClass(inst, character != 0));
        services_->setSwayUniforms(p, inst, false);
        bindUnit(0, GL_TEXTURE_2D, cutout ? m.texture->id : shared_.whiteTexture);
        drawMeshInstanced(batch);
    }
    glEnable(GL_CULL_FACE);
    prepass_.drawn = true;
    prepass_.frame = frameCounter_;
}

// Gives the prepass depth only if it was drawn in this very frame and at the frame's size; a 1280
// by 720 prepass in a 1920 by 1080 frame yields 0, as does one from the frame before.
GLuint ModernPipeline::ownPrepassDepth() const {
    return prepass_.drawn && prepass_.frame == frameCounter_ && prepass_.width == frame_.size.width &&
                   prepass_.height == frame_.size.height
               ? prepass_.depth
               : 0;
}

// Returns how many instances were submitted, with 0 meaning that nothing was drawn. The
// framebuffer, viewport and depth state are the caller's to set, as none of them is touched here.
int ModernPipeline::drawWindVelocity(const render::RenderWorld& world) {
    const bool off = switches::set(Switch::WindVelOff) || switches::set(Switch::NoSway);
    if (off || !services_) return 0;
    // 2. The visible, plain, swaying instances that lay depth.
    listScratch_.clear();
    visibleScratch_.clear();
    const size_t n = std::min(placed_.size(), culling_.visible.size());
    for (size_t i = 0; i < n; ++i) {
        const MeshInstance& inst = placed_.instances[i];
        if (!culling_.visible[i] || inst.kind != InstanceKind::Plain || !swaysInWind(inst)) continue;
        // A surface that neither writes depth nor is alpha-tested is left out, because the depth
        // at its pixels belongs to what lies behind it and its motion would be given to the wrong
        // surface.
        if (!inst.material->depthWrite && !inst.material->alphaTest) continue;
        listScratch_.push_back(&inst);
        visibleScratch_.push_back(1);
    }
    if (listScratch_.empty()) return 0;
    // 3. The program's view.
    gl::Program& p = temporal_.windVel;
    if (!p.id) return 0;
    const int count = int(listScratch_.size());
    p.use();
    p.setMat4("uView", world.camera.view);
    p.setMat4("uProj", world.camera.projection);
    p.setMat4("uViewProj", shading_.viewProjection);
    p.setMat4("uViewProjPrev", shading_.previousViewProjection);
    p.setInt("uInstanced", 1);
    p.setInt("uSkinned", 0);
    p.setFloat("uNearClass", -1);
    p.setInt("uTex0", 0);
    p.setFloat("uTime", shading_.time);
    // The sway is worked out at two times: at 12.50 with a step of 0.02 the earlier one is 12.48.
    // Without valid history both are equal, so the wind adds no motion.
    p.setFloat("uTimePrev", shading_.historyValid ? shading_.time - shading_.timeStep : shading_.time);
    // 4. The batches.
    buildInstanceBatches(listScratch_, false, batches_, visibleScratch_.data());
    for (const InstanceBatch& batch : batches_) {
        const MeshInstance& inst = *batch.first;
        const MeshMaterial& m = *inst.material;
        const bool cutout = (m.blend == gl::BlendMode::AlphaTest || m.alphaTest) && m.texture && inst.part->textured;
        const MaterialSet* set = cutout && settings_.materials ? materialSetOf(&m) : nullptr;
        p.setInt("uAlphaTest", cutout ? 1 : 0);
        // An alphaTest material is cut at 0.5 whatever its own reference says; a reference of 0.3
        // counts only when the blend mode alone asks for the test.
        p.setFloat("uAlphaRef", m.alphaTest ? 0.5f : std::max(m.alphaRef, 0.0627451f));
        p.setFloat("uCoverageLod", coverageLodOf(&m));
        const float uv = set ? set->uvScale : 1.0f;
        p.setVec2("uUvScale", uv, uv);
        services_->setSwayUniforms(p, inst, false);
        if (cutout) bindUnit(0, GL_TEXTURE_2D, set && set->albedo ? set->albedo->id : m.texture->id);
        if (m.twoSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        drawMeshInstanced(batch);
    }
    glEnable(GL_CULL_FACE);
    return count;
}

// Builds the mask only if a visible instance dissolves or fades near the camera, and the search
// stops at the first one found. The flag is cleared at the start, so each early return reports no
// mask. The scene's normals must already be drawn.
void ModernPipeline::resolveDither(int w, int h) {
    ditherResolved_ = false;
    // 1. Whether anything dissolves this frame.
    bool dissolves = false;
    const size_t n = std::min(placed_.size(), culling_.visible.size());
    for (size_t i = 0; i < n && !dissolves; ++i) {
        const MeshInstance& inst = placed_.instances[i];
        if (!culling_.visible[i] || !inst.part || !inst.material) continue;
        // The dither list must be as long as the placed list, since it is read without a length
        // check; nearFade may be shorter.
        dissolves = placed_.dither[i] != 0 || (i < placed_.nearFade.size() && placed_.nearFade[i] != 0);
    }
    if (!dissolves || !programs_.ditherMask.id) return;
    // 2. The quarter-size mask from the scene's normals.
    if (!ditherMask_.ensure(DitherMask::sideFor(w), DitherMask::sideFor(h), GL_R8)) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, ditherMask_.framebuffer);
    glViewport(0, 0, ditherMask_.width, ditherMask_.height);
    programs_.ditherMask.use();
    programs_.ditherMask.setInt("uNormal", 0);
    bindUnit(0, GL_TEXTURE_2D, sceneTargets_.colour[3]);
    drawFullscreenTriangle();
    // Depth testing and writing come back on, but the mask's framebuffer and viewport stay bound,
    // with blending and culling off, so the next pass has to set its own.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    ditherResolved_ = true;
}

} // namespace vorn::remastered
