/*
 * Carries the frame from render size to output size with the help of the frames before it. Each
 * frame, begin jitters the projection and keeps the matrices, the motion vector pass draws how far
 * surfaces moved since the last frame, and the temporal pass resolves the scene through its own
 * resolve or a vendor upscaler, then blurs, tone maps and sharpens. They must run in that order,
 * as each reads what the one before left in the unit. The reset and history flags live in the
 * pipeline and are shared with it. The free functions at the end look the unit up and fall back to
 * a neutral result without one.
 */
#include "remastered/pipeline/temporal_unit.h"

#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "remastered/output/temporal_step.h"
#include "remastered/upscale/upscaler_handoff.h"
#include "remastered/pipeline/frame_rules.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/motion_blur_unit.h"
#include "remastered/pipeline/scene_pass.h"
#include "remastered/pipeline/scene_services.h"
#include "remastered/pipeline/view_geometry.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

constexpr FramePass kPasses[] = {FramePass::MotionVectors, FramePass::Temporal};

// The switches are read once by the switch table (a test's override still reaches them).
// The jitter runs unless VORN_JITTER is a non-empty value reading as the integer 0.
bool jitterOn() { return !(switches::nonEmpty(Switch::Jitter) && switches::integer(Switch::Jitter, 1) == 0); }

int taaView() { return taaViewOf(switches::text(Switch::TaaView)); }

// The adaptation is filled in only with auto exposure on; otherwise it keeps the struct's default.
TemporalExposure exposureOf(const ModernPipeline& pipeline) {
    const Look& look = pipeline.frameLook();
    TemporalExposure e;
    e.exposure = look.exposure;
    e.key = {look.exposureKey, look.exposureStrength, look.exposureMin, look.exposureMax};
    if (pipeline.settings().autoExposure) e.adaptation = pipeline.passUnits().toneMapInputs().adaptation;
    return e;
}

// Holds what must last from one frame to the next: the targets, the last camera, the last view
// projection and the rigid objects' matrices.
class TemporalUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override { return kPasses; }
    bool init(ModernPipeline&, std::string&) override { return true; }

    // Must run before the scene is drawn, and the scene must be drawn with the projection
    // returned: the motion vector pass later undoes exactly this jitter when it reads the depth.
    Mat4 begin(ModernPipeline& pipeline, const render::RenderWorld& world, int rw, int rh, int ow) {
        bool& reset = pipeline.temporalReset();
        bool& valid = pipeline.temporalHistoryValid();
        const render::Camera& camera = world.camera;
        TemporalCamera now{pipeline.shadingFrame().stageId, camera.eye, viewForward(camera.view)};
        if (const char* why = historyResetReason(reset, last_, now)) {
            // The two flags end at different points: the motion vector pass makes the history
            // valid again, while the reset stays up until the temporal pass has resolved a frame.
            valid = false;
            reset = true;
            if (switches::set(Switch::TaaLog))
                logInfo("taa: history reset at frame {} ({})", pipeline.frameCounter(), why);
        }
        last_ = now;
        phases_ = jitterPhases(ow, rw);
        // Counted from jitterStart_, so a restart of the sequence needs no change to the
        // pipeline's frame counter.
        const uint32_t index = jitterIndex(pipeline.frameCounter(), jitterStart_, phases_);
        jitter_ = jitterOn() ? haltonJitter(index) : std::array<float, 2>{0, 0};
        const Mat4 out = jitteredProjection(camera.projection, jitter_[0], jitter_[1], rw, rh);
        // Both products are kept: the plain one gives motion free of jitter, the jittered one
        // matches the depth the scene is drawn with.
        viewProjection_ = multiply(camera.view, camera.projection);
        jitteredViewProjection_ = multiply(camera.view, out);
        projection_ = camera.projection;
        // Without a history the frame is its own predecessor, so the camera's motion comes out as
        // zero rather than as a jump from an unrelated view.
        if (!valid) previousViewProjection_ = viewProjection_;
        ShadingFrame& shading = pipeline.shadingFrame();
        shading.previousViewProjection = previousViewProjection_;
        shading.viewProjection = viewProjection_;
        // Copied now, before the motion vector pass sets the flag, so on the first frame after a
        // reset the shading still sees that there is no history.
        shading.historyValid = valid;
        // Static, so the line is logged once per process and not once per unit.
        static bool logged = false;
        if (!logged) {
            logged = true;
            logInfo("modern: temporal frame: {} jitter phases, mip bias {:.2f}, first jitter ({:.3f}, {:.3f}) px",
                    phases_, shading.mipBias, jitter_[0], jitter_[1]);
        }
        if (switches::set(Switch::TaaJitterLog))
            logInfo("taa: jitter frame {} index {} of {}: {:.4f} {:.4f}", pipeline.frameCounter() - jitterStart_, index,
                    phases_, jitter_[0], jitter_[1]);
        return out;
    }

    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& c) override {
        if (pass == FramePass::MotionVectors) return motionVectors(pipeline, c);
        if (pass == FramePass::Temporal) return temporalPass(pipeline, c);
        return false;
    }

    void addSceneStages(ModernPipeline& pipeline, SceneStages& stages) override {
        // The first unit to supply the snapshot keeps it.
        if (stages.snapshotOpaque) return;
        // Runs later, during the scene, and reads the targets at that moment. It holds this unit
        // and the pipeline by reference, so both must outlive the stages.
        stages.snapshotOpaque = [this, &pipeline](int w, int h) {
            SnapshotRun run;
            run.sceneColour = pipeline.sceneTargets().colour[0];
            run.sceneFramebuffer = pipeline.sceneTargets().framebuffer;
            run.renderWidth = w;
            run.renderHeight = h;
            // Image copies are core from OpenGL 4.3 and an extension before it; the flag tells the
            // snapshot whether it may use them.
            run.copyImage = GLEW_VERSION_4_3 || GLEW_ARB_copy_image;
            targets_.snapshot(run);
        };
    }

    void stageChanged(ModernPipeline& pipeline, const std::string&) override {
        // With a fixed step the jitter starts over at each stage change, so a stage's frames get
        // the same offsets however long the run before it took. In normal play the sequence just
        // runs on.
        if (pipeline.environment().fixedStep > 0) jitterStart_ = pipeline.frameCounter();
    }

    void releaseForSwitch() override {
        handoff_.release();
        targets_.release();
        // The matrices go with the targets, so that later frames are not compared with objects
        // from before the switch.
        objects_.clear();
    }

    // Draws the caller's last geometry a second time, into the glow target. It relies on the
    // program, vertex array, 16-bit index buffer and textures still being bound, and puts back the
    // blend, depth test and draw framebuffer it changes. Does nothing while the glow target is not
    // ready or the count is zero or less.
    void markReactive(int indexCount) {
        if (!targets_.glowReady() || !targets_.glowFramebuffer() || indexCount <= 0) return;
        GLint srcRgb = 0, dstRgb = 0, srcAlpha = 0, dstAlpha = 0, eqRgb = 0, eqAlpha = 0, draw = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb);
        glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &eqRgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &eqAlpha);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, targets_.glowFramebuffer());
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Colour is added with the caller's own source factor and the target's alpha is left
        // alone: 0.2 in the target and a source of 0.5 at a factor of 0.4 make 0.4.
        glBlendFuncSeparate(GLenum(srcRgb), GL_ONE, GL_ZERO, GL_ONE);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        // Only the draw binding was changed, so only that is put back; the read framebuffer stays
        // the caller's.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        glBlendFuncSeparate(GLenum(srcRgb), GLenum(dstRgb), GLenum(srcAlpha), GLenum(dstAlpha));
        glBlendEquationSeparate(GLenum(eqRgb), GLenum(eqAlpha));
        if (blend) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        if (depth) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
    }

    const std::array<float, 2>& jitter() const { return jitter_; }
    upscale::UpscalerHandoff& handoff() { return handoff_; }
    uint32_t motion() const { return targets_.motion(); }

private:
    // Writes the camera's motion for the whole screen first, then draws the objects that moved on
    // their own over it, and leaves the GL state as the scene expects it. Returns false, with the
    // history untouched, when the target cannot be made.
    bool motionVectors(ModernPipeline& pipeline, const FramePassContext& c) {
        const int rw = c.renderWidth, rh = c.renderHeight;
        bool remade = false;
        if (!targets_.ensureMotion(rw, rh, remade)) return false;
        // A new target means a new size or a first use, so the resolve must not blend with what it
        // gathered before.
        if (remade) pipeline.temporalReset() = true;
        bool& valid = pipeline.temporalHistoryValid();
        const bool zero = switches::set(Switch::TaaZeroVel);
        const bool cameraOnly = switches::set(Switch::TaaNoObj);
        CameraMotionRun camera;
        camera.sceneDepth = pipeline.sceneTargets().depth;
        // The depth was drawn with the jittered projection, so the way back to world space takes
        // the inverse of that one; the two plain matrices then keep the jitter out of the motion.
        camera.inverseJitteredViewProjection = inverse(jitteredViewProjection_);
        camera.viewProjection = viewProjection_;
        camera.previousViewProjection = previousViewProjection_;
        camera.renderWidth = rw;
        camera.renderHeight = rh;
        camera.zero = zero;
        camera.program = &pipeline.temporalPrograms().camVel;
        camera.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        targets_.cameraMotion(camera);

        // The frame's instances: rigid ones into this frame's map, the skinned and the moved
        // ones drawn over the camera's motion.
        objects_.begin();
        // The ordinal is the number add gave the instance; moved needs it with the part to find
        // the same object in the last frame.
        struct Candidate {
            const render::MeshInstance* instance;
            int ordinal;
        };
        std::vector<Candidate> rigid;
        std::vector<const render::MeshInstance*> skinned;
        for (const render::MeshInstance& inst : pipeline.placedInstances().instances) {
            if (!inst.part) continue;
            // Only parts that write depth are drawn below, as the test against the scene's depth
            // needs their surface in it. Rigid parts that write none are still added to the map,
            // so the ordinals do not depend on the material.
            const bool lays = inst.material && inst.material->depthWrite;
            if (!isSkinned(inst)) {
                const int ordinal = objects_.add(inst.part, inst.world);
                if (lays) rigid.push_back({&inst, ordinal});
            } else if (lays) {
                skinned.push_back(&inst);
            }
        }
        int moved = 0, withBones = 0, plants = 0;
        if (!zero && !cameraOnly) {
            // Attaches to the framebuffer bound at this point, so the motion framebuffer must
            // still be bound from the camera's pass.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                                   pipeline.sceneTargets().depth, 0);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            // The depth is the scene's own and is used after this pass, so the redraw only tests
            // against it.
            glDepthMask(GL_FALSE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Pulls the redrawn surfaces slightly nearer, so that they pass against their own
            // depth in spite of rounding.
            glPolygonOffset(-1.0f, -4.0f);
            gl::Program& p = pipeline.temporalPrograms().objVel;
            if (p.id) {
                p.use();
                p.setMat4("uViewProjJit", jitteredViewProjection_);
                p.setMat4("uViewProj", viewProjection_);
                p.setMat4("uViewProjPrev", previousViewProjection_);
                for (const render::MeshInstance* inst : skinned) {
                    // The previous frame's bones as the motion blur keeps them (none: no motion).
                    const Mat4* kept = valid ? previousBonePalette(pipeline, inst->bones, inst->boneCount) : nullptr;
                    // The current bones stand in for missing ones: the pose then adds no motion,
                    // while the camera's part still comes from the matrices.
                    const Mat4* previous = kept ? kept : inst->bones;
                    if (kept) ++withBones;
                    p.setInt("uSkinned", 1);
                    pipeline.palettes().upload(inst->bones, inst->boneCount, inst->part->name.c_str());
                    pipeline.previousPalettes().upload(previous, inst->boneCount, inst->part->name.c_str());
                    if (pipeline.services()) pipeline.services()->setMorph(p, *inst, previous);
                    drawOne(pipeline, *inst);
                }
                for (const Candidate& r : rigid) {
                    const Mat4* previous = objects_.moved(r.instance->part, r.ordinal, r.instance->world);
                    // An object that did not move already has the right motion from the camera's
                    // pass.
                    if (!previous) continue;
                    ++moved;
                    p.setInt("uSkinned", 0);
                    p.setMat4("uWorld", r.instance->world);
                    // With no valid history the object is taken as still, in step with begin,
                    // which has set the previous view projection to the current one.
                    p.setMat4("uPrevWorld", valid ? *previous : r.instance->world);
                    drawOne(pipeline, *r.instance);
                }
            }
            // Drawn while the scene's depth, the offset and the masked depth writes are still in
            // force.
            plants = pipeline.drawWindVelocity(c.world);
            glDisable(GL_POLYGON_OFFSET_FILL);
            // Bound again before the detach, since the draws above may have left another
            // framebuffer bound and would then lose that one's depth.
            glBindFramebuffer(GL_FRAMEBUFFER, targets_.motionFramebuffer());
            // The depth must not stay attached, as sampling a texture that is attached to the
            // framebuffer being drawn is undefined in OpenGL.
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        objects_.end();
        // Moved on only now, after the draws have used the old value. When the pass gives up early
        // it keeps the matrix of the last frame that had motion vectors.
        previousViewProjection_ = viewProjection_;
        // Holds from the next frame on; this frame's shading has already taken its copy of the
        // flag.
        valid = true;

        // The state the scene expects.
        glBindFramebuffer(GL_FRAMEBUFFER, pipeline.sceneTargets().framebuffer);
        drawToFirstTarget();
        glViewport(0, 0, rw, rh);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glEnable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        glUseProgram(0);

        static bool countsLogged = false;
        // The lists are filled even when a switch stops the draws, so the count is forced to 0 in
        // that case.
        const int skinnedCount = zero || cameraOnly ? 0 : int(skinned.size());
        if (!countsLogged && (skinnedCount > 0 || moved > 0 || plants > 0)) {
            countsLogged = true;
            logInfo("modern: motion vectors: the camera's, {} skinned and {} moved objects, {} plants in the wind drawn",
                    skinnedCount, moved, plants);
        }
        static int skinnedPasses = 0;
        // Logs the 60th pass with skinned objects, by when the bones of the frame before should be
        // there, and every such pass when the TAA log is on.
        if (skinnedCount > 0 && (++skinnedPasses == 60 || switches::set(Switch::TaaLog)))
            logInfo("modern: motion vectors, frame {}: {} skinned, {} of them with their bones of the frame before",
                    skinnedPasses, skinnedCount, withBones);
        return true;
    }

    // Draws one instance through the batch path. It changes face culling to suit the material, and
    // the caller turns it back on after the last draw.
    void drawOne(ModernPipeline& pipeline, const render::MeshInstance& inst) {
        const render::MeshInstance* one[] = {&inst};
        const uint8_t visible[] = {1};
        if (inst.material && inst.material->twoSided) glDisable(GL_CULL_FACE);
        else glEnable(GL_CULL_FACE);
        // The batch list is a member, so its storage is used again from draw to draw.
        pipeline.buildInstanceBatches(one, true, batches_, visible);
        for (const InstanceBatch& b : batches_) pipeline.drawMeshInstanced(b);
    }

    // Needs motion vectors of this very render size and gives up without them. The resolve fills
    // the history, and the later steps each read the texture the step before wrote, until the
    // sharpening draws to the output.
    bool temporalPass(ModernPipeline& pipeline, const FramePassContext& c) {
        const int rw = c.renderWidth, rh = c.renderHeight, ow = c.outputWidth, oh = c.outputHeight;
        if (!targets_.motionReady(rw, rh)) return false;
        bool& reset = pipeline.temporalReset();
        if (targets_.outputSizeChanged(ow, oh)) reset = true;
        const bool hdr = pipeline.hdrOn();
        // With HDR the tone mapped values can go above 1, which an 8-bit target would clip.
        if (!targets_.finalTarget().ensure(ow, oh, hdr ? GL_RGBA16F : GL_RGBA8, false)) return false;
        const ResolveTuning tuning = ResolveTuning::fromEnvironment();
        const float force = float(switches::number(Switch::ReactiveForce, -1));
        ResolveRun run;
        run.sceneColour = pipeline.sceneTargets().colour[0];
        run.sceneDepth = pipeline.sceneTargets().depth;
        run.renderWidth = rw;
        run.renderHeight = rh;
        run.outputWidth = ow;
        run.outputHeight = oh;
        run.jitter = jitter_;
        run.reset = reset;
        run.exposure = exposureOf(pipeline);
        run.tuning = tuning;
        run.reactiveForce = force;
        run.ditherMask = pipeline.ditherResolved() ? pipeline.ditherMask().texture : 0;
        upscale::TemporalPrograms& programs = pipeline.temporalPrograms();
        run.reactive = &programs.reactive;
        run.ditherApply = &programs.ditherApply;
        run.taa = &programs.taa;
        run.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        run.markInputs = [&pipeline] { pipeline.gpuTimer().mark("temporal inputs"); };
        // A vendor upscaler takes the frame once the inputs are made (inside the resolve's
        // first step); when it fails the own resolve does the work in this very frame.
        const upscale::UpscalerKind kind = pipeline.upscalerChoice().kind;
        // Set by the callback below; it stays false when no vendor is chosen, when the callback is
        // not reached or when the upscaler fails.
        bool vendor = false;
        // Cleared before the resolve, so that the flag read at the tone map speaks of this frame
        // alone.
        handoff_.clearGlowSubtracted();
        if (kind != upscale::UpscalerKind::Taa) {
            // Captures the locals by reference, so it is only good during the resolve call in this
            // function. Returning false hands the frame to the own resolve.
            run.vendor = [&, kind](GLuint input, GLuint written) {
                if (!handoff_.ensure(kind, rw, rh, ow, oh, pipeline.upscalerChoice().renderScale)) return false;
                upscale::HandoffRun h;
                h.kind = kind;
                h.inputColour = input;
                h.sceneDepth = pipeline.sceneTargets().depth;
                h.motion = targets_.motion();
                h.reactive = targets_.reactiveMask();
                h.glow = targets_.glow();
                h.glowReady = targets_.glowReady();
                h.renderWidth = rw;
                h.renderHeight = rh;
                h.outputWidth = ow;
                h.outputHeight = oh;
                h.renderScale = pipeline.upscalerChoice().renderScale;
                h.jitter = jitter_;
                h.reset = reset;
                h.stepSeconds = pipeline.frameStepSeconds();
                h.projection = projection_;
                // The upscaler is given the history texture to write, so the steps after the
                // resolve find the picture in the same place on either path.
                h.writtenHistory = written;
                h.pack = &pipeline.temporalPrograms().pack;
                h.coronasInUpscaler = switches::set(Switch::CoronaInUpscaler);
                h.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
                h.mark = [&pipeline](const char* name) { pipeline.gpuTimer().mark(name); };
                vendor = handoff_.evaluate(h);
                return vendor;
            };
        }
        // On failure the reset flag is left as it was, so a requested reset waits for the next
        // frame that resolves.
        if (!targets_.resolve(run)) return false;
        // The debug view shows the own resolve's inputs or results, so a vendor's frame ignores
        // it. It goes straight to the output without blur, tone map or sharpening.
        if (const int view = taaView(); view != 0 && !vendor) {
            pipeline.beginOutputPass(c.world, ow, oh);
            targets_.resolveView(run, view);
            reset = false;
            return true;
        }
        if (!vendor) pipeline.gpuTimer().mark("taa");
        uint32_t source = targets_.written().colour;
        // Cleared only after the resolve, because the vendor callback reads the flag through a
        // reference while the resolve runs.
        reset = false;

        // A blow's motion blur left to this step: gathered over the resolved frame at the
        // output size (skipped for the frame when its target cannot be made).
        if (motionBlurDeferred(pipeline)) {
            gl::Framebuffer& blurred = targets_.blurTarget();
            if (blurred.ensure(ow, oh, GL_RGBA16F, false)) {
                glBindFramebuffer(GL_FRAMEBUFFER, blurred.fbo);
                glViewport(0, 0, ow, oh);
                // The blur reads one texture and writes another; when it draws nothing, source
                // stays the resolved frame.
                if (motionBlurTiles(pipeline, source, c.world, rw, rh, ow, oh)) source = blurred.colour;
                glBindVertexArray(0);
            }
            // Cleared even when the target could not be made, so a missed blur is not applied to a
            // later frame.
            clearMotionBlurDeferred(pipeline);
        }

        // The tone map at the output size, then the sharpening with the grain.
        glBindFramebuffer(GL_FRAMEBUFFER, targets_.finalTarget().fbo);
        glViewport(0, 0, ow, oh);
        // The glow is passed along only when the handoff took it out of the upscaler's input; 0
        // stands for no texture.
        pipeline.tonemap(source, false, true, true, handoff_.glowSubtracted() ? targets_.glow() : 0);
        handoff_.clearGlowSubtracted();
        // Switches drawing from the final target to the output, which must happen before the
        // sharpening, as that samples the final target.
        pipeline.beginOutputPass(c.world, ow, oh);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        SharpenRun sharpen;
        sharpen.source = targets_.finalTarget().colour;
        // A vendor's picture gets no extra sharpening, but the step still runs, since it also
        // brings in the grain and the output range and draws the frame to the output.
        sharpen.sharpness = vendor ? 0.0f : rcasSharpness(pipeline.settings().upscaleSharpness);
        sharpen.range = pipeline.outputRange();
        sharpen.grain = pipeline.grainStrength();
        sharpen.time = pipeline.pipelineTime();
        sharpen.program = &pipeline.programs().rcas;
        sharpen.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        TemporalTargets::sharpen(sharpen);
        return true;
    }

    TemporalTargets targets_;
    upscale::UpscalerHandoff handoff_;
    ObjectMotionHistory objects_;
    std::vector<InstanceBatch> batches_;
    TemporalCamera last_;
    std::array<float, 2> jitter_{};
    // Replaced by begin on each frame from the two widths.
    int phases_ = 8;
    uint32_t jitterStart_ = 0;
    // Only the previous matrix outlives its frame; begin writes the other three anew, so a pass
    // run without it would use stale ones.
    Mat4 viewProjection_, previousViewProjection_, jitteredViewProjection_, projection_;
};

} // namespace

std::unique_ptr<FramePassUnit> makeTemporalUnit() { return std::make_unique<TemporalUnit>(); }

// Without the unit the scene is drawn with the camera's own projection, free of jitter.
Mat4 beginTemporalFrame(ModernPipeline& pipeline, const render::RenderWorld& world, int rw, int rh, int ow) {
    auto* unit = pipeline.passUnits().find<TemporalUnit>();
    return unit ? unit->begin(pipeline, world, rw, rh, ow) : world.camera.projection;
}

std::array<float, 2> temporalJitter(const ModernPipeline& pipeline) {
    const auto* unit = pipeline.passUnits().find<TemporalUnit>();
    return unit ? unit->jitter() : std::array<float, 2>{0, 0};
}

uint32_t temporalMotionTexture(const ModernPipeline& pipeline) {
    const auto* unit = pipeline.passUnits().find<TemporalUnit>();
    return unit ? unit->motion() : 0;
}

// The geometry to mark must still be bound, as the unit draws it again.
void markReactive(ModernPipeline& pipeline, int indexCount) {
    if (auto* unit = pipeline.passUnits().find<TemporalUnit>()) unit->markReactive(indexCount);
}

// Makes the same request as the temporal pass does within a frame, so the caller can learn
// beforehand whether the chosen upscaler is to be had at these sizes.
bool ensureUpscaler(ModernPipeline& pipeline, int rw, int rh, int ow, int oh) {
    auto* unit = pipeline.passUnits().find<TemporalUnit>();
    const upscale::UpscalerChoice& choice = pipeline.upscalerChoice();
    return unit && unit->handoff().ensure(choice.kind, rw, rh, ow, oh, choice.renderScale);
}

void setUpscalerFactory(ModernPipeline& pipeline, upscale::BackendFactory factory) {
    // The factory is moved into the handoff; without a unit it is simply dropped.
    if (auto* unit = pipeline.passUnits().find<TemporalUnit>()) unit->handoff().setFactory(std::move(factory));
}

void upscalerKindChanged(ModernPipeline& pipeline) {
    if (auto* unit = pipeline.passUnits().find<TemporalUnit>()) unit->handoff().kindChanged();
}

// False means that nothing was presented this way, be it for want of a unit or because the handoff
// declined, and the caller has to show the frame itself.
bool presentThroughUpscaler(ModernPipeline& pipeline, bool vsync, int width, int height, bool fullscreen) {
    auto* unit = pipeline.passUnits().find<TemporalUnit>();
    return unit && unit->handoff().present(pipeline.upscalerChoice().kind, vsync, width, height, fullscreen);
}

bool presentLoadingThroughUpscaler(ModernPipeline& pipeline, bool vsync, int width, int height) {
    auto* unit = pipeline.passUnits().find<TemporalUnit>();
    return unit && unit->handoff().presentLoadingFrame(vsync, width, height);
}

void releaseUpscalerGlFramebuffer(ModernPipeline& pipeline) {
    if (auto* unit = pipeline.passUnits().find<TemporalUnit>()) unit->handoff().releaseLoadingFramebuffer();
}

} // namespace vorn::remastered
