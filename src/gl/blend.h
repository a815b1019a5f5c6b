#pragma once
// The blend-and-depth-write switch shared by the 2D quads, the materials and both pipelines.
#include "render/world/blend_mode.h"

namespace vorn::gl {

// Blending for the mode (another value leaves the blend state as it is), then the depth mask.
void setBlend(BlendMode mode, bool depthWrite);

} // namespace vorn::gl
