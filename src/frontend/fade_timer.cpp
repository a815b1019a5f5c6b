/*
 * Steps a grey level from black to white, holds it and takes it back, with one clock running
 * through all phases; start must come first, and advance returns false once the fade is over.
 */
#include "frontend/fade_timer.h"

#include <algorithm>

#include "render/draw2d.h"

namespace vorn::frontend {
namespace {
uint32_t grey(float level) {
    const float g = std::clamp(level, 0.0f, 1.0f);
    return packColour(g, g, g, 1);
}
} // namespace

void FadeTimer::start(float in, float holdFor, float out) {
    fadeIn = in;
    hold = holdFor;
    fadeOut = out;
    phase = 0;
    elapsed = 0;
}

bool FadeTimer::advance(float dt) {
    switch (phase) {
    case 0: phase = 1; return true;
    case 1:
        colour = grey(fadeIn > 0 ? elapsed / fadeIn : 1.0f);
        elapsed += dt;
        if (elapsed >= fadeIn) {
            phase = 2;
            colour = 0xFFFFFFFFu;
        }
        return true;
    case 2:
        elapsed += dt;
        if (elapsed >= fadeIn + hold) phase = 3;
        return true;
    case 3:
        // Subtracts the earlier phases from the shared clock: with 1, 2 and 1 seconds, 3.25 gives
        // level 0.75.
        colour = grey(fadeOut > 0 ? 1.0f - (elapsed - fadeIn - hold) / fadeOut : 0.0f);
        elapsed += dt;
        return elapsed < fadeIn + hold + fadeOut;
    default: return false;
    }
}

} // namespace vorn::frontend
