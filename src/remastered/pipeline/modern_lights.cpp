// The frame's lights: the world's, the stage's lamps (from the stage's lamp tables and lamp
// types), the run-time lights and the lights of the missiles' exhausts and the hits' flashes,
// gathered for the scene and again for its top layer; and the copies of the copied lamps'
// sprites.
#include "remastered/pipeline/modern_pipeline.h"

namespace vorn::remastered {

void ModernPipeline::gatherLights(const render::RenderWorld& world, bool topLayer) {
    LightGather in;
    in.topLayer = topLayer;
    if (topLayer) {
        in.topLayerLights = world.topLights;
        lightStage_ = {};
        lighting_.gather(in);
        return;
    }
    const std::string& stage = frame_.stageName;
    LightStageData data;
    data.inUse = !stage.empty();
    data.time = shading_.time;
    if (data.inUse) {
        data.lamps = lighting_.lampTypes.lampsOf(stage);
        if (auto it = effects_.lampMoves.find(stage); it != effects_.lampMoves.end()) data.lampMoves = &it->second;
        if (auto it = effects_.lightStages.find(stage); it != effects_.lightStages.end()) data.lightMoves = &it->second;
        if (auto it = effects_.lightCopies.find(stage); it != effects_.lightCopies.end()) data.copies = &it->second;
        if (auto it = effects_.extraLamps.find(stage); it != effects_.extraLamps.end()) in.stageLamps = it->second;
    }
    lightStage_ = data;
    in.stage = data;
    in.environment = world.lights;
    in.runtime = world.runtimeLights;
    in.instances = world.instances;

    // The effects' lights: the exhausts of the missiles in flight, and the flashes of the hits
    // the frame follows (in the remaster's hit look, with "hits" on and no debug view).
    effectLights_.clear();
    if (settings_.explosions && env_.missileFx && debugLevel_ == 0)
        exhausts_.exhaustLights(shading_.time, effectLights_);
    if (settings_.hits && debugLevel_ == 0 && hitLook_ == HitLook::Remaster) {
        for (const HitState& h : hitTracker_.live) {
            if (!h.flag) continue;
            Vec3 at;
            const Vec3 c = hitFlashLight(h, shading_.time - h.birth, world.camera.eye, at);
            if (c.x + c.y + c.z >= 0.01f) effectLights_.push_back(EffectLight::point(at, c, 3.5f, 3, false));
        }
    }
    in.effects = effectLights_;
    lighting_.gather(in);
}

void ModernPipeline::placeObjectCopies(const render::RenderWorld& world) {
    const auto copies = effects_.lightCopies.find(frame_.stageName);
    lighting_.placeObjectCopies(world, copies == effects_.lightCopies.end() ? nullptr : &copies->second, frameCounter_);
}

} // namespace vorn::remastered
