#pragma once
// The stage's explosions: blast shells from the stage's pool of effect shells, fire bursts
// on the explosion fire tracks, spark bursts from the ring of spark emitters and the
// explosion sound. An explosion hurts nobody by itself: the callers deal their own blows.
#include <array>
#include <cstdint>

#include "app/core/math.h"
#include "gameplay/stage/polygonal_gfx.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;

class StageExplosions {
public:
    // The shell pool ("poligonalgfx2.x", six shells); a stage without it goes on without
    // blast shells.
    void load(Stage& stage);
    // kind 1 a quiet blast shell only; any other kind the full explosion.
    void explode(Stage& stage, int kind, const Vec3& at);
    // Two fire tracks (the second 0.1 s ahead) and the explosion sound.
    void fireBurst(Stage& stage, const Vec3& at);
    // One blast shell over the ground under it, the log line of a full blast and the
    // "explosion" debug event.
    void blastAt(Stage& stage, const Vec3& at, bool full);
    // One burst from the next spark emitter; velocity's length is the speed.
    void sparkBurst(Stage& stage, const Vec3& at, const Vec3& velocity, int count);
    // Once a tick: the shells grow and end, the fire tracks run and end.
    void update(Stage& stage);
    // Every car of the stage at once; answers how many the blow broke.
    int blowUpCars(Stage& stage);
    void draw(render::RenderWorld& out);

    struct Fire {
        float time = 0;
        Vec3 position;
    };

    PolygonalGfx shells;
    int32_t shellRing = 0;
    std::array<Fire, 10> fire{};
    int32_t fireRing = 0; // 0 to 7: a burst takes this track and the next
    int32_t sparkRing = 0;
};

} // namespace vorn::gameplay
