#pragma once
// A stand-in for the modern pipeline's frame driver: it fills the placed instances, sets the
// frame lights and the shading uniforms on every scene program variant the main view may use,
// and draws instance lists (and grass) into the scene targets. Its services give each draw a
// plain material set-up (the classic material's colour, alpha and blend rules, no material
// sets), every frame light, no sway and no near fade; the simplified meshes are the pipeline's. Small meshes are made here: a cube, a
// bar skinned to two bones, a textured quad, a ground patch with a grass field.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gl/buffer.h"
#include "gl/texture.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/pipeline_utilities.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/test_support.h"

namespace vorn::test {

// A mesh part with its own GL objects.
struct TestMesh {
    scene::GpuMesh part;
    gl::VertexArray vertexArray;
    gl::Buffer vertices, indices;
};

std::unique_ptr<TestMesh> makeMesh(const std::string& name, const std::vector<scene::ModelVertex>& vertices,
                                   const std::vector<uint32_t>& indices, bool skinned = false);
// A unit cube about the origin (side 1), 24 vertices with their face normals.
std::unique_ptr<TestMesh> makeCube();
// A bar along x from -1 to 1 (0.3 thick), its vertices on bone 0 left of -0.2, on bone 1 right
// of 0.2 and blended between.
std::unique_ptr<TestMesh> makeSkinnedBar();
// A square in the x-y plane (side 2, facing -z), texture coordinates 0..1.
std::unique_ptr<TestMesh> makeQuad(const std::string& name);
// A ground square in the x-z plane (side 2 x half), facing up.
std::unique_ptr<TestMesh> makeGround(float half);

// An RGBA texture from a function of (u, v) (mipmapped, repeating).
std::unique_ptr<gl::Texture> makeTexture(const std::string& name, int size,
                                         const std::function<std::array<uint8_t, 4>(float, float)>& texel);

// A grass field of blades on the ground square (half side), in cells of cellSize.
struct TestGrass {
    remastered::GrassField field;
    GLuint buffer = 0, vertexArray = 0;
    ~TestGrass();
};
std::unique_ptr<TestGrass> makeGrass(float half, float cellSize, int bladesPerCell, float height);

class HarnessServices : public remastered::SceneServices {
public:
    explicit HarnessServices(remastered::ModernPipeline& pipeline) : pipeline_(pipeline) {}
    bool setMaterialUniforms(gl::Program& program, const render::RenderWorld& world, const MeshMaterial& m,
                             const scene::GpuMesh* part) override;
    void setSwayUniforms(gl::Program& program, const render::MeshInstance&, bool) override {
        program.setFloat("uSway", 0);
        program.setVec4("uRotorSway", 0, 0, 0, 0);
    }
    void setMorph(gl::Program& program, const render::MeshInstance&) override { program.setVec2("uMorph", 0, 0); }
    void setFieldUniforms(gl::Program& program, bool) override;
    int lightsForDraw(const render::MeshInstance& instance, int* indices, float* scores) override;
    const remastered::LampGlow* bulbLightOf(const render::MeshInstance&) override { return nullptr; }
    float nearFadeClass(const render::MeshInstance&, bool) override { return nearClass; }
    float parallaxDepthOf(const MeshMaterial&, const scene::GpuMesh*) override { return 0; }
    const remastered::MaterialSet* materialSetOf(const gl::Texture*) override { return nullptr; }
    const remastered::GrassField* grassFor(const scene::GpuMesh* part) override {
        return part == grassGround ? grassField : nullptr;
    }
    // The pipeline's own level 1 and shadow proxy of a heavy skinned part.
    const remastered::SimplifiedRef* characterLodFor(const scene::GpuMesh& part) override {
        return pipeline_.characterLodFor(part);
    }
    const remastered::SimplifiedRef* shadowProxyFor(const scene::GpuMesh& part) override {
        return pipeline_.shadowProxyFor(part);
    }
    void ambientOcclusion(const render::RenderWorld&, int, int) override { ++occlusionPasses; }
    GLuint ambientOcclusionTexture() override { return 0; }
    bool splitPanelBar(const Quad2D&, std::vector<Quad2D>&) override { return false; }
    void restyleMenuText(std::vector<Quad2D>&) override {}
    void groupQuadRows(std::vector<Quad2D>&) override {}

    const scene::GpuMesh* grassGround = nullptr;
    const remastered::GrassField* grassField = nullptr;
    GLuint dirtTexture = 0; // the white texture when 0
    float nearClass = -1;   // every instance's near-fade class
    int occlusionPasses = 0;
    int materialCalls = 0;

private:
    remastered::ModernPipeline& pipeline_;
};

// The pipeline, its services and one frame's drawing into the scene targets at 640 x 360.
class SceneHarness {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    SceneHarness();
    bool ok() const { return ok_; }
    remastered::ModernPipeline& pipeline() { return *pipeline_; }
    HarnessServices& services() { return *services_; }
    render::RenderWorld& world() { return world_; }

    // The camera at eye looking at target (60 degrees, 640 x 360).
    void lookFrom(const Vec3& eye, const Vec3& target);
    // Places the world's instances as they are (each its own object) and culls them.
    void place();
    // The frame lights from the world's lights, the shading frame's values, one scene pass of
    // the opaque list (and the grass), the see-through list after it.
    void draw(bool grass = false);
    // The first scene target read back and tone-mapped to 8 bits (c / (1 + c), display gamma).
    Picture picture();
    // The same picture's raw colour of a pixel (from the top), linear.
    std::array<float, 4> colourAt(int x, int y);

private:
    std::unique_ptr<TempDir> root_;
    std::unique_ptr<remastered::ModernPipeline> pipeline_;
    std::unique_ptr<HarnessServices> services_;
    render::RenderWorld world_;
    bool ok_ = false;
};

// A mesh instance of a test mesh with its material, at a world matrix.
render::MeshInstance meshInstance(const TestMesh& mesh, const MeshMaterial& material, const Mat4& world = Mat4{});
// A dynamic mesh of the vertices and 16-bit indices given (they must outlive it).
render::DynamicMesh dynamicMesh(const MeshMaterial& material, std::span<const render::DynamicVertex> vertices,
                                std::span<const uint16_t> indices, render::EffectKind kind, render::DrawPass pass,
                                const Vec3& position);

// A GL test whose cases each draw through a fresh harness.
class SceneHarnessTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        harness_ = std::make_unique<SceneHarness>();
        ASSERT_TRUE(harness_->ok());
    }
    void TearDown() override {
        harness_.reset();
        GlTest::TearDown();
    }
    remastered::ModernPipeline& pipeline() { return harness_->pipeline(); }
    render::RenderWorld& world() { return harness_->world(); }
    // A frame's scene work up to the scene targets, bound at w x h and cleared to black with
    // every target drawn to: the instances placed and culled, the frame lights uploaded and
    // the palettes begun.
    void beginSceneTargets(int w, int h) {
        remastered::ModernPipeline& p = pipeline();
        p.placeInstances(world());
        p.cull(world());
        p.nearFade(world());
        p.clearFrameLights();
        for (const render::SceneLight& l : world().lights) p.addLight(l, true);
        p.uploadFrameLights({});
        p.palettes().beginFrame();
        remastered::SceneTargets& t = p.sceneTargets();
        ASSERT_TRUE(t.resize(w, h));
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        glViewport(0, 0, w, h);
        remastered::drawToAllTargets();
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    std::unique_ptr<SceneHarness> harness_;
};

// Compares with the reviewed reference picture of that name (tests/remastered/pipeline/
// reference), or writes it when VORN_UPDATE_REFERENCE is set; the frame is also written to
// the build folder to look at.
void expectMatchesReference(const Picture& picture, const std::string& name);

} // namespace vorn::test
