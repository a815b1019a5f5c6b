#pragma once
// The light of the beams in the air: a cone of light ray-marched along each beam of the frame
// (a soft but defined edge and a brighter core; a lighthouse's long beam thin and fading long
// before the far plane) and, when the eye stands inside a beam, a glare disc on the lamp that
// the bloom spreads. Both are added to the HDR colour.
#include <array>
#include <span>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/program.h"
#include "remastered/lighting/light_cones.h"

namespace vorn::remastered {

inline constexpr int kMaxConeDraws = 16;
inline constexpr int kMaxBeamLamps = 4;
// Longer than this (m), a beam is a long one (a lighthouse's).
inline constexpr float kLongBeam = 30.0f;
// Samples of the march along a view ray inside one cone.
inline constexpr int kConeSamples = 32;

struct ConeArrays {
    int count = 0;
    bool anyLong = false;
    // Apex in view space and length; axis in view space and spread; colour and 1 for a long beam.
    std::array<std::array<float, 4>, kMaxConeDraws> apex{}, axis{}, colour{};
};

// The first 16 cones in view space; setting is "lightCones", the cones' brightness.
void coneArrays(std::span<const LightCone> cones, const Mat4& view, float setting, ConeArrays& out);

struct LampArrays {
    int count = 0;
    // Disc centre in view space and radius; the axis in view space; the HDR colour.
    std::array<std::array<float, 4>, kMaxBeamLamps> position{}, axis{}, colour{};
};

// How far a direction lies inside a beam (1 on its axis, 0 outside), as the effect lighting
// measures a cone's soft edge.
using ConeFalloff = float (*)(const Vec3& axis, float spread, const Vec3& direction);

// The glare discs of the first four beams with a flash whose disc the eye sees from inside
// the beam, no nearer than 0.3 m; lookLights is the look's "lights".
void lampArrays(std::span<const LightCone> cones, const Mat4& view, const Vec3& eye, float lookLights,
                ConeFalloff falloff, LampArrays& out);

// The frame's values the two draws read.
struct BeamFrame {
    Mat4 view, projection;
    GLuint sceneDepth = 0;
    int width = 1, height = 1;
    float time = 0;
    bool fog = false;
    float fogStart = 0, fogEnd = 0;
};

class LightBeams {
public:
    void setUp(gl::Program* cone, gl::Program* lamp, GLuint emptyVertexArray) {
        cone_ = cone;
        lamp_ = lamp;
        vao_ = emptyVertexArray;
    }
    bool ready() const { return cone_ && cone_->id && lamp_ && lamp_->id; }
    // Each draws additively into the bound target at the render size and restores blending
    // off, depth test and writes on and back-face culling on; false when nothing was drawn.
    bool drawCones(const ConeArrays& cones, const BeamFrame& frame);
    bool drawLamps(const LampArrays& lamps, const BeamFrame& frame);

private:
    void begin(const BeamFrame& frame) const;
    void end() const;
    gl::Program* cone_ = nullptr;
    gl::Program* lamp_ = nullptr;
    GLuint vao_ = 0;
};

} // namespace vorn::remastered
