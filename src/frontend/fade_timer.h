#pragma once
// A picture's fade in, hold and fade out, as a grey level to multiply it with.
#include <cstdint>

namespace vorn::frontend {

struct FadeTimer {
    float fadeIn = 0, hold = 0, fadeOut = 0; // seconds
    int phase = 0;                           // 0 not started, 1 fading in, 2 holding, 3 fading out
    float elapsed = 0;                       // seconds since the fade in began
    uint32_t colour = 0xFF000000u;           // ARGB grey level, opaque

    // Sets the three durations and starts from the beginning.
    void start(float in, float holdFor, float out);
    // One frame; true while the fade runs. The colour is the level at the start of the frame.
    bool advance(float dt);
};

} // namespace vorn::frontend
