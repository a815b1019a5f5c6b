#pragma once
// The reflection probes as a pass unit of the modern pipeline: the moving probe near the
// camera and the stage's grid of fixed probes (planned when the stage changes, baked one
// probe a frame or ahead of play behind the loading screen, then faded in). The work is the
// lighting's; this adapts the pipeline's frame, its scene pass and its shading to it.
#include <functional>
#include <span>
#include <string>

#include "remastered/lighting/moving_probe.h"
#include "remastered/lighting/probe_grid.h"
#include "remastered/pipeline/frame_pass_units.h"
#include "remastered/pipeline/shading_frame.h"

namespace vorn::remastered {

class ProbeUnit final : public FramePassUnit {
public:
    std::span<const FramePass> passes() const override;
    bool init(ModernPipeline& pipeline, std::string& why) override;
    bool run(FramePass pass, ModernPipeline& pipeline, const FramePassContext& context) override;
    void releaseForSwitch() override { grid_.reset(); }

    // The stage preparation's bake ahead of play: probes baked while elapsedMs() stays below
    // budgetMs; true when the grid of the key is complete (or there is none to bake), and then
    // shown at full weight from the first frame. progress is set from the probes done.
    bool bakeAhead(ModernPipeline& pipeline, const render::RenderWorld& world, const std::string& key,
                   const std::function<double()>& elapsedMs, double budgetMs, float& progress);
    // Whether the key's grid still waits for its bake.
    bool bakeDue(const std::string& key) const {
        return grid_.planned() && !grid_.baked() && grid_.stageKey() == key;
    }

    const ProbeGrid& grid() const { return grid_; }
    const MovingProbe& moving() const { return moving_; }
    // The longest bake call of the grid (ms of CPU time, the GPU's work submitted).
    double longestBakeMs() const { return longestBakeMs_; }

private:
    void plan(ModernPipeline& p, const render::RenderWorld& world, const std::string& key);
    void bake(ModernPipeline& p, const render::RenderWorld& world, int probes);
    void updateMoving(ModernPipeline& p, const render::RenderWorld& world, float dt);
    void publish(ModernPipeline& p) const;
    void publishGridMaps(ShadingFrame& f) const;
    void report(ModernPipeline& p) const;

    ProbeGrid grid_;
    MovingProbe moving_;
    double longestBakeMs_ = 0;
};

std::unique_ptr<FramePassUnit> makeProbeUnit();

} // namespace vorn::remastered
