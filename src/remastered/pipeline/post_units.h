#pragma once
// The post passes that feed the tone map, as pass units: bloom, auto exposure and halation
// (drawn only under a stage look that asks for it), and the screen-space occlusion.
#include <memory>

#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::remastered {

std::unique_ptr<FramePassUnit> makeBloomExposureUnit();
std::unique_ptr<FramePassUnit> makeSsaoUnit();

// The screen-space occlusion traced from the depth the scene's own prepass has just laid
// (the scene pass calls it there); false, with the scene then shading without occlusion, when
// no unit serves it or a target failed.
bool ambientOcclusionFromPrepass(ModernPipeline& pipeline, const render::RenderWorld& world, int width, int height);
// This frame's occlusion texture at the render size, or 0.
uint32_t ambientOcclusionTexture(const ModernPipeline& pipeline);

// The exposure starts afresh at the next frame (the review tour's new stop), and whether
// such a start is still to come.
void resetExposure(ModernPipeline& pipeline);
bool exposureResetPending(const ModernPipeline& pipeline);

} // namespace vorn::remastered
