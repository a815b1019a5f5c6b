#pragma once
// The blood the pipeline's blood field keeps, drawn: the sprays at wounds, the drops and the
// mist in the air as lit, depth-faded quads over the frame's colour after the scene (one
// vertex list, one draw), and the stains on the ground as instanced boxes whose fragments find
// the scene surface inside them and multiply the scene targets by a dark red that dries to
// brown (one instanced draw).
#include <array>
#include <functional>
#include <span>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "remastered/effects/effect_quads.h"
#include "remastered/effects/fight_records.h"
#include "remastered/effects/fx_files.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

inline constexpr float kBloodBurstSeconds = 0.4f; // a procedural burst's life
inline constexpr float kSplatDepthBelow = 0.45f, kSplatHeightAbove = 0.1f;
inline constexpr int kSplatFloats = 16;

// The four numbers of the wet blood's look: albedo scale, the thickness over which the red
// darkens, light wrap, translucency.
using BloodShade = std::array<float, 4>;
inline constexpr BloodShade kDefaultBloodShade{1.4f, 0.008f, 0.6f, 0.5f};

// A splat's strength at its age: in over 0.15 s, out between 14 s and 20 s.
float splatAlpha(float age);

class BloodDraw {
public:
    struct Setup {
        gl::Program* blood = nullptr;
        gl::Program* splat = nullptr;
        const gl::Texture* splashTexture = nullptr;
        SplashAtlas splash;       // splash.on: the atlas picture loaded
        bool oldLook = false;     // VORN_BLOOD_LOOK "old"
        BloodShade shade = kDefaultBloodShade;
        // The light at a point (colour and direction towards it), from the frame's lights.
        std::function<Vec3(const Vec3& point, Vec3& direction)> lightAt;
    };
    // What is in the air this frame.
    struct AirFrame {
        std::span<const BloodBurst> bursts;
        std::span<const BloodDrop> drops;
        const render::Camera* camera = nullptr;
        float time = 0;
        int width = 1, height = 1;
        Vec3 ambient;              // the frame's ambient (the light cap and the shader's ambient)
        Vec3 fogColour;
        float fogStart = 1e9f, fogEnd = 2e9f;
        GLuint depth = 0;          // the scene's depth texture
        GLuint environment = 0;    // a cube map, 0 none
    };
    // The stains; depth (and normals unless depthNormals) of the frame's depth prepass.
    struct SplatFrame {
        std::span<const BloodSplat> splats;
        const render::Camera* camera = nullptr;
        float time = 0;
        int width = 1, height = 1;
        GLuint depth = 0, normals = 0;
        bool depthNormals = false; // normals from the depth, characters kept out by the stencil
    };

    void setUp(Setup setup);
    bool splashMode() const { return setup_.splash.on && !setup_.oldLook && setup_.splashTexture; }
    // The quads of the bursts and particles as drawAir uploads them (kSplashFloats a vertex).
    void buildAir(const AirFrame& frame);
    const std::vector<float>& airVertices() const { return air_; }
    // Draws into the bound target at the frame's size; false when nothing was in the air.
    bool drawAir(const AirFrame& frame);
    // The splats' instances as drawSplats uploads them (kSplatFloats each; faded-out ones kept
    // with alpha 0 are left out).
    void buildSplats(std::span<const BloodSplat> splats, float time);
    const std::vector<float>& splatInstances() const { return instances_; }
    // Multiplies the bound scene targets by the stains; false when there were none.
    bool drawSplats(const SplatFrame& frame);

private:
    BloodLight lightAt(const Vec3& point, const Vec3& ambient) const;

    Setup setup_;
    std::vector<float> air_, instances_;
    gl::VertexArray airArray_, splatArray_;
    gl::Buffer airBuffer_, boxBuffer_, instanceBuffer_;
};

} // namespace vorn::remastered
