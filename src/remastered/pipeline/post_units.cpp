/*
 * Runs the screen-space passes whose results the tone map and the scene shading read. One unit
 * holds bloom, exposure and halation together, because halation takes the bloom texture and the
 * adaptation as inputs and therefore has to run after them. The other unit traces occlusion,
 * either after a depth prepass of its own or from the one the scene has laid. Both unit types are
 * private to this translation unit, so the free functions at the end look them up in the
 * pipeline's pass units for outside callers.
 */
#include "remastered/pipeline/post_units.h"

#include <algorithm>

#include "app/core/switches.h"
#include "remastered/output/auto_exposure.h"
#include "remastered/output/bloom.h"
#include "remastered/output/ssao.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/stage_look_unit.h"
#include "render/world/render_world.h"

namespace vorn::remastered {
namespace {

constexpr FramePass kPasses[] = {FramePass::Bloom, FramePass::AutoExposure, FramePass::Halation};

ExposureKey exposureKeyOf(const Look& look) {
    return {look.exposureKey, look.exposureStrength, look.exposureMin, look.exposureMax};
}

class BloomExposureUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override { return kPasses; }
    bool init(ModernPipeline&, std::string&) override { return true; }

    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& c) override {
        auto triangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        ModernPrograms& programs = pipeline.programs();
        const uint32_t hdr = pipeline.sceneTargets().colour[0];
        switch (pass) {
        case FramePass::Bloom: {
            BloomRun run{hdr,          c.renderWidth,      c.renderHeight,   c.outputWidth, c.outputHeight,
                         &programs.bloomPrefilter, &programs.bloomDown, &programs.bloomUp, triangle};
            // Frames are numbered from 1 here so that 0 can mean no bloom: the first frame, with
            // framesDrawn() at 0, stores 1. A failed draw stores 0 and the pass reports failure.
            bloomFrame_ = bloom_.draw(run) ? pipeline.framesDrawn() + 1 : 0;
            return bloomFrame_ != 0;
        }
        case FramePass::AutoExposure: {
            AutoExposureRun run{hdr, c.step, &programs.lum, &programs.adapt, exposureKeyOf(pipeline.frameLook()),
                                triangle};
            return exposure_.update(run);
        }
        case FramePass::Halation:
            // Without a stage look that asks for it there is nothing to draw, which is no gap.
            halation(pipeline, c, triangle);
            return true;
        default: return false;
        }
    }

    // With auto exposure off, in.adaptation is left as the caller set it. Bloom is always written,
    // as 0 when this frame has none.
    void addToneMapInputs(const ModernPipeline& pipeline, ToneMapInputs& in) const override {
        if (pipeline.settings().autoExposure) in.adaptation = exposure_.adaptation();
        in.bloom = bloomThisFrame(pipeline);
        if (halation_.ready()) in.halation = halation_.texture();
    }

    void stageChanged(ModernPipeline&, const std::string&) override { exposure_.requestReset(); }
    void resetExposure() { exposure_.requestReset(); }
    bool exposureResetPending() const { return exposure_.resetPending(); }

    void releaseForSwitch() override {
        bloom_.release();
        exposure_.release();
        halation_.release();
    }

private:
    // Guards against a stale texture. If bloom last ran in frame 5 and frame 6 skips it, the
    // stored 5 no longer equals framesDrawn() + 1 and the answer is 0.
    uint32_t bloomThisFrame(const ModernPipeline& pipeline) const {
        return bloomFrame_ == pipeline.framesDrawn() + 1 && pipeline.settings().bloom ? bloom_.texture() : 0;
    }

    // Clearing comes before every early return, so that a frame which draws no halo does not hand
    // an earlier one to addToneMapInputs. The result says whether a halo was drawn; run ignores it
    // and reports success either way.
    bool halation(ModernPipeline& pipeline, const FramePassContext& c, const std::function<void()>& triangle) {
        halation_.clear();
        const Look& look = pipeline.frameLook();
        const StageLookUnit* stageLook = pipeline.passUnits().find<StageLookUnit>();
        // A stage look blended down to 0 counts the same as no stage look.
        if (!stageLook || !stageLook->grade().hasHalation() || look.look <= 0) return false;
        const StageGradeValues& values = stageLook->grade().values();
        const ModernSettings& s = pipeline.settings();
        ModernPrograms& programs = pipeline.programs();
        HalationRun run;
        run.hdr = pipeline.sceneTargets().colour[0];
        // These two inputs are 0 when bloom did not run this frame or auto exposure is off.
        run.bloom = bloomThisFrame(pipeline);
        run.adaptation = s.autoExposure ? exposure_.adaptation() : 0;
        run.renderWidth = c.renderWidth;
        run.renderHeight = c.renderHeight;
        run.bloomStrength = look.bloom;
        run.exposure = look.exposure;
        run.exposureKey = exposureKeyOf(look);
        run.neutralCurve = s.tonemapper == "neutral";
        run.grade = s.grade;
        run.threshold = values.haloThreshold;
        run.sigma = values.haloSigma;
        run.mask = &programs.haloPre;
        run.blur = &programs.haloBlur;
        run.drawTriangle = triangle;
        if (!halation_.draw(run)) return false;
        // The timer mark is set only after a successful draw, so frames without halation do not
        // record one.
        pipeline.gpuTimer().mark("halation");
        return true;
    }

    Bloom bloom_;
    uint32_t bloomFrame_ = 0; // the frame (counted from 1) whose bloom level 0 holds
    AutoExposure exposure_;
    Halation halation_;
};

constexpr FramePass kSsaoPasses[] = {FramePass::Ssao};

class SsaoUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override { return kSsaoPasses; }
    bool init(ModernPipeline&, std::string&) override { return true; }

    // The frame driver's call when the scene's prepass does not feed it: its own depth
    // prepass of view normals first.
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& c) override {
        if (pass != FramePass::Ssao) return false;
        // The prepass has to come first, because trace reads its view normals and depth from the
        // prepass target.
        pipeline.drawDepthPrepass(c.world.camera, c.renderWidth, c.renderHeight);
        return trace(pipeline, c.world, c.renderWidth, c.renderHeight, false);
    }

    // Shared by both routes: run passes false after its own prepass, ambientOcclusionFromPrepass
    // passes true. The three shading slots are zeroed at once, so a failed target or trace leaves
    // no occlusion texture of an earlier frame in them.
    bool trace(ModernPipeline& pipeline, const render::RenderWorld& world, int w, int h, bool fromPrepass) {
        ShadingFrame& f = pipeline.shadingFrame();
        f.ssao[0] = f.ssao[1] = f.ssao[2] = 0;
        PrepassTarget& normals = pipeline.prepassTarget();
        if (!normals.ensure(w, h)) return false;
        const ModernSettings& s = pipeline.settings();
        ModernPrograms& programs = pipeline.programs();
        // Both debug switches are read at the first trace that gets this far and keep that value
        // for the rest of the process.
        static const bool debugCamera = switches::set(Switch::DebugCamera);
        static const int debugView = int(switches::number(Switch::ModernDebug, 0));
        SsaoRun run;
        run.renderWidth = w;
        run.renderHeight = h;
        run.half = s.ssaoHalf;
        run.fromPrepass = fromPrepass;
        run.sceneFramebuffer = pipeline.sceneTargets().framebuffer;
        run.sceneDepthStencil = pipeline.sceneTargets().depth;
        run.normalsFramebuffer = normals.framebuffer;
        run.normals = normals.normals;
        run.normalsDepth = normals.depth;
        run.projection = world.camera.projection;
        run.nearFade = nearFadeUniform(world.camera.projection, pipeline.frameExtras().nearFade, debugCamera);
        run.kernel = &pipeline.shared().kernel;
        run.radius = pipeline.frameExtras().ssaoRadius;
        // Quality 2 and above takes 16 samples, anything lower 8.
        run.samples = s.ssao >= 2 ? 16 : 8;
        // Debug view 8 selects diagnostic 1, view 9 selects 2, and other values turn it off.
        run.diagnostic = debugView == 8 ? 1 : debugView == 9 ? 2 : 0;
        run.flag = &programs.ssaoFlag;
        run.depth = &programs.ssaoZ;
        // A null program tells the run that the stencil variant is not to be used.
        run.depthStencil = pipeline.ssaoStencil() ? &programs.ssaoZStencil : nullptr;
        run.trace = &programs.ssao;
        run.blur = &programs.ssaoBlur;
        // The callbacks hold the pipeline by reference, which is enough because the run
        // description is local to this call.
        run.drawTriangle = [&pipeline] { pipeline.drawFullscreenTriangle(); };
        run.markNormals = [&pipeline] { pipeline.gpuTimer().mark("normals"); };
        if (!ssao_.run(run)) return false;
        // The slots are filled only on success. The first and the last both hold the raw result,
        // the middle one the result of occlusion().
        f.ssao[0] = ssao_.rawOcclusion();
        f.ssao[1] = ssao_.occlusion();
        f.ssao[2] = ssao_.rawOcclusion();
        return true;
    }

    uint32_t occlusion() const { return ssao_.occlusion(); }
    void releaseForSwitch() override { ssao_.release(); }

private:
    Ssao ssao_;
};

} // namespace

std::unique_ptr<FramePassUnit> makeSsaoUnit() { return std::make_unique<SsaoUnit>(); }

// Without a registered unit the trace is skipped and the answer is false, the same as for a failed
// target.
bool ambientOcclusionFromPrepass(ModernPipeline& pipeline, const render::RenderWorld& world, int w, int h) {
    auto* unit = pipeline.passUnits().find<SsaoUnit>();
    return unit && unit->trace(pipeline, world, w, h, true);
}

uint32_t ambientOcclusionTexture(const ModernPipeline& pipeline) {
    const auto* unit = pipeline.passUnits().find<SsaoUnit>();
    return unit ? unit->occlusion() : 0;
}

std::unique_ptr<FramePassUnit> makeBloomExposureUnit() { return std::make_unique<BloomExposureUnit>(); }

// Does nothing when the pipeline has no such unit; exposureResetPending then answers false.
void resetExposure(ModernPipeline& pipeline) {
    if (auto* unit = pipeline.passUnits().find<BloomExposureUnit>()) unit->resetExposure();
}

bool exposureResetPending(const ModernPipeline& pipeline) {
    const auto* unit = pipeline.passUnits().find<BloomExposureUnit>();
    return unit && unit->exposureResetPending();
}

} // namespace vorn::remastered
