// The frame effects' entry points: each gathers what its simulation needs from the frame and
// the pipeline's settings, so the frame driver calls it at its place without further checks.
#include "app/core/switches.h"
#include "gl/program.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/view_geometry.h"

namespace vorn::remastered {

// Packs the frame's clock, the blood settings and the splash atlas's layout into one BloodStep, so
// the simulation reads neither settings nor effect files through the pipeline.
void ModernPipeline::updateBlood(const render::RenderWorld& world, std::string_view stageName) {
    // Returning here leaves the blood's state as it stands; nothing is cleared, unlike the
    // missiles and rotor wash below.
    if (!settings_.blood || debugLevel_ != 0) return;
    BloodStep step;
    step.frame = shading_.frame;
    step.stage = stageName;
    step.time = shading_.time;
    step.step = shading_.step;
    step.amount = settings_.bloodAmount;
    step.follow = settings_.bloodFollow;
    // The old blood look overrides a loaded splash atlas; the atlas's layout is passed on either
    // way.
    step.atlas = effects_.splash.on && !env_.oldBloodLook;
    step.atlasFrames = effects_.splash.frames;
    step.atlasFps = effects_.splash.fps;
    step.atlasVariants = effects_.splash.variants;
    blood_.update(world, step);
}

// When this is skipped the tracker keeps its hits, so gatherLights tests the same setting and
// debug level before it reads them.
void ModernPipeline::updateHitLook(const render::RenderWorld& world) {
    if (!settings_.hits || debugLevel_ != 0) return;
    const HitLifetimeRules rules{hitLook_,
                                 {effects_.hitSparks.frames, effects_.hitSparks.steps},
                                 {effects_.finisher.frames, effects_.finisher.steps}};
    hitTracker_.update(world, shading_.time, shading_.frame, rules);
}

void ModernPipeline::updateMissiles(const render::RenderWorld& world) {
    if (!settings_.explosions || !env_.missileFx || debugLevel_ != 0) {
        // Dropping the exhausts keeps trails from before the switch-off from reappearing once the
        // effect is on again.
        exhausts_.clear();
        return;
    }
    exhausts_.update(world, shading_.simulatedStep);
}

// Rotor wash hangs on the explosions setting too, but not on the missile switch.
void ModernPipeline::updateRotorWash(const render::RenderWorld& world) {
    if (!settings_.explosions || debugLevel_ != 0) {
        rotorWash_.clear();
        return;
    }
    rotorWash_.update(world, shading_.time);
}

void ModernPipeline::updateShadingRate(int width, int height, GLuint ldr, int ldrWidth, int ldrHeight, bool temporal) {
    ShadingRateFrame f;
    // Null where the initialisation found no variable-rate shading; the update is called all the
    // same.
    f.bind = bindShadingRateImage_;
    f.setting = settings_.vrs;
    f.debugView = debugLevel_;
    f.temporal = temporal;
    f.fxaa = settings_.fxaa;
    f.width = width;
    f.height = height;
    f.ldr = ldr;
    f.ldrWidth = ldrWidth;
    f.ldrHeight = ldrHeight;
    f.tile = shadingRateTexel_;
    f.threshold = settings_.vrsThreshold;
    // The callback lends the unit the pipeline's full-screen draw; the result records whether the
    // rate image is in use.
    shadingRateInUse_ = shadingRate_.update(f, programs_.vrsRate, [this] { drawFullscreenTriangle(); });
}

void ModernPipeline::focusDepthOfField(const render::RenderWorld& world, const Look& look, bool tourRunning) {
    // The animated fighters the main view shows: skinned, with a bone palette.
    std::vector<Vec3>& fighters = dofFighters_;
    // The list is a member refilled on each call, so its storage is reused.
    fighters.clear();
    // The three arrays are read by one index, so the shortest sets the bound: 120 placed instances
    // with 100 flags and 100 spheres give 100.
    const size_t n = std::min(placed_.size(), std::min(culling_.visible.size(), culling_.spheres.size()));
    for (size_t i = 0; i < n; ++i) {
        const render::MeshInstance& inst = placed_.instances[i];
        if (culling_.visible[i] && isSkinned(inst) && inst.bones && inst.boneCount >= 1)
            fighters.push_back(culling_.spheres[i].centre);
    }
    DofFrame f;
    f.step = shading_.step;
    f.setting = settings_.dof;
    f.camera = &world.camera;
    f.entered = world.stageData.entered;
    f.views = world.stageData.views;
    f.menuWorld = world.menuWorld;
    // Progress 0 already counts as a running title; only a negative value means none.
    f.introTitle = world.titleProgress >= 0;
    f.topLayer = !world.topInstances.empty();
    f.hasInstances = !world.instances.empty();
    f.debugView = debugLevel_;
    f.tourRunning = tourRunning;
    f.fighters = fighters;
    f.dofStart = look.dofStart;
    f.dofMinStart = look.dofMinStart;
    dofFocus_.update(f);
}

} // namespace vorn::remastered
