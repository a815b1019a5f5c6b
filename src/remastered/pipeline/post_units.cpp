#include "remastered/pipeline/post_units.h"

#include <algorithm>

#include "remastered/output/auto_exposure.h"
#include "remastered/output/bloom.h"
#include "remastered/output/stage_grade.h"
#include "remastered/pipeline/modern_pipeline.h"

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
            bloomFrame_ = bloom_.draw(run) ? pipeline.framesDrawn() + 1 : 0;
            return bloomFrame_ != 0;
        }
        case FramePass::AutoExposure: {
            AutoExposureRun run{hdr, c.step, &programs.lum, &programs.adapt, exposureKeyOf(pipeline.frameLook()),
                                triangle};
            return exposure_.update(run);
        }
        case FramePass::Halation: return halation(pipeline, c, triangle);
        default: return false;
        }
    }

    void addToneMapInputs(const ModernPipeline& pipeline, ToneMapInputs& in) const override {
        if (pipeline.settings().autoExposure) in.adaptation = exposure_.adaptation();
        in.bloom = bloomThisFrame(pipeline);
        if (grade_.loaded()) {
            in.lut = grade_.lutTexture();
            in.lutSize = grade_.lutSize();
            in.lookVignette = grade_.look().vignette;
            in.lookGrain = grade_.look().grain;
        }
        if (halation_.ready()) {
            in.halation = halation_.texture();
            for (size_t i = 0; i < 3; ++i) in.halationTint[i] = grade_.look().haloAmount * grade_.look().haloTint[i];
        }
    }

    void stageChanged(ModernPipeline&, const std::string&) override { exposure_.requestReset(); }

    void releaseForSwitch() override {
        bloom_.release();
        exposure_.release();
        halation_.release();
        grade_.release();
    }

    StageGrade& grade() { return grade_; }
    const StageGrade& grade() const { return grade_; }

private:
    uint32_t bloomThisFrame(const ModernPipeline& pipeline) const {
        return bloomFrame_ == pipeline.framesDrawn() + 1 && pipeline.settings().bloom ? bloom_.texture() : 0;
    }

    bool halation(ModernPipeline& pipeline, const FramePassContext& c, const std::function<void()>& triangle) {
        halation_.clear();
        const Look& look = pipeline.frameLook();
        if (!grade_.hasHalation() || look.look <= 0) return false;
        const ModernSettings& s = pipeline.settings();
        ModernPrograms& programs = pipeline.programs();
        HalationRun run;
        run.hdr = pipeline.sceneTargets().colour[0];
        run.bloom = bloomThisFrame(pipeline);
        run.adaptation = s.autoExposure ? exposure_.adaptation() : 0;
        run.renderWidth = c.renderWidth;
        run.renderHeight = c.renderHeight;
        run.bloomStrength = look.bloom;
        run.exposure = look.exposure;
        run.exposureKey = exposureKeyOf(look);
        run.neutralCurve = s.tonemapper == "neutral";
        run.grade = s.grade;
        run.threshold = grade_.look().haloThreshold;
        run.sigma = grade_.look().haloSigma;
        run.mask = &programs.haloPre;
        run.blur = &programs.haloBlur;
        run.drawTriangle = triangle;
        if (!halation_.draw(run)) return false;
        pipeline.gpuTimer().mark("halation");
        return true;
    }

    Bloom bloom_;
    uint32_t bloomFrame_ = 0; // the frame (counted from 1) whose bloom level 0 holds
    AutoExposure exposure_;
    Halation halation_;
    StageGrade grade_;
};

} // namespace

std::unique_ptr<FramePassUnit> makeBloomExposureUnit() { return std::make_unique<BloomExposureUnit>(); }

bool loadStageGrade(ModernPipeline& pipeline, std::string_view name) {
    auto* unit = pipeline.passUnits().find<BloomExposureUnit>();
    return unit && unit->grade().load(pipeline.assetRoot(), name);
}

const StageGrade* stageGradeOf(const ModernPipeline& pipeline) {
    const auto* unit = pipeline.passUnits().find<BloomExposureUnit>();
    return unit && unit->grade().loaded() ? &unit->grade() : nullptr;
}

} // namespace vorn::remastered
