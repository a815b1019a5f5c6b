#pragma once
// How blows look in the modern pipeline: the 2001 sprite, or the remaster's procedural
// flash, glint, sparks and rings drawn by HitLooks in one additive draw.
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "gl/program.h"
#include "render/world/identity.h"
#include "shaders/program_text.h"

namespace vorn::remastered {

enum class HitLook : int { Sprite = 0, Remaster = 1 };

// Sprite when VORN_HIT_LOOK is exactly "sprite", else Remaster.
HitLook defaultHitLook();
// "sprite" or "remaster".
const char* hitLookName(HitLook look);

// One playing hit look, made from a blow of the render world and followed while it is listed.
struct HitState {
    render::FighterIdentity source;
    int32_t slot = 0; // which of the fighter's blows
    Vec3 position;    // refreshed every frame
    float birth = 0;  // pipeline time minus the blow's age, refreshed every frame
    float phase = 0;  // in [0, 97), fixed at creation
    uint8_t blocked = 0;
    float age = 0;          // the blow's age as last seen
    int32_t strong = 0;     // the strong burst's direction 1 to 4, 0 not strong
    float lifetime = 0.28f; // of the sprite sheet's animation
    int32_t warp = 0;       // 0 none, 1 blow, 2 strong, 3 an explosion's
    float groundHeight = 0;
    uint8_t flag = 0;
    Vec3 direction{1, 0, 0}; // horizontal, from the fighter towards the hit
};

// A blast wave: from an explosion's warp of a blow (strength 0) or an explosion shell.
struct HitBlast {
    Vec3 position;
    float birth = 0;
    float strength = 0;
    float phase = 0; // in [0, 97)
    float groundHeight = 0;
    uint8_t fromHit = 0;
};

// The frame and step counts of a sprite sheet, which decide how long its animation shows.
struct SheetCounts {
    int frames = 29;
    int steps = 4;
};

// How long a hit look plays: in the remaster look 0.5 s (x 1.3 strong, x 0.8 blocked); in the
// sprite look its sheet's animation (the hit sparks' for an ordinary blow, the finisher's
// for a strong one) with half a frame's grace.
float hitLifetime(const HitState& hit, HitLook look, const SheetCounts& sparks, const SheetCounts& finisher);
// Removes, keeping the order, every hit older (now minus birth) than its lifetime.
void dropExpiredHits(std::vector<HitState>& hits, float now, HitLook look, const SheetCounts& sparks,
                     const SheetCounts& finisher);

// The short light of a hit's flash: its colour (black once the flash has faded under 1 %) and,
// in position, the hit point moved 0.35 m towards the eye. Strong is its strong burst or a
// warp above a blow's.
Vec3 hitFlashLight(const HitState& hit, float age, const Vec3& eye, Vec3& position);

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
