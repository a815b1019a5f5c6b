// The pass units the modern pipeline makes when it initialises, in this order. A unit is
// added here with its maker, which its own source defines.
#include <vector>

#include "remastered/pipeline/frame_pass_units.h"
#include "remastered/pipeline/post_units.h"
#include "remastered/pipeline/temporal_unit.h"

namespace vorn::remastered {

std::span<const FramePassMaker> framePassMakers() {
    static const std::vector<FramePassMaker> table = {
        {"the screen-space occlusion", makeSsaoUnit},
        {"the bloom, exposure and stage look", makeBloomExposureUnit},
        {"the temporal step", makeTemporalUnit},
    };
    return table;
}

} // namespace vorn::remastered
