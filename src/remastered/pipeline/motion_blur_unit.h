#pragma once
// The motion blur of powerful blows as a pass unit: it picks the fighters whose blow asks for
// blur, draws their skinned motion since the previous frame, and gathers the smear at once or
// leaves the gather to the temporal step; every frame it keeps the bone palettes for the next.
#include <cstdint>
#include <memory>
#include <span>

#include "app/core/math.h"
#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::render {
class RenderWorld;
struct MeshInstance;
} // namespace vorn::render

namespace vorn::remastered {

std::unique_ptr<FramePassUnit> makeMotionBlurUnit();

// The instances of a frame the velocity pass draws: a blur factor above 0.01, a loaded mesh
// and a palette of at least one bone.
bool blursMotion(const render::MeshInstance& instance);

// For the temporal step: whether this frame's gather was left to it (it then calls
// motionBlurTiles after its resolve and clears the flag).
bool motionBlurDeferred(const ModernPipeline& pipeline);
void clearMotionBlurDeferred(ModernPipeline& pipeline);
// The copy of a bone palette kept from the previous frame (the one store of them, which the
// temporal step's motion vectors read too); null when none was kept at that address with that
// bone count.
const Mat4* previousBonePalette(const ModernPipeline& pipeline, const Mat4* bones, int count);
// The gather of this frame's velocities over the colour texture, into the bound framebuffer
// and viewport; false without this frame's velocities.
bool motionBlurTiles(ModernPipeline& pipeline, uint32_t colour, const render::RenderWorld& world, int width,
                     int height, int outputWidth, int outputHeight);

} // namespace vorn::remastered
