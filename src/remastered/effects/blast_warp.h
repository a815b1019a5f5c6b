#pragma once
// Blasts and strong blows bend the picture: a lens-like front runs out on screen from each,
// with ripples behind it, a slight colour split and a faint bright edge. Each wave is a small
// quad that samples a copy of the scene's pixels under the waves' bounding rectangle.
#include <span>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/framebuffer.h"
#include "gl/program.h"
#include "remastered/effects/hit_looks.h"

namespace vorn::remastered {

// A blast leaves the list this long after its birth (its dust is gone by then), and warps for
// the first part of that.
inline constexpr float kBlastListLife = 4.5f;
inline constexpr float kBlastWarpLife = 1.4f;

// Removes the blasts older than the list's life, keeping the others in order.
void ageBlasts(std::vector<HitBlast>& blasts, float clock);

// Whether some hit still warps: a light warp (level 1) younger than 0.3 s or a strong one
// (level 2) younger than 0.45 s. Never with the "hits" setting off.
bool hitsWarping(std::span<const HitState> hits, float clock, bool hitsOn);

struct ShockWave {
    Vec3 centre;
    float radius = 0;   // metres
    float strength = 0;
    float pixels = 0;   // the on-screen radius, for the push's size
};

struct ShockPlan {
    std::vector<ShockWave> waves;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the pixels to copy, [x0, x1) x [y0, y1)
    bool empty() const { return waves.empty() || x1 <= x0 || y1 <= y0; }
};

// The waves of this frame: blasts up to 1.4 s old (strength from the blast warp strength),
// then, with "hits" on, the hits' waves by their warp level; each kept when it stands at least
// 0.3 m ahead of the eye, covers 4 pixels or more and is strong enough to see.
struct ShockInputs {
    std::span<const HitBlast> blasts;
    std::span<const HitState> hits;
    bool hitsOn = true;
    float warpStrength = 0.49f; // VORN_BLAST_WARP
    float clock = 0;
    Mat4 view, projection;
    int width = 1, height = 1;
};
void planShockWaves(const ShockInputs& in, ShockPlan& out);

class BlastWarp {
public:
    void setUp(gl::Program* shock, GLuint emptyVertexArray) {
        shock_ = shock;
        vao_ = emptyVertexArray;
    }
    bool ready() const { return shock_ && shock_->id; }
    // Copies the plan's rectangle of the scene's colour (the first target of sceneFramebuffer)
    // into the same place of the warp copy, made at the render size; false when the copy
    // cannot be made or the plan is empty.
    bool copyScene(const ShockPlan& plan, GLuint sceneFramebuffer, int width, int height);
    // Draws the waves, each sampling that copy, into the bound target at the render size (the
    // later wave wins where two overlap); blending and the depth test are left off.
    void drawWaves(const ShockPlan& plan, const Mat4& view, const Mat4& projection, int width, int height);
    const gl::Framebuffer& copy() const { return copy_; }

private:
    gl::Program* shock_ = nullptr;
    GLuint vao_ = 0;
    gl::Framebuffer copy_;
};

} // namespace vorn::remastered
