#pragma once
// What the scene pass draws besides the instances: the effect stages that live inside a view
// (blood, sprites, the night sky, the shells, arrows, texts, shards, trails, hits, flames),
// handed over by their owners; and the two small render targets of the scene's own copies
// (the fine nets' depth copy and the dither resolve mask).
#include <cstdint>
#include <functional>
#include <vector>

#include <GL/glew.h>

#include "render/world/render_world.h"

namespace vorn::remastered {

// The effect draws a view runs at their places in the scene pass, each in the current GL
// state of the pass; a stage whose draw is not given is not drawn.
struct SceneStages {
    std::function<void(const render::RenderWorld&)> updateHitLook;
    std::function<void(const render::RenderWorld&)> updateBlood, drawBloodSplats;
    // kind 0 the opaque sprites (main view only), 1 the others, 2 the see-through dynamics.
    std::function<void(const render::RenderWorld&, int kind)> drawSprites;
    std::function<void(const render::Camera&, int height, bool probe)> drawNightSky;
    std::function<void(const render::Camera&, int width, int height)> depthOfField;
    std::function<void(int width, int height)> snapshotOpaque;
    std::function<void(const render::RenderWorld&, const std::vector<render::MeshInstance>&)> drawExplosionShells;
    std::function<void(const std::vector<render::MeshInstance>&, const render::Camera&)> drawGuideArrows,
        drawPickupTexts;
    std::function<void(const render::RenderWorld&)> drawGlassShards, drawTrails, drawHits, drawMissileFlames;
    // The frame's facts the stages depend on.
    bool nightSky = false;   // the frame's night-sky flag
    float skyBrightness = 0; // the look's skyBrightness (the stars)
    bool rain = false;       // the frame has rain sources
    bool temporal = false;   // the frame keeps a temporal history (the opaque snapshot)
    bool ssao = false, shadows = false;
    bool guideArrows = false, pickupTexts = false;
};

// One colour render target of a single-channel format, made on first need and remade at a
// new size; false when it cannot be completed.
struct ColourTarget {
    GLuint framebuffer = 0, texture = 0;
    int width = 0, height = 0;

    ColourTarget() = default;
    ~ColourTarget() { release(); }
    ColourTarget(const ColourTarget&) = delete;
    ColourTarget& operator=(const ColourTarget&) = delete;
    bool ensure(int width, int height, GLenum internalFormat);
    void release();
};

// The depth prepass's target: view normals (RGBA8, alpha the character flag) and depth.
struct PrepassTarget {
    GLuint framebuffer = 0, normals = 0, depth = 0;
    int width = 0, height = 0;
    bool drawn = false; // the depth prepass was drawn into it in the frame below
    uint32_t frame = 0;

    PrepassTarget() = default;
    ~PrepassTarget() { release(); }
    PrepassTarget(const PrepassTarget&) = delete;
    PrepassTarget& operator=(const PrepassTarget&) = delete;
    bool ensure(int width, int height);
    void release();
};

// The quarter-size mask of where the 4 x 4 dissolve pattern is in use, for the tone map.
struct DitherMask : ColourTarget {
    static int sideFor(int full) { return (full + 3) / 4; }
};

} // namespace vorn::remastered
