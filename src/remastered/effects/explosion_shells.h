#pragma once
// The explosions: each one the world reports becomes a blast of the pipeline's blast list
// (once, however many frames it is reported), which the smoke and the blast warp draw from;
// and the 2001 expanding shell meshes are redrawn as see-through fire, their texture giving
// the shape, churning noise flowing outwards through it and holes burning in as they age.
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gl/program.h"
#include "remastered/effects/hit_looks.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// The blast noise seed of an explosion at a place.
float explosionSeed(const Vec3& position);

// Adds the world's explosions to the blast list: one already listed within 0.5 m and 0.5 s
// only raises its strength; a new one pushes out the oldest of eight. Each new blast is
// logged with the camera's place. Returns how many were new.
int registerExplosions(std::span<const render::WorldExplosion> explosions, std::vector<HitBlast>& blasts,
                       float time, const render::Camera& camera);

class ExplosionShells {
public:
    void setUp(gl::Program* program, GLuint whiteTexture) {
        program_ = program;
        white_ = whiteTexture;
    }
    // Draws the shells among the instances (premultiplied, depth tested without depth writes);
    // the number drawn. The caller makes its program current again.
    int draw(std::span<const render::MeshInstance> instances, const render::Camera& camera, float time);

private:
    gl::Program* program_ = nullptr;
    GLuint white_ = 0;
};

// A shell's life 0..1 from its material's alpha byte (255 at its start, 0 at its end).
float shellLife(const MeshMaterial& material);

} // namespace vorn::remastered
