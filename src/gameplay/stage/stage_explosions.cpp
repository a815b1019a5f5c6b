/*
 * Starts the visible parts of an explosion and its sound, then ages them step by step. Shells,
 * fire tracks and spark emitters come from fixed pools, and a ring index picks the next slot, so a
 * new burst can take over one that still plays. The fire tracks, their active flags and the
 * emitters belong to the stage's effects; the time and place of a track are kept here under the
 * same index. Shells and fire end only in update, so it has to run every step.
 */
#include "gameplay/stage/stage_explosions.h"

#include <cmath>

#include "app/core/log.h"
#include "gameplay/stage/stage.h"
#include "gameplay/world/stage_planes.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

namespace {

// The explosion's hit sound.
constexpr int kExplosionSound = 8;
// Handed to the floor search as its fallback and compared with the answer: anything above it
// counts as a floor.
constexpr float kNoGround = -1e30f;

} // namespace

void StageExplosions::load(Stage& stage) {
    if (!shells.load(stage.context(), "poligonalgfx2.x", 6, 0.11f))
        logInfo("stage {}: poligonalgfx2 missing", stage.id());
}

void StageExplosions::explode(Stage& stage, int kind, const Vec3& at) {
    if (kind == 1) {
        blastAt(stage, at, false);
        return;
    }
    fireBurst(stage, at);
    blastAt(stage, at, true);
    sparkBurst(stage, at, {0, 6, 0}, 80);
}

void StageExplosions::fireBurst(Stage& stage, const Vec3& at) {
    StageEffects& effects = stage.effects;
    const int p = fireRing;
    const Vec3 places[2] = {at, at + Vec3{0.3f, 0.4f, 0.3f}};
    for (int i = 0; i < 2; ++i) {
        const size_t t = size_t(p + i);
        effects.explosionTrackActive[t] = 1;
        fire[t].time = 0.1f * float(i);
        fire[t].position = places[i];
        if (effects.explosionTracks[t]) effects.explosionTracks[t]->setVisible(true);
    }
    // The ring moves by one although a burst takes two tracks, so the next burst restarts this
    // one's second track: from 3 it plays 3 and 4, then 4 and 5. Wrapping after 7 keeps the index
    // at 8 or below, inside the ten tracks.
    fireRing = p >= 7 ? 0 : p + 1;
    stage.playHitSound(kExplosionSound, at);
}

void StageExplosions::blastAt(Stage& stage, const Vec3& at, bool full) {
    const float floor = stage.world.planes.highestFloorIn(0, at.x, at.z, kNoGround);
    const bool hasFloor = floor > kNoGround;
    // With no floor, a blast at height 0 or above gets ground 0 and a lower one gets none: y = 2
    // gives 0, y = -3 gives -1e30.
    const float ground = hasFloor ? floor : at.y >= 0 ? 0.0f : kNoGround;
    // An empty pool must not reach the modulo below; the log line and the debug event come all the
    // same.
    if (!shells.shells.empty()) {
        PolygonalGfx::Shell& s = shells.shells[size_t(shellRing)];
        s = {true, 0, 1.0f, at, 0, full, ground};
        shellRing = (shellRing + 1) % int(shells.shells.size());
    }
    if (full) {
        if (hasFloor)
            logInfo("explosion at ({:.2f},{:.2f},{:.2f}): ground {:.2f} (the highest floor there)", at.x, at.y, at.z,
                    ground);
        else if (ground == 0)
            logInfo("explosion at ({:.2f},{:.2f},{:.2f}): no floor there, the ground at {:.2f}", at.x, at.y, at.z,
                    ground);
        else logInfo("explosion at ({:.2f},{:.2f},{:.2f}): no floor there", at.x, at.y, at.z);
    }
    stage.debugEvent(stage.world, "explosion");
}

void StageExplosions::sparkBurst(Stage& stage, const Vec3& at, const Vec3& velocity, int count) {
    auto& emitter = stage.effects.sparkEmitters[size_t(sparkRing)];
    if (emitter) {
        emitter->setPosition(at);
        emitter->setVelocity(velocity);
        emitter->burst(count);
    }
    sparkRing = sparkRing >= 5 ? 0 : sparkRing + 1;
}

void StageExplosions::update(Stage& stage) {
    const float dt = stage.world.step;
    const float k = stage.world.tickRatio;
    // The exponent ties growth to time instead of steps: at a tick ratio of 0.5, two steps
    // together multiply the scale by 1 + growth.
    const float grow = std::pow(1 + shells.growth, k);
    for (PolygonalGfx::Shell& s : shells.shells) {
        if (!s.active) continue;
        s.age += dt;
        if (s.age < PolygonalGfx::kLifetime) s.scale *= grow;
        else s.active = false;
    }
    StageEffects& effects = stage.effects;
    for (size_t i = 0; i < fire.size(); ++i) {
        if (!effects.explosionTrackActive[i]) continue;
        // Placed before the time moves on, so a burst's first update shows its starting time.
        if (effects.explosionTracks[i]) effects.explosionTracks[i]->place(fire[i].time, fire[i].position);
        fire[i].time += dt;
        if (fire[i].time > 0.8f) {
            effects.explosionTrackActive[i] = 0;
            fire[i].time = 0;
            if (effects.explosionTracks[i]) effects.explosionTracks[i]->setVisible(false);
        }
    }
}

int StageExplosions::blowUpCars(Stage& stage) {
    StageRoute& route = stage.route;
    // Each blow is dealt with the car's own checkpoint as the current one, so the real one must be
    // put back after the loop.
    const int remembered = route.currentCheckpoint;
    int count = 0;
    for (int32_t car : stage.props.rules.cars) {
        if (!stage.props.valid(car)) continue;
        const StageProp& p = stage.props[size_t(car)];
        if (p.gone || p.life <= 0) continue;
        int holder = -1;
        for (size_t c = 0; c < route.checkpoints.size() && holder < 0; ++c)
            for (int32_t q : route.checkpoints[c].props)
                if (q == car) holder = int(c);
        if (holder < 0) continue;
        route.currentCheckpoint = holder;
        const PropDef& d = *p.def;
        Blow blow;
        blow.power = 1000;
        blow.pointCount = 1;
        blow.points[0] = {d.pos.x, d.pos.y + d.height / 2, d.pos.z};
        const int answer = stage.propHit(blow);
        // The life is read again after the blow: a car that was hit but still has life is not
        // counted.
        if (answer >= 0 && stage.props[size_t(car)].life <= 0) ++count;
    }
    route.currentCheckpoint = remembered;
    logInfo("stage {}: {} cars blown up at once", stage.id(), count);
    return count;
}

void StageExplosions::draw(render::RenderWorld& out) { shells.draw(out); }

} // namespace vorn::gameplay
