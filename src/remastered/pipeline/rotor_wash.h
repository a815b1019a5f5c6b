#pragma once
// Under a hovering helicopter the ground's dust and fog are pushed outwards in rings: while
// the stage lists a rotor, a ring is born under it at a fixed period, and each ring runs its
// course in 3.2 / speed seconds. The fog banks and the blast-wave distortion draw the rings.
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

struct RotorRing {
    Vec3 position;
    float groundHeight = 0;
    float birth = 0;    // pipeline time
    float strength = 0; // the rotor's, within 0..1
    float phase = 0;    // in [0, 97), from the place and the birth time
};

inline constexpr size_t kMaxRotorRings = 6;

class RotorWash {
public:
    // By the frame driver when explosions are on and no debug view is shown (it clears the
    // rings otherwise); now is the pipeline time.
    void update(const render::RenderWorld& world, float now);
    void clear() { rings.clear(); }
    // How long a ring runs, in seconds.
    float ringLife() const;

    std::vector<RotorRing> rings;
    // The wash's strength (0 or less: no new rings), the rings' speed, a value the drawing
    // passes read, and the seconds between rings.
    float look[4] = {0.3f, 2.5f, 2.0f, 0.3f};

private:
    bool readLook_ = false;
    bool logged_ = false;
    float next_ = -1; // the time of the next ring, -1 none
};

} // namespace vorn::remastered
