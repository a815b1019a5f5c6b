#pragma once
// Missiles in flight get a flame, a light and a smoke trail. The exhausts follow the world's
// missiles from frame to frame in a short list, keep a record after its missile is gone so
// that the trail can fade, and log where each exhaust starts and ends. For the trail smoke's
// lighting, trailLighting chooses the lamps that light the trails most and the sky light of
// the directional lights.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "remastered/effects/fight_records.h"
#include "remastered/lighting/frame_lights.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr size_t kMaxExhausts = 4;
inline constexpr int kMaxTrailLamps = 8;

// The lamps of the trail smoke, best first: position and range, attenuation k0, k1, k2 and the
// cosine of half the inner cone, direction and the cosine of half the outer cone (-1 and -2
// for lamps without a cone), colour; and the sky light.
struct TrailLamps {
    std::array<std::array<float, 4>, kMaxTrailLamps> position{}, attenuation{}, direction{};
    std::array<Vec3, kMaxTrailLamps> colour{};
    Vec3 sky;
    int count = 0;
};

// The scales a frame light's colour takes for the trails: the settings' "lightScale" for the
// environment's lights, the look's "lights" for all.
struct TrailLightScales {
    float environment = 1;
    float lights = 1;
};

class MissileExhausts {
public:
    // After culling, when explosions and missile effects are on and no debug view is shown;
    // step is the world's simulated time this frame (0 while paused).
    void update(const render::RenderWorld& world, float step);
    void clear() { list.clear(); }
    // The lights of the exhausts still flying at the pipeline time: a warm point light a
    // quarter metre behind each, flickering and growing over its first 50 ms.
    void exhaustLights(float time, std::vector<EffectLight>& out) const;
    // Called by the smoke pass when it has trails to draw.
    int trailLighting(std::span<const FrameLight> lights, const TrailLightScales& scales, TrailLamps& out) const;

    std::vector<MissileExhaust> list;
    // Length, width and brightness of the flame, and the brightness of the exhaust lights.
    float flameLook[4] = {0.6f, 0.09f, 1.0f, 2.2f};
    // The smoke's trail look; its third value is the seconds a trail takes to fade.
    float trailLook[4] = {0, 0, 3.2f, 0};
    float fadeTime() const { return trailLook[2]; }

private:
    struct TrailCandidate {
        const FrameLight* light;
        float score;
    };
    mutable std::vector<TrailCandidate> candidates_; // kept so that a frame allocates nothing
    bool readLooks_ = false;
    int logCount_ = 0;
};

} // namespace vorn::remastered
