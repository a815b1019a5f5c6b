#pragma once
// The screen-space passes over the drawn scene, as pass units: the reflections traced through
// the frame's depth, and the depth of field the scene pass runs after its sky.
#include <memory>

#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::remastered {

std::unique_ptr<FramePassUnit> makeReflectionsUnit();
std::unique_ptr<FramePassUnit> makeDepthOfFieldUnit();

} // namespace vorn::remastered
