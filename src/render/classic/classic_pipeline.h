#pragma once
// The pipeline that draws the 2001 game's look from the 2001 assets: the Direct3D 7
// fixed-function model emulated by one program, "classic.mesh". A frame is the 3D scene in
// passes, the 2D overlay, a second 3D layer over the overlay, then brightness and contrast.
#include <vector>

#include <GL/glew.h>

#include "gl/buffer.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "render/gamma_pass.h"
#include "render/overlay_pass.h"
#include "render/world/pipeline.h"

namespace vorn::render {

// The alpha-test reference a material draws with: with the 16-bit texture alpha emulation
// at least 16/255, so texels that the 2001 game's 16-bit textures made fully transparent
// fail the test.
float classicAlphaRef(const ClassicMaterial& material, bool emulate16BitTextureAlpha);
// Whether a draw filters its texture by alpha (transparent texels lend no colour to the
// edges): a texture without mip levels whose alpha is used for blending or the test.
bool classicAlphaWeighted(const ClassicMaterial& material, const gl::Texture* drawn);
// The texture a material draws under this pipeline: the 2001 texture when the material's
// texture links to one.
const gl::Texture* classicTexture(const ClassicMaterial& material);

class ClassicPipeline : public IRenderPipeline {
public:
    static constexpr int kMaxLights = 8;
    static constexpr int kMaxBones = 64;
    static constexpr GLsizeiptr kStreamVertexBytes = 65536;
    static constexpr GLsizeiptr kStreamIndexBytes = 16384;

    ~ClassicPipeline() override;
    bool init() override;
    void render(const RenderWorld& world, int width, int height) override;
    const char* name() const override { return "classic"; }

    // The steps of a frame; each expects "classic.mesh" in use.
    void setCamera(const Camera& camera);
    // The first eight enabled lights in list order.
    void setLights(const std::vector<const SceneLight*>& lights);
    void setMaterial(const RenderWorld& world, const ClassicMaterial& material, bool textureAllowed, float opacity);
    void drawInstances(const RenderWorld& world, const std::vector<MeshInstance>& list, DrawPass pass);
    void drawDynamicMeshes(const RenderWorld& world, DrawPass pass);
    void drawTopLayer(const RenderWorld& world);

    GLsizeiptr streamVertexBytes() const { return streamVertices_.size; }
    GLsizeiptr streamIndexBytes() const { return streamIndices_.size; }
    int lightsSet() const { return lightsSet_; }

    // Alpha tests at least at 16/255, as the 2001 game's 16-bit textures cut their edges.
    bool emulate16BitTextureAlpha = true;

private:
    // Every uniform of "classic.mesh", looked up once after the program is built.
    struct Uniforms {
        GLint world, view, proj, cameraPos, skinned, bones, hasColor, hasNormal;
        GLint lighting, specularEnable, sphereMap, globalAmbient;
        GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower;
        GLint lightCount, lightType, lightDiffuse, lightSpecular, lightAmbient, lightPos, lightDir, lightAtt, lightSpot;
        GLint tex0, tex1, colorOp, alphaSource, textureFactor, alphaTest, alphaRef, alphaScale;
        GLint fogEnable, fogColor, fogRange;
    };
    // "classic.mesh" built once for each way a draw samples: without a texture, with
    // texture() or with the alpha-weighted filter for the materials that ask for it, each of
    // the two with or without the detail texture. A software rasteriser runs both sides of a
    // branch on a uniform for every fragment, so what a draw does not sample is left out of
    // its program. Uniform values belong to a program, so the frame's own ones are set in
    // every variant and each keeps the bone palette it was last sent.
    struct Variant {
        gl::Program program;
        Uniforms u{};
        const Mat4* palette = nullptr; // the palette last uploaded to it in this frame
        int paletteCount = 0;
    };
    static void resolveUniforms(Variant& v);
    void useVariant(Variant& v);
    // The variant that draws the material with that texture (null: none), made current.
    void useVariantFor(const ClassicMaterial& material, const gl::Texture* texture);
    // Where a dynamic mesh's vertices and indices lie in the stream buffers; -1 for a
    // record that is not drawn.
    struct Placement {
        GLintptr vertexAt = -1;
        GLintptr indexAt = -1;
    };
    // The frame's dynamic meshes, every pass's, one after another in the stream buffers,
    // written in one go when the first pass draws: each store is given up (orphaned) for a
    // new one, so that nothing waits for the frame before; a frame that needs more than a
    // store holds makes it twice what the frame needs.
    void placeDynamicMeshes(const RenderWorld& world);
    static bool fill(gl::Buffer& buffer, GLsizeiptr bytes, const std::vector<DynamicMesh>& list,
                     const std::vector<Placement>& placements, bool vertices);
    void gatherLights(const std::vector<SceneLight>& first, const std::vector<SceneLight>* second);
    // Where the frame is drawn (the gamma pass decides), the 2D list over it, and the
    // picture settings at the end.
    void beginFrame(const RenderWorld& world, int width, int height);
    void drawOverlay(const RenderWorld& world, int width, int height);
    void finishFrame(const RenderWorld& world, int width, int height);

    static constexpr int kVariants = 5;
    // Untextured, texture(), alpha-weighted, texture() and detail, alpha-weighted and detail.
    Variant variants_[kVariants];
    Variant* current_ = &variants_[0];
    const Uniforms* u_ = &variants_[0].u;
    GammaPass gamma_;
    OverlayPass overlay_;
    gl::VertexArray streamArray_;
    gl::Buffer streamVertices_;
    gl::Buffer streamIndices_;
    std::vector<Placement> placements_;        // one per dynamic mesh of the world, reused
    bool placed_ = false;                      // this frame's records are in the stream
    std::vector<const SceneLight*> lightList_; // pointers into the world, reused every frame
    int lightsSet_ = 0;
};

// The classic pipeline with the player's "emulate16BitTextureAlpha"; init is the caller's.
std::unique_ptr<IRenderPipeline> makeClassicPipeline(const Settings& settings);

} // namespace vorn::render
