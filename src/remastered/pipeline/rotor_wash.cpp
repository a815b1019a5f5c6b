/*
 * Ages and spawns the rings of the rotor wash: update first drops expired rings, then adds one per
 * rotor whenever the period has passed.
 */
#include "remastered/pipeline/rotor_wash.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "remastered/pipeline/pipeline_utilities.h"

namespace vorn::remastered {

// At the default speed of 2.5 a ring runs 3.2 / 2.5 = 1.28 s; the floor of 0.1 limits it to 32 s
// and avoids a division by zero.
float RotorWash::ringLife() const { return 3.2f / std::max(0.1f, look[1]); }

void RotorWash::update(const render::RenderWorld& world, float now) {
    if (!readLook_) {
        readLook_ = true;
        readLookSwitch(Switch::RotorWash, look, 4);
    }
    const float life = ringLife();
    std::erase_if(rings, [&](const RotorRing& r) { return now - r.birth > life; });
    if (world.rotorWash.empty() || look[0] <= 0) {
        // Forgets the schedule, so the next rotor to appear gets its ring at once.
        next_ = -1;
        return;
    }
    if (next_ >= 0 && next_ > now) return;
    next_ = now + std::max(0.05f, look[3]);
    for (const render::WorldRotor& rotor : world.rotorWash) {
        // New rings go to the back, so the front is the oldest.
        if (rings.size() >= kMaxRotorRings) rings.erase(rings.begin());
        RotorRing r;
        r.position = rotor.position;
        r.groundHeight = rotor.groundHeight;
        r.birth = now;
        r.strength = std::clamp(rotor.strength, 0.0f, 1.0f);
        r.phase = std::fmod(std::fabs(12.9898f * r.position.x + 37.13f * now + 78.233f * r.position.z), 97.0f);
        rings.push_back(r);
        if (!logged_) {
            logged_ = true;
            logInfo("modern: rotor wash under ({:.2f},{:.2f},{:.2f}), ground {:.2f}, strength {:.2f}, a ring every "
                    "{:.2f} s",
                    r.position.x, r.position.y, r.position.z, r.groundHeight, r.strength, look[3]);
        }
    }
}

} // namespace vorn::remastered
