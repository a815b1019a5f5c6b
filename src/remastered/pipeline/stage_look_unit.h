#pragma once
// The stage look as one of the pipeline's units: it runs no pass of its own but loads the look
// when the pipeline initialises and hands the tone map what it applies.
#include "remastered/output/stage_grade.h"
#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::remastered {

// The look to load: VORN_LOOK when set ("off": none), else the "look" setting; empty for none.
std::string stageLookName(const std::string& setting);

class StageLookUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override { return {}; }
    // Loads the chosen look; a look that does not load is a warning and leaves the frame
    // without one, so the unit always stays.
    bool init(ModernPipeline& pipeline, std::string& why) override;
    bool run(FramePass, ModernPipeline&, const FramePassContext&) override { return false; }

    const StageGrade& grade() const { return grade_; }

private:
    StageGrade grade_;
};

std::unique_ptr<FramePassUnit> makeStageLookUnit();

} // namespace vorn::remastered
