#pragma once
// The special moves' trails: the world reports one sample point per running trail per frame;
// the trails keep each trail's recent points (at most 400 for a second), smooth them with a
// Catmull-Rom spline and draw them as soft dark-blue ribbons that face the camera, thin out
// and fade over a second, all in one vertex list and one draw.
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr size_t kMaxSpecialTrails = 24;
inline constexpr size_t kMaxTrailPoints = 400;

struct TrailPoint {
    Vec3 position;
    float time = 0; // the pipeline time it was added
};

struct SpecialTrail {
    render::TrailsIdentity key;
    int32_t number = 0;
    Vec3 colour;
    float lastSample = 0;
    bool live = true;
    std::vector<TrailPoint> points; // oldest first
};

// The uniform Catmull-Rom points of a polyline: four per segment (t = 0, 0.25, 0.5, 0.75)
// and the last point, 4 (n - 1) + 1 for n points; their times interpolated alike.
void smoothTrail(std::span<const TrailPoint> points, std::vector<TrailPoint>& out);

class SpecialTrails {
public:
    void setUp(gl::Program* program) { program_ = program; }
    // Keeps the trails of this frame's samples (every call, before drawing).
    void keep(std::span<const render::TrailLight> samples, float now);
    // The ribbons' vertices (8 floats each: position, across; tint, fade), as draw makes them.
    void buildRibbons(const Vec3& eye, float now);
    // Keeps the samples, builds and draws the ribbons (premultiplied over the scene); the
    // caller makes its program current again.
    void draw(std::span<const render::TrailLight> samples, const Mat4& view, const Mat4& projection,
              const Vec3& eye, float now);
    const std::vector<SpecialTrail>& trails() const { return trails_; }
    const std::vector<float>& vertices() const { return vertices_; }
    void clear() { trails_.clear(); }

private:
    gl::Program* program_ = nullptr;
    std::vector<SpecialTrail> trails_;
    std::vector<TrailPoint> smooth_;
    std::vector<float> vertices_;
    gl::VertexArray vertexArray_;
    gl::Buffer buffer_;
    bool hadRibbon_ = false;
    int ribbonLogs_ = 0;
};

} // namespace vorn::remastered
