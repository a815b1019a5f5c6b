#pragma once
// The modern pipeline's blood. The classic blood emitters still list their live particles in
// the render world; this field watches them, turns each new spurt of an emitter into a gush
// that pours modern drops over a third of a second (large spurts also into a burst with a
// puff of mist), lets the drops fall and leave splats where they reach the floor, and keeps
// the splats for 20 seconds. The blood draws read the lists kept here.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/math.h"
#include "remastered/effects/fight_records.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

struct BloodGush {
    render::EmitterIdentity emitter;
    Vec3 origin, offset, startOrigin, direction;
    float startTime = 0, floor = 0;
    std::vector<Vec3> velocities; // of the classic particles that made it
    uint64_t emitted = 0;
    bool mistPending = false;
};

// The frame's values a blood update works with.
struct BloodStep {
    uint32_t frame = 0;     // the pipeline's frame counter
    std::string_view stage; // the stage name: a new one empties every list
    float time = 0;         // the pipeline time, seconds
    float step = 0;         // the pipeline's time step
    float amount = 1;       // the settings' "bloodAmount": extra droplets per particle
    float follow = 0.7f;    // the settings' "bloodFollow": how far bursts follow their wound
    bool atlas = false;     // the splash atlas is in use
    int atlasFrames = 0;
    float atlasFps = 60;
    int atlasVariants = 0;
};

inline constexpr size_t kMaxBloodDrops = 3000;
inline constexpr size_t kMaxBloodSplats = 400;
// However large "bloodAmount" is set, a particle makes no more droplets than this.
inline constexpr int kMaxBloodDroplets = 12;

struct BloodField {
    std::vector<BloodDrop> drops;
    std::vector<BloodSplat> splats;
    std::vector<BloodGush> gushes;
    std::vector<BloodBurst> bursts;
    uint32_t random = 12345; // never reseeded
    int32_t hitBursts = 0;   // spurts that made a burst, for the whole run

    // Once per frame counter value, from the scene pass of the main view: takes the world's
    // new blood particles and advances everything by the step.
    void update(const render::RenderWorld& world, const BloodStep& step);
    // A puff of mist at the origin, moving along the direction.
    void spawnDrop(const Vec3& point, const Vec3& direction, float floor);
    void addSplat(const Vec3& position, const Vec3& velocity, float size, float now);

private:
    struct Seen {
        float lastSeen = 0;
        bool counted = false;
    };
    void takeNewSpurts(const render::RenderWorld& world, const BloodStep& step);
    void pour(BloodGush& gush, const BloodStep& step, float dt, int droplets);
    void advance(float dt, float now);
    void expire(const BloodStep& step);
    Vec3 randomInBall(float radius);
    Vec3 randomDirection();

    std::unordered_map<uint64_t, Seen> seen_;
    uint32_t frame_ = 0;
    bool updated_ = false;
    std::string stage_;
    float lastSummary_ = -1e30f;
};

} // namespace vorn::remastered
