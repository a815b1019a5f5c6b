#pragma once
// What the scene drawing asks of the rest of the frame: the frame driver's per-draw set-up
// (material, sway, morph, field uniforms, the lights of a draw, a lamp's glow, the near-fade
// class, the relief depth), the libraries' answers (material sets, grass fields, simplified
// meshes), the ambient occlusion traced from the depth prepass, and the overlay's restyling
// rules. The frame driver gives the pipeline its implementation; tests give their own.
#include <vector>

#include <GL/glew.h>

#include "render/world/render_world.h"

namespace vorn::gl {
class Program;
class Texture;
} // namespace vorn::gl
namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::remastered {

struct GrassField;
struct LampGlow;
struct MaterialSet;
struct SimplifiedRef;

class SceneServices {
public:
    virtual ~SceneServices() = default;

    // The draw's material uniforms on the current scene program (textures, blend state, faces);
    // true when the draw uses a material set.
    virtual bool setMaterialUniforms(gl::Program& program, const render::RenderWorld& world, const MeshMaterial& m,
                                     const scene::GpuMesh* part) = 0;
    // Wind and rotor sway of a draw (none with noSway: the title view).
    virtual void setSwayUniforms(gl::Program& program, const render::MeshInstance& instance, bool noSway) = 0;
    // A skinned draw's pose-corrective weights (0 when none).
    virtual void setMorph(gl::Program& program, const render::MeshInstance& instance) = 0;
    // The same with the previous frame's weights (uMorphPrev) from its bones, for the motion
    // vectors; by default only this frame's.
    virtual void setMorph(gl::Program& program, const render::MeshInstance& instance, const Mat4* /*previousPalette*/) {
        setMorph(program, instance);
    }
    // The ambient-occlusion volume, dirt field and wetness of the current scene program.
    virtual void setFieldUniforms(gl::Program& program, bool bake) = 0;
    // Up to 64 frame lights for the instance, best first, with their scores; how many.
    virtual int lightsForDraw(const render::MeshInstance& instance, int* indices, float* scores) = 0;
    // The lamp whose bulb an emissive instance is, or none.
    virtual const LampGlow* bulbLightOf(const render::MeshInstance& instance) = 0;
    // 1 fades by its own front surface, 0 pixel by pixel, -1 never.
    virtual float nearFadeClass(const render::MeshInstance& instance, bool character) = 0;
    // The relief depth of a draw (0: no relief march).
    virtual float parallaxDepthOf(const MeshMaterial& m, const scene::GpuMesh* part) = 0;

    virtual const MaterialSet* materialSetOf(const gl::Texture* texture) = 0;
    virtual const GrassField* grassFor(const scene::GpuMesh* part) = 0;
    // A large character's level 1 and a skinned part's shadow proxy, or none.
    virtual const SimplifiedRef* characterLodFor(const scene::GpuMesh& part) = 0;
    virtual const SimplifiedRef* shadowProxyFor(const scene::GpuMesh& part) = 0;

    // The screen-space ambient occlusion from the depth the prepass laid, and its texture.
    virtual void ambientOcclusion(const render::RenderWorld& world, int width, int height) = 0;
    virtual GLuint ambientOcclusionTexture() = 0;

    // The overlay's restyling: a "panels1" bar replaced by its pieces (true when it was), the
    // menu texts and the credit rows restyled in place.
    virtual bool splitPanelBar(const Quad2D& quad, std::vector<Quad2D>& list) = 0;
    virtual void restyleMenuText(std::vector<Quad2D>& list) = 0;
    virtual void groupQuadRows(std::vector<Quad2D>& list) = 0;
};

} // namespace vorn::remastered
