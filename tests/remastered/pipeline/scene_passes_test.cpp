// The scene's smaller passes on llvmpipe: the shadow and light blocks the shading uniforms
// bind, the near layer, the overlay panels and the full-screen triangle.
#include <gtest/gtest.h>

#include "gl/blend.h"
#include "gl/draw_state_key.h"
#include "scene_harness.h"
#include "support/gl_test_support.h"

using namespace vorn;
using namespace vorn::test;
using remastered::ModernPipeline;
using remastered::SceneMode;

namespace {

// Sets pipeline state by hand, runs a single pass and checks what arrives on the GPU: uniforms,
// buffer bytes, pixels, draw counters and log lines. Tests that draw instances fill the world, aim
// the camera and call place before the pass, since the passes work on the placed and culled list.
// Tests of uniforms call useScene and then setShadingUniforms before they query the current scene
// program. Each test starts from a fresh harness, so counters and warnings given once begin anew.
class ScenePasses : public SceneHarnessTest {};

// For a uniform the program doesn't have, the location is -1 and GL leaves v untouched, so the
// result is -7, a value no test expects.
int uniformInt(GLuint program, const char* name) {
    GLint v = -7;
    glGetUniformiv(program, glGetUniformLocation(program, name), &v);
    return v;
}

} // namespace

TEST_F(ScenePasses, TheGridAndHaloMapsStayBoundWhetherTheyAreReadOrNot) {
    // A driver that keys its shader variants on the bound textures compiles one variant for
    // all these cases only when the grid's maps and the halos' depth copy are bound in each.
    GLuint array = 0, nodes = 0;
    // The two textures have different formats, which lets the key below show that each one sits on
    // its own unit.
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &array);
    glTextureStorage3D(array, 1, GL_RGBA16F, 4, 4, 2);
    glCreateTextures(GL_TEXTURE_2D, 1, &nodes);
    glTextureStorage2D(nodes, 1, GL_RGBA32F, 2, 2);
    remastered::ShadingFrame& f = pipeline().shadingFrame();
    f.gridArray = array;
    f.gridNodes = nodes;
    struct Case {
        const char* what;
        SceneMode mode;
        bool on;
        float mix;
    };
    // The cases vary what the shader reads (grid on or off, its mix, the kind of view) and leave
    // the textures alone, so the key must not change between them.
    const Case cases[] = {{"mixed in", SceneMode::Main, true, 1.0f},
                          {"baked, fading in", SceneMode::Main, true, 0.5f},
                          {"not baked yet", SceneMode::Main, false, 0.0f},
                          {"a probe's capture", SceneMode::Probe, true, 1.0f}};
    std::string first;
    for (const Case& c : cases) {
        f.gridOn = c.on;
        f.gridMix = c.mix;
        pipeline().useScene(false, false, false, false);
        pipeline().setShadingUniforms(c.mode, world().camera, 64, 64, false, false, false);
        const std::string key = gl::currentDrawStateKey(pipeline().sceneProgram().id).text();
        // The key writes GL's format enums in decimal: 34842 is GL_RGBA16F, the array made above,
        // 34836 is GL_RGBA32F, the node texture, and 33326 is GL_R32F, the depth copy.
        EXPECT_NE(key.find("unit 15 format=34842"), std::string::npos) << c.what << ": " << key;
        EXPECT_NE(key.find("unit 16 format=34836"), std::string::npos) << c.what << ": " << key;
        EXPECT_NE(key.find("unit 13 format=33326"), std::string::npos) << c.what << ": " << key;
        if (first.empty()) first = key;
        else EXPECT_EQ(key, first) << c.what;
    }
    // The shading frame holds bare GL names, so they are taken out before the textures are
    // deleted.
    f.gridArray = f.gridNodes = 0;
    glDeleteTextures(1, &array);
    glDeleteTextures(1, &nodes);
}

TEST_F(ScenePasses, MoreThan150ShadowViewsGiveTheShaderOnly150) {
    remastered::ShadingFrame& f = pipeline().shadingFrame();
    f.shadowViews = remastered::defaultShadowViews(200);
    // Marks each matrix with its own index, so that a matrix read back from the buffer tells which
    // view it came from.
    for (size_t i = 0; i < f.shadowViews.size(); ++i) f.shadowViews[i].viewProj.m[12] = float(i);
    f.atlasSize = 4096;
    pipeline().useScene(false, false, false, false);
    pipeline().setShadingUniforms(SceneMode::Main, harness_->world().camera, 640, 360, false, true, false);
    EXPECT_EQ(uniformInt(pipeline().sceneProgram().id, "uShadowCount"), 150);
    std::vector<float> m(16);
    glBindBuffer(GL_UNIFORM_BUFFER, pipeline().shared().shadowBuffer);
    // A matrix is 16 floats or 64 bytes, so the last view the shader gets, number 149, starts at
    // byte 9536.
    glGetBufferSubData(GL_UNIFORM_BUFFER, 149 * 64, 64, m.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    EXPECT_EQ(m[12], 149.0f);
    // A point lamp whose six faces would start at view 147 casts no shadow in the light block.
    render::SceneLight point;
    point.type = render::LightType::Point;
    point.position = {0, 2, 0};
    point.range = 5;
    pipeline().clearFrameLights();
    pipeline().addLight(point, true);
    // Six faces from 147 would take views 147 to 152, past the last one, 149; 144 is the highest
    // start that fits. It is set after addLight and before the upload, which writes the light
    // block.
    pipeline().frameLights().lights[0].shadowView = 147;
    pipeline().uploadFrameLights({});
    std::vector<float> record(20);
    glBindBuffer(GL_UNIFORM_BUFFER, pipeline().shared().lightBuffer);
    glGetBufferSubData(GL_UNIFORM_BUFFER, 0, 80, record.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    // The light's record is 20 floats (80 bytes); float 18 carries its shadow view, with -1 for
    // none.
    EXPECT_EQ(record[18], -1.0f);
    // Without shadows the count is 0 and the occlusion slot -1.
    pipeline().setShadingUniforms(SceneMode::Main, harness_->world().camera, 640, 360, false, false, false);
    EXPECT_EQ(uniformInt(pipeline().sceneProgram().id, "uShadowCount"), 0);
    EXPECT_EQ(uniformInt(pipeline().sceneProgram().id, "uOcclusionSlot"), -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ScenePasses, TheNearLayerHoldsTheFadingPropsDepthNumberAndHoles) {
    auto cube = makeCube();
    auto quad = makeQuad("test/leaf:leaf");
    auto texture = makeTexture("leaf.tga", 64, [](float u, float v) -> std::array<uint8_t, 4> {
        return {60, 170, 40, uint8_t(std::hypot(u - 0.5f, v - 0.5f) < 0.2f ? 0 : 255)}; // a hole in the middle
    });
    MeshMaterial grey, leaf;
    leaf.texture = texture.get();
    leaf.alphaTest = true;
    leaf.blend = gl::BlendMode::Alpha;
    leaf.twoSided = true;
    render::RenderWorld& world = harness_->world();
    render::MeshInstance c = meshInstance(*cube, grey, translation({-1, 0, 0}));
    world.instances.push_back(c);
    render::MeshInstance l =
        meshInstance(*quad, leaf, multiply(scaling({0.6f, 0.6f, 0.6f}), translation({1.2f, 0, 0})));
    world.instances.push_back(l);
    harness_->lookFrom({0, 0, -3}, {0, 0, 0});
    harness_->place();
    // No prop the near fade reaches: nothing drawn, the layer off.
    pipeline().drawNearLayer(world, 640, 360);
    EXPECT_FALSE(pipeline().nearLayerReady());
    harness_->services().nearClass = 1;
    // place ran while the services still gave class -1, so the placed classes are overwritten
    // here, one for each of the two instances.
    pipeline().placedInstances().nearFade.assign(2, 1);
    pipeline().drawNearLayer(world, 640, 360);
    ASSERT_TRUE(pipeline().nearLayerReady());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, pipeline().nearLayer().framebuffer);
    // Takes y from the top and flips it for GL: the view's middle row, 180, is read as row 179.
    // GL_RG fills only the first two floats, depth and object number.
    auto at = [](int x, int y) {
        float px[4] = {};
        glReadPixels(x, 359 - y, 1, 1, GL_RG, GL_FLOAT, px);
        return std::array<float, 2>{px[0], px[1]};
    };
    const Mat4 viewProj = multiply(world.camera.view, world.camera.projection);
    // Turns a world point into a pixel counted from the top left, so the reads follow the camera
    // and not fixed coordinates. A point on the view axis has x and y of 0 and lands on (320,
    // 180).
    auto screen = [&](const Vec3& p) {
        const Vec3 n = transformPoint(viewProj, p);
        return std::array<int, 2>{int((n.x * 0.5f + 0.5f) * 640), int((0.5f - n.y * 0.5f) * 360)};
    };
    const auto cubeAt = screen({-1, 0, -0.5f});
    const auto cubePx = at(cubeAt[0], cubeAt[1]);
    // The camera stands at z = -3 and the cube's front face at z = -0.5, which makes 2.5.
    EXPECT_NEAR(cubePx[0], 2.5f, 0.05f); // the front face's eye depth
    // The number is the instance's index plus one: 1 for the cube, 2 for the leaf.
    EXPECT_EQ(cubePx[1], 1.0f);          // its object number
    const auto leafAt = screen({1.2f, 0, 0});
    // The alpha test drops the hole's texels, so the layer keeps its very large empty depth there.
    EXPECT_GT(at(leafAt[0], leafAt[1])[0], 1e8f) << "the leaf's hole";
    // The scaled quad is 1.2 wide, so 0.4 from its centre is 0.33 in texture coordinates: outside
    // the hole's radius of 0.2 and inside the edge at 0.5.
    const auto leafEdge = screen({1.2f + 0.4f, 0, 0});
    EXPECT_EQ(at(leafEdge[0], leafEdge[1])[1], 2.0f);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The scene programs read it through uNearLayerOn.
    pipeline().useScene(false, false, false, false);
    pipeline().setShadingUniforms(SceneMode::Main, world.camera, 640, 360, false, false, false);
    EXPECT_EQ(uniformInt(pipeline().sceneProgram().id, "uNearLayerOn"), 1);
    {
        // The layer is ready from the draw above, so this also shows that a switched-off pass
        // takes the ready state back and doesn't leave an old layer in use.
        SwitchOverride off(Switch::NearLayerOff, "1");
        pipeline().drawNearLayer(world, 640, 360);
    }
    EXPECT_FALSE(pipeline().nearLayerReady());
}

TEST_F(ScenePasses, OverlayPanelsLeaveTheTitleLayerToTheCard) {
    remastered::SceneTargets& t = pipeline().sceneTargets();
    ASSERT_TRUE(t.resize(640, 480));
    render::RenderWorld& world = harness_->world();
    Quad2D red;
    red.pos = {{{0, 0}, {0, 480}, {640, 480}, {640, 0}}};
    red.colour = {0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u, 0xFFFF0000u};
    red.kind = QuadKind::EndFade;
    world.quads.push_back(red);
    // Clears on each call, so red left by the first draw can't reach the second; the two calls
    // differ only in titleLayer.
    auto drawAndRead = [&](bool titleLayer) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        remastered::drawToFirstTarget();
        glViewport(0, 0, 640, 480);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        pipeline().drawOverlayPanels(world, 640, 480, false, titleLayer);
        std::array<float, 4> px{};
        glReadPixels(320, 240, 1, 1, GL_RGBA, GL_FLOAT, px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    };
    EXPECT_GT(drawAndRead(false)[0], 0.9f); // a plain list is drawn as it is
    EXPECT_LT(drawAndRead(true)[0], 0.1f);  // kinds 6 and 7 belong to the title card
}

TEST_F(ScenePasses, TheFullScreenTriangleCoversTheViewportOnce) {
    remastered::SceneTargets& t = pipeline().sceneTargets();
    ASSERT_TRUE(t.resize(64, 32));
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    remastered::drawToFirstTarget();
    glViewport(0, 0, 64, 32);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // Adding white onto a black clear counts the coverage: a pixel missed stays 0, one covered
    // once becomes 1, and one covered twice would reach 2.
    gl::setBlend(gl::BlendMode::Add, false);
    gl::Program& copy = const_cast<remastered::ModernPrograms&>(pipeline().programs()).copy;
    copy.use();
    copy.setInt("uSrc", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, pipeline().shared().whiteTexture);
    pipeline().drawFullscreenTriangle();
    std::vector<float> px(64 * 32 * 4);
    glReadPixels(0, 0, 64, 32, GL_RGBA, GL_FLOAT, px.data());
    gl::setBlend(gl::BlendMode::Opaque, true);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i], 1.0f) << "pixel " << i / 4; // added once
    // Starts as GL_TRUE so that only GL's own answer can make the check pass.
    GLboolean cull = GL_TRUE;
    glGetBooleanv(GL_CULL_FACE, &cull);
    EXPECT_FALSE(cull);
}

TEST_F(ScenePasses, GrassWithoutCharactersHasNoPushers) {
    auto ground = makeGround(1);
    MeshMaterial soil;
    render::MeshInstance g = meshInstance(*ground, soil);
    harness_->world().instances.push_back(g);
    // A ground of side 2 in cells of 0.5 has 4 x 4 cells, so 50 blades in each make 800.
    auto grass = makeGrass(1, 0.5f, 50, 0.2f);
    // The services find the grass by comparing the part's address, so this must be the very part
    // the instance draws.
    harness_->services().grassGround = &ground->part;
    harness_->services().grassField = &grass->field;
    harness_->lookFrom({0, 1, -2}, {0, 0, 0});
    harness_->place();
    harness_->draw(true);
    pipeline().useScene(false, false, false, false);
    EXPECT_EQ(uniformInt(pipeline().sceneProgram().id, "uPusherCount"), 0);
    EXPECT_EQ(uniformInt(pipeline().sceneProgram().id, "uGrass"), 0) << "left off after the pass";
    EXPECT_GT(pipeline().drawCounters(0).instances, 50);
    // The ground counts as one instance in the depth pass and one in the colour pass; what remains
    // of the counter is blades.
    EXPECT_EQ(pipeline().grassBlades(), pipeline().drawCounters(0).instances - 2) << "all but the ground's two draws";
    {
        SwitchOverride none(Switch::NoGrass, "1");
        // The counters add up over draws, so the first frame's blades would otherwise still be in
        // them.
        pipeline().resetDrawCounters();
        harness_->draw(true);
    }
    EXPECT_EQ(pipeline().drawCounters(0).draws, 2) << "the ground alone: its depth, then its colour";
    EXPECT_EQ(pipeline().grassBlades(), 0);
}

TEST_F(ScenePasses, TheOpaquePassTracesTheOcclusionFromItsPrepassAndLogsOncePerStage) {
    auto cube = makeCube();
    MeshMaterial grey;
    render::MeshInstance c = meshInstance(*cube, grey);
    harness_->world().instances.push_back(c);
    harness_->lookFrom({0, 0, -3}, {0, 0, 0});
    harness_->place();
    // Opened before the first draw, so the count at the end covers both frames and shows that the
    // second one adds no line.
    LogCapture log;
    harness_->draw();
    EXPECT_EQ(harness_->services().occlusionPasses, 0);
    const int64_t plain = pipeline().drawCounters(0).draws;
    pipeline().resetDrawCounters();
    pipeline().setAoFromPrepass(true);
    harness_->draw();
    EXPECT_EQ(harness_->services().occlusionPasses, 1);
    // Tracing the occlusion from the prepass must reuse the depth already drawn: an extra geometry
    // pass would raise this count.
    EXPECT_EQ(pipeline().drawCounters(0).draws, plain) << "the prepass and the colour pass, as before";
    EXPECT_EQ(log.count("modern: stage test: 1 of 1 opaque groups drawn without the relief march (no relief)"), 1);
}

TEST_F(ScenePasses, OverdrawTimesTheOpaquePassPerPixel) {
    auto cube = makeCube();
    MeshMaterial grey;
    render::MeshInstance c = meshInstance(*cube, grey);
    harness_->world().instances.push_back(c);
    harness_->place();
    bool ran = false;
    // With the switch off the pass still has to run its body; only the measurement is left out.
    pipeline().timedScenePass(
        0, [&] { ran = true; }, SceneMode::Main, 640, 360);
    EXPECT_TRUE(ran);
    EXPECT_EQ(pipeline().overdraw(0), 0.0);
    SwitchOverride on(Switch::Overdraw, "1");
    pipeline().timedScenePass(
        1, [&] { harness_->draw(); }, SceneMode::Main, 640, 360);
    EXPECT_GT(pipeline().overdraw(1), 0.0);
    // Uses slot 0, still at 0 from the first call, because slot 1 already holds the main view's
    // figure.
    pipeline().timedScenePass(
        0, [&] { harness_->draw(); }, SceneMode::Probe, 640, 360);
    EXPECT_EQ(pipeline().overdraw(0), 0.0) << "only the main view is timed";
}

TEST_F(ScenePasses, ADepthlessCharacterWarnsOnce) {
    auto bar = makeSkinnedBar();
    MeshMaterial fading;
    fading.depthWrite = false;
    // The instance only points at these matrices, so the vector has to outlive both draws.
    const std::vector<Mat4> bones(2);
    render::MeshInstance b = meshInstance(*bar, fading);
    b.bones = bones.data();
    b.boneCount = 2;
    harness_->world().instances.push_back(b);
    harness_->place();
    LogCapture log;
    harness_->draw();
    // The same character again in a second frame: the warning must not be repeated.
    harness_->draw();
    EXPECT_EQ(log.count("modern: a character drawn opaque without depth write (a fade's material left on)"), 1);
}
