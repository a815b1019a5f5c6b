#pragma once
// The frame's light cones and shadows as pass units of the modern pipeline: the cone list of
// the frame (built after the frame lights), and the shadow lamps' choice with the atlas tiles
// they are drawn into. The work is the lighting's; these adapt the pipeline's frame to it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "remastered/lighting/light_cones.h"
#include "remastered/lighting/shadow_lamps.h"
#include "remastered/lighting/shadow_tiles.h"
#include "remastered/pipeline/frame_pass_units.h"

namespace vorn::remastered {

class LightConeUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override;
    bool init(ModernPipeline& pipeline, std::string& why) override;
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& context) override;
    // The cones of this frame and the lamp sprites they mark.
    const LightConeList& cones() const { return list_; }
    // The lamp sprites whose cone stands for them, as marked for that world in that frame;
    // none for another world or frame.
    std::span<const render::DynamicMesh* const> marksFor(const render::RenderWorld& world, uint32_t frame) const {
        if (&world != world_ || frame != frame_) return {};
        return list_.marked;
    }

private:
    LightConeList list_;
    std::vector<LightRaySource> rays_;
    const render::RenderWorld* world_ = nullptr;
    uint32_t frame_ = 0;
};

class ShadowUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override;
    bool init(ModernPipeline& pipeline, std::string& why) override;
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& context) override;
    void releaseForSwitch() override { tiles_.release(); }
    const ShadowChoice& choice() const { return choice_; }
    const ShadowTiles& tiles() const { return tiles_; }

private:
    void chooseLamps(ModernPipeline& pipeline, const render::RenderWorld& world);
    bool drawTiles(ModernPipeline& pipeline, const render::RenderWorld& world);

    ShadowLampChooser chooser_;
    ShadowChoice choice_;
    ShadowTiles tiles_;
    std::vector<TileCaster> casters_;
    std::vector<int> placedIndex_; // of each caster, in the placed list
    std::vector<const render::MeshInstance*> pieces_; // the casters handed to the grouping
    std::string housingStage_;
    std::string movingLogged_;
};

std::unique_ptr<FramePassUnit> makeLightConeUnit();
std::unique_ptr<FramePassUnit> makeShadowUnit();

} // namespace vorn::remastered
