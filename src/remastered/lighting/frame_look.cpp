/*
 * Works out one frame's look by layering: settings and world fog form the base, the stage's track
 * animates it, and in a menu world an overlay goes on top. Each layer overwrites what the one
 * before it set, so the order of the steps in evaluate decides the result.
 */
#include "remastered/lighting/frame_look.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "remastered/settings/modern_settings.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

WorldFog worldFogOf(const render::RenderWorld& world) {
    WorldFog fog;
    fog.on = world.fogEnabled;
    fog.color[0] = world.fogColor.x;
    fog.color[1] = world.fogColor.y;
    fog.color[2] = world.fogColor.z;
    fog.start = world.fogStart;
    fog.end = world.fogEnd;
    return fog;
}

FrameLookSource::FrameLookSource(std::filesystem::path lightingFolder, std::filesystem::path assetRoot)
    : tracks_(std::move(lightingFolder)), assetRoot_(std::move(assetRoot)) {}

float FrameLookSource::trackNearPlane(const render::RenderWorld& world, const std::string& stageName,
                                      const ModernSettings& settings) {
    Look base = Look::fromSettings(settings);
    base.applyWorldFog(worldFogOf(world));
    return tracks_.forStage(stageName, base, LookExtras::fromSettings(settings)).extras.nearPlane;
}

void FrameLookSource::evaluate(const render::RenderWorld& world, const std::string& stageName,
                               const ModernSettings& settings, Look& look, LookExtras& extras) {
    static const std::string noStage;
    const WorldFog fog = worldFogOf(world);
    Look base = Look::fromSettings(settings);
    base.applyWorldFog(fog);
    const LookExtras baseExtras = LookExtras::fromSettings(settings);
    // A world without a route has no track to follow.
    const LightingTrack& track =
        tracks_.forStage(world.stageData.lengths.empty() ? noStage : stageName, base, baseExtras);
    look = track.evaluate(world.stageData, base, scratch_);
    // The fog is already in the base, but evaluation may have changed it; only a track that sets
    // fog itself may keep its own values over the world's.
    if (!track.setsFog) look.applyWorldFog(fog);
    extras = tracks_.forStage(stageName, base, baseExtras).extras;
    if (world.menuWorld) {
        // The block is read on the first menu frame after a frame that was no menu, then reused,
        // so the file is not parsed every frame.
        if (!lastMenu_) {
            try {
                menu_ = LookOverlay::read(loadMenuLighting(assetRoot_));
            } catch (const std::exception&) {
                menu_ = LookOverlay(); // the block was test-read already; nothing else can fail
            }
        }
        menu_.applyTo(look);
        menu_.applyTo(extras);
    }
    lastMenu_ = world.menuWorld;
    // Done last, so that neither the track nor the menu block can turn the look back on for a
    // world with nothing to draw.
    if (world.instances.empty() && world.dynamicMeshes.empty()) look.look = 0;
}

} // namespace vorn::remastered
