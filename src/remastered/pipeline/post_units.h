#pragma once
// The post passes that feed the tone map, as pass units: bloom, auto exposure and halation,
// with the stage look (the colour grade) whose halation it is.
#include <memory>
#include <string_view>

#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::remastered {

class StageGrade;

std::unique_ptr<FramePassUnit> makeBloomExposureUnit();

// Loads the named stage look into the pipeline's unit; true when it replaced the loaded one.
// False without a unit to hold it.
bool loadStageGrade(ModernPipeline& pipeline, std::string_view name);
// The loaded stage look, or none.
const StageGrade* stageGradeOf(const ModernPipeline& pipeline);

} // namespace vorn::remastered
