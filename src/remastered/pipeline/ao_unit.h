#pragma once
// The ambient-occlusion volume and its dirt field as a pass unit of the modern pipeline: the
// occluder-set key from the frame's world, the bake of the frame's solid instances when the
// key changes (whole in the hidden first frame behind the loading screen, a step a frame in
// play), and its reports. The volume itself is the lighting's.
#include <memory>
#include <span>
#include <string>

#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::remastered {

class AoVolumeUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override;
    bool init(ModernPipeline& pipeline, std::string& why) override;
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& context) override;
};

std::unique_ptr<FramePassUnit> makeAoVolumeUnit();

} // namespace vorn::remastered
