#pragma once
// The lens flares of the beams that face the camera: a glare with a white-hot core and a
// six-bladed starburst, a horizontal streak, a faint iris ring and a row of hexagonal and disc
// ghosts along the line from the lamp through the screen's centre. Each flare is hidden as
// much as the scene covers the lamp's lens (taps of the depth round it, on the GPU), dims in
// the distance fog and follows the look's flare values.
#include <array>
#include <span>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/program.h"

namespace vorn::remastered {

inline constexpr int kMaxFlares = 8;
inline constexpr int kFlareElements = 11;

// One lamp that may flare, as the beam list gives it (world space).
struct FlareBeam {
    Vec3 apex, axis; // axis normalised
    Vec3 colour;
    float spread = 0; // tangent of the cone's half-angle
    float flash = 0, flashRadius = 0, flashAt = 0;
};

// The flares as the shader reads them: the lens in view space with the flare's strength, the
// colour (largest component at most 2) with the lens radius of the visibility taps.
struct FlareLenses {
    int count = 0;
    std::array<std::array<float, 4>, kMaxFlares> position{}, colour{};
};

// The cone's soft edge: 1 near the axis (unit), falling to 0 at 2.2 half-angles (atan of the
// spread) off it, for a unit direction.
using ConeWeight = float (*)(const Vec3& axis, float spread, const Vec3& direction);

// A beam's flare weight seen from the eye: 0 when its lamp (the apex moved to the flash
// offset) is within 0.3 m or the beam points away. With a flash the cone's edge at the
// direction to the eye, squared; without, m^3 / (d^2 / 225 + 1), m the cosine off the axis and
// d the distance.
float flareWeight(const FlareBeam& beam, const Vec3& eye, ConeWeight cone);

// The eight strongest flares of the beams (strongest first; weights of at most 0.001 left
// out), their lenses 0.05 m past the flash offset, through the view; strength = weight x the
// look's flare x its lights. Beams past the first 64 are not looked at.
FlareLenses flareLenses(std::span<const FlareBeam> beams, const Mat4& view, const Vec3& eye, float flare,
                        float lights, ConeWeight cone);

struct FlareLook {
    float size = 1, streak = 1, ghosts = 1;
};

struct FlareFrame {
    Mat4 projection;
    const FlareLenses* lenses = nullptr;
    FlareLook look;
    bool fog = false;
    float fogStart = 0, fogEnd = 0;
    GLuint sceneDepth = 0;
    int width = 1, height = 1;
};

class LensFlares {
public:
    void setUp(gl::Program* program, GLuint emptyVertexArray) {
        program_ = program;
        emptyVertexArray_ = emptyVertexArray;
    }
    bool ready() const { return program_ && program_->id; }
    // Adds the flares to the target the caller has bound; afterwards blending is off and the
    // depth test, depth writes and culling are on. False without the program.
    bool draw(const FlareFrame& frame);

private:
    gl::Program* program_ = nullptr;
    GLuint emptyVertexArray_ = 0;
};

} // namespace vorn::remastered
