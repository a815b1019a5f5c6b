#pragma once
// The temporal step as a pass unit: the jitter and history rules before the scene, the opaque
// snapshot inside it, the motion vectors after it, and the own TAA with the frame's tone map,
// sharpening and grain at the output size in place of the frame's other outputs.
#include <array>
#include <memory>

#include "app/core/math.h"
#include "remastered/pipeline/frame_pass_units.h"
#include "remastered/upscale/upscaler_handoff.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::remastered {

std::unique_ptr<FramePassUnit> makeTemporalUnit();

// Before the scene of a frame with the temporal step: decides whether the history restarts,
// steps the jitter and returns the jittered projection the frame draws with. Without a unit
// the camera's own projection.
Mat4 beginTemporalFrame(ModernPipeline& pipeline, const render::RenderWorld& world, int renderWidth, int renderHeight,
                        int outputWidth);
// This frame's jitter in render pixels ((0, 0) without a unit).
std::array<float, 2> temporalJitter(const ModernPipeline& pipeline);
// The motion texture of the last motion-vector pass (0 without one): per render pixel the
// previous position minus this one in UV units.
uint32_t temporalMotionTexture(const ModernPipeline& pipeline);
// A corona just drawn with glDrawElements (16-bit indices from offset 0, its program and
// buffers still bound) drawn once more, additively, into the glow target the reactive mask
// reads; nothing unless the glow target was cleared this frame.
void markReactive(ModernPipeline& pipeline, int indexCount);
// The chosen vendor upscaler's backend made (when it is not yet) and prepared for these sizes at
// the pipeline's render scale, as a temporal frame does it; false when there is none (a
// failure is told once and latched). The frame driver calls it once, ahead of the first
// temporal frame.
bool ensureUpscaler(ModernPipeline& pipeline, int renderWidth, int renderHeight, int outputWidth, int outputHeight);
// The maker of the hand-off's backends: this build's vendor backends unless a test describes
// another machine.
void setUpscalerFactory(ModernPipeline& pipeline, upscale::BackendFactory factory);
// The player chose another upscaler kind: a vendor backend goes and may be tried again.
void upscalerKindChanged(ModernPipeline& pipeline);
// The window's drawn frame handed to the screen through a vendor backend's swapchain when the
// rules allow; true when it went out that way (the window then does not swap).
bool presentThroughUpscaler(ModernPipeline& pipeline, bool vsync, int width, int height, bool fullscreen);
// A loading frame (on the loading screen's context) through the swapchain the game's frames
// went out by; true when it went out that way.
bool presentLoadingThroughUpscaler(ModernPipeline& pipeline, bool vsync, int width, int height);
// At the end of the loading frames, on the loading screen's context: the presentation's
// framebuffer of a vendor backend goes.
void releaseUpscalerGlFramebuffer(ModernPipeline& pipeline);

} // namespace vorn::remastered
