// The near layer (the front surfaces of props that fade as one piece), the 2D overlay over
// the finished picture, and the full-screen triangle of the screen passes.
#include <algorithm>

#include "app/core/switches.h"
#include "gl/blend.h"
#include "gl/texture.h"
#include "remastered/assets/material_library.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "render/overlay_pass.h"
#include "scene/model.h"

namespace vorn::remastered {

// Draws three corners without any vertex data, so the program in use must make their positions
// from the vertex number. Culling is left off, and a caller that goes on to draw meshes has to
// turn it on again.
void ModernPipeline::drawFullscreenTriangle() {
    glDisable(GL_CULL_FACE);
    glBindVertexArray(shared_.emptyVertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

// Clears ready first, so each early return leaves the layer switched off. The depth prepass and
// the scene shading hand that flag on as uNearLayerOn, so this has to run before them within a
// frame.
void ModernPipeline::drawNearLayer(const render::RenderWorld& world, int width, int height) {
    nearLayer_.ready = false;
    if (!services_ || switches::set(Switch::NearLayerOff)) return;
    listScratch_.clear();
    for (size_t i = 0; i < placed_.size(); ++i) {
        const render::MeshInstance& inst = placed_.instances[i];
        // The nearFade list may be shorter than the placed list; an instance past its end counts
        // as not fading. Skinned meshes stay out because the program below runs with uSkinned at
        // 0.
        if (i >= placed_.nearFade.size() || !placed_.nearFade[i] || !inst.part || !inst.material || isSkinned(inst))
            continue;
        if (services_->nearFadeClass(inst, false) > 0) listScratch_.push_back(&inst);
    }
    if (listScratch_.empty() || !nearLayer_.ensure(width, height)) return;

    glBindFramebuffer(GL_FRAMEBUFFER, nearLayer_.framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(1e9f, 0, 0, 0);
    // glClear obeys the depth mask, so depth writes are turned on before the clear; otherwise old
    // depth could survive in the layer.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);

    gl::Program& prog = programs_.nearLayer;
    prog.use();
    prog.setMat4("uView", world.camera.view);
    prog.setMat4("uProj", world.camera.projection);
    prog.setInt("uInstanced", 1);
    prog.setInt("uSkinned", 0);
    prog.setInt("uTex0", 0);
    prog.setFloat("uTime", shading_.time);

    objectNumbers_ = true;
    buildInstanceBatches(listScratch_, false, batches_, nullptr);
    objectNumbers_ = false;
    for (const InstanceBatch& batch : batches_) {
        const render::MeshInstance& inst = *batch.first;
        const MeshMaterial& m = *inst.material;
        const bool tested = (m.blend == gl::BlendMode::AlphaTest || m.alphaTest) && m.texture && inst.part->textured;
        if (m.twoSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        prog.setInt("uUseTexture", tested ? 1 : 0);
        prog.setInt("uAlphaTest", tested ? 1 : 0);
        // The threshold never falls below 16/255, about 0.063: a material with 0 is tested at
        // 0.063, one with 0.5 keeps 0.5.
        prog.setFloat("uAlphaRef", std::max(16.0f / 255.0f, m.alphaRef));
        const MaterialSet* set = tested && settings_.materials ? materialSetOf(&m) : nullptr;
        const float uv = set ? set->uvScale : 1.0f;
        prog.setVec2("uUvScale", uv, uv);
        services_->setSwayUniforms(prog, inst, false);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tested ? m.texture->id : shared_.whiteTexture);
        drawMeshInstanced(batch);
    }
    glEnable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glActiveTexture(GL_TEXTURE17);
    glBindTexture(GL_TEXTURE_2D, nearLayer_.colour);
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    nearLayer_.ready = true;
}

namespace {

bool usesPanels(const Quad2D& q) { return q.texture && q.texture->name.find("panels1") != std::string::npos; }

} // namespace

// Draws the world's quads untouched when nothing in them needs a change. Otherwise it reworks them
// in overlayCopy_, since the world itself is const, and draws that copy. With storyMap set,
// storyMap_ must exist.
void ModernPipeline::drawOverlayPanels(const render::RenderWorld& world, int width, int height, bool storyMap,
                                       bool titleLayer) {
    OverlayPair& pair = currentPair();
    bool bars = false, switched = false, rows = false;
    for (const Quad2D& q : world.quads) {
        if (panels_ && usesPanels(q)) bars = true;
        if (q.blend == gl::BlendMode::Add && q.glyph) switched = true;
        if (uint8_t(q.kind) >= 8 && uint8_t(q.kind) <= 10) rows = true;
    }
    if ((!bars && !switched && !rows && !storyMap && !titleLayer) || (!services_ && !storyMap)) {
        pair.overlay.draw(world, width, height);
        return;
    }
    render::RenderWorld& copy = overlayCopy_;
    // The copy is reused between calls, so it is emptied first. The overlay sees only what is
    // copied below: camera, aspect flag, the FrontOfPanes instances and the quads.
    copy.clear();
    copy.camera = world.camera;
    copy.keepAspect = world.keepAspect;
    for (const render::MeshInstance& i : world.instances)
        if (i.kind == render::InstanceKind::FrontOfPanes) copy.instances.push_back(i);
    for (const Quad2D& q : world.quads) {
        if (titleLayer && (uint8_t(q.kind) == 6 || uint8_t(q.kind) == 7)) continue;
        Quad2D quad = q;
        if (bars && services_ && usesPanels(q)) {
            // A strip is cut from the pipeline's own panel texture.
            Quad2D bar = q;
            bar.texture = panels_;
            // On true the pieces in copy.quads stand in for the quad. On false the quad goes on
            // with its own texture, and an alpha-tested one is blended instead.
            if (services_->splitPanelBar(bar, copy.quads)) continue;
            if (quad.alphaTest) {
                quad.alphaTest = false;
                quad.blend = gl::BlendMode::Alpha;
            }
        }
        if (quad.glyph && quad.blend == gl::BlendMode::Add) quad.blend = gl::BlendMode::AddAlpha;
        copy.quads.push_back(quad);
    }
    if (services_) {
        services_->restyleMenuText(copy.quads);
        if (rows) services_->groupQuadRows(copy.quads);
    }
    if (storyMap) {
        // The story map gathers the texts into its panel and draws the boxes under them.
        const render::OverlayMapping m = render::overlayMapping(width, height, copy.keepAspect);
        // The smaller of the two scales is used for both directions: 3.0 across and 2.25 down give
        // 2.25.
        storyMap_->setRects(copy.quads, std::min(m.scaleX, m.scaleY));
        storyMap_->drawRects(width, height, copy.keepAspect);
    }
    pair.overlay.draw(copy, width, height);
}

} // namespace vorn::remastered
