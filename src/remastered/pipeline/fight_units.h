#pragma once
// The pass units of the fight effects: the hits, the special-move trails, the missiles'
// flames, the pick-up markers and texts, the guide arrows, the explosion shells, the glass
// shards, the dynamic meshes and the blood. Each gathers from the pipeline what its effect
// (in remastered/effects) draws with and runs it at its place in the frame.
#include <memory>

#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::remastered {

std::unique_ptr<FramePassUnit> makeHitUnit();
std::unique_ptr<FramePassUnit> makeTrailUnit();
std::unique_ptr<FramePassUnit> makeFlameUnit();
std::unique_ptr<FramePassUnit> makePickupUnit();
std::unique_ptr<FramePassUnit> makeArrowUnit();
std::unique_ptr<FramePassUnit> makeShellUnit();
std::unique_ptr<FramePassUnit> makeShardUnit();
std::unique_ptr<FramePassUnit> makeSpriteUnit();
std::unique_ptr<FramePassUnit> makeBloodUnit();

} // namespace vorn::remastered
