#pragma once
// Glass that breaks: when a prop whose glass the glass table lists breaks or is blown up, its
// glass points become a shower of shards and crumbs of tempered glass, thrown out, spinning,
// landing on the first floor below (or at the prop's foot), bouncing once, sliding to rest,
// lying for 45 s and fading. The vertex stage computes every shard from the time since the
// break; the processor keeps at most 12 breaks and a buffer of their glass points, rebuilt
// only when the breaks change.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "remastered/effects/fx_files.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr size_t kMaxGlassBreaks = 12;
inline constexpr float kGlassSeconds = 45.0f;

struct ActiveBreak {
    std::string key; // stage id ":" prop name
    Mat4 world;
    Vec3 centre, half;
    float start = 0;
    float seed = 0;
    float ground = 0;
    bool explosion = false;
    size_t points = 0; // the key's glass points
};

// A light the shards glint in.
struct ShardLamp {
    Vec3 position, colour;
};

// The test break of VORN_DEBUG_BREAK: "focus" (under the camera's focus point, an explosion
// when the text holds a 1) or "x,y,z[,explosion]"; none for fewer than three numbers.
struct TestBreak {
    bool focus = false;
    Vec3 at;
    bool explosion = false;
};
std::optional<TestBreak> parseTestBreak(const char* text);

class GlassShards {
public:
    struct Frame {
        std::string_view stageId;
        std::span<const render::GlassBreak> breaks;
        std::span<const render::MeshInstance> instances; // where the props' feet are looked for
        std::span<const render::DropEdge> dropEdges;
        std::span<const render::SparkFloor> floors;
        std::span<const ShardLamp> lamps; // the frame's lights that are not directional
        const render::Camera* camera = nullptr;
        Vec3 ambient;
        bool environment = false; // the scene pass keeps an environment map on unit 1
        Vec3 focus;               // the camera's focus point, for the test break
        float time = 0;           // the pipeline clock
    };

    void setUp(gl::Program* program, const GlassTable* table, std::optional<TestBreak> test) {
        program_ = program;
        table_ = table;
        test_ = test;
    }
    // The bookkeeping of the breaks and the glass points of the buffer (uploaded by the next
    // draw when they changed); the draw calls it first.
    void update(const Frame& frame);
    // Updates and draws the shards into the bound scene target; the caller makes its program
    // current again.
    void draw(const Frame& frame);
    const std::vector<ActiveBreak>& active() const { return active_; }
    size_t pointCount() const { return pointCount_; }
    const std::vector<float>& points() const { return points_; }
    void clear() {
        active_.clear();
        rebuild_ = true;
    }

private:
    void addBreak(const render::GlassBreak& glass, bool test, const Frame& frame);

    gl::Program* program_ = nullptr;
    const GlassTable* table_ = nullptr;
    std::optional<TestBreak> test_;
    std::string stage_;
    std::vector<ActiveBreak> active_;
    bool rebuild_ = true, upload_ = false;
    size_t pointCount_ = 0;
    std::vector<float> points_;
    struct Ranked {
        float key;
        size_t index;
    };
    std::vector<Ranked> ranked_;
    gl::VertexArray vertexArray_;
    gl::Buffer buffer_;
};

} // namespace vorn::remastered
