/*
 * Selects the instances that ask for blur, draws their motion against the bone palettes of the
 * previous frame, and smears the scene colour along it. The smear is gathered within the pass or,
 * when the temporal step runs, left to that step behind a flag. After the drawing, the pass stores
 * the current palettes for the next frame, whether or not anything was blurred. The free functions
 * at the end find the unit in the pipeline and give other steps access to its flag, its palettes
 * and its gather.
 */
#include "remastered/pipeline/motion_blur_unit.h"

#include <GL/glew.h>

#include <vector>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/output/motion_blur.h"
#include "remastered/pipeline/frame_services.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

constexpr FramePass kPasses[] = {FramePass::MotionBlur};

class MotionBlurUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override { return kPasses; }
    bool init(ModernPipeline&, std::string&) override { return true; }

    // Returns false for a pass that is not its own, and true otherwise, even when nothing was
    // blurred.
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& c) override {
        if (pass != FramePass::MotionBlur) return false;
        // The switches keep their own value for the run: a copy of it here would be the first
        // pipeline's for every later one.
        const bool off = switches::set(Switch::NoMotionblur);
        const bool before = switches::set(Switch::MotionblurBefore);
        // Both flags describe the current frame only. Left standing, they would let gather run on
        // the velocities of an earlier frame.
        deferred_ = false;
        drawn_ = false;
        const bool allowed = !off && pipeline.settings().motionBlur && pipeline.debugLevel() == 0 &&
                             !pipeline.reviewTour().active;
        // Holds pointers into the world's instances, so the list is rebuilt on each run and must
        // not be used once that world changes.
        selected_.clear();
        if (allowed)
            for (const render::MeshInstance& inst : c.world.instances)
                if (blursMotion(inst)) selected_.push_back(&inst);
        // The gather is deferred only if the temporal step runs this frame and MotionblurBefore is
        // not set.
        if (!selected_.empty()) blur(pipeline, c, pipeline.temporalThisFrame() && !before);
        // Has to follow blur, which still compares against the previous frame's palettes. It also
        // runs with the blur switched off, because previousBonePalette serves other readers.
        keepPalettes(c.world);
        return true;
    }

    bool deferred() const { return deferred_; }
    const Mat4* previousBones(const Mat4* bones, int count) const { return previous_.find(bones, count); }
    // Leaves drawn_ alone, so the velocities stay usable for the rest of the frame.
    void clearDeferred() { deferred_ = false; }

    // Shared by both routes: blur passes its own colour copy at render size, while motionBlurTiles
    // passes the caller's texture and output size. Depth comes from the scene targets either way.
    bool gather(ModernPipeline& pipeline, uint32_t colour, const render::RenderWorld& world, int w, int h, int ow,
                int oh) {
        if (!drawn_) return false;
        MotionGatherRun run;
        run.colour = colour;
        run.depth = pipeline.sceneTargets().depth;
        run.renderWidth = w;
        run.renderHeight = h;
        run.outputWidth = ow;
        run.outputHeight = oh;
        run.projection = world.camera.projection;
        run.core = pipeline.settings().motionBlurCore;
        run.maxSamples = pipeline.settings().motionBlurMaxSamples;
        run.gather = &pipeline.programs().motionBlur;
        run.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        return blur_.gather(run);
    }

    void releaseForSwitch() override { blur_.release(); }

private:
    // Expects a non-empty selected_. Sets drawn_ once the velocities exist, then defers or
    // gathers, and finally restores the state that later passes expect.
    void blur(ModernPipeline& pipeline, const FramePassContext& c, bool defer) {
        const int w = c.renderWidth, h = c.renderHeight;
        const ModernSettings& s = pipeline.settings();
        ModernPrograms& programs = pipeline.programs();
        // Common to the whole frame; drawFighters multiplies it by the blur strength of the
        // instance.
        const float baseScale = motionBlurBaseScale(s.motionBlurShutter, worldFrameStep(c.world.frameSeconds, c.step));
        MotionVelocityRun run;
        run.renderWidth = w;
        run.renderHeight = h;
        run.sceneDepthStencil = pipeline.sceneTargets().depth;
        run.viewProjection = multiply(c.world.camera.view, c.world.camera.projection);
        run.maxSmear = s.motionBlurMaxSmear;
        run.velocity = &programs.velocity;
        run.tileMax = &programs.tileMax;
        run.neighborMax = &programs.neighborMax;
        run.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        // Captures baseScale by reference, so the callback must not outlive this call.
        run.drawFighters = [&](gl::Program& p) { drawFighters(pipeline, p, baseScale); };
        pipeline.setStatisticsRow(4);
        // On failure both flags stay false: nothing is gathered now or later, and the frame
        // remains unblurred.
        if (!blur_.drawVelocities(run)) return;
        drawn_ = true;

        if (switches::set(Switch::TraceMotionblur)) {
            const render::MeshInstance& first = *selected_.front();
            const MotionTrace t = blur_.readTrace();
            const float moved = previous_.largestBoneMove(first.bones, first.boneCount);
            logInfo("motionblur: strength {:.2f}, largest smear {:.0f} px, {} tiles moving, {} px drawn, bones moved "
                    "{:.1f} mm, kept {}, velocity max {:.1f} px, scale {:.2f}, {} blurred",
                    first.motionBlur, t.largestTile, t.movingTiles, t.drawnTexels, moved * 1000.0f, previous_.size(),
                    t.largestTexel, baseScale * first.motionBlur, selected_.size());
        }

        SceneTargets& scene = pipeline.sceneTargets();
        if (defer) {
            deferred_ = true;
            pipeline.bindEffectTarget(w, h);
        } else {
            // The copy must be taken before the effect target is bound and drawn to, since the
            // gather reads the unsmeared colour from it.
            blur_.copyColour(scene.framebuffer, w, h);
            pipeline.bindEffectTarget(w, h);
            gather(pipeline, blur_.colourCopy(), c.world, w, h, w, h);
        }
        // drawFighters leaves culling as its last batch needed it, so it is set again here along
        // with the depth state.
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        if (!told_) {
            logInfo("modern: motion blur on a powerful blow ({} instances)", selected_.size());
            told_ = true;
        }
    }

    // Draws the selected instances with two palettes, the current one and the previous one, from
    // which the velocity program gets the motion. Palettes, morph and scale are those of the
    // batch's first instance.
    void drawFighters(ModernPipeline& pipeline, gl::Program& p, float baseScale) {
        pipeline.buildInstanceBatches(selected_, false, batches_, nullptr);
        auto* services = dynamic_cast<FrameServices*>(pipeline.services());
        for (const InstanceBatch& batch : batches_) {
            const render::MeshInstance& inst = *batch.first;
            // Looked up by address and bone count together, so a palette that changed in either is
            // not found.
            const Mat4* before = previous_.find(inst.bones, inst.boneCount);
            // A fighter seen for the first time, or whose palette moved, shows no motion.
            if (!before) before = inst.bones;
            pipeline.palettes().upload(inst.bones, inst.boneCount, inst.part->name.c_str());
            pipeline.previousPalettes().upload(before, inst.boneCount, inst.part->name.c_str());
            // Without frame services both morph uniforms are zeroed, so no weights of an earlier
            // draw remain in the program.
            if (services) {
                services->setMorph(p, inst, before);
            } else {
                p.setVec2("uMorph", 0, 0);
                p.setVec2("uMorphPrev", 0, 0);
            }
            // A base scale of 0.5 and a strength of 0.6 give 0.3.
            p.setFloat("uScale", baseScale * inst.motionBlur);
            if (inst.material && inst.material->twoSided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            pipeline.drawMeshInstanced(batch);
        }
    }

    // The palettes of every skinned instance of this frame, for the next frame's velocities.
    void keepPalettes(const render::RenderWorld& world) {
        // Asks for no blur strength, unlike blursMotion, so an instance that starts to blur in the
        // next frame already has a palette to compare with.
        previous_.begin();
        for (const render::MeshInstance& inst : world.instances)
            if (inst.part && inst.bones && inst.boneCount >= 1) previous_.keep(inst.bones, inst.boneCount);
        previous_.finish();
    }

    MotionBlur blur_;
    // Lives across frames, unlike selected_ and batches_, which are refilled when used.
    PreviousPalettes previous_;
    std::vector<const render::MeshInstance*> selected_;
    std::vector<InstanceBatch> batches_;
    bool deferred_ = false, drawn_ = false, told_ = false;
};

} // namespace

std::unique_ptr<FramePassUnit> makeMotionBlurUnit() { return std::make_unique<MotionBlurUnit>(); }

// These checks are what allows drawFighters to read the part's name and the bones without testing
// them again.
bool blursMotion(const render::MeshInstance& inst) {
    return inst.motionBlur > 0.01f && inst.part && inst.bones && inst.boneCount >= 1;
}

// A pipeline without this unit answers false here, and the functions below likewise return null,
// false or do nothing.
bool motionBlurDeferred(const ModernPipeline& pipeline) {
    const auto* unit = pipeline.passUnits().find<MotionBlurUnit>();
    return unit && unit->deferred();
}

const Mat4* previousBonePalette(const ModernPipeline& pipeline, const Mat4* bones, int count) {
    const auto* unit = pipeline.passUnits().find<MotionBlurUnit>();
    return unit ? unit->previousBones(bones, count) : nullptr;
}

void clearMotionBlurDeferred(ModernPipeline& pipeline) {
    if (auto* unit = pipeline.passUnits().find<MotionBlurUnit>()) unit->clearDeferred();
}

bool motionBlurTiles(ModernPipeline& pipeline, uint32_t colour, const render::RenderWorld& world, int w, int h, int ow,
                     int oh) {
    auto* unit = pipeline.passUnits().find<MotionBlurUnit>();
    return unit && unit->gather(pipeline, colour, world, w, h, ow, oh);
}

} // namespace vorn::remastered
