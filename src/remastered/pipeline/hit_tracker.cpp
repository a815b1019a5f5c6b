/*
 * Follows the blows of the render world from frame to frame and holds one HitState for each look
 * that is still playing. update matches a blow to a look by fighter, slot and an age that has not
 * gone down, and either refreshes that look or has startLook build one. A blow of warp kind 3 also
 * adds a blast to the list shared with the explosion shells. Expired looks are dropped last, after
 * the refreshed births are in place.
 */
#include "remastered/pipeline/hit_tracker.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::remastered {

HitState HitTracker::startLook(const render::WorldHit& w, float now) {
    seed_ = seed_ * 1664525u + 1013904223u;
    HitState h;
    h.source = w.fighter;
    h.slot = w.slot;
    h.position = w.position;
    h.birth = now - w.age;
    // The upper 24 bits of the seed fit a float exactly, so the phase is spread from 0 to just
    // under 97.
    h.phase = float(seed_ >> 8) * (1.0f / 16777216.0f) * 97.0f;
    h.blocked = w.blocked;
    h.age = w.age;
    h.strong = std::clamp(w.strongBurst, 0, 4);
    h.lifetime = w.lifetime > 0 ? w.lifetime : 0.28f;
    // The clamp also keeps the value a valid index into byWarp_.
    h.warp = std::clamp(warpOverride_ >= 0 ? warpOverride_ : int(w.warpKind), 0, 3);
    h.groundHeight = w.groundHeight;
    h.flag = w.flag;
    const float dx = w.position.x - w.fighterPosition.x, dz = w.position.z - w.fighterPosition.z;
    const float d2 = dx * dx + dz * dz;
    // Within 1 cm horizontally there is no usable direction, so the default stays and nothing is
    // divided by a length near zero.
    if (d2 > 0.0001f) {
        const float d = std::sqrt(d2);
        h.direction = {dx / d, 0, dz / d};
    }
    return h;
}

void HitTracker::update(const render::RenderWorld& world, float now, uint32_t frame, const HitLifetimeRules& rules) {
    // handled_ lets the very first call through even when its frame is 0, the starting value of
    // lastFrame_.
    if (handled_ && frame == lastFrame_) return;
    handled_ = true;
    lastFrame_ = frame;
    const bool logEach = switches::set(Switch::HitLog);
    for (const render::WorldHit& w : world.blows) {
        // The same blow grown older; a smaller age in the same slot is a new blow.
        auto same = std::find_if(live.rbegin(), live.rend(), [&](const HitState& h) {
            return h.source == w.fighter && h.slot == w.slot && h.age <= w.age + 0.0001f;
        });
        // The search runs from the newest look back, so the latest one wins when several share
        // fighter and slot. Phase, direction and warp stay as they were, so the look does not
        // jump.
        if (same != live.rend()) {
            same->position = w.position;
            same->age = w.age;
            same->birth = now - w.age;
            continue;
        }
        const HitState h = startLook(w, now);
        live.push_back(h);
        ++created_;
        ++byWarp_[size_t(h.warp)];
        if (logEach)
            logInfo("modern: hit look: a blow at frame {}, age {:.3f}, blocked {}, strong {}, warp {}", frame, w.age,
                    int(h.blocked), h.strong, h.warp);
        if (h.warp == 3) {
            HitBlast b;
            b.position = w.position;
            b.birth = now - w.age;
            // Derived from the position instead of the seed, so a blast at the same spot gets the
            // same phase.
            b.phase = std::fmod(std::fabs(12.9898f * w.position.x + 78.233f * w.position.z), 97.0f);
            b.groundHeight = w.groundHeight;
            b.fromHit = 1;
            pushBlast(blasts, b);
            logInfo("modern: hit blast (an explosion's warp) at ({:.2f},{:.2f},{:.2f}), ground {:.2f} (frame {})",
                    w.position.x, w.position.y, w.position.z, w.groundHeight, frame);
        }
        if (h.strong != 0) {
            ++strong_;
            logInfo("modern: hit sparks: a strong blow's burst, direction {} (frame {}), warp {}", h.strong, frame,
                    h.warp);
        }
    }
    dropExpiredHits(live, now, rules.look, rules.sparks, rules.finisher);
    if (!world.blows.empty() && now - lastSummary_ > 1.0f) {
        lastSummary_ = now;
        logInfo("modern: hit sparks: {} playing, {} so far, {} strong, warps none/blow/strong/explosion {}/{}/{}/{} "
                "(frame {})",
                live.size(), created_, strong_, byWarp_[0], byWarp_[1], byWarp_[2], byWarp_[3], frame);
    }
}

} // namespace vorn::remastered
