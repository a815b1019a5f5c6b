#pragma once
// The pass units of the atmosphere: the night sky behind the scene of the night stages, the
// smoke of the world's smoke meshes (steam over the grates, the wrecks' plumes or puffs), the
// rain where it rains, the fog banks of the stages that have them and the lens flares of the
// beams that face the camera.
#include <memory>
#include <string>

#include "remastered/effects/fog_banks.h"
#include "remastered/effects/lens_flares.h"
#include "remastered/effects/night_sky.h"
#include "remastered/effects/rain_streaks.h"
#include "remastered/effects/wreck_smoke.h"
#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::remastered {

std::unique_ptr<FramePassUnit> makeNightSkyUnit();
std::unique_ptr<FramePassUnit> makeWreckSmokeUnit();
std::unique_ptr<FramePassUnit> makeFogBankUnit();
std::unique_ptr<FramePassUnit> makeRainUnit();
std::unique_ptr<FramePassUnit> makeLensFlareUnit();

// Gathers the smoke sources every frame, keeps the wrecks' plumes and draws the steam (and,
// with billboard wrecks, the puffs) into the effect target.
class WreckSmokeUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override;
    bool init(ModernPipeline& pipeline, std::string& why) override;
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& context) override;
    // The plumes the volumetric smoke marches; emptied while the smoke is off.
    const WreckPlumes& plumes() const { return plumes_; }
    void clearPlumes() { plumes_.clear(); }

private:
    void drawKind(ModernPipeline& pipeline, const FramePassContext& context, const std::vector<Vec3>& sources,
                  bool steam);

    WreckPlumes plumes_;
    SmokeDraw draw_;
    bool billboards_ = false;
    std::string steamLogged_; // the stage whose grate count was last told
    bool steamTold_ = false;
};

// The fog banks: their clocks and rotor state for the pipeline's life, the march and its
// composite over the frame.
class FogBankUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override;
    bool init(ModernPipeline& pipeline, std::string& why) override;
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& context) override;
    const FogClock& clock() const { return clock_; }
    const FogBanks& banks() const { return banks_; }

private:
    FogBanks banks_;
    FogClock clock_;
    FogRotor rotor_;
};

} // namespace vorn::remastered
