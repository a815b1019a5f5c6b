#pragma once
// The glowing trail that a blow's hand or foot leaves: four trail slots, each following one
// bone of its owner, drawn as a run of sprites whose colour fades along the trail. A hero
// and the boss that has them hold one set, start and stop its slots from their moves,
// advance it every step and draw it after their body.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/core/math.h"
#include "render/effects/gfx_track.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

// One point of a trail: the number of samples since it was written (which picks the sprite
// frame) and where it is; a hidden point lies at −1e6.
using TrailPoint = render::GfxTrack::Instance;

struct TrailSlot {
    bool active = false;
    bool fading = false;      // no new points: the trail ends when its points have aged out
    bool interpolate = false; // each sample also adds the midpoint to the previous point
    int32_t kind = 0;         // 0 the colour ribbon, anything else the stage's sprite effect
    int32_t bone = -1;
    int32_t head = 0; // the next write position in points
    Vec3 lastSample;
    bool hasSample = false;
    float sampleTimer = 0;
    std::array<TrailPoint, 15> points{}; // a ring: kind 0 uses all fifteen, kind 1 the first ten
};

class BlowTrails {
public:
    BlowTrails();

    // Prepares the eight tracks from the stage's sprite frames for the owner's name;
    // nothing when the stage has no frames of type 6. Until then nothing else acts.
    void build(const render::GfxSet& gfx, const std::string& name);
    // Starts slot 0 to 3 on a bone; nothing for another slot or a negative bone.
    void start(int slot, int kind, int bone, bool interpolate);
    // Advances every active slot; bonePosition(bone) gives a bone's world position.
    template <class BonePosition>
    void update(float dt, BonePosition&& bonePosition) {
        if (!built) return;
        for (int i = 0; i < 4; ++i) {
            if (!slots[size_t(i)].active) continue;
            if (advance(i, dt)) sample(i, bonePosition(slots[size_t(i)].bone));
            showPoints(i);
        }
    }
    void draw(render::RenderWorld& world);
    void stopAll();
    // Some slot is active and not fading.
    bool anyActive() const;

    std::array<TrailSlot, 4> slots;
    std::array<std::array<std::unique_ptr<render::GfxTrack>, 4>, 2> tracks; // [kind][slot]
    bool built = false;
    Vec3 glowColour{1, 1, 1};

private:
    static int ringSize(const TrailSlot& s) { return s.kind == 0 ? 15 : 10; }
    render::GfxTrack& trackOf(int slot) { return *tracks[slots[size_t(slot)].kind == 0 ? 0 : 1][size_t(slot)]; }
    bool advance(int slot, float dt);
    void sample(int slot, const Vec3& at);
    void showPoints(int slot);
};

// The colour of frame j of n along the trail for the owner's name (1 at the head, falling
// toward the tail).
uint32_t trailColour(const std::string& name, int j, int n);
// 0xFF alpha, each channel clamp(value, 0, 1) × 255, truncated.
uint32_t packOpaqueColour(float r, float g, float b);

} // namespace vorn::gameplay
