// The scene pass and the depth prepass over a small world on llvmpipe: a cube on a ground
// square, placed, culled and drawn through the pipeline's own services, the prepass's depth
// and normals read back, the dither mask's size and the wind's motion vectors.
#include <gtest/gtest.h>

#include "app/core/switches.h"
#include "gl/blend.h"
#include "remastered/pipeline/frame_services.h"
#include "scene_harness.h"

using namespace vorn;
using namespace vorn::test;
using namespace vorn::remastered;

namespace {

// Drives one lit world through the pipeline and judges it by pixels, draw counters and mask sizes
// read back. SetUp builds the world with the cube as instance 0 and the ground as instance 1, and
// hands the pipeline a FrameServices in place of the harness's services. Changes to the world's
// instances or lights must come before prepareFrame, which places, culls and uploads them and
// leaves the scene targets bound and cleared; the passes under test run after it. The depth and
// normal helpers count rows from the bottom, as GL does, while the harness's colourAt counts them
// from the top.
class ScenePass : public SceneHarnessTest {
protected:
    void SetUp() override {
        SceneHarnessTest::SetUp();
        services_ = std::make_unique<FrameServices>(pipeline());
        // The pipeline gets a raw pointer, services_ keeps the ownership. TearDown must therefore
        // clear the pointer before it destroys the object.
        pipeline().setServices(services_.get());
        cube_ = makeCube();
        ground_ = makeGround(4);
        cubeMaterial_.diffuse = {0.9f, 0.2f, 0.1f, 1};
        groundMaterial_.diffuse = {0.3f, 0.6f, 0.3f, 1};
        // Instances point at their mesh part and material, so both are fixture members that live
        // as long as the world is drawn.
        world().instances.push_back(meshInstance(*cube_, cubeMaterial_));
        // The cube has side 1 about the origin, so lowering the ground by 0.5 puts it exactly
        // under the cube's bottom face.
        world().instances.push_back(meshInstance(*ground_, groundMaterial_, translation({0, -0.5f, 0})));
        render::SceneLight sun;
        sun.type = render::LightType::Directional;
        // The direction is the way the light travels: down and towards +z. It reaches the ground
        // and the cube's -z face, the two surfaces the camera at z = -4 looks at.
        sun.direction = {0.3f, -1, 0.5f};
        sun.diffuse = {1, 1, 1, 1};
        world().lights.push_back(sun);
        harness_->lookFrom({0, 1.5f, -4}, {0, 0, 0});
    }
    // Runs before the fixture's members are destroyed, hence the explicit resets: the meshes' GL
    // objects have to go before the base class ends the harness and the GL test.
    void TearDown() override {
        pipeline().setServices(nullptr);
        services_.reset();
        cube_.reset();
        ground_.reset();
        SceneHarnessTest::TearDown();
    }
    // One frame's scene work up to the bound scene targets.
    void prepareFrame() {
        beginSceneTargets(kW, kH);
        // The clear needed every target as a draw buffer; drawing starts with the first one alone.
        drawToFirstTarget();
    }
    // Binds only the read framebuffer, so the draw target stays as it was. The starting value of
    // -1 lies outside the depth range 0..1 and can't pass for a depth if the read fails.
    float sceneDepthAt(int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pipeline().sceneTargets().framebuffer);
        float d = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
    float prepassDepthAt(int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pipeline().prepassTarget().framebuffer);
        float d = -1;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
        return d;
    }
    std::array<uint8_t, 4> prepassNormalAt(int x, int y) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pipeline().prepassTarget().framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        std::array<uint8_t, 4> c{};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, c.data());
        return c;
    }

    static constexpr int kW = SceneHarness::kWidth, kH = SceneHarness::kHeight;
    std::unique_ptr<FrameServices> services_;
    std::unique_ptr<TestMesh> cube_, ground_;
    MeshMaterial cubeMaterial_, groundMaterial_;
};

} // namespace

TEST_F(ScenePass, TheMainViewDrawsTheWorldInItsStages) {
    prepareFrame();
    int stages = 0;
    SceneStages st;
    st.drawSprites = [&](const render::RenderWorld&, int) { ++stages; };
    pipeline().setSceneStages(st);
    pipeline().renderScene(world(), world().camera, pipeline().placedInstances().instances, SceneMode::Main, kW, kH);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(stages, 3) << "the opaque and other sprites, and the see-through dynamics";
    EXPECT_EQ(pipeline().sceneMode(), SceneMode::Main);
    EXPECT_EQ(pipeline().fineNetDepthTexture(), 0u) << "no fine nets this frame";
    const Picture pic = harness_->picture();
    writePicture(std::filesystem::path(VORN_BINARY_DIR) / "scene_pass_main.png", pic);
    // The cube in the middle is red, the ground below it green, the sky above it black.
    const auto cube = harness_->colourAt(kW / 2, kH / 2);
    // White light keeps the material's ratio of red to green, 0.9 to 0.2 or 4.5, so a factor of 2
    // leaves room for other shading terms.
    EXPECT_GT(cube[0], cube[1] * 2) << "the red cube";
    const auto ground = harness_->colourAt(kW / 2, kH - 20);
    EXPECT_GT(ground[1], ground[0]) << "the green ground";
    const auto sky = harness_->colourAt(kW / 2, 5);
    EXPECT_LT(sky[0] + sky[1] + sky[2], 0.01f);
    // The title scene draws without the sprites.
    stages = 0;
    // The targets aren't cleared again, as only the sprite calls and the counters are checked from
    // here on.
    pipeline().renderScene(world(), world().camera, pipeline().placedInstances().instances, SceneMode::Title, kW, kH);
    EXPECT_EQ(stages, 0);
    EXPECT_EQ(pipeline().drawCounters(4).draws > 0, true) << "counted in the row of other views";
}

TEST_F(ScenePass, ThePrepassLaysTheDepthTheSceneDrawsAt) {
    prepareFrame();
    pipeline().renderScene(world(), world().camera, pipeline().placedInstances().instances, SceneMode::Main, kW, kH);
    pipeline().drawDepthPrepass(world().camera, kW, kH);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The middle pixel hits the cube's front face and row 20, near the bottom edge, the ground in
    // front of it.
    for (auto [x, y] : {std::pair{kW / 2, kH / 2}, std::pair{kW / 2, 20}}) {
        const float scene = sceneDepthAt(x, y), prepass = prepassDepthAt(x, y);
        // Rules out a match of two empty pixels: where nothing was drawn both depths would be the
        // cleared 1.0 and equal as well.
        EXPECT_LT(prepass, 1.0f) << x << "," << y;
        EXPECT_EQ(scene, prepass) << "equal depth: the scene may draw over the prepass with GL_EQUAL";
    }
    EXPECT_EQ(prepassDepthAt(kW / 2, kH - 5), 1.0f) << "the sky";
    // The cube's front face looks at the camera: its view normal points back along -z.
    const auto n = prepassNormalAt(kW / 2, kH / 2 - 10);
    // A byte near 128 stands for a zero component. The view looks along (0, -0.35, 0.94), so the
    // face's normal (0, 0, -1) has a view z of about -0.94, which packs to about 8.
    EXPECT_LT(n[2], 100) << "z of the view normal is negative";
    const auto clear = prepassNormalAt(kW / 2, kH - 5);
    EXPECT_EQ(clear[0], 128);
    EXPECT_EQ(clear[2], 0);
    EXPECT_GT(pipeline().drawCounters(1).draws, 0);
}

TEST_F(ScenePass, ADitheredInstanceIsLeftToThePrepassNormalProgram) {
    // Set before prepareFrame, because placing the instances is what carries the value to the
    // passes.
    world().instances[0].dither = 0.5f;
    prepareFrame();
    pipeline().renderScene(world(), world().camera, pipeline().placedInstances().instances, SceneMode::Main, kW, kH);
    pipeline().drawDepthPrepass(world().camera, kW, kH);
    // Half the cube's pixels are left by the 4 x 4 pattern: the ground shows through some.
    int holes = 0;
    // Sixteen neighbouring pixels cover the 4-pixel pattern four times. A pixel counts as a hole
    // when the prepass left it out and the scene pass drew it.
    for (int x = kW / 2 - 8; x < kW / 2 + 8; ++x) holes += prepassDepthAt(x, kH / 2) > sceneDepthAt(x, kH / 2) ? 1 : 0;
    EXPECT_EQ(holes, 0) << "both passes keep the same pixels of a dithered cube";
    float minDepth = 1, maxDepth = 0;
    for (int x = kW / 2 - 8; x < kW / 2 + 8; ++x) {
        minDepth = std::min(minDepth, prepassDepthAt(x, kH / 2 + 10));
        maxDepth = std::max(maxDepth, prepassDepthAt(x, kH / 2 + 10));
    }
    // The camera is level, so the front face has one depth all along a row; a spread between
    // nearest and farthest needs pixels where the cube was left out.
    EXPECT_LT(minDepth, maxDepth) << "the cube and, through its holes, the ground";
}

TEST_F(ScenePass, TheDitherMaskIsAQuarterOfTheViewRoundedUp) {
    prepareFrame();
    pipeline().resolveDither(kW, kH);
    EXPECT_FALSE(pipeline().ditherResolved()) << "nothing dissolves";
    // The instances are already placed, so the value goes straight into the placed copy; a change
    // to the world's instance would need another placing.
    pipeline().placedInstances().dither[0] = 0.5f;
    pipeline().resolveDither(1920, 1080);
    ASSERT_TRUE(pipeline().ditherResolved());
    EXPECT_EQ(pipeline().ditherMask().width, 480);
    EXPECT_EQ(pipeline().ditherMask().height, 270);
    // One pixel more in each direction starts a new mask texel: (1921 + 3) / 4 gives 481 and (1081
    // + 3) / 4 gives 271.
    pipeline().resolveDither(1921, 1081);
    EXPECT_EQ(pipeline().ditherMask().width, 481);
    EXPECT_EQ(pipeline().ditherMask().height, 271);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ScenePass, TheWindMovesOnlySwayingPlants) {
    MeshMaterial leaf;
    leaf.alphaTest = true;
    world().instances.push_back(meshInstance(*cube_, leaf, translation({1, 0, 0})));
    prepareFrame();
    // The result is the number of plants drawn. Only the leaf's material has the alpha test, so
    // the cube and the ground don't count.
    EXPECT_EQ(pipeline().drawWindVelocity(world()), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    SwitchOverride off(Switch::WindVelOff, "1");
    EXPECT_EQ(pipeline().drawWindVelocity(world()), 0);
}

TEST_F(ScenePass, InstancesWithoutAMeshOrMaterialAreDrawnAroundNotThrownOn) {
    render::MeshInstance bare;
    world().instances.push_back(bare);
    render::MeshInstance noMaterial = meshInstance(*cube_, cubeMaterial_);
    noMaterial.material = nullptr;
    world().instances.push_back(noMaterial);
    world().lights.push_back(render::SceneLight{}); // a light of no particular kind
    prepareFrame();
    EXPECT_NO_THROW(pipeline().renderScene(world(), world().camera, pipeline().placedInstances().instances,
                                           SceneMode::Main, kW, kH));
    EXPECT_NO_THROW(pipeline().drawDepthPrepass(world().camera, kW, kH));
    EXPECT_NO_THROW(pipeline().resolveDither(kW, kH));
    // With no alpha-tested material in the world there is no plant to draw, and the incomplete
    // instances must not be taken for one.
    EXPECT_EQ(pipeline().drawWindVelocity(world()), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
