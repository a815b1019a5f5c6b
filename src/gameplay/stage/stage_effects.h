#pragma once
// The stage's effects: its sprite frames per effect type, the explosion fire tracks and
// spark emitters (with the floors they land on and the edges they fall past), the stage's
// own particle emitters, the sky dome and the rain.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "render/effects/gfx_track.h"
#include "render/effects/particle_emitter.h"
#include "render/effects/rain.h"
#include "render/effects/sky_dome.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

class Stage;

class StageEffects {
public:
    // The "gfx" sprite frames.
    void loadFrames(Stage& stage);
    // The explosion tracks and sparks, and the stage's "emitters".
    void setup(Stage& stage);
    // "skydome" and "rain" (with the rain's looping sound).
    void setupSkyAndRain(Stage& stage);
    // Asks the loader for the textures that setup and setupSkyAndRain take, at the start of
    // the load, so that its workers decode them (and make their levels) meanwhile.
    static void askAhead(const Stage& stage);

    // Once a step. A step of the stage that does not step the rain leaves it standing still.
    void updateRain(float step, const Vec3& eye);
    void updateParticles(float step);

    // The explosion fire, the sparks, the stage's emitters, and the sparks' floors and edges.
    void drawBursts(render::RenderWorld& out) const;
    // The rain, and the sky dome (in the classic look only when "in2001"); a rain that stood
    // still in the stage's last step tells the world its rain is off.
    void drawWeather(render::RenderWorld& out, bool classic) const;

    render::GfxSet gfxFrames;
    std::array<std::unique_ptr<render::GfxTrack>, 10> explosionTracks;
    std::array<uint8_t, 10> explosionTrackActive{}; // a fire burst is playing on the track
    std::array<std::unique_ptr<render::ParticleEmitter>, 6> sparkEmitters;
    std::vector<std::unique_ptr<render::ParticleEmitter>> emitters;
    std::unique_ptr<render::SkyDome> skyDome;
    bool skyIn2001 = true;
    std::unique_ptr<render::Rain> rain;
    float rainClock = 0;
    bool rainStill = false; // the stage's last step did not step the rain
    // Explosion sparks landing past drop edges and on floors.
    std::vector<render::DropEdge> dropEdges;
    std::vector<render::SparkFloor> sparkFloors;

private:
    void buildSparkLists(const Stage& stage);
};

// Where an explosion spark lands when it moves from `from` to `to` above a floor of height
// y: minus infinity when the move crosses a drop edge, else the highest spark floor under
// its end that it is not below (at least y).
float sparkLanding(const std::vector<render::DropEdge>& edges, const std::vector<render::SparkFloor>& floors,
                   const Vec3& from, const Vec3& at, const Vec3& to, float y);

} // namespace vorn::gameplay
