#pragma once
// The smoke the stages put into the world (their smoke columns and the smoke of wrecks), as
// the modern look shows it. Every smoke mesh of the world is a source; a source near the
// ground is steam rising from the street (soft ribbons, laid along the grate under it when
// the stage's grate list knows one), a higher one is a smoking wreck: a plume record that
// fades in and out for the volumetric smoke, or, with billboard wrecks chosen, puffs of smoke
// drawn at once. Both kinds are instanced camera-facing quads lit at three heights on the
// processor and softened against the scene's depth.
#include <array>
#include <functional>
#include <span>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/program.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// Sources below this height (metres) are steam, the others wrecks.
inline constexpr float kSteamHeight = 0.3f;
// At most this many sources of each kind are drawn, and this many plumes live at once.
inline constexpr int kMaxSmokeSources = 16;
inline constexpr int kMaxWreckPlumes = 8;

// One grate of a stage's steam list: where the steam source stands, the grate's centre, its
// long axis (x, z) and its half length and half width.
struct SteamSource {
    Vec3 from, centre;
    float axis[2] = {1, 0};
    float half[2] = {0, 0};
};

// The positions of the world's smoke meshes, in the world's order, leaving out any within
// 0.2 m of one already taken.
std::vector<Vec3> gatherSmokeSources(std::span<const render::DynamicMesh> meshes);

struct WreckPlume {
    Vec3 position;
    float strength = 0; // 0..1
    bool seen = false;  // a source matched it this frame
};

// The wrecks' plumes across frames: each follows its source while it is seen, reaches full
// strength 0.8 s after it appears and fades over 1.5 s once unseen.
class WreckPlumes {
public:
    // One frame: the sources of this frame, the pipeline clock, and whether the wrecks are
    // drawn as billboard puffs (then no source makes or keeps a plume). True when the number
    // of plumes differs from the one last told (always on the first call); the caller logs.
    bool update(std::span<const Vec3> sources, float clock, bool billboards);
    void clear() { list_.clear(); }
    const std::vector<WreckPlume>& list() const { return list_; }

private:
    std::vector<WreckPlume> list_;
    float lastClock_ = -1;
    int told_ = -1;
};

// The uniform arrays of one draw of steam or puffs.
struct SmokeBatch {
    int count = 0;      // sources in the batch (at most 16)
    int overGrates = 0; // of them, the ones laid over a known grate
    std::array<std::array<float, 4>, kMaxSmokeSources> sources{}; // x, y, z, seed
    std::array<std::array<float, 4>, kMaxSmokeSources> grates{};  // axis x, z, half length, width
    std::array<Vec3, kMaxSmokeSources * 3> light{};               // at 0, 1.5 and 3.5 m up
};

// The seed a source's shapes are hashed from: fmod(|12.9898 x + 78.233 z|, 97).
float smokeSeed(const Vec3& position);

// The batch of the first 16 sources. In steam mode a source whose position lies within
// 0.3 m of a grate entry's "from" (the first such entry) moves to the grate's centre and
// takes its shape; lightAt gives the light arriving at a point.
SmokeBatch smokeBatch(std::span<const Vec3> sources, std::span<const SteamSource> grates, bool steam,
                      const std::function<Vec3(const Vec3&)>& lightAt);

// The frame's values a smoke draw needs.
struct SmokeFrame {
    const SmokeBatch* batch = nullptr;
    bool steam = true;
    Mat4 view, projection;
    Vec3 eye, ambient;
    float time = 0;
    int width = 1, height = 1;
    bool fog = false;
    Vec3 fogColour;
    float fogStart = 0, fogEnd = 0;
};

class SmokeDraw {
public:
    void setUp(gl::Program* steam, gl::Program* puffs) {
        steam_ = steam;
        puffs_ = puffs;
    }
    bool ready() const { return steam_ && steam_->id && puffs_ && puffs_->id; }
    // One instanced draw into the bound target, whose state (premultiplied blending, no depth
    // test or writes, no culling, the scene depth on unit 0, an empty vertex array) the
    // caller has set. False when nothing was drawn.
    bool draw(const SmokeFrame& frame);

private:
    gl::Program* steam_ = nullptr;
    gl::Program* puffs_ = nullptr;
};

} // namespace vorn::remastered
