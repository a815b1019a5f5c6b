/*
 * Builds the frame pass units from a table of makers, owns them, and sends each pass to its unit
 * through an array indexed by pass number. init comes first: until it stores the pipeline, run
 * answers false and the other calls that need the pipeline do nothing. Scene stages, tone map
 * inputs and stage changes go to the kept units in table order.
 */
#include "remastered/pipeline/frame_pass_units.h"

#include "app/core/log.h"

namespace vorn::remastered {

void FramePassUnits::init(ModernPipeline& pipeline, std::span<const FramePassMaker> makers) {
    pipeline_ = &pipeline;
    units_.clear();
    // The old units were destroyed just above, so the plain pointers to them must go too.
    byPass_ = {};
    for (const FramePassMaker& maker : makers) {
        std::unique_ptr<FramePassUnit> unit = maker.make ? maker.make() : nullptr;
        if (!unit) continue;
        std::string why;
        if (!unit->init(pipeline, why)) {
            logWarn("modern: {} left out ({})", maker.name, why.empty() ? std::string("its set-up failed") : why);
            continue;
        }
        for (FramePass pass : unit->passes())
            if (pass < FramePass::Count && !byPass_[size_t(pass)]) byPass_[size_t(pass)] = unit.get();
        // Moving the owner leaves the unit at its address, so the pointers just stored in byPass_
        // still hold.
        units_.push_back(std::move(unit));
    }
}

bool FramePassUnits::run(FramePass pass, const FramePassContext& context) {
    if (pass >= FramePass::Count || !pipeline_) return false;
    FramePassUnit* unit = byPass_[size_t(pass)];
    return unit && unit->run(pass, *pipeline_, context);
}

void FramePassUnits::addSceneStages(SceneStages& stages) {
    if (!pipeline_) return;
    for (const auto& u : units_) u->addSceneStages(*pipeline_, stages);
}

ToneMapInputs FramePassUnits::toneMapInputs() const {
    ToneMapInputs in;
    if (pipeline_)
        for (const auto& u : units_) u->addToneMapInputs(*pipeline_, in);
    return in;
}

void FramePassUnits::stageChanged(const std::string& key) {
    if (!pipeline_) return;
    for (const auto& u : units_) u->stageChanged(*pipeline_, key);
}

void FramePassUnits::releaseForSwitch() {
    for (const auto& u : units_) u->releaseForSwitch();
}

} // namespace vorn::remastered
