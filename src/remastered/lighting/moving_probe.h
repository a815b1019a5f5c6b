#pragma once
// The reflection probe that follows the camera until the stage's grid is baked: two cube maps
// taking turns, the one in use shown while the other is captured one face a frame, then faded
// in. A new capture starts when the capture point has moved 12 m from where the cube in use
// was taken (once the last fade is over) or when the scene changed; with no cube to show, all
// six faces are captured at once. This is the bookkeeping; the owner draws the faces.
#include <cstdint>
#include <string>

#include "app/core/fnv.h"
#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr float kProbeRecaptureDistance = 12.0f;
inline constexpr float kProbeFadeSeconds = 0.6f;

// The scene the probe shows: the stage, its lights and, for a world without a stage id, its
// fog and clear colours and its first mesh part.
uint64_t movingProbeSceneHash(const std::string& stageId, const render::RenderWorld& world);

class MovingProbe {
public:
    // What this frame captures: faces [first, first + count) into cube target (count 0: none).
    struct Capture {
        int target = -1, first = 0, count = 0;
        bool started = false;       // a capture began this frame
        bool sceneChanged = false;  // because the scene hash changed
        float moved = 0;            // from the cube in use to the capture point (0 when none)
    };
    // The frame's step: the fade advances by dt; p is the capture point, hash the scene's;
    // freeze keeps the cube in use however far the point moves.
    Capture step(uint64_t hash, const Vec3& p, float dt, bool freeze);
    // After the faces of the capture were drawn: true when the cube is complete and taken in
    // use (its mipmaps are then due).
    bool finish(const Capture& capture);

    int inUse() const { return inUse_; }
    int faceCounter() const { return faceCounter_; }
    float fade() const { return fade_; }
    const Vec3& inUsePosition() const { return inUsePosition_; }
    const Vec3& capturePosition() const { return capturePosition_; }

private:
    int inUse_ = -1, faceCounter_ = -1;
    Vec3 inUsePosition_, capturePosition_;
    uint64_t hash_ = 0;
    float fade_ = 1;
};

} // namespace vorn::remastered
