#pragma once
// The modern pipeline's own per-draw work, as the scene drawing asks for it through
// SceneServices: the material uniforms of a draw (the lighting model, the classic colour and
// alpha rules, the physically based factors, the special looks, the textures and the blend
// state), the field, sway and morph uniforms, the lights of a draw, a lamp's glow, the
// near-fade class and the relief depth; the material sets, grass fields and the simplified
// meshes of large characters come from the libraries.
//
// How the frame uses it: the frame driver makes one FrameServices for its pipeline and hands
// it over with ModernPipeline::setServices before the first frame. What is not per-draw work
// of the pipeline itself (the screen-space ambient occlusion traced from the depth prepass,
// the overlay's restyling rules) is forwarded to the partner given with setPartner; without
// one there is no traced occlusion (the scene binds the white texture) and no restyling.
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "remastered/pipeline/scene_services.h"
#include "remastered/pipeline/shading_frame.h"

namespace vorn::remastered {

class ModernPipeline;
struct FrameLight;

// The values of the switches the material set-up reads once.
struct MaterialLooks {
    std::array<float, 4> eye{1, 0.0012f, 4, 1}; // VORN_EYE_LOOK ("old": the first becomes 0)
    std::array<float, 4> leaf{1, 1, 1, 1};      // VORN_LEAF_LOOK's look values
    float leafFold = 1;                         // and its fold
    bool oldEyeOcclusion = false;               // VORN_EYE_OCC "old"
    bool gems = true;                           // VORN_GEM not starting with "0"

    static MaterialLooks fromEnvironment();
    // The two texts' readings: "old" or up to four numbers; one to five numbers (one alone
    // fills all four look values and the fold).
    static std::array<float, 4> parseEyeLook(const char* text);
    static void parseLeafLook(const char* text, std::array<float, 4>& look, float& fold);
};

// The emissive factor of a blinking (mode 1) or flickering (mode 2) part at time t.
float partGlowFactor(int mode, float period, float on, float low, float time);

// The reflectance model of a draw: roughness, metallic, specular factor, environment strength.
struct Reflectance {
    float roughness = 0.75f, metallic = 0, specular = 0.5f, environment = 0;
};
Reflectance reflectanceOf(const MeshMaterial& m, bool chromeTitle, bool alphaTested, bool mainViewWithProbe);

// The frame lights that light an instance, best first, at most 64: every directional light,
// then the others whose reach touches the instance's sphere, by their fall-off at the sphere
// times their brightness (without the flicker); how many. scores may be null.
int drawLights(const std::vector<FrameLight>& lights, const render::MeshInstance& instance, int* indices,
               float* scores);

class FrameServices : public SceneServices {
public:
    explicit FrameServices(ModernPipeline& pipeline);

    // What is forwarded: the traced occlusion and the overlay's restyling.
    void setPartner(SceneServices* partner) { partner_ = partner; }
    // The foliage pass of the draw of instances (0 outside the foliage passes, 1 and 2 inside).
    void setFoliagePass(int pass) { foliagePass_ = pass; }
    // The stage-title scene's chrome is being drawn.
    void setChromeTitle(bool on) { chromeTitle_ = on; }
    // The share of its alpha a draw keeps (uAlphaScale).
    void setAlphaScale(float scale) { alphaScale_ = scale; }
    // The frame's override that draws without fog.
    void setFogOff(bool off) { fogOff = off; }
    // Where a texture's material set comes from: the material library unless replaced.
    std::function<const MaterialSet*(const gl::Texture*)> materialSets;

    bool setMaterialUniforms(gl::Program& program, const render::RenderWorld& world, const MeshMaterial& m,
                             const scene::GpuMesh* part) override;
    void setSwayUniforms(gl::Program& program, const render::MeshInstance& instance, bool noSway) override;
    void setMorph(gl::Program& program, const render::MeshInstance& instance) override;
    void setFieldUniforms(gl::Program& program, bool bake) override;
    int lightsForDraw(const render::MeshInstance& instance, int* indices, float* scores) override;
    const LampGlow* bulbLightOf(const render::MeshInstance& instance) override;
    float nearFadeClass(const render::MeshInstance& instance, bool character) override;
    float parallaxDepthOf(const MeshMaterial& m, const scene::GpuMesh* part) override;

    const MaterialSet* materialSetOf(const gl::Texture* texture) override;
    const GrassField* grassFor(const scene::GpuMesh* part) override;
    const SimplifiedRef* characterLodFor(const scene::GpuMesh& part) override;
    const SimplifiedRef* shadowProxyFor(const scene::GpuMesh& part) override;

    void ambientOcclusion(const render::RenderWorld& world, int width, int height) override;
    GLuint ambientOcclusionTexture() override;

    bool splitPanelBar(const Quad2D& quad, std::vector<Quad2D>& list) override;
    void restyleMenuText(std::vector<Quad2D>& list) override;
    void groupQuadRows(std::vector<Quad2D>& list) override;

    // A skinned draw's corrective weights with the previous frame's palette too (uMorphPrev).
    void setMorph(gl::Program& program, const render::MeshInstance& instance, const Mat4* previousPalette) override;
    const MaterialLooks& looks() const { return looks_; }

private:
    ModernPipeline& pipeline_;
    SceneServices* partner_ = nullptr;
    MaterialLooks looks_;
    int foliagePass_ = 0;
    bool chromeTitle_ = false;
    float alphaScale_ = 1;
    bool fogOff = false;
    // VORN_ORIGINAL_DRAWS: the (scene mode, reason, GL texture) drawn as the original, told once.
    std::set<std::tuple<int, int, GLuint>> originalsTold_;
    void tellOriginalDrawn(const MeshMaterial& material, bool lit, SceneMode mode);
    // The morph trace: per mesh the last two weights logged.
    std::unordered_map<const scene::GpuMesh*, std::array<float, 2>> morphLogged_;
};

} // namespace vorn::remastered
