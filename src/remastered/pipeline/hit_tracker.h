#pragma once
// The pipeline's live hit looks. Every frame the fighters list the blows that still show in
// the render world; the tracker recognises a blow it already follows, starts a look for a new
// blow (random phase, direction, warp kind), starts a blast wave for an explosion's warp,
// counts the strong bursts and drops the looks whose time is over. The hit-look passes draw
// from the lists kept here.
#include <array>
#include <cstdint>
#include <vector>

#include "remastered/effects/hit_looks.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// What the lifetime of a look depends on: the look in use and the sheets' counts.
struct HitLifetimeRules {
    HitLook look = HitLook::Remaster;
    SheetCounts sparks, finisher;
};

class HitTracker {
public:
    // The warp override (VORN_HIT_WARP, -1 none) is the pipeline's, read when it was made.
    explicit HitTracker(int warpOverride = -1) : warpOverride_(warpOverride) {}

    // Once per pipeline frame; a second call with the same frame counter does nothing.
    void update(const render::RenderWorld& world, float now, uint32_t frame, const HitLifetimeRules& rules);
    // At a stage change: no looks and no blasts (the counters run on).
    void clear() {
        live.clear();
        blasts.clear();
    }

    std::vector<HitState> live;
    std::vector<HitBlast> blasts; // shared with the explosion shells

    int created() const { return created_; }
    int strongBursts() const { return strong_; }
    int createdWithWarp(int warp) const { return byWarp_[size_t(warp)]; }

private:
    HitState startLook(const render::WorldHit& w, float now);

    int warpOverride_ = -1;
    bool handled_ = false;
    uint32_t lastFrame_ = 0;
    uint32_t seed_ = 777;
    int created_ = 0, strong_ = 0;
    std::array<int, 4> byWarp_{};
    float lastSummary_ = -10;
};

} // namespace vorn::remastered
