#pragma once
// The frame's look and extras in the modern pipeline: the settings' look with the world's fog
// as the base, animated by the stage's lighting track along the route, with the menu's own
// lighting block laid over it in a menu world. One per pipeline; it owns the track store.
#include <filesystem>
#include <string>

#include "remastered/lighting/lighting_tracks.h"
#include "remastered/lighting/look.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::remastered {

struct ModernSettings;

WorldFog worldFogOf(const render::RenderWorld& world);

class FrameLookSource {
public:
    // The tracks of the lighting folder; the menu's block under the asset root.
    FrameLookSource(std::filesystem::path lightingFolder, std::filesystem::path assetRoot);

    // The near plane that the stage's track asks for (the settings' without a track).
    float trackNearPlane(const render::RenderWorld& world, const std::string& stageName,
                         const ModernSettings& settings);
    // This frame's look and extras. Allocates nothing once the stage's track has been read and
    // the evaluation's lists have grown to it.
    void evaluate(const render::RenderWorld& world, const std::string& stageName, const ModernSettings& settings,
                  Look& look, LookExtras& extras);

    LightingTracks& tracks() { return tracks_; }

private:
    LightingTracks tracks_;
    std::filesystem::path assetRoot_;
    LookOverlay menu_;
    bool lastMenu_ = false;
    LightingTrack::Scratch scratch_;
};

} // namespace vorn::remastered
