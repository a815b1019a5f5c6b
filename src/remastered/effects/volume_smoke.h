#pragma once
// The volumetric dust and smoke over the scene: blast rings running out along the ground,
// the columns climbing out of explosions, the wrecks' plumes and the missiles' trails, all
// ray-marched in one half-resolution pass (each volume only over the ray's span inside its
// bound) and brought up over the HDR colour with a depth-aware upsampling.
#include <array>
#include <cstdint>
#include <span>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/framebuffer.h"
#include "gl/program.h"

namespace vorn::remastered {

// What reaches the march at most.
inline constexpr int kMaxSmokeBlasts = 8;
inline constexpr int kMaxSmokePlumes = 8;
inline constexpr int kMaxTrailPieces = 16;
inline constexpr int kMaxSmokeLamps = 8;

// The four kinds the march knows, and its steps over one volume's span.
enum class SmokeKind : uint8_t { Ring, Column, Plume, Trail };
int smokeSteps(SmokeKind kind);

// The look of the pass (the defaults; the pipeline replaces each tuple from its switch once:
// VORN_WAVE_LOOK, VORN_COLUMN_LOOK, VORN_WAVE_RING, VORN_PLUME_LOOK, VORN_PLUME_WIDTH and
// VORN_TRAIL_LOOK).
struct SmokeLook {
    std::array<float, 4> look{0.6f, 0.6f, 0.06f, 2.0f};   // density factor, albedo, veil, fire glow
    std::array<float, 4> column{1.5f, 1.0f, 1.0f, 0.5f};  // density, albedo, fire glow, reach
    std::array<float, 2> ring{0.33f, 0.11f};              // explosion ring density, blow ring density
    std::array<float, 4> plume{0.5f, 1.0f, 2.2f, 0.4f};   // density per metre, albedo, height, rise
    std::array<float, 2> plumeWidth{0.15f, 0.16f};        // radius at the source, widening per metre
    std::array<float, 4> trail{7.0f, 1.0f, 3.2f, 0.42f};  // density per metre, albedo, life, widening
};

// The blast arrays of one frame: centre and age; size, seed, ground and density (negative for
// a blow's or a rotor ring's); the light 1 m above it.
struct SmokeBlasts {
    int count = 0;
    std::array<std::array<float, 4>, kMaxSmokeBlasts> blasts{}, info{};
    std::array<Vec3, kMaxSmokeBlasts> light{};
    // Appends one; false (nothing written) when eight are there.
    bool add(const Vec3& centre, float age, float size, float seed, float ground, float density, const Vec3& light);
};

// A missile's trail as the smoke reads it.
struct SmokeTrail {
    Vec3 launcher, nozzle; // where it was fired, where the missile is or ended
    float age = 0;         // since launch
    float young = 0;       // the age of the freshest smoke at the nozzle
    bool ended = false;
};

struct TrailPieces {
    int count = 0;
    // Old end and its age; young end and its age; (reaches the launcher, is the nozzle
    // piece, flame glow, distance from the launcher to the old end).
    std::array<std::array<float, 4>, kMaxTrailPieces> a{}, b{}, c{};
};

// Cuts the trails, in order, at the smoke ages 0.12, 0.45 and 1.3 s into at most 16 pieces; a
// trail whose freshest smoke has outlived the trail life, or that holds a value that is not a
// finite number, gives none. Returns the count.
int smokeSources(std::span<const SmokeTrail> trails, float trailLife, TrailPieces& out);

// The most samples a ray can take through the volumes the march would enter (what the caps
// allow of the given counts): 28 for each blast's ring and for each explosion's column while
// the column density is above 0, 20 for each plume of strength above 0 while the plume
// density is above 0, 16 for each trail piece.
struct SmokeVolumes {
    int rings = 0, columns = 0, plumes = 0, trails = 0;
    int steps() const;
};
SmokeVolumes smokeVolumes(const SmokeBlasts& blasts, std::span<const float> plumeStrengths, float plumeDensity,
                          float columnDensity, int trailPieces);

// The half-resolution side of a render side.
inline int smokeSide(int full) { return full / 2 > 1 ? full / 2 : 1; }

// The trail lamps of the frame, as the pipeline's trail lighting gives them.
struct SmokeTrailLamps {
    int count = 0;
    const std::array<float, 4>*position = nullptr, *attenuation = nullptr, *direction = nullptr;
    const Vec3* colour = nullptr;
    Vec3 sky;
};

// Everything one draw reads.
struct VolumeSmokeFrame {
    Mat4 view, projection;
    Vec3 eye, ambient;
    GLuint sceneDepth = 0;
    int width = 1, height = 1; // the render size
    uint32_t frame = 0;
    float time = 0;
    float waveSmoke = 5; // at least 0.01
    const SmokeLook* look = nullptr;
    const SmokeBlasts* blasts = nullptr;
    int plumeCount = 0; // of the arrays below, at most 8
    const std::array<float, 4>* plumes = nullptr;
    const Vec3* plumeLight = nullptr;
    const TrailPieces* trails = nullptr;
    SmokeTrailLamps trailLamps;
    int lampCount = 0;
    const std::array<std::array<float, 4>, 8>* lampPositions = nullptr;
    const std::array<std::array<float, 4>, 8>* lampColours = nullptr;
    bool fog = false;
    Vec3 fogColour;
    float fogStart = 0, fogEnd = 0;
};

class VolumeSmoke {
public:
    struct Setup {
        gl::Program *copy = nullptr, *march = nullptr, *composite = nullptr;
        GLuint noise = 0, emptyVertexArray = 0;
    };
    void setUp(const Setup& setup) { setup_ = setup; }
    bool ready() const;
    // Copies the depth and marches into the half-size target; false when there is nothing to
    // march or a target cannot be made (nothing drawn then). Leaves depth test, depth writes
    // and blending off.
    bool march(const VolumeSmokeFrame& frame);
    // Brings the march up over the full-size target the caller has bound: the scene times the
    // smoke's transmittance plus its light. Leaves blending off.
    void composite(const VolumeSmokeFrame& frame);
    const gl::Framebuffer& smokeTarget() const { return smoke_; }

private:
    Setup setup_;
    gl::Framebuffer smoke_, depthCopy_;
};

} // namespace vorn::remastered
