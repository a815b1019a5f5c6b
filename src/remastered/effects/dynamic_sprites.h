#pragma once
// The 2001 effects as the world hands them over, small triangle lists of one kind each (blob
// shadows, the sky dome, rain, sprites, smoke, blow trails, explosion quads, blood, hit
// sprites, lamp halos), drawn with the scene's program: the kinds a modern effect replaces
// are left out while it is on; an explosion quad becomes a camera-facing fireball from the
// flip-book with in-between frames, moved into view when the screen's edge would cut it and
// raised in HDR; a lamp's halo takes its lamp type's colour and flicker and shows as much as
// the bulb is seen.
#include <functional>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "remastered/effects/fx_files.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// Which kinds the frame leaves to the modern effects, and what else a draw depends on.
struct DynamicRules {
    bool shadowLamps = false; // the frame has shadow-casting lamps: no blob shadows
    bool nightSky = false;    // the night sky is drawn: no 2001 sky dome
    bool rain = true;         // the modern setting "rain"
    float rainPresence = 0;
    bool smoke = true, trails = true, explosions = true, blood = true, hits = true;
    bool hitSheets = true; // the hit-spark sheets or the "remaster" hit look are in use
    int debugView = 0;
};

// Whether a dynamic mesh of that kind is drawn under the rules (its pass and geometry apart).
bool dynamicKindDrawn(render::EffectKind kind, const DynamicRules& rules);
// Whether nothing at all is drawn in that debug view.
bool dynamicsHiddenInView(int debugView);

// The flip-book frame of an explosion quad: the frame, the next one and the in-between weight.
struct FireballFrame {
    int frame = 0, next = 0;
    float mix = 0;
};
FireballFrame fireballFrame(const ExplosionAtlas& atlas, float explosionFrame);

// A fireball moved into view and pulled towards the camera: its vertices' positions change.
struct FireballMove {
    Vec3 centre;     // where it is drawn
    float scale = 1; // the size it is drawn at
    float moved = 0; // the length of the move into view
    float ahead = 0, distance = 0;
};
FireballMove moveFireballIntoView(std::span<render::DynamicVertex> vertices, const Vec3& centre,
                                  const render::Camera& camera);

class DynamicSprites {
public:
    struct Setup {
        GLuint vertexArray = 0, vertexBuffer = 0, indexBuffer = 0; // the 24-byte classic vertices
        const ExplosionAtlas* atlas = nullptr;
        const gl::Texture* flipBook = nullptr;  // with the atlas in use
        const gl::Texture* explosion = nullptr; // "explosion.png", or none
        bool nearDither = false;                // VORN_SPRITE_NEAR_DITHER
        bool coronaDepthTest = false;           // VORN_CORONA_DEPTHTEST
    };
    struct Frame {
        const render::RenderWorld* world = nullptr;
        render::DrawPass pass = render::DrawPass::Opaque;
        DynamicRules rules;
        gl::Program* program = nullptr; // the scene program, current
        bool mainView = true;
        GLuint prepassDepth = 0; // 0: the frame has no depth prepass
        float skyBrightness = 1, skyContrast = 1;
        std::span<const render::DynamicMesh> extra;               // the lamp copies' halos
        std::span<const render::DynamicMesh* const> takenOver;    // lamps whose cone stands for them
        // The pipeline's services: the material set-up, a sprite's matrix from the stage's
        // sprite entries, the mean luminance of a sky texture, and a halo's lamp tint (the
        // scale per colour channel and false without a lamp type).
        std::function<void(const MeshMaterial&)> setMaterial;
        std::function<Mat4(const render::DynamicMesh&)> spriteMatrix;
        std::function<float(const gl::Texture*)> skyLuminance;
        std::function<bool(const render::DynamicMesh&, Vec3& tint)> haloTint;
        // A lamp's halo just drawn (its index count, its draw state still bound), for the
        // temporal step's reactive mask; none outside a temporal frame's main view.
        std::function<void(int indexCount)> markReactive;
    };

    void setUp(const Setup& setup) { setup_ = setup; }
    // Draws the dynamic meshes of the pass; how many were drawn.
    int draw(const Frame& frame);
    // Whether a mesh of the list is drawn in this frame's pass.
    bool qualifies(const render::DynamicMesh& mesh, const Frame& frame) const;

private:
    void drawOne(const render::DynamicMesh& mesh, const Frame& frame);

    Setup setup_;
    std::vector<render::DynamicVertex> scratch_;
    size_t vertexCapacity_ = 0, indexCapacity_ = 0;
    Vec3 loggedFireball_{1e30f, 1e30f, 1e30f};
};

} // namespace vorn::remastered
