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

    // The steps of a frame. The camera and the lights are the frame's: every variant of
    // "classic.mesh" draws with them from then on.
    void setCamera(const Camera& camera);
    // The first eight enabled lights in list order.
    void setLights(const std::vector<const SceneLight*>& lights);
    void setMaterial(const RenderWorld& world, const ClassicMaterial& material, bool textureAllowed, float opacity);
    void drawInstances(const RenderWorld& world, const std::vector<MeshInstance>& list, DrawPass pass);
    void drawDynamicMeshes(const RenderWorld& world, DrawPass pass);
    void drawTopLayer(const RenderWorld& world);

    GLsizeiptr streamVertexBytes() const { return streamVertices_.size; }
    GLsizeiptr streamIndexBytes() const { return streamIndices_.size; }
    int lightsSet() const { return frame_.lightCount; }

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
    // "classic.mesh" built for each way a draw samples (the kinds: without a texture, with
    // texture() or with the alpha-weighted filter for the materials that ask for it, each of
    // the two with or without the detail texture) and each form of its fragment work: the
    // general combine of the material's colour operation, alpha source and alpha test or the
    // default modulate, with or without the vertex specular, with or without fog. A software
    // rasteriser runs both sides of a branch on a uniform for every fragment, so what a draw
    // does not need is left out of its program. The full form of each kind is built with the
    // pipeline (it also stands in for a form whose build fails); the others when a draw first
    // needs them. Uniform values belong to a program, so a variant takes the frame's camera,
    // lights and fog when it is first used after they change, and keeps the bone palette it
    // was last sent.
    enum Form : int { kCombine = 1, kSpecular = 2, kFog = 4, kFullForm = kCombine | kSpecular | kFog };
    static constexpr int kKinds = 5;
    static constexpr int kForms = 8;
    struct Variant {
        gl::Program program;
        Uniforms u{};
        bool tried = false;            // its build was attempted
        unsigned stamp = 0;            // the frame state it holds (0: none yet)
        const Mat4* palette = nullptr; // the palette last uploaded to it since then
        int paletteCount = 0;
    };
    // The frame's values that every variant is given: set once, sent to each variant on use.
    struct FrameState {
        Camera camera;
        Vec3 ambient, fogColor;
        float fogStart = 0, fogEnd = 0;
        int lightCount = 0;
        GLint lightType[kMaxLights];
        float lightDiffuse[kMaxLights * 4], lightSpecular[kMaxLights * 4], lightAmbient[kMaxLights * 4];
        float lightPos[kMaxLights * 3], lightDir[kMaxLights * 3], lightSpot[kMaxLights * 3];
        float lightAtt[kMaxLights * 4];
    };
    bool buildVariant(int kind, int form);
    static void resolveUniforms(Variant& v);
    // Makes the variant current and gives it the frame state it does not hold yet.
    void useVariant(Variant& v);
    void sendFrameState(); // to the current variant
    // The variant that draws the material with that texture (null: none), made current;
    // specular: the draw's vertices may carry a specular colour; fog: the draw is fogged.
    void useVariantFor(const ClassicMaterial& material, const gl::Texture* texture, bool specular, bool fog);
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
    void gatherLights(const RenderWorld& world, const std::vector<SceneLight>* second);
    // Where the frame is drawn (the gamma pass decides), the 2D list over it, and the
    // picture settings at the end.
    void beginFrame(const RenderWorld& world, int width, int height);
    void drawOverlay(const RenderWorld& world, int width, int height);
    void finishFrame(const RenderWorld& world, int width, int height);

    // Kind by kind (untextured, texture(), alpha-weighted, texture() and detail,
    // alpha-weighted and detail), form by form.
    Variant variants_[kKinds * kForms];
    Variant* current_ = nullptr; // the variant whose program is in use
    const Uniforms* u_ = &variants_[kFullForm].u;
    FrameState frame_{};
    unsigned frameStamp_ = 1; // changes with every change of frame_
    GammaPass gamma_;
    OverlayPass overlay_;
    gl::VertexArray streamArray_;
    gl::Buffer streamVertices_;
    gl::Buffer streamIndices_;
    std::vector<Placement> placements_;        // one per dynamic mesh of the world, reused
    bool placed_ = false;                      // this frame's records are in the stream
    std::vector<const SceneLight*> lightList_; // pointers into the world, reused every frame
};

// The classic pipeline with the player's "emulate16BitTextureAlpha"; init is the caller's.
std::unique_ptr<IRenderPipeline> makeClassicPipeline(const Settings& settings);

} // namespace vorn::render
