#pragma once
// The shadow atlas and its tiles. Most of a stage does not move, so each tile is kept from
// frame to frame: its still casters are drawn again only when its view or the set of still
// casters it sees changed. The moving casters (skinned meshes, and meshes that appeared or
// changed this frame) are drawn every frame over a saved copy of the tile's still depth.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/framebuffer.h"
#include "remastered/lighting/shadow_view.h"
#include "remastered/lighting/view_planes.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// One caster of the frame's shadow list as the tiles see it.
struct TileCaster {
    const render::MeshInstance* instance = nullptr;
    bool skinned = false;
    Vec3 centre;       // the frame's bounding sphere
    float radius = -1; // below 0: never culled
};

// The key of a caster that is not skinned: its mesh part, material, texture, world matrix and
// dither. Never 0.
uint64_t casterKey(const render::MeshInstance& instance);
// The key of a view: its matrix and tile size. Never 0.
uint64_t shadowViewKey(const ShadowView& view);

// The culling of the casters against one view (when on): each test and each rejection counted.
struct TileCulling {
    bool on = false;
    int64_t tested = 0, culled = 0;
    FrustumPlanes planes{};
};
// Whether the caster's sphere, enlarged as the culling does, is not outside the view.
bool inView(const TileCaster& caster, TileCulling& culling);

// The still casters of one tile: the lamp's, through its filter once per lamp (for its first
// tile: filtered false), then those in the view; their signature from their keys (never 0).
// still: 1 for each still caster (all when it is shorter than the casters).
uint64_t collectTileCasters(bool& filtered, std::vector<size_t>& lampList, std::span<const uint8_t> still,
                            std::span<const TileCaster> casters, const std::function<bool(size_t)>& casts,
                            std::vector<size_t>& out, TileCulling& culling, std::span<const uint64_t> keys);

// What the tiles ask of the frame's casters and how they draw them, with the shadow program
// made current by the caller.
class ShadowCasterDraw {
public:
    virtual ~ShadowCasterDraw() = default;
    // Whether caster i casts in the view (the lamp-housing filter; with the lamp's shorter
    // reach when asked).
    virtual bool casts(size_t caster, const ShadowView& view, bool useReach) const = 0;
    // The view-projection of the views drawn next.
    virtual void setViewProjection(const Mat4& viewProj) = 0;
    // Draws the casters into the current viewport; occlusion: the view of the characters.
    virtual void drawCasters(std::span<const size_t> casters, bool occlusion) = 0;
    // Whether up to six views of one lamp can be drawn at once.
    virtual bool layered() const = 0;
    // Draws the casters into 2 to 6 views at once (viewports and scissors of the array).
    virtual void drawLayered(std::span<const ShadowView* const> views, std::span<const size_t> casters) = 0;
};

// What one frame of tiles reads.
struct ShadowTileFrame {
    std::span<const ShadowView> views;
    std::span<const TileCaster> casters;
    ShadowCasterDraw* draw = nullptr;
    int atlasSize = 2048;
    int cellSize = 128;   // the atlas is 16 cells a side
    bool cache = true;    // the "shadowCache" setting
    bool culling = false; // shadow culling on, and the spheres are the casters' own
    GLuint neutral = 0;   // the 1 x 1 shadow texture of depth 1, for unit 3
};

// What one frame of tiles did.
struct ShadowTileCounts {
    int64_t cullTests = 0, culled = 0;
    int tilesDrawn = 0, tilesReused = 0;
    int newAtTheirPlace = 0, anotherViewThere = 0, castersChanged = 0;
    int stillDraws = 0, movingDraws = 0;                  // calls of drawCasters or drawLayered
    std::vector<const render::MeshInstance*> movingRigid; // moving casters that are not skinned
};

class ShadowTiles {
public:
    ShadowTiles() = default;
    ShadowTiles(const ShadowTiles&) = delete;
    ShadowTiles& operator=(const ShadowTiles&) = delete;

    // Draws the frame's views into the atlas; false, drawing nothing, when the atlas cannot be
    // made at its size (the frame is then lit without shadow maps).
    bool draw(const ShadowTileFrame& frame);
    GLuint depthTexture() const { return atlas_.depthTexture(); }
    const ShadowTileCounts& counts() const { return counts_; }
    // Whether the last frame kept tiles (the copy could be made and "shadowCache" is on).
    bool cached() const { return cached_; }
    void release();

private:
    struct Entry {
        uint64_t viewKey = 0, signature = 0, stillSum = 0;
        bool valid = false, movingDrawn = false, saved = false;
    };
    struct Recorded {
        const ShadowView* view = nullptr;
        std::vector<size_t> moving;
    };
    void clearTile(const ShadowView& view);
    void copyTile(const ShadowView& view, bool toCopy);
    // Every other entry whose tile overlaps the view's: made invalid, or only not saved.
    void overlapping(int id, bool invalid);

    gl::Framebuffer atlas_, copy_;
    GLuint rememberedTexture_ = 0;
    int rememberedSize_ = 0;
    bool cached_ = false;
    std::unordered_map<int, Entry> cache_;
    std::unordered_set<uint64_t> lastKeys_, keys_;
    uint64_t stillSum_ = 0;
    ShadowTileCounts counts_;
    std::vector<uint8_t> still_;
    std::vector<uint64_t> casterKeys_;
    std::vector<Recorded> recorded_;
};

} // namespace vorn::remastered
