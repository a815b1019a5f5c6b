/*
 * Drives the bake of the occlusion volume from the frame's own data. Each run derives a key from
 * the lights, the fog colour, the stage and the number of solid instances, hands it to the
 * volume's update with those instances, then reads the volume's report to label textures and log
 * costs. The volume belongs to the pipeline and the unit keeps no state, so init only checks that
 * the five programs exist.
 */
#include "remastered/pipeline/ao_unit.h"

#include "app/core/log.h"
#include "app/core/switches.h"
#include "diagnostics/gpu/vram_census.h"
#include "remastered/lighting/ao_plan.h"
#include "remastered/lighting/ao_volume.h"
#include "remastered/pipeline/frame_rules.h"
#include "remastered/pipeline/modern_pipeline.h"

namespace vorn::remastered {
namespace {

constexpr FramePass kAoPasses[] = {FramePass::AoVolume};

} // namespace

std::span<const FramePass> AoVolumeUnit::passes() const { return kAoPasses; }

bool AoVolumeUnit::init(ModernPipeline& p, std::string& why) {
    const AoVolume& ao = p.aoVolume();
    if (ao.depth.id == 0 || ao.fill.id == 0 || ao.fieldCapture.id == 0 || ao.fieldSplat.id == 0 ||
        ao.fieldResolve.id == 0) {
        why = "the occlusion bake's programs were not built";
        return false;
    }
    return true;
}

bool AoVolumeUnit::run(FramePass, ModernPipeline& p, const FramePassContext& c) {
    const render::RenderWorld& world = c.world;
    const std::string& id = p.shadingFrame().stageId;
    std::vector<render::MeshInstance>& solid = p.detailInstances();
    // The key is 0 while the setting is off. The solid instances enter this call only by their
    // number, so 412 becoming 411 alters its input.
    const uint64_t key = p.settings().aoVolume
                             ? aoVolumeKey(world.lights, world.fogColor, solid.size(), id, stageKeyOf(id, world))
                             : 0;
    // Behind the loading screen (and on a review tour, which shows each view once) the bake
    // runs whole; in play a step a frame, so that no frame carries all of it.
    static const bool wholeAlways = switches::set(Switch::AoBakeWhole);
    const bool whole = wholeAlways || p.drawingPreroll() || p.reviewTour().active;
    AoVolume& ao = p.aoVolume();
    ao.update(solid, key, whole);
    const AoVolume::Report& r = ao.report();
    // A frame that carried bake steps is not typical of the stage's cost, so the detail probe must
    // not count it.
    if (r.steps > 0) p.leaveFrameOutOfDetailProbe();
    if (r.finished) {
        diagnostics::labelGlTexture(ao.posTexture(), "ao volume +x-x+y-y " + id);
        diagnostics::labelGlTexture(ao.negTexture(), "ao volume +z-z " + id);
        // The dirt field can be absent after a finished bake; its texture is then 0 and gets no
        // label.
        if (ao.fieldTexture()) diagnostics::labelGlTexture(ao.fieldTexture(), "dirt field " + id);
        logInfo("ao volume: stage {}: baked in {:.0f} ms over {} frame(s) (longest {:.0f} ms); video memory "
                "{:.1f} MB of the volume, {:.1f} MB of the dirt field ({} triangles)",
                id, r.bakeMs, r.bakeFrames, r.longestStepMs, r.volumeBytes / 1048576.0, r.fieldBytes / 1048576.0,
                r.fieldTriangles);
    }
    // The GPU time has a flag of its own, apart from finished, so this line may come in another
    // frame than the one above.
    if (r.gpuMsFresh) logInfo("ao volume: stage {}: the bake took {:.1f} ms of the GPU", id, r.gpuMs);
    return true;
}

std::unique_ptr<FramePassUnit> makeAoVolumeUnit() { return std::make_unique<AoVolumeUnit>(); }

} // namespace vorn::remastered
