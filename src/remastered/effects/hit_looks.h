#pragma once
// How blows look in the modern pipeline: the 2001 sprite, or the remaster's procedural
// flash, glint, sparks and rings drawn by HitLooks in one additive draw.
#include "gl/program.h"
#include "shaders/program_text.h"

namespace vorn::remastered {

enum class HitLook : int { Sprite = 0, Remaster = 1 };

// Sprite when VORN_HIT_LOOK is exactly "sprite", else Remaster.
HitLook defaultHitLook();
// "sprite" or "remaster".
const char* hitLookName(HitLook look);

class HitLooks {
public:
    // Builds "modern.hit_looks" once; true when built (also on later calls).
    bool buildProgram();
    bool built() const { return built_; }
    static shaders::ProgramText programText();

    gl::Program program;

private:
    bool built_ = false;
};

} // namespace vorn::remastered
