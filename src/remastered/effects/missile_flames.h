#pragma once
// The missiles' flames: per missile in flight a flickering exhaust flame from its nozzle
// backwards and a soft glow facing the camera at the nozzle, built on the processor into one
// list and drawn additively in one call.
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "remastered/effects/fight_records.h"

namespace vorn::remastered {

// The flame's length and half width (metres) and its brightness.
struct FlameLook {
    float length = 0.6f, halfWidth = 0.09f, brightness = 1.0f;
};

class MissileFlames {
public:
    void setUp(gl::Program* program) { program_ = program; }
    // The vertices (12 floats each) of every missile that has not exploded.
    void build(std::span<const MissileExhaust> missiles, const FlameLook& look, const Mat4& view, const Vec3& eye);
    // Builds and draws; afterwards depth writes and culling are on (the caller makes its
    // program current again).
    void draw(std::span<const MissileExhaust> missiles, const FlameLook& look, const Mat4& view,
              const Mat4& projection, const Vec3& eye, float time);
    const std::vector<float>& vertices() const { return vertices_; }

private:
    gl::Program* program_ = nullptr;
    std::vector<float> vertices_;
    gl::VertexArray vertexArray_;
    gl::Buffer buffer_;
};

} // namespace vorn::remastered
