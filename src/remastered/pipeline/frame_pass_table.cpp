// The pass units the modern pipeline makes when it initialises, in this order. A unit is
// added here with its maker, which its own source defines.
#include <vector>

#include "remastered/pipeline/ao_unit.h"
#include "remastered/pipeline/atmosphere_units.h"
#include "remastered/pipeline/fight_units.h"
#include "remastered/pipeline/frame_pass_units.h"
#include "remastered/pipeline/light_units.h"
#include "remastered/pipeline/motion_blur_unit.h"
#include "remastered/pipeline/post_units.h"
#include "remastered/pipeline/probe_unit.h"
#include "remastered/pipeline/screen_space_units.h"
#include "remastered/pipeline/smoke_units.h"
#include "remastered/pipeline/stage_look_unit.h"
#include "remastered/pipeline/temporal_unit.h"

namespace vorn::remastered {

// Hands out pairs of a readable name and a maker; none of the makers is called here, so looking at
// the table creates no unit. The order counts where units compete: a fight unit leaves a scene
// stage alone if its callback is already filled, so whichever is asked first keeps it.
std::span<const FramePassMaker> framePassMakers() {
    // Being static, the vector is built at the first call and lives until the program ends, and
    // later calls return the same entries.
    static const std::vector<FramePassMaker> table = {
        {"the screen-space occlusion", makeSsaoUnit},
        {"the bloom, exposure and halation", makeBloomExposureUnit},
        {"the motion blur", makeMotionBlurUnit},
        {"the light cones", makeLightConeUnit},
        {"the shadows", makeShadowUnit},
        {"the reflection probes", makeProbeUnit},
        {"the occlusion volume", makeAoVolumeUnit},
        {"the dynamic meshes", makeSpriteUnit},   {"the blood", makeBloodUnit},
        {"the explosion shells", makeShellUnit},
        {"the guide arrows", makeArrowUnit},      {"the pick-up markers and texts", makePickupUnit},
        {"the glass shards", makeShardUnit},      {"the special-move trails", makeTrailUnit},
        {"the hits", makeHitUnit},                {"the missiles' flames", makeFlameUnit},
        {"the night sky", makeNightSkyUnit},      {"the wreck smoke", makeWreckSmokeUnit},
        {"the volumetric smoke and blast warp", makeVolumeSmokeUnit},
        {"the light beams", makeLightBeamUnit},
        {"the rain", makeRainUnit},               {"the fog banks", makeFogBankUnit},
        {"the lens flares", makeLensFlareUnit},
        {"stage look", makeStageLookUnit},
        {"the screen-space reflections", makeReflectionsUnit},
        {"the depth of field", makeDepthOfFieldUnit},
        {"the temporal step", makeTemporalUnit},
    };
    // The span only points into the vector and owns nothing. It stays valid because the table is
    // static and const, so its entries are not moved by later growth.
    return table;
}

} // namespace vorn::remastered
