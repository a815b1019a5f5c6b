// The modern frame on llvmpipe: a whole frame into the window (the scene lit, tone-mapped,
// upscaled, with the 2D overlay), the tone map's pixels against values worked out by hand,
// the GPU timer's sections in the frame's order, the stage preparation's steps, settings
// applied at run time, the passes the frame is drawn without, and 2D-only and loading frames;
// the stage's lamps' halos (copied, under their cones, tinted and flickering, held against the
// depth prepass), the plants in a rotor's downwash, the rain's fade and the world's own time
// in the motion blur and the missiles' trails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "gl/texture.h"
#include "remastered/effects/rain_streaks.h"
#include "remastered/pipeline/light_units.h"
#include "remastered/pipeline/temporal_unit.h"
#include "render/draw2d.h"
#include "scene_harness.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;
using nlohmann::json;

namespace {

constexpr int kW = 320, kH = 240;

std::array<uint8_t, 4> windowPixel(int x, int yFromTop) {
    std::array<uint8_t, 4> p{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, kH - 1 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// The world's camera at the eye looking at the target, the window's shape, the overlay over
// the whole window.
void frameCamera(render::RenderWorld& world, const Vec3& eye, const Vec3& target) {
    world.camera.eye = eye;
    world.camera.view = lookAt(eye, target, {0, 1, 0});
    world.camera.projection = perspective(1.0f, float(kH) / float(kW), 0.1f, 100.0f);
    world.keepAspect = false;
}

render::SceneLight sun() {
    render::SceneLight l;
    l.type = render::LightType::Directional;
    l.direction = normalize(Vec3{1, -1, -1});
    l.diffuse = {1.2f, 1.15f, 1.1f, 1};
    return l;
}

// The mean of the three channels over the 5 x 5 window pixels where a world point shows.
float brightnessAt(const render::RenderWorld& world, const Vec3& at) {
    const Vec3 c = transformPoint(multiply(world.camera.view, world.camera.projection), at);
    const int x = int((c.x * 0.5f + 0.5f) * kW), y = int((0.5f - c.y * 0.5f) * kH);
    int sum = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const auto px = windowPixel(x + dx, y + dy);
            sum += px[0] + px[1] + px[2];
        }
    return float(sum) / 75;
}

class ModernFrame : public GlTest {
protected:
    void SetUp() override {
        width_ = kW;
        height_ = kH;
        GlTest::SetUp();
    }
    std::unique_ptr<ModernPipeline> make(const ModernSettings& s = ModernSettings{}) {
        auto p = std::make_unique<ModernPipeline>(s, assets());
        EXPECT_TRUE(p->init());
        p->setDrawableSize(kW, kH);
        return p;
    }
    // A grey cube in front of the camera, lit by a sun, on a dark blue clear colour.
    void cubeWorld(render::RenderWorld& world, const TestMesh& cube) {
        grey_.name = "test.grey";
        grey_.diffuse = {0.8f, 0.8f, 0.8f, 1};
        world.instances.push_back(meshInstance(cube, grey_));
        world.lights.push_back(sun());
        world.clearColor = {0.05f, 0.05f, 0.2f, 1};
        world.ambient = {0.2f, 0.2f, 0.2f};
        frameCamera(world, {-1.9f, 1.5f, -2.3f}, {0, 0, 0});
    }
    // The light grey of the ground the cube's shadow falls on.
    static MeshMaterial groundMaterial() {
        MeshMaterial floor;
        floor.name = "test.floor";
        floor.diffuse = {0.7f, 0.7f, 0.7f, 1};
        return floor;
    }

    // A skinned bar on two bones (their matrices in `bones`) that asks for the full motion blur
    // of a powerful blow.
    static render::MeshInstance blurredBar(const TestMesh& bar, const MeshMaterial& material,
                                           std::vector<Mat4>& bones) {
        bones.assign(2, Mat4{});
        render::MeshInstance i = meshInstance(bar, material);
        i.bones = bones.data();
        i.boneCount = 2;
        i.motionBlur = 1;
        return i;
    }

    // The asset root, a folder of the temporary one: the material cache goes beside it.
    std::filesystem::path assets() const { return root_.path() / "assets"; }
    TempDir root_;
    MeshMaterial grey_;
};

// Three linear colours as a float texture and a 3 x 1 float target to tone-map them into.
struct ThreePixels {
    explicit ThreePixels(const float in[3][4]) {
        glGenTextures(1, &source);
        glBindTexture(GL_TEXTURE_2D, source);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, 1, 0, GL_RGBA, GL_FLOAT, in);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    ~ThreePixels() { glDeleteTextures(1, &source); }
    ThreePixels(const ThreePixels&) = delete;
    ThreePixels& operator=(const ThreePixels&) = delete;
    bool complete() const {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    GLuint source = 0;
    DrawTarget out{3, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT};
    const GLuint fbo = out.framebuffer;
};

} // namespace

TEST_F(ModernFrame, TheSceneIsLitToneMappedAndUpscaledUnderTheOverlay) {
    auto p = make(); // the defaults: FSR 1 at 0.77, FXAA on
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    // A red bar along the top of the 640 x 480 screen.
    world.quads.push_back(makeQuad(nullptr, 0, 0, 640, 40, 0, 0, 1, 1, 0xFFFF0000u, gl::BlendMode::Opaque));
    // The scene's size is told when it differs from the size told last, by any pipeline of the
    // process: a frame at another size first, so that whatever ran before, the line is this one's.
    p->render(world, 200, 150);
    LogCapture log;
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(log.contains("modern: the scene at 246x185, upscaled to 320x240 (FSR 1, sharpness 0.25 stops)"))
        << log.all();
    EXPECT_EQ(p->renderSize().width, 246);

    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    writePicture("modern_frame_cube.png", readFramebuffer(kW, kH)); // to look at
    const auto bar = windowPixel(160, 5);
    EXPECT_GT(bar[0], 200);
    EXPECT_LT(bar[1], 40);
    const auto corner = windowPixel(5, 235);
    const auto cubeFace = windowPixel(150, 125);
    // The background is the clear colour through the tone map: dark, bluish.
    EXPECT_LT(corner[0], 60);
    EXPECT_GT(corner[2], corner[0]);
    // The cube is lit and grey.
    EXPECT_GT(cubeFace[0], corner[0] + 60) << int(cubeFace[0]);
    EXPECT_NEAR(cubeFace[0], cubeFace[1], 25);
    ASSERT_GT(p->framesDrawn(), 2u);
}

TEST_F(ModernFrame, TheStageLookGradesTheFrameAsStronglyAsTheLookAsks) {
    // A table that sends every colour to pure green, no vignette of its own.
    std::string cube = "LUT_3D_SIZE 2\n";
    for (int i = 0; i < 8; ++i) cube += "0 1 0\n";
    root_.write("assets/look/green.cube", cube);
    root_.write("assets/look/green.json", "{}");
    auto cubeMesh = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cubeMesh);
    auto faceWith = [&](const char* look) {
        SwitchOverride name(Switch::Look, look);
        auto p = make();
        for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return windowPixel(150, 125);
    };
    const auto plain = faceWith("off");
    const auto graded = faceWith("green");
    EXPECT_NEAR(plain[0], plain[1], 25);   // the grey cube
    EXPECT_LT(graded[0], 20);              // through the table: green
    EXPECT_LT(graded[2], 20);
    EXPECT_GT(graded[1], 200);
}

TEST_F(ModernFrame, APowerfulBlowSmearsTheFighterAlongItsMotion) {
    // An orange skinned bar that falls 0.15 m a frame, asking for full blur, beside a grey cube
    // that asks for none.
    auto bar = makeSkinnedBar();
    auto cubeMesh = makeCube();
    MeshMaterial orange;
    orange.name = "test.orange";
    orange.diffuse = {1, 0.55f, 0.15f, 1};
    struct Run {
        int trail = 0; // rows above the bar's top redder than the sky, in the column through its middle
        std::string log;
        int told = 0; // the lines saying the blur is on
        bool missing = true;
    };
    auto fall = [&](const char* file) {
        root_.write("assets/motionblur.json", file);
        LogCapture log;
        auto p = make();
        render::RenderWorld world;
        cubeWorld(world, *cubeMesh);
        world.instances[0].world = translation({2.5f, 0, 0});
        world.camera.eye = {0, 0, -4};
        world.camera.view = lookAt(world.camera.eye, {0, 0, 0}, {0, 1, 0});
        std::vector<Mat4> bones;
        world.instances.push_back(blurredBar(*bar, orange, bones));
        float y = 0;
        for (int f = 0; f < 4; ++f) {
            y = 0.3f - 0.15f * float(f);
            bones[0] = bones[1] = translation({0, y, 0});
            p->render(world, kW, kH);
        }
        glFinish();
        const Vec3 top = transformPoint(multiply(world.camera.view, world.camera.projection), {0, y + 0.15f, -0.15f});
        const int topRow = int((0.5f - top.y * 0.5f) * kH);
        Run r;
        const int sky = windowPixel(kW / 2, 5)[0];
        for (int row = topRow - 2; row > topRow - 40 && row > 5; --row)
            if (windowPixel(kW / 2, row)[0] > sky + 10) ++r.trail;
        r.log = log.all();
        r.told = log.count("modern: motion blur on a powerful blow (1 instances)");
        r.missing = p->missingPasses().missing(FramePass::MotionBlur);
        return r;
    };
    const Run sharp = fall(R"({"on": false})");
    // A long shutter (1 s, the step held at most 0.1 s: ten frames of motion), cut to a quarter
    // of the height.
    const Run smeared = fall(R"({"on": true, "shutter": 1, "maxSmear": 0.25})");
    EXPECT_LE(sharp.trail, 1) << "without blur the bar's top edge is clean";
    EXPECT_GE(smeared.trail, 6) << "the bar smears back up the way it came";
    EXPECT_FALSE(smeared.missing);
    EXPECT_EQ(smeared.told, 1) << smeared.log;
    EXPECT_EQ(sharp.log.find("motion blur on a powerful blow"), std::string::npos);
}

TEST_F(ModernFrame, ToneMapPixelsMatchTheCurves) {
    // Three linear colours; expected display values worked out from the two curves' formulas.
    const float in[3][4] = {{0.18f, 0.18f, 0.18f, 1}, {1.0f, 0.5f, 0.25f, 1}, {4.0f, 1.0f, 0.2f, 1}};
    struct Curve {
        const char* name;
        float out[3][3];
    };
    const Curve curves[] = {
        {"agx", {{0.4967f, 0.4967f, 0.4967f}, {0.8117f, 0.6811f, 0.5567f}, {0.9816f, 0.8022f, 0.5978f}}},
        {"neutral", {{0.4587f, 0.4587f, 0.4587f}, {0.9435f, 0.6941f, 0.5144f}, {0.9924f, 0.7134f, 0.6126f}}},
    };
    const ThreePixels pixels(in);
    ASSERT_TRUE(pixels.complete());
    const GLuint source = pixels.source, fbo = pixels.fbo;
    for (const Curve& c : curves) {
        ModernSettings s;
        s.tonemapper = c.name;
        s.grade = false;
        s.vignette = 0;
        auto p = make(s);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, 3, 1);
        glDisable(GL_BLEND);
        p->tonemap(source, false, false);
        float out[3][4] = {};
        glReadPixels(0, 0, 3, 1, GL_RGBA, GL_FLOAT, out);
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[i][k], c.out[i][k], 3e-3f) << c.name << " colour " << i;
            const float luma = 0.299f * c.out[i][0] + 0.587f * c.out[i][1] + 0.114f * c.out[i][2];
            EXPECT_NEAR(out[i][3], luma, 3e-3f) << "the alpha carries FXAA's luma";
        }
        // With alphaOut the source alpha comes through.
        p->tonemap(source, true, false);
        glReadPixels(0, 0, 3, 1, GL_RGBA, GL_FLOAT, out);
        EXPECT_NEAR(out[1][3], 1.0f, 1e-4f);
    }
}

TEST_F(ModernFrame, TheStageLookGradesTheToneMappedColour) {
    // Size-2 tables: one turns every colour into its opposite, one leaves it; the second look
    // darkens towards the sides with its vignette.
    const char* invert = "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";
    const char* same = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    root_.write("assets/look/invert.json", "{}");
    root_.write("assets/look/invert.cube", invert);
    root_.write("assets/look/dim.json", R"({"vignette": 0.5})");
    root_.write("assets/look/dim.cube", same);
    // The agx curve's display values of three linear colours (see ToneMapPixelsMatchTheCurves).
    const float in[3][4] = {{0.18f, 0.18f, 0.18f, 1}, {1.0f, 0.5f, 0.25f, 1}, {4.0f, 1.0f, 0.2f, 1}};
    const float curve[3][3] = {{0.4967f, 0.4967f, 0.4967f}, {0.8117f, 0.6811f, 0.5567f}, {0.9816f, 0.8022f, 0.5978f}};
    // Pixel centres at x = 1/6, 1/2, 5/6 of a 3 x 1 frame: 1 - 0.5 * (4 * 1.2 * (1/3)^2)^1.5 at
    // the sides.
    const float side = 1.0f - 0.5f * std::pow(4.0f * 1.2f / 9.0f, 1.5f);
    struct Case {
        const char* look;
        bool inverted;
        float vignette[3];
    } cases[] = {{"invert", true, {1, 1, 1}}, {"dim", false, {side, 1, side}}};
    const ThreePixels pixels(in);
    ASSERT_TRUE(pixels.complete());
    const GLuint source = pixels.source, fbo = pixels.fbo;
    for (const Case& c : cases) {
        ModernSettings s;
        s.tonemapper = "agx";
        s.grade = false;
        s.vignette = 0;
        s.look = c.look;
        LogCapture log;
        auto p = make(s);
        ASSERT_TRUE(log.contains(std::string("modern: look ") + c.look + " (LUT 2^3")) << log.all();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, 3, 1);
        glDisable(GL_BLEND);
        p->tonemap(source, false, false);
        float out[3][4] = {};
        glReadPixels(0, 0, 3, 1, GL_RGBA, GL_FLOAT, out);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) {
                const float graded = (c.inverted ? 1.0f - curve[i][k] : curve[i][k]) * c.vignette[i];
                EXPECT_NEAR(out[i][k], graded, 4e-3f) << c.look << " colour " << i << " channel " << k;
            }
        // An overlay's colour and alpha are not graded.
        p->tonemap(source, true, false);
        glReadPixels(0, 0, 3, 1, GL_RGBA, GL_FLOAT, out);
        EXPECT_NEAR(out[1][0], curve[1][0], 3e-3f) << c.look;
    }
}

TEST_F(ModernFrame, EveryOutputPathDrawsTheSameScene) {
    // The plain path, FXAA, SSAA, FSR 1 and NIS: each shows the lit cube over the background.
    struct Case {
        const char* upscaler;
        float scale;
        bool fxaa;
    };
    const Case cases[] = {{"off", 1.0f, false},  {"off", 1.0f, true},   {"ssaa", 1.5f, true},
                          {"ssaa", 1.5f, false}, {"fsr1", 0.5f, false}, {"nis", 0.67f, true}};
    auto cube = makeCube();
    for (const Case& c : cases) {
        ModernSettings s;
        s.upscaler = c.upscaler;
        s.upscaleQuality = "custom";
        s.renderScale = c.scale;
        s.fxaa = c.fxaa;
        auto p = make(s);
        render::RenderWorld world;
        cubeWorld(world, *cube);
        p->render(world, kW, kH);
        glFinish();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.upscaler;
        const auto corner = windowPixel(5, 235);
        const auto face = windowPixel(150, 125);
        EXPECT_GT(face[0], corner[0] + 60) << c.upscaler << " " << c.scale << " fxaa " << c.fxaa;
    }
}

TEST_F(ModernFrame, AnExplosionsBlastIsMarchedAsARingAndAColumn) {
    auto p = make();
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    world.explosions.push_back({{0.8f, 0.3f, 0.8f}, 0.3f, 1.5f, 0});
    LogCapture log;
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(log.contains("modern: volumetric smoke: 1 rings, 1 columns, 0 plumes, 0 trail pieces, at most 56 "
                             "steps a ray"))
        << log.all();
    EXPECT_EQ(p->hitTracker().blasts.size(), 1u);
}

TEST_F(ModernFrame, TheGpuTimersSectionsComeInTheFramesOrder) {
    SwitchOverride profile(Switch::GpuProfile, "1");
    auto p = make();
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    for (int i = 0; i < 6; ++i) p->render(world, kW, kH);
    ASSERT_TRUE(p->gpuTimer().enabled());
    std::vector<std::string> names;
    for (const auto& s : p->gpuTimer().lastFrame()) names.push_back(s.name);
    // The frame's own sections, in the order they must come (the scene's own marks between).
    const std::vector<std::string> order = {
        "detail",    "cull",       "lights",         "shadow tiles", "shadows",     "probe",
        "ao volume", "probe grid", "near layer",     "ssao",         "vrs rate",    "sky",
        "dof",       "scene",      "motion blur",    "ssr",          "wreck smoke", "smoke",
        "rain",      "beams",      "fog clouds",     "dither resolve", "beam lamps", "lens flare",
        "title blur", "bloom",     "post",           "overlay",      "title",       "gamma"};
    size_t at = 0;
    for (const std::string& n : names)
        if (at < order.size() && n == order[at]) ++at;
    EXPECT_EQ(at, order.size()) << "missing from " << (at < order.size() ? order[at] : "") << " on";
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "gamma");
    for (const auto& s : p->gpuTimer().lastFrame()) EXPECT_GE(s.gpuMs, 0.0);
}

TEST_F(ModernFrame, ThePassesItIsDrawnWithoutAreToldOnce) {
    auto p = make();
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    LogCapture log;
    for (int i = 0; i < 4; ++i) p->render(world, kW, kH);
    // Every pass the cube's frames ask for is this build's, the occlusion volume among them.
    EXPECT_EQ(log.count("modern: frames drawn without (not in this build): "), 0) << log.all();
    EXPECT_FALSE(p->missingPasses().missing(FramePass::AoVolume));
    EXPECT_FALSE(p->missingPasses().missing(FramePass::WreckSmoke));
    EXPECT_FALSE(p->missingPasses().missing(FramePass::Bloom)); // the pipeline's own unit draws it
    EXPECT_FALSE(p->missingPasses().missing(FramePass::Reflections));
    // The light cones, the shadow lamps and their tiles are this build's.
    EXPECT_FALSE(p->missingPasses().missing(FramePass::LightCones));
    EXPECT_FALSE(p->missingPasses().missing(FramePass::ShadowLamps));
    EXPECT_FALSE(p->missingPasses().missing(FramePass::ShadowTiles));
    EXPECT_FALSE(log.contains("light cones")) << log.all();
    // Rain comes later: this build draws it, so it is never told; the stage's rain line is.
    render::DynamicMesh rain;
    rain.kind = render::EffectKind::Rain;
    world.dynamicMeshes.push_back(rain);
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    EXPECT_FALSE(p->missingPasses().missing(FramePass::Rain));
    EXPECT_FALSE(log.contains("(not in this build): rain")) << log.all();
    EXPECT_EQ(log.count(": rain of " + std::to_string(kRainDrops) + " drops, "), 1) << log.all();
    // An explosion's volumetric smoke comes later still, and is this build's too.
    world.explosions.push_back({{0, 0, 5}, 0.2f, 2, 0});
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    EXPECT_FALSE(p->missingPasses().missing(FramePass::Smoke));
    EXPECT_EQ(log.count("modern: frames drawn without (not in this build): "), 0) << log.all();
}

TEST_F(ModernFrame, ChangedSettingsResizeTheShadowAtlasAcrossTwo) {
    auto p = make();
    EXPECT_EQ(p->shadowAtlas().atlas, 4096);
    auto apply = [&](json modern) {
        Settings s;
        s.extra.get() = json{{"modern", modern}};
        p->applySettings(s);
    };
    LogCapture log;
    apply({{"shadows", 3}});
    EXPECT_EQ(p->shadowAtlas().atlas, 4096);
    EXPECT_EQ(p->settings().shadows, 3);
    apply({{"shadows", 1}});
    EXPECT_EQ(p->shadowAtlas().atlas, 2048);
    EXPECT_EQ(p->shadowAtlas().tile, 128);
    EXPECT_TRUE(log.contains("modern: graphic detail now max (shadows 1,"));
    EXPECT_FALSE(log.contains("modern: upscaler now"));
    // Only the render scale: the same upscaler at another scale.
    apply({{"shadows", 1}, {"renderScale", 0.6}});
    EXPECT_TRUE(log.contains("modern: upscaler now fsr1 (custom, scale 0.600)")) << log.all();
    // Bloom is no detail value: nothing is logged and the copy keeps its value.
    const int lines = int(log.lines().size());
    apply({{"shadows", 1}, {"renderScale", 0.6}, {"bloom", false}});
    EXPECT_EQ(int(log.lines().size()), lines);
    EXPECT_TRUE(p->settings().bloom);
}

TEST_F(ModernFrame, TheStageIsPreparedThenItsFirstFrameDrawnBehindTheLoadingScreen) {
    auto p = make();
    scene::GpuMesh part;
    part.name = "stages/teststage:ground";
    MeshMaterial m;
    render::RenderWorld world;
    render::MeshInstance inst;
    inst.part = &part;
    inst.material = &m;
    world.instances.push_back(inst);
    float progress = -1;
    LogCapture log;
    EXPECT_FALSE(p->prepareStage(world, progress));
    EXPECT_NEAR(progress, 0.32f, 1e-6f); // (0.6 x 0 + 0.4 x 1) x 0.8
    EXPECT_TRUE(log.contains("modern: stage teststage prepared in "));
    EXPECT_FALSE(p->prepareStage(world, progress));
    EXPECT_FLOAT_EQ(progress, 0.8f);
    EXPECT_EQ(p->lastStageKey(), "") << "the hidden frame gives the stage key back";
    EXPECT_TRUE(p->prepareStage(world, progress));
    EXPECT_FLOAT_EQ(progress, 1.0f);
    EXPECT_TRUE(log.contains("modern: stage teststage: its first frame drawn behind the loading screen in "));
    // Once the frame has drawn the stage, preparing answers at once.
    p->render(world, kW, kH);
    EXPECT_EQ(p->lastStageKey(), "teststage");
    EXPECT_TRUE(p->prepareStage(world, progress));
    // A world without a stage: done at once.
    render::RenderWorld none;
    EXPECT_TRUE(p->prepareStage(none, progress));
    EXPECT_EQ(progress, 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The hidden first frame and the first real frame draw the same stage: what the hidden one
// made of it is kept, so a flat guide arrow's ground is captured once (a read-back that waits
// for the GPU) and a test break's glass shower is told once.
TEST_F(ModernFrame, TheHiddenFirstFramesArrowGroundAndGlassAreKeptForTheFirstRealFrame) {
    SwitchOverride testBreak(Switch::DebugBreak, "0,0,0,1");
    root_.write("assets/geometry/glass.json", R"({"props": {"teststage:car01": [[0, 1, 0, 0, 0, 1]]}})");
    auto p = make();
    auto ground = makeGround(4);
    ground->part.name = "stages/teststage:ground";
    auto arrowMesh = makeCube();
    arrowMesh->part.name = "stages/teststage:arrow";
    MeshMaterial grey, red;
    grey.diffuse = {0.6f, 0.6f, 0.6f, 1};
    red.diffuse = {1, 0, 0, 1};
    render::RenderWorld world;
    world.instances.push_back(meshInstance(*ground, grey));
    render::MeshInstance arrow = meshInstance(*arrowMesh, red, translation({0, 0.1f, 0}));
    arrow.kind = render::InstanceKind::GuideArrow;
    world.instances.push_back(arrow);
    world.lights.push_back(sun());
    world.camera.view = lookAt({0, 4, -6}, {0, 0, 0}, {0, 1, 0});
    world.camera.projection = perspective(1.0f, float(kH) / float(kW), 0.1f, 100.0f);
    world.camera.eye = {0, 4, -6};
    LogCapture log;
    float progress = 0;
    for (int i = 0; i < 8 && !p->prepareStage(world, progress); ++i) {
    }
    ASSERT_TRUE(log.contains("modern: stage teststage: its first frame drawn behind the loading screen")) << log.all();
    EXPECT_EQ(log.count("modern: guide arrow ground at "), 1) << log.all();
    EXPECT_EQ(log.count("modern: glass of teststage:car01 blown up"), 1) << log.all();
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    EXPECT_EQ(p->lastStageKey(), "teststage");
    EXPECT_EQ(log.count("modern: guide arrow ground at "), 1) << "captured again in the first real frame";
    EXPECT_EQ(log.count("modern: glass of teststage:car01 blown up"), 1) << "the shower told again";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModernFrame, WithoutTheHiddenFrameAStageIsReadyAfterItsMeshes) {
    SwitchOverride off(Switch::PrerollOff, "1");
    auto p = make();
    scene::GpuMesh part;
    part.name = "stages/teststage:ground";
    MeshMaterial m;
    render::RenderWorld world;
    render::MeshInstance inst;
    inst.part = &part;
    inst.material = &m;
    world.instances.push_back(inst);
    float progress = 0;
    EXPECT_TRUE(p->prepareStage(world, progress));
    EXPECT_FLOAT_EQ(progress, 0.4f); // no materials made: 0.6 x 0 + 0.4 x 1
}

TEST_F(ModernFrame, TwoDOnlyAndLoadingFramesShowTheOverlay) {
    auto p = make();
    render::RenderWorld world;
    world.keepAspect = false;
    world.clearColor = {0, 0, 0, 1};
    world.quads.push_back(makeQuad(nullptr, 0, 0, 640, 240, 0, 0, 1, 1, 0xFF00FF00u, gl::BlendMode::Opaque));
    p->render(world, kW, kH);
    glFinish();
    EXPECT_GT(windowPixel(160, 40)[1], 200);
    EXPECT_LT(windowPixel(160, 200)[1], 30);

    p->createLoadingFrames();
    ASSERT_TRUE(p->beginLoadingFrame());
    world.quads[0].colour.fill(0xFFFF0000u);
    world.clearColor = {0, 0, 1, 1};
    p->drawOverlayFrame(world, kW, kH);
    EXPECT_FALSE(p->presentLoadingFrame(true, kW, kH)); // the window swaps
    glFinish();
    EXPECT_GT(windowPixel(160, 40)[0], 200);
    EXPECT_GT(windowPixel(160, 200)[2], 200);
    p->endLoadingFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(p->present(true));
}

// A backend that tells what it was prepared for and stands still otherwise.
class PreparedFor final : public upscale::TemporalBackend {
public:
    explicit PreparedFor(std::vector<std::string>& told) : told_(told) {}
    const char* description() const override { return "PREPARED"; }
    bool prepare(int rw, int rh, int ow, int oh, float ratio, std::string&) override {
        told_.push_back(fmt::format("{}x{} to {}x{} at {:.2f}", rw, rh, ow, oh, ratio));
        return true;
    }
    GLuint colorTexture() const override { return 0; }
    GLuint depthTexture() const override { return 0; }
    GLuint motionTexture() const override { return 0; }
    GLuint reactiveTexture() const override { return 0; }
    GLuint outputTexture() const override { return 0; }
    bool evaluate(const upscale::BackendFrame&, std::string& error) override {
        error = "not evaluated here";
        return false;
    }
    bool present(int, int, bool, std::string& error) override {
        error = "no swapchain";
        return false;
    }
    void stopPresenting(bool) override {}
    void releaseGlFramebuffer() override {}

private:
    std::vector<std::string>& told_;
};

// On the pipeline's first frame, before any temporal frame (a world without meshes has none), a
// vendor upscaler that renders below the output size is made and prepared once; the own TAA and
// a vendor upscaler at the full size wait for their temporal frames.
TEST_F(ModernFrame, AVendorUpscalerBelowTheOutputSizeIsPreparedOnTheFirstFrame) {
    struct Case {
        const char* upscaler;
        const char* quality;
        std::vector<std::string> prepared;
    };
    const Case cases[] = {
        {"fsr3", "performance", {"160x120 to 320x240 at 0.50"}},
        {"xess", "ultraQualityPlus", {"246x185 to 320x240 at 0.77"}},
        {"dlss", "native", {}},
        {"taa", "performance", {}},
    };
    for (const Case& c : cases) {
        ModernSettings s;
        s.upscaler = c.upscaler;
        s.upscaleQuality = c.quality;
        auto p = make(s);
        upscale::UpscalerFacts facts = upscale::UpscalerFacts::ofThisMachine();
        facts.available = [](upscale::UpscalerKind, std::string*) { return true; };
        facts.dlssAllowed = [] { return true; };
        facts.forced.clear();
        p->chooseUpscalerFor(facts);
        ASSERT_EQ(upscale::upscalerKey(p->upscalerChoice().kind), std::string(c.upscaler));
        std::vector<std::string> prepared;
        int made = 0;
        setUpscalerFactory(*p, [&](upscale::UpscalerKind, std::string*) -> std::unique_ptr<upscale::TemporalBackend> {
            ++made;
            return std::make_unique<PreparedFor>(prepared);
        });
        LogCapture log;
        render::RenderWorld world;
        world.keepAspect = false;
        for (int frame = 0; frame < 3; ++frame) p->render(world, kW, kH);
        EXPECT_EQ(prepared, c.prepared) << c.upscaler;
        EXPECT_EQ(made, c.prepared.empty() ? 0 : 1) << c.upscaler;
        EXPECT_EQ(log.count("modern: upscaler PREPARED (made in "), c.prepared.empty() ? 0 : 1) << log.all();
    }
}

TEST_F(ModernFrame, TheHdrStatusIsLoggedOnceAndSaysWhy) {
    LogCapture log;
    {
        auto p = make();
        render::RenderWorld world;
        for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
        EXPECT_FALSE(p->hdrOn());
        EXPECT_EQ(log.count("modern: HDR output off: the window on no monitor"), 1) << log.all();
    }
    SwitchOverride hdr(Switch::Hdr, "off");
    auto p = make();
    render::RenderWorld world;
    p->render(world, kW, kH);
    EXPECT_TRUE(log.contains("modern: HDR output off: VORN_HDR=off"));
    EXPECT_FLOAT_EQ(p->outputRange(), 1.0f);
}

TEST_F(ModernFrame, ABrokenStageFileGivesAWarningAndTheDefaults) {
    // The stage's lamp and fog files of the wrong shape: read with a warning, never thrown out
    // of a frame.
    std::filesystem::create_directories(assets() / "geometry");
    std::ofstream(assets() / "geometry" / "lamps.json")
        << R"({"moves": {"teststage": [{"light": "here", "pos": [0, 0, 0], "dir": [0, 0, 1]}]}})";
    std::ofstream(assets() / "fog.json") << R"([1, 2, 3])";
    LogCapture log;
    auto p = make();
    scene::GpuMesh part;
    part.name = "stages/teststage:ground";
    render::RenderWorld world;
    render::MeshInstance inst;
    inst.part = &part;
    inst.material = &grey_;
    world.instances.push_back(inst);
    world.lights.push_back(sun());
    EXPECT_NO_THROW(for (int i = 0; i < 2; ++i) p->render(world, kW, kH));
    EXPECT_EQ(log.count("modern: lamps.json: "), 1) << log.all();
    EXPECT_FALSE(log.contains("modern: a frame was left undrawn"));
    EXPECT_EQ(p->frameLights().lights.size(), 1u) << "the sun, unmoved";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// Every live GL object of the context among the first names (llvmpipe hands them out low).
int liveGlObjects() {
    int n = 0;
    for (GLuint i = 1; i < 6000; ++i)
        n += glIsTexture(i) + glIsBuffer(i) + glIsFramebuffer(i) + glIsRenderbuffer(i) + glIsVertexArray(i) +
             glIsProgram(i) + glIsShader(i) + glIsQuery(i) + glIsSampler(i);
    return n;
}

} // namespace

TEST_F(ModernFrame, MadeDrawnAndDroppedAgainItLeavesNoGlObjectBehind) {
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    SwitchOverride profile(Switch::GpuProfile, "1"); // its queries too
    std::vector<int> after;
    for (int round = 0; round < 3; ++round) {
        auto p = make();
        for (int i = 0; i < 5; ++i) p->render(world, kW, kH);
        p->createLoadingFrames();
        ASSERT_TRUE(p->beginLoadingFrame());
        p->drawOverlayFrame(world, kW, kH);
        p->endLoadingFrame();
        p.reset();
        glFinish();
        after.push_back(liveGlObjects());
    }
    EXPECT_EQ(after[1], after[0]);
    EXPECT_EQ(after[2], after[0]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModernFrame, TheDebugCameraDrawsTheWorldFromElsewhere) {
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    const render::Camera camera = world.camera;
    {
        // Looking away from the cube: only the background.
        SwitchOverride debug(Switch::DebugCamera, "0,0,-3,0,0,-10");
        auto p = make();
        p->render(world, kW, kH);
        glFinish();
        // The background (only the vignette brightens the middle), no grey cube.
        const auto centre = windowPixel(160, 120), corner = windowPixel(5, 235);
        EXPECT_LT(centre[0], corner[0] + 15);
        EXPECT_GT(centre[2], centre[0] + 60);
        EXPECT_EQ(world.camera.view, camera.view) << "the world's own camera stays";
        EXPECT_EQ(world.camera.projection, camera.projection);
        EXPECT_EQ(p->framesDrawn(), 1u);
    }
    // Five numbers do not make a debug camera: the frame is drawn from the world's camera.
    SwitchOverride broken(Switch::DebugCamera, "0,0,-3,0,0");
    auto p = make();
    p->render(world, kW, kH);
    glFinish();
    EXPECT_GT(windowPixel(150, 125)[0], windowPixel(5, 235)[0] + 60);
}

TEST_F(ModernFrame, AStageChangeReportsItsPlantsAndWhereItsLightsWent) {
    auto p = make();
    auto cube = makeCube();
    cube->part.name = "stages/reportstage:bush";
    render::RenderWorld world;
    cubeWorld(world, *cube);
    grey_.blend = gl::BlendMode::Alpha; // a leafy part: blended, cut out, lit
    grey_.alphaTest = true;
    // The stage copies the sun's light 3 m along x, and a second light that is not there.
    LightPlacement copy, missing;
    copy.to = {3, 0, 0};
    missing.from = {9, 9, 9};
    missing.to = {8, 8, 8};
    p->effectTables().lightCopies["reportstage"] = {copy, missing};
    LogCapture log;
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    EXPECT_EQ(log.count("modern: stage reportstage: 1 plants sway, tops "), 1) << log.all();
    EXPECT_EQ(log.count("modern: stage reportstage: 1 of 2 copies' lights added, 0 halos"), 1) << log.all();
    EXPECT_EQ(log.count("modern: stage reportstage: night sky off, 0 light beams, 0 at point lights, fog clouds off"),
              1);
    EXPECT_FALSE(log.contains("lights bound to objects")) << "the stage binds no lamp";
    EXPECT_FALSE(log.contains("spot lights on their lamps")) << "the stage moves no spot";
    // The same stage behind the menu is another stage: it reports again.
    world.menuWorld = true;
    p->render(world, kW, kH);
    EXPECT_EQ(log.count("modern: stage reportstage: 1 of 2 copies' lights added, 0 halos"), 2);
}

// The cube on a ground, the sun over them: with shadows the ground behind the cube from the sun
// is darker than the ground beside it; without, the two are alike.
TEST_F(ModernFrame, TheCubeCastsItsShadowOnTheGround) {
    auto cube = makeCube();
    auto ground = makeGround(4);
    const MeshMaterial floor = groundMaterial();
    auto brightness = [&](int shadows, const Vec3& at) {
        ModernSettings s;
        s.shadows = shadows;
        auto p = make(s);
        render::RenderWorld world;
        cubeWorld(world, *cube);
        world.instances.push_back(meshInstance(*ground, floor, translation({0, -0.5f, 0})));
        for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
        glFinish();
        return brightnessAt(world, at);
    };
    const Vec3 shaded{1.1f, -0.5f, -1.1f}, lit{-0.9f, -0.5f, -0.6f};
    const float inShadow = brightness(2, shaded), beside = brightness(2, lit);
    EXPECT_LT(inShadow, beside * 0.7f) << "in the shadow " << inShadow << ", beside it " << beside;
    const float without = brightness(0, shaded), besideWithout = brightness(0, lit);
    EXPECT_GT(without, besideWithout * 0.85f) << "without shadows " << without << ", beside " << besideWithout;
    EXPECT_GT(without, inShadow * 1.3f);
}

// The same cube as an explosion shell, its material made as the stage makes a shell's: a copy
// of a blended, cut-out kind (one whose blended surfaces cast), faded, no depth writes. The
// shell pass draws it as see-through fire: the ground behind it from the sun stays lit.
TEST_F(ModernFrame, AnExplosionShellCastsNoShadow) {
    auto cube = makeCube();
    auto ground = makeGround(4);
    const MeshMaterial floor = groundMaterial();
    MeshMaterial shellMaterial;
    shellMaterial.name = "test.shell";
    shellMaterial.blend = gl::BlendMode::Alpha;
    shellMaterial.alphaTest = true;
    shellMaterial.depthWrite = false;
    shellMaterial.alphaSource = AlphaSource::TextureFactor;
    shellMaterial.textureFactor = 0xC0FFFFFFu;
    ASSERT_TRUE(castsShadow(shellMaterial)) << "the material alone would cast";
    auto p = make();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    world.instances[0].material = &shellMaterial;
    world.instances[0].pass = render::DrawPass::Transparent;
    world.instances[0].kind = render::InstanceKind::Shell;
    world.instances.push_back(meshInstance(*ground, floor, translation({0, -0.5f, 0})));
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    glFinish();
    const float behind = brightnessAt(world, {1.1f, -0.5f, -1.1f}), beside = brightnessAt(world, {-0.9f, -0.5f, -0.6f});
    EXPECT_GT(behind, beside * 0.85f) << "behind the shell " << behind << ", beside it " << beside;
}

// A point lamp beside the cube, its six faces drawn at once (VORN_LAYERED_SHADOWS=1), the cube
// moving a little every frame so that it is drawn with the moving casters, the faces together:
// once the new shadow has faded in (0.35 s), the ground behind the cube from the lamp is dark.
TEST_F(ModernFrame, APointLampsFacesDrawnAtOnceCastTheCubesShadow) {
    SwitchOverride layered(Switch::LayeredShadows, "1");
    SwitchOverride step(Switch::PipelineDt, "0.2");
    auto cube = makeCube();
    auto ground = makeGround(4);
    const MeshMaterial floor = groundMaterial();
    auto p = make();
    if (!p->layeredShadows()) GTEST_SKIP() << "no viewport arrays from the vertex shader here";
    render::RenderWorld world;
    cubeWorld(world, *cube);
    world.lights.clear();
    render::SceneLight lamp;
    lamp.type = render::LightType::Point;
    lamp.position = {1.5f, 1.5f, 1.5f};
    lamp.range = 10;
    lamp.diffuse = {2, 2, 2, 1};
    lamp.attenuation0 = 1;
    world.lights.push_back(lamp);
    world.instances.push_back(meshInstance(*ground, floor, translation({0, -0.5f, 0})));
    for (int i = 0; i < 3; ++i) {
        world.instances[0].world = translation({0.001f * float(i), 0, 0});
        p->render(world, kW, kH);
    }
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const float shaded = brightnessAt(world, {-1.0f, -0.5f, -1.0f}), lit = brightnessAt(world, {1.0f, -0.5f, -1.0f});
    EXPECT_LT(shaded, lit * 0.6f) << "in the shadow " << shaded << ", beside it " << lit;
}

TEST_F(ModernFrame, WithPerfEveryThreeHundredFramesTellTheirDrawsAndHeaviestMeshes) {
    SwitchOverride perf(Switch::Perf, "1");
    SwitchOverride top(Switch::TrisTop, "1");
    ModernSettings noShadows;
    noShadows.shadows = 0;
    auto p = make(noShadows);
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    LogCapture log;
    for (int i = 0; i < 299; ++i) p->render(world, kW, kH);
    EXPECT_FALSE(log.contains("modern: per frame (300): "));
    EXPECT_FALSE(p->heaviestMeshes(0).empty());
    p->render(world, kW, kH);
    // One cube of 12 triangles, drawn twice in the main pass a frame (its depth prepass, then its
    // colour); no shadow maps with "shadows" 0; the moving reflection probe's six faces of the
    // first frame tested by the probe view's culling (6 over 300 frames).
    EXPECT_EQ(log.count("modern: per frame (300): main 2 draws 2 inst 0.00M tris, normals 0 draws 0 inst 0.00M tris, "
                        "shadows 0 draws 0 inst 0.00M tris, probe 0 draws 0 inst 0.00M tris, other 0 draws 0 inst "
                        "0.00M tris; grass 0 blades; culled main 1 of 1, probe 0 of 0; shadow tiles drawn 0.0, kept 0.0, 0.0 moving "
                        "casters not skinned, 0.00M moving triangles"),
              1)
        << log.all();
    EXPECT_EQ(
        log.count("modern: main pass's heaviest meshes (300 frames, triangles and copies a frame): test/cube:cube "
                  "0.0k x2.0"),
        1)
        << log.all();
    EXPECT_FALSE(log.contains("the shadow maps' heaviest meshes"));
    EXPECT_EQ(log.count("modern: 2 mesh draws for 2 instances (1 in the scene), 0 level-of-detail states: 0 detailed, "
                        "0 level 1, 0 level 2, 0 original (far)"),
              1)
        << log.all();
    EXPECT_TRUE(p->heaviestMeshes(0).empty()) << "each report starts its tables over";
    // The next period's first frame starts from zero: no second line before frame 600.
    p->render(world, kW, kH);
    EXPECT_EQ(log.count("modern: per frame (300): "), 1);
}

namespace {

// A material folder of three small maps under the pipeline's asset root, named for texture.
void writeMaterial(const TempDir& root, const std::string& texture) {
    const std::filesystem::path dir = root.path() / "assets" / "materials" / "stone";
    std::filesystem::create_directories(dir);
    Picture map;
    map.width = map.height = 4;
    map.rgba.assign(64, 200);
    for (const char* file : {"albedo.png", "packed_nh.png", "packed_orms.png"})
        ASSERT_TRUE(writePicture(dir / file, map));
    root.write("assets/materials/stone/material.json", R"({"generated": {"parallaxDepth": 0.01}})");
    root.write("assets/materials/index.json", json{{"materials", {{texture, "stone"}}}}.dump());
}

// An opaque 512 x 512 original named as the texture cache names it.
void makeOriginal(gl::Texture& t, const std::string& name) {
    std::vector<uint8_t> px(512 * 512 * 4, 255);
    t.create(512, 512, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, px.data(), gl::TextureDesc{});
    t.name = name;
}

} // namespace

TEST_F(ModernFrame, AStageChangeMakesItsMaterialsReadyAndShrinksTheOriginalsTheyReplace) {
    writeMaterial(root_, "stone.bmp");
    auto p = make();
    gl::Texture stone;
    makeOriginal(stone, "stone.bmp");
    auto cube = makeCube();
    cube->part.name = "stages/teststage:wall";
    render::RenderWorld world;
    cubeWorld(world, *cube);
    grey_.texture = &stone;
    LogCapture log;
    p->render(world, kW, kH);
    EXPECT_EQ(log.count("modern: stage teststage: materials ready in "), 1) << log.all();
    // The three maps made now and kept in the cache beside the asset root, all BC7.
    EXPECT_TRUE(log.contains("; since its loading began 0 maps from the cache, 3 made now (")) << log.all();
    EXPECT_TRUE(log.contains(" s of the workers), 0 uncompressed")) << log.all();
    EXPECT_TRUE(std::filesystem::exists(root_.path() / "build/cache/materials_bc7/stone/packed_orms.dds"));
    EXPECT_TRUE(log.contains("modern: stage teststage: 0 materials let go (0 MB), 1 originals a quarter a side (1 -> 0 "
                             "MB)"))
        << log.all();
    const MaterialSet* set = p->materials().materialFor(&stone);
    ASSERT_NE(set, nullptr) << "made before the stage's first frame was drawn";
    EXPECT_FLOAT_EQ(set->parallaxDepth, 0.01f);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, stone.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 128);
    // Another stage that does not use the stone lets its set go.
    cube->part.name = "stages/otherstage:wall";
    grey_.texture = nullptr;
    p->render(world, kW, kH);
    EXPECT_TRUE(log.contains("modern: stage otherstage: 1 materials let go (0 MB), 0 originals a quarter a side"))
        << log.all();
    // The pipeline gives the originals back at full size before another takes over.
    p->releaseForSwitch();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ModernFrame, AnOriginalDrawnInPlaceOfItsMaterialIsToldOncePerReason) {
    writeMaterial(root_, "stone.bmp");
    SwitchOverride tell(Switch::OriginalDraws, "1");
    auto p = make();
    gl::Texture stone;
    makeOriginal(stone, "stone.bmp");
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    grey_.texture = &stone;
    grey_.lighting = false; // unlit: drawn with its own texture whatever the index says
    LogCapture log;
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    EXPECT_EQ(log.count("original drawn: stone.bmp id " + std::to_string(stone.id) + " 512x512, mode 0, unlit (frame "),
              1)
        << log.all();
    EXPECT_FALSE(log.contains("sphere map ("));
    grey_.lighting = true;
    grey_.sphereMap = true;
    p->render(world, kW, kH);
    EXPECT_EQ(log.count("original drawn: stone.bmp id " + std::to_string(stone.id) + " 512x512, mode 0, sphere map"),
              1);
    // A texture the index does not name is never told.
    gl::Texture plain;
    makeOriginal(plain, "plain.bmp");
    grey_.texture = &plain;
    p->render(world, kW, kH);
    EXPECT_FALSE(log.contains("original drawn: plain.bmp"));
}

TEST_F(ModernFrame, TheStagesPreparationWaitsForItsMaterialDecodes) {
    writeMaterial(root_, "stone.bmp");
    SwitchOverride off(Switch::PrerollOff, "1");
    auto p = make();
    gl::Texture stone;
    makeOriginal(stone, "stone.bmp");
    scene::GpuMesh part;
    part.name = "stages/teststage:ground";
    MeshMaterial m;
    m.texture = &stone;
    render::RenderWorld world;
    render::MeshInstance inst;
    inst.part = &part;
    inst.material = &m;
    world.instances.push_back(inst);
    LogCapture log;
    float progress = 0;
    int calls = 0;
    while (!p->prepareStage(world, progress) && calls < 500) ++calls;
    EXPECT_FLOAT_EQ(progress, 1.0f);
    EXPECT_TRUE(log.contains("modern: stage teststage prepared in ")) << log.all();
    EXPECT_TRUE(log.contains(" 1 detail meshes, 1 materials")) << log.all();
    EXPECT_NE(p->materials().materialFor(&stone), nullptr) << "made during the preparation";
    // A request warmed ahead is made the same way, and then answers at once.
    render::RenderWorld::Preload request;
    MeshMaterial other = m;
    gl::Texture stone2;
    makeOriginal(stone2, "stone2.bmp");
    other.texture = &stone2;
    request.materials.push_back(other);
    EXPECT_TRUE(p->preload(request, 1e7f, progress));
    EXPECT_FLOAT_EQ(progress, 0.4f) << "nothing made: 0.6 x 0 + 0.4 x 1";
    EXPECT_TRUE(log.contains("modern: warmed 0 meshes, 0 materials in ")) << "stone2.bmp is in no index";
    EXPECT_TRUE(p->preload(request, 1e7f, progress));
    EXPECT_FLOAT_EQ(progress, 1.0f) << "the same request again: warm at once";
    // A new request whose texture the index names waits for its decode within its budget.
    render::RenderWorld::Preload named;
    gl::Texture stone3;
    makeOriginal(stone3, "stone.bmp");
    MeshMaterial third = m;
    third.texture = &stone3;
    named.materials.push_back(third);
    p->materials().beginStage();
    p->materials().releaseUnused(); // the stone's set goes: asking for it decodes it again
    EXPECT_TRUE(p->preload(named, 1e7f, progress)) << "a large budget waits for the decodes";
    EXPECT_FLOAT_EQ(progress, 1.0f);
    EXPECT_TRUE(log.contains("modern: warmed 0 meshes, 1 materials in ")) << log.all();
}

// What the menu warmed and handed to its world stays warm in the pipeline that draws that
// world: a stage change keeps it, and the world's preload taken through the warming makes
// nothing again.
TEST_F(ModernFrame, WhatAWorldCarriesWarmedStaysWarmAcrossAStageChange) {
    writeMaterial(root_, "stone.bmp");
    root_.write("assets/materials/index.json",
                json{{"materials", {{"stone.bmp", "stone"}, {"brick.bmp", "stone"}}}}.dump());
    SwitchOverride off(Switch::PrerollOff, "1");
    auto p = make();
    gl::Texture stone, brick;
    makeOriginal(stone, "stone.bmp");
    makeOriginal(brick, "brick.bmp");
    scene::GpuMesh ground;
    ground.name = "stages/teststage:ground";
    MeshMaterial drawn;
    drawn.texture = &stone;
    MeshMaterial figure; // a selection figure's, not drawn before the selection opens
    figure.texture = &brick;
    render::RenderWorld world;
    world.menuWorld = true;
    render::MeshInstance inst;
    inst.part = &ground;
    inst.material = &drawn;
    world.instances.push_back(inst);
    // The menu's warming, then the hand-over.
    render::RenderWorld::Preload warmed;
    warmed.materials.push_back(figure);
    float progress = 0;
    ASSERT_TRUE(p->preload(warmed, 1e7f, progress));
    ASSERT_NE(p->materials().materialFor(&brick), nullptr);
    world.preload = std::move(warmed);

    LogCapture log;
    for (const char* stage : {"stages/teststage:ground", "stages/otherstage:ground"}) {
        ground.name = stage;
        int calls = 0;
        while (!p->prepareStage(world, progress) && calls < 500) ++calls;
        p->render(world, kW, kH);
        EXPECT_NE(p->materials().materialFor(&brick), nullptr) << stage << ": kept, not asked for again";
    }
    EXPECT_TRUE(log.contains("modern: stage otherstage: 0 materials let go")) << log.all();
    EXPECT_FALSE(log.contains("1 materials let go")) << log.all();
    EXPECT_EQ(log.count("modern: warmed 0 meshes, 0 materials in "), 1)
        << "the world's preload taken once, nothing made for it\n"
        << log.all();
    // Emptied by its state, the next one handed over is taken again even at the same place.
    world.preload = {};
    (void)p->prepareStage(world, progress);
    world.preload.materials.push_back(figure);
    (void)p->prepareStage(world, progress);
    EXPECT_EQ(log.count("modern: warmed 0 meshes, 0 materials in "), 2) << log.all();
}

// The pipeline's clock, which its passes animate by (the lamps' flicker, the smoke, the
// blood, the exposure's adaptation), takes its own fixed step (VORN_PIPELINE_DT) whatever time
// the frames took to draw, and starts again at a stage change; the game's step (VORN_FRAME_DT)
// is not the pipeline's. Without a step of its own the clock follows the wall clock (0 on the
// first frame, at most 0.1 s after). A step the game's clock would not take either (not above
// 0, over 0.4 s, inf, NaN, no number) is refused with a warning: the wall clock, and the stage
// drawn lit. The frames come 120 ms apart, more than the wall clock's cap.
TEST_F(ModernFrame, ThePipelinesOwnFixedStepStepsItsClockHoweverLongTheFramesTook) {
    struct Case {
        const char* frameDt;
        const char* pipelineDt;
        float step; // 0: the wall clock's
        bool refused;
    };
    const Case cases[] = {{"0.05", nullptr, 0, false},  {"0.05", "0.02", 0.02f, false}, {nullptr, "0.4", 0.4f, false},
                          {nullptr, nullptr, 0, false}, {nullptr, "0", 0, false},       {nullptr, "inf", 0, true},
                          {"0.05", "1e308", 0, true},   {nullptr, "-0.1", 0, true},     {nullptr, "nan", 0, true},
                          {nullptr, "0.5", 0, true},    {nullptr, "fast", 0, true}};
    const float wall[3] = {0.0f, 0.1f, 0.1f};
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    for (const Case& c : cases) {
        SwitchOverride frameDt(Switch::FrameDt, c.frameDt);
        SwitchOverride pipelineDt(Switch::PipelineDt, c.pipelineDt);
        LogCapture log;
        cube->part.name = "cube";
        auto p = make();
        const std::string what = std::string("VORN_FRAME_DT ") + (c.frameDt ? c.frameDt : "unset") +
                                 ", VORN_PIPELINE_DT " + (c.pipelineDt ? c.pipelineDt : "unset");
        float time = 0;
        for (int i = 0; i < 3; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(120));
            p->render(world, kW, kH);
            const float step = c.step > 0 ? c.step : wall[i];
            time += step;
            EXPECT_FLOAT_EQ(p->frameStepSeconds(), step) << what << ", frame " << i;
            EXPECT_NEAR(p->pipelineTime(), time, 1e-5) << what << ", frame " << i;
        }
        glFinish();
        const auto corner = windowPixel(5, 235), face = windowPixel(150, 125);
        EXPECT_GT(face[0], corner[0] + 60) << what << ": the cube lit";
        const std::string warning = fmt::format("[WARN ] modern: VORN_PIPELINE_DT \"{}\" is no frame step (above 0 and "
                                                "at most 0.4 s): the pipeline's clock follows the wall clock",
                                                c.pipelineDt ? c.pipelineDt : "");
        EXPECT_EQ(log.count(warning), c.refused ? 1 : 0) << what << "\n" << log.all();
        // A stage begins: a fixed step's clock starts again, the wall clock goes on.
        cube->part.name = "stages/clockstage:block";
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        p->render(world, kW, kH);
        if (c.step > 0) EXPECT_FLOAT_EQ(p->pipelineTime(), 0) << what;
        else EXPECT_NEAR(p->pipelineTime(), time + 0.1f, 1e-5) << what;
    }
}

// The first run's detail probe takes the frame pacing's GPU time of each frame over the menu,
// not the frame's time step: with a step of 250 ms a frame and a budget of 150 ms, the small
// frame's GPU time keeps the detail. Frames more than 400 ms apart, which the pacing leaves
// uncounted, are measured too: on a GPU that slow every frame is one of them. (Whether the
// pacing's sleep falls inside the GPU time depends on the driver: a software rasteriser counts
// it, so there the detail steps down.)
TEST_F(ModernFrame, TheDetailProbeMeasuresTheMenusGpuFrames) {
    struct Case {
        const char* pacingSleep; // ms:period:first, or none
        const char* outcome;     // in the probe's report, when the driver does not decide it
    };
    const Case cases[] = {{nullptr, ": within 150 ms, kept"}, {"420:1:1", nullptr}};
    for (const Case& c : cases) {
        SwitchOverride step(Switch::PipelineDt, "0.25");
        SwitchOverride budget(Switch::DetailProbeMs, "150");
        SwitchOverride sleep(Switch::PacingSleep, c.pacingSleep);
        ModernSettings s;
        s.detailAuto = true;
        auto p = make(s);
        auto cube = makeCube();
        render::RenderWorld world;
        cubeWorld(world, *cube);
        world.menuWorld = true;
        Settings settings;
        settings.extra.get() = json{{"modern", {{"detailAuto", true}}}};
        LogCapture log;
        bool answered = false;
        const auto start = std::chrono::steady_clock::now();
        // The probe answers after a number of frames, not of seconds: the bound only ends a probe
        // that never would, and a loaded machine's frames (the first ones compile, baking ones are
        // not sampled) may take seconds each.
        while (!answered && std::chrono::steady_clock::now() - start < std::chrono::seconds(180)) {
            p->render(world, kW, kH);
            answered = p->firstRunDetail(settings);
        }
        const std::string what = c.pacingSleep ? "frames over 400 ms apart" : "frames as they come";
        ASSERT_TRUE(answered) << what << ": the probe never answered";
        if (!c.pacingSleep) {
            EXPECT_GT(p->framePacing().gpuReads(), 20u);
        }
        EXPECT_TRUE(log.contains(" ms a frame (median of ")) << what << "\n" << log.all();
        if (c.outcome) {
            EXPECT_TRUE(log.contains(c.outcome)) << what << "\n" << log.all();
            EXPECT_FALSE(p->settings().detailAuto) << what;
        }
    }
}

// A review tour in the frame driver: the frames before it are drawn as usual (with the
// world's fog), then each view of the stop settles and its last frame is saved: the window's
// picture for view 0, drawn without fog when the file says so, and the object-id files for
// view 29 with the stop's eye.
TEST_F(ModernFrame, EachStopOfAReviewTourStartsItsExposureAfresh) {
    // Two stops: the lit cube close up, then the dark sky beside it. The first frame at the
    // second stop must show what it measures, as a tour of that stop alone does, not an
    // exposure still adapting from the bright stop before.
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    const json close = {{"eye", {-1.2, 0.9, -1.4}}, {"target", {0, 0, 0}}};
    const json away = {{"eye", {0, 0, -3}}, {"target", {0, 0, -6}}};
    auto adaptedAtLastStop = [&](const json& stops, int frames) {
        auto p = make();
        TempDir out;
        const json tour = {{"stops", stops}, {"views", {0}}, {"out", out.path().string()}, {"warmup", 1},
                           {"settle", 6}};
        p->reviewTour().loadFile(root_.write("tour.json", tour.dump()).string());
        for (int i = 0; i < frames; ++i) p->render(world, kW, kH);
        float texel[4] = {};
        glBindTexture(GL_TEXTURE_2D, p->passUnits().toneMapInputs().adaptation);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texel);
        return texel[0];
    };
    // The warm-up frame, six at the first stop, then the first at the second.
    const float afterBright = adaptedAtLastStop(json::array({close, away}), 1 + 6 + 1);
    const float alone = adaptedAtLastStop(json::array({away}), 1 + 1);
    ASSERT_GT(alone, 0);
    EXPECT_NEAR(afterBright, alone, alone * 0.02f);
}

TEST_F(ModernFrame, AReviewTourDrawsItsStopAndSavesEachView) {
    auto p = make();
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    world.fogEnabled = true;
    world.fogStart = 0.1f;
    world.fogEnd = 0.2f;
    world.fogColor = {1, 0, 0};
    TempDir out;
    const json tour = {{"stops", {{{"eye", {-1.9, 1.5, -2.3}}, {"target", {0, 0, 0}}}}},
                       {"views", {0, 29}},
                       {"out", out.path().string()},
                       {"warmup", 1},
                       {"settle", 2},
                       {"fog", false}};
    p->reviewTour().loadFile(root_.write("tour.json", tour.dump()).string());
    ASSERT_TRUE(p->reviewTour().active);

    p->render(world, kW, kH); // the warm-up frame, the world's own
    const auto fogged = windowPixel(kW / 2, kH / 2);
    EXPECT_GT(fogged[0], fogged[1] + 60) << "the world's fog is red";
    for (int i = 0; i < 5; ++i) p->render(world, kW, kH); // 2 frames of view 0, 3 of view 29
    EXPECT_EQ(p->reviewTour().position, 2);

    Picture shot;
    ASSERT_TRUE(readPicture(out / "stop000_v00.png", shot));
    ASSERT_EQ(shot.width, kW);
    ASSERT_EQ(shot.height, kH);
    const uint8_t* lit = shot.at(134, 125); // the cube's lit face, left of the middle
    EXPECT_LT(std::abs(int(lit[0]) - int(lit[1])), 40) << "the tour's frame is drawn without the fog";
    EXPECT_GT(lit[1], 80) << "the grey cube's lit face";
    const uint8_t* corner = shot.at(2, 2);
    EXPECT_GT(corner[2], corner[0]) << "the blue clear colour in the corner, the right way up";

    const json ids = json::parse(readFile(out / "stop000.json"));
    EXPECT_EQ(ids["eye"], json({-1.9f, 1.5f, -2.3f}));
    ASSERT_EQ(ids["objects"].size(), 1u) << ids.dump(1);
    EXPECT_GT(ids["objects"][0]["pixels"].get<int>(), 1000);
    EXPECT_TRUE(std::filesystem::exists(out / "stop000_v29.png"));
    EXPECT_FALSE(std::filesystem::exists(out / "stop000_v29.json"));
    EXPECT_FALSE(std::filesystem::exists(out / "done.json")); // the next frame would end the run
}

namespace {

// The mean absolute channel difference of two pictures of one size, 0..255.
double meanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        if (i % 4 != 3) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / double(a.rgba.size() / 4 * 3);
}

ModernSettings taaSettings() {
    ModernSettings s;
    s.upscaler = "taa";
    s.upscaleQuality = "custom";
    s.renderScale = 1.0f;
    s.fxaa = false;
    s.upscaleSharpness = 20; // next to no sharpening: the resolve alone
    return s;
}

// The render-size motion texture read back (red, green per pixel, bottom row first).
std::vector<float> motionTexture(const ModernPipeline& p, int w, int h) {
    std::vector<float> rg(size_t(w) * size_t(h) * 2);
    glBindTexture(GL_TEXTURE_2D, temporalMotionTexture(p));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, rg.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return rg;
}

// Where a world point lands, in UV units of the frame (0..1 from the bottom left).
std::array<float, 2> uvOf(const Mat4& view, const Mat4& projection, const Vec3& point) {
    const Mat4 vp = multiply(view, projection);
    const float* m = vp.m;
    const float x = m[0] * point.x + m[4] * point.y + m[8] * point.z + m[12];
    const float y = m[1] * point.x + m[5] * point.y + m[9] * point.z + m[13];
    const float w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
    return {(x / w) * 0.5f + 0.5f, (y / w) * 0.5f + 0.5f};
}

} // namespace

TEST_F(ModernFrame, TheOwnTaaConvergesTowardsTheSupersampledFrameOnAStillCamera) {
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    // The reference: the same frame supersampled four times and filtered down.
    Picture reference;
    {
        ModernSettings s = taaSettings();
        s.upscaler = "ssaa";
        s.renderScale = 2.0f;
        auto p = make(s);
        p->render(world, kW, kH);
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        reference = readFramebuffer(kW, kH);
    }
    // The jitter's line of each frame (the pipeline's own line of it is told once a process).
    SwitchOverride jitterLog(Switch::TaaJitterLog, "1");
    auto p = make(taaSettings());
    LogCapture log;
    std::vector<double> errors;
    for (int i = 0; i < 24; ++i) {
        p->render(world, kW, kH);
        glFinish();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        errors.push_back(meanDifference(readFramebuffer(kW, kH), reference));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    writePicture("modern_frame_taa.png", readFramebuffer(kW, kH)); // to look at
    EXPECT_FALSE(p->missingPasses().missing(FramePass::Temporal));
    EXPECT_FALSE(p->missingPasses().missing(FramePass::MotionVectors));
    EXPECT_EQ(log.count(" of 8: "), 24) << "8 jitter phases every frame\n" << log.all();
    // The first frame is the jittered frame alone; the history brings it closer and keeps it.
    EXPECT_LT(errors[8], errors[0] * 0.8) << errors[0] << " -> " << errors[8];
    EXPECT_LT(errors.back(), errors[0] * 0.8) << errors[0] << " -> " << errors.back();
    EXPECT_LT(errors.back(), errors[8] * 1.15);
}

TEST_F(ModernFrame, TheTaaDebugViewsShowTheResolvesInputs) {
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    // error: black where the history matches (a still scene), black all over under the reset;
    // weight: the current frame's share (1 under the reset, then at most 0.3 on flat parts).
    struct Case {
        const char* view;
        int firstFrameMax, laterMin, laterMax; // the centre pixel's red on frame 1, then frame 6
    };
    const Case cases[] = {{"error", 0, 0, 12}, {"weight", 255, 8, 80}, {"reactive", 0, 0, 0}};
    for (const Case& c : cases) {
        SwitchOverride view(Switch::TaaView, c.view);
        auto p = make(taaSettings());
        p->render(world, kW, kH);
        glFinish();
        const auto first = windowPixel(160, 120);
        if (std::string(c.view) == "weight") EXPECT_EQ(first[0], 255) << c.view;
        else EXPECT_LE(first[0], c.firstFrameMax) << c.view;
        for (int i = 0; i < 5; ++i) p->render(world, kW, kH);
        glFinish();
        const auto later = windowPixel(150, 125);
        EXPECT_GE(later[0], c.laterMin) << c.view;
        EXPECT_LE(later[0], c.laterMax) << c.view;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        writePicture(std::string("modern_frame_taa_") + c.view + ".png", readFramebuffer(kW, kH));
    }
}

// VORN_REACTIVE_FORCE makes every pixel of the mask its value, but a frame without an opaque
// snapshot (the first, whose targets are made after its scene) has nothing reactive.
TEST_F(ModernFrame, AForcedReactiveMaskStartsFromNothingInAFrameWithoutASnapshot) {
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    SwitchOverride view(Switch::TaaView, "reactive");
    SwitchOverride force(Switch::ReactiveForce, "1");
    auto p = make(taaSettings());
    p->render(world, kW, kH);
    glFinish();
    EXPECT_EQ(windowPixel(160, 120)[0], 0) << "no snapshot: the mask is cleared to 0";
    EXPECT_EQ(windowPixel(10, 10)[0], 0);
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    glFinish();
    EXPECT_EQ(windowPixel(160, 120)[0], 255) << "with a snapshot: the forced value everywhere";
    EXPECT_EQ(windowPixel(10, 10)[0], 255);
}

TEST_F(ModernFrame, MotionVectorsFollowTheCameraAndTheSkinsBones) {
    SwitchOverride noJitter(Switch::Jitter, "0");
    auto bar = makeSkinnedBar();
    render::RenderWorld world;
    grey_.name = "test.grey";
    grey_.diffuse = {0.8f, 0.8f, 0.8f, 1};
    std::array<Mat4, 2> bones{};
    render::MeshInstance skin = meshInstance(*bar, grey_);
    skin.bones = bones.data();
    skin.boneCount = 2;
    world.instances.push_back(skin);
    world.lights.push_back(sun());
    world.clearColor = {0.05f, 0.05f, 0.2f, 1};
    const Mat4 projection = perspective(1.0f, float(kH) / float(kW), 0.1f, 100.0f);
    auto look = [&](const Vec3& eye) {
        world.camera.view = lookAt(eye, {0, 0, 0}, {0, 1, 0});
        world.camera.projection = projection;
        world.camera.eye = eye;
    };
    // The skin's previous bones are kept whether or not the blows' motion blur is on.
    for (bool blur : {true, false}) {
        ModernSettings settings = taaSettings();
        settings.motionBlur = blur;
        auto p = make(settings);
        bones[1] = Mat4{};
        look({0, 0.3f, -3.0f});
        p->render(world, kW, kH);
        const Mat4 viewBefore = world.camera.view;
        // The camera steps sideways and the bar's right end (bone 1) walks up.
        look({0.1f, 0.3f, -3.0f});
        bones[1] = translation({0, 0.12f, 0});
        p->render(world, kW, kH);
        glFinish();
        const std::vector<float> rg = motionTexture(*p, kW, kH);
        auto motionAt = [&](const std::array<float, 2>& uv) {
            const int x = std::clamp(int(uv[0] * kW), 0, kW - 1), y = std::clamp(int(uv[1] * kH), 0, kH - 1);
            const size_t i = (size_t(y) * kW + size_t(x)) * 2;
            return std::array<float, 2>{rg[i], rg[i + 1]};
        };
        struct Case {
            const char* what;
            Vec3 before, now; // the point in the world at the previous frame and now
        };
        const Case cases[] = {
            {"the far background (the camera's motion)", {0, 0, 60}, {0, 0, 60}},
            {"the bar's still left end", {-0.8f, 0, -0.15f}, {-0.8f, 0, -0.15f}},
            {"the bar's walking right end", {0.8f, 0, -0.15f}, {0.8f, 0.12f, -0.15f}},
        };
        for (const Case& c : cases) {
            const auto now = uvOf(world.camera.view, projection, c.now);
            const auto before = uvOf(viewBefore, projection, c.before);
            const auto m = motionAt(now);
            EXPECT_NEAR(m[0], before[0] - now[0], 0.004f) << c.what << (blur ? "" : ", motion blur off");
            EXPECT_NEAR(m[1], before[1] - now[1], 0.004f) << c.what << (blur ? "" : ", motion blur off");
        }
        // The skin's own motion is there: the right end moves more upwards than the left.
        const auto right = motionAt(uvOf(world.camera.view, projection, {0.8f, 0.12f, -0.15f}));
        const auto left = motionAt(uvOf(world.camera.view, projection, {-0.8f, 0, -0.15f}));
        EXPECT_LT(right[1], left[1] - 0.01f) << (blur ? "" : "motion blur off");
    }
}

namespace {

// A stage's lamp halos in front of a wall of the stage "lampstage": the camera 5 m before the
// wall's middle looking along +z, a dim sun, the halos white squares of the dynamic meshes
// facing the camera, drawn additively.
class LampFrame : public ModernFrame {
protected:
    void SetUp() override {
        ModernFrame::SetUp();
        wallMesh_ = makeQuad("stages/lampstage:wall");
        wallMaterial_.name = "test.wall";
        wallMaterial_.diffuse = {0.3f, 0.3f, 0.3f, 1};
        white_ = makeTexture("light.bmp", 4, [](float, float) -> std::array<uint8_t, 4> { return {255, 255, 255, 255}; });
        halo_ = ClassicMaterial::spriteAdditive();
        halo_.texture = white_.get();
    }
    void TearDown() override {
        wallMesh_.reset();
        white_.reset();
        ModernFrame::TearDown();
    }
    render::RenderWorld world() {
        render::RenderWorld w;
        w.instances.push_back(
            meshInstance(*wallMesh_, wallMaterial_, multiply(scaling({6, 6, 1}), translation({0, 1, 3}))));
        render::SceneLight l = sun();
        l.diffuse = {0.4f, 0.4f, 0.4f, 1};
        w.lights.push_back(l);
        w.clearColor = {0.05f, 0.05f, 0.05f, 1};
        w.ambient = {0.1f, 0.1f, 0.1f};
        frameCamera(w, {0, 1, -5}, {0, 1, 0});
        return w;
    }
    // A light sprite standing at a place, its square of half side `half` centred `drop` below.
    void sprite(render::RenderWorld& w, const Vec3& at, float half, uint32_t colour = 0xFFFFFFFFu, float drop = 0) {
        auto& v = vertices_.emplace_back(4);
        const float corners[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};
        for (int k = 0; k < 4; ++k) {
            v[size_t(k)].position = at + Vec3{corners[k][0] * half, corners[k][1] * half - drop, 0};
            v[size_t(k)].u = corners[k][0] < 0 ? 0.0f : 1.0f;
            v[size_t(k)].v = corners[k][1] > 0 ? 0.0f : 1.0f;
            v[size_t(k)].colour = colour;
        }
        w.dynamicMeshes.push_back(
            dynamicMesh(halo_, v, kQuadIndices, render::EffectKind::LightSprite, render::DrawPass::Effects, at));
    }
    // The mean colour (0..255 a channel) of the 3 x 3 window pixels where a world point shows.
    static std::array<float, 3> colourAt(const render::RenderWorld& w, const Vec3& at) {
        const Vec3 c = transformPoint(multiply(w.camera.view, w.camera.projection), at);
        const int x = int((c.x * 0.5f + 0.5f) * kW), y = int((0.5f - c.y * 0.5f) * kH);
        std::array<float, 3> sum{};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const auto px = windowPixel(x + dx, y + dy);
                for (int i = 0; i < 3; ++i) sum[size_t(i)] += float(px[size_t(i)]) / 9;
            }
        return sum;
    }
    static float sumOf(const std::array<float, 3>& c) { return c[0] + c[1] + c[2]; }

    static constexpr uint16_t kQuadIndices[6] = {0, 2, 1, 0, 3, 2};
    std::unique_ptr<TestMesh> wallMesh_;
    MeshMaterial wallMaterial_, halo_;
    std::unique_ptr<gl::Texture> white_;
    std::deque<std::vector<render::DynamicVertex>> vertices_;
};

} // namespace

// The stage copies its lamp 3 m along x: the copy's halo shows at the copy, and the lamp keeps
// its own where it stands.
TEST_F(LampFrame, ACopiedLampsHaloShowsAtTheCopyAndTheLampKeepsItsOwn) {
    const Vec3 lamp{1.5f, 1, 0}, copied{-1.5f, 1, 0}, between{0, 1, 0};
    auto p = make();
    LightPlacement copy;
    copy.from = lamp;
    copy.to = copied;
    copy.sprite = true;
    copy.spriteFrom = lamp;
    copy.spriteTo = copied;
    p->effectTables().lightCopies["lampstage"] = {copy};
    render::RenderWorld w = world();
    sprite(w, lamp, 0.3f);
    for (int i = 0; i < 2; ++i) p->render(w, kW, kH);
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    writePicture("modern_frame_copied_lamp.png", readFramebuffer(kW, kH)); // to look at
    const float wall = sumOf(colourAt(w, between));
    EXPECT_GT(sumOf(colourAt(w, lamp)), wall + 200) << "the lamp's own halo";
    EXPECT_GT(sumOf(colourAt(w, copied)), wall + 200) << "the copy's halo";
}

// A lamp's glow hanging under its spot: the cone of the spot's light stands for it, and the
// glow is not drawn; without the spot it is.
TEST_F(LampFrame, ALampsGlowIsNotDrawnUnderItsOwnCone) {
    const Vec3 pivot{0, 2.2f, 0}, glow{0, 1.8f, 0};
    auto redAt = [&](bool spot, bool withSprite, size_t* cones, size_t* marked) {
        auto p = make();
        render::RenderWorld w = world();
        if (spot) {
            render::SceneLight l;
            l.type = render::LightType::Spot;
            l.position = pivot;
            l.direction = {0, -1, 0};
            l.diffuse = {0, 0.6f, 0, 1};
            l.range = 10;
            l.phi = 1.0f;
            l.theta = 0.5f;
            w.lights.push_back(l);
        }
        if (withSprite) sprite(w, pivot, 0.35f, 0xFFFF0000u, 0.4f);
        for (int i = 0; i < 2; ++i) p->render(w, kW, kH);
        glFinish();
        if (const auto* unit = p->passUnits().find<LightConeUnit>(); unit && cones && marked) {
            *cones = unit->cones().cones.size();
            *marked = unit->cones().marked.size();
        }
        return colourAt(w, glow)[0];
    };
    size_t cones = 0, marked = 0;
    const float underCone = redAt(true, true, &cones, &marked);
    EXPECT_EQ(cones, 1u) << "the lamp's cone";
    EXPECT_EQ(marked, 1u) << "its glow marked";
    const float bare = redAt(true, false, nullptr, nullptr);
    const float noSpot = redAt(false, true, nullptr, nullptr);
    EXPECT_GT(noSpot, bare + 80) << "without a spot the red glow is drawn";
    EXPECT_LT(std::fabs(underCone - bare), 25) << "under its cone it is not: " << underCone << " against " << bare;
}

// A halo takes its lamp type's hue at the type's halo strength and flickers with the lamp:
// blue where the sprite's own colour is white, and dim in the flicker's dark steps.
TEST_F(LampFrame, AHalosLampTypeTintsItAndItFlickersWithTheLamp) {
    SwitchOverride step(Switch::PipelineDt, "0.25");
    ModernSettings settings;
    settings.autoExposure = false; // the exposure would follow the flicker
    auto p = make(settings);
    StageLamp lamp;
    lamp.light = 3;
    lamp.at = {5, 5, 5};
    lamp.hasSprite = true;
    lamp.sprite = {0, 1, 0};
    lamp.colour = {0.1f, 0.3f, 1.0f};
    lamp.halo = 0.8f;
    lamp.hasFlicker = true;
    lamp.low = 0.1f;
    lamp.every = 1;
    lamp.chance = 1;
    lamp.length = 1;
    lamp.step = 0.5f;
    p->lampTypes().stages["lampstage"] = {lamp};
    render::RenderWorld w = world();
    sprite(w, lamp.sprite, 0.4f);
    std::array<float, 3> lit{}, dark{};
    bool seenLit = false, seenDark = false;
    for (int i = 0; i < 16 && !(seenLit && seenDark); ++i) {
        p->render(w, kW, kH);
        glFinish();
        const float level = flickerLevel(lamp, p->pipelineTime());
        if (i < 2) continue; // the first frames settle the history
        if (level == 1 && !seenLit) {
            lit = colourAt(w, lamp.sprite);
            seenLit = true;
            writePicture("modern_frame_halo_lit.png", readFramebuffer(kW, kH)); // to look at
        } else if (level < 1 && !seenDark) {
            dark = colourAt(w, lamp.sprite);
            seenDark = true;
            writePicture("modern_frame_halo_dark.png", readFramebuffer(kW, kH));
        }
    }
    ASSERT_TRUE(seenLit && seenDark) << "the flicker's hash gave one level only";
    EXPECT_GT(lit[2], lit[0] + 60) << "blue, not white: " << lit[0] << " " << lit[1] << " " << lit[2];
    EXPECT_LT(sumOf(dark), sumOf(lit) - 100) << "dim in the dark steps: " << sumOf(dark) << " against " << sumOf(lit);
}

// A halo is drawn over whatever stands around its lamp, as much as the bulb is seen, in every
// frame that has a depth prepass: the one the ambient occlusion shares with the scene, its own,
// and the scene's own without ambient occlusion. A frame without one depth-tests it.
TEST_F(LampFrame, AHaloIsDrawnOverWhatStandsAroundItsBulbWithEveryDepthPrepass) {
    auto occluder = makeQuad("test/occluder:board");
    MeshMaterial board;
    board.name = "test.board";
    board.diffuse = {0.25f, 0.2f, 0.2f, 1};
    const Vec3 bulb{0, 1.15f, 0}, hidden{0, 0.75f, 0};
    struct Case {
        const char* what;
        int ssao;
        bool depthPrepass, ssaoFromPrepass;
        bool overTheBoard;
    };
    const Case cases[] = {{"the prepass shared with the ambient occlusion", 2, true, true, true},
                          {"the ambient occlusion's own prepass", 2, true, false, true},
                          {"the own prepass, the scene without one", 2, false, true, true},
                          {"the scene's prepass, no ambient occlusion", 0, true, true, true},
                          {"no depth prepass at all", 0, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto shown = [&](bool withSprite) {
            ModernSettings settings;
            settings.ssao = c.ssao;
            settings.depthPrepass = c.depthPrepass;
            settings.ssaoFromPrepass = c.ssaoFromPrepass;
            auto p = make(settings);
            render::RenderWorld w = world();
            // A board just in front of the halo's lower part; the bulb is seen above it.
            w.instances.push_back(meshInstance(*occluder, board, translation({0, -0.15f, -0.5f})));
            if (withSprite) sprite(w, bulb, 0.45f);
            for (int i = 0; i < 2; ++i) p->render(w, kW, kH);
            glFinish();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return std::array<float, 2>{sumOf(colourAt(w, bulb)), sumOf(colourAt(w, hidden))};
        };
        const auto without = shown(false), with = shown(true);
        EXPECT_GT(with[0], without[0] + 150) << "the halo at its bulb";
        if (c.overTheBoard)
            EXPECT_GT(with[1], without[1] + 100) << "drawn over the board: " << with[1] << " against " << without[1];
        else
            EXPECT_LT(with[1], without[1] + 15) << "the board hides it: " << with[1] << " against " << without[1];
    }
}

// A rotor blowing 4 m beside a tall plant leans and buffets it, with the sway's own defaults;
// a plant the skip list names stands as it does without the rotor.
TEST_F(ModernFrame, ARotorsDownwashSwaysThePlantsBesideIt) {
    SwitchOverride step(Switch::PipelineDt, "0.4");
    auto plant = makeQuad("stages/swaystage:bush");
    MeshMaterial leaves;
    leaves.name = "test.leaves";
    leaves.diffuse = {0.2f, 0.8f, 0.2f, 1};
    leaves.alphaTest = true;
    // The columns' centre of the plant's green over its top rows, frame by frame.
    auto tops = [&](bool rotor) {
        ModernSettings settings;
        settings.explosions = false; // no dust rings: only the plant moves
        settings.autoExposure = false;
        auto p = make(settings);
        render::RenderWorld world;
        world.instances.push_back(
            meshInstance(*plant, leaves, multiply(scaling({0.3f, 2, 1}), translation({0, 2, 0}))));
        world.lights.push_back(sun());
        world.clearColor = {0.05f, 0.05f, 0.2f, 1};
        world.ambient = {0.3f, 0.3f, 0.3f};
        frameCamera(world, {0, 2, -6}, {0, 2, 0});
        if (rotor) world.rotorWash.push_back({{4, 5, 0}, 0, 1});
        std::vector<float> centres;
        for (int f = 0; f < 8; ++f) {
            p->render(world, kW, kH);
            glFinish();
            if (f < 4) continue; // two seconds (five frames) bring the downwash in whole
            const Vec3 top = transformPoint(multiply(world.camera.view, world.camera.projection), {0, 3.8f, 0});
            const int row = int((0.5f - top.y * 0.5f) * kH);
            double sum = 0;
            int n = 0;
            for (int y = row; y < row + 6; ++y)
                for (int x = 0; x < kW; ++x) {
                    const auto px = windowPixel(x, y);
                    if (px[1] > px[0] + 40 && px[1] > px[2] + 40) {
                        sum += x;
                        ++n;
                    }
                }
            centres.push_back(n ? float(sum / n) : -1.0f);
        }
        return centres;
    };
    LogCapture log;
    const std::vector<float> still = tops(false), blown = tops(true);
    EXPECT_TRUE(log.contains("modern: the plants within 14-18 m of the rotor at (4.00,5.00,0.00) sway in its "
                             "downwash (lean 0.8, gust 1.2; not stages/stage1b:oggetti02/tree_01)"))
        << log.all();
    ASSERT_EQ(still.size(), blown.size());
    float moved = 0;
    for (size_t i = 0; i < still.size(); ++i) {
        ASSERT_GE(still[i], 0) << "the plant's top in view";
        moved = std::max(moved, std::fabs(blown[i] - still[i]));
    }
    EXPECT_GE(moved, 2.0f) << "the top swings in the downwash";
    SwitchOverride skip(Switch::RotorSwaySkip, "stages/swaystage:bush");
    const std::vector<float> spared = tops(true);
    for (size_t i = 0; i < still.size(); ++i) EXPECT_NEAR(spared[i], still[i], 0.5f) << "frame " << i;
}

// The motion blur smears by the world's own frame time when the world gives one, else by the
// pipeline's step.
TEST_F(ModernFrame, TheMotionBlurSmearsByTheWorldsFrameTime) {
    SwitchOverride trace(Switch::TraceMotionblur, "1");
    SwitchOverride step(Switch::PipelineDt, "0.01");
    root_.write("assets/motionblur.json", R"({"on": true, "shutter": 50, "maxSmear": 0.25})"); // 1/50 s
    auto bar = makeSkinnedBar();
    auto cubeMesh = makeCube();
    MeshMaterial orange;
    orange.name = "test.orange";
    orange.diffuse = {1, 0.55f, 0.15f, 1};
    auto scaleTold = [&](float worldSeconds) {
        LogCapture log;
        auto p = make();
        render::RenderWorld world;
        cubeWorld(world, *cubeMesh);
        world.frameSeconds = worldSeconds;
        std::vector<Mat4> bones;
        world.instances.push_back(blurredBar(*bar, orange, bones));
        for (int f = 0; f < 3; ++f) {
            bones[0] = bones[1] = translation({0, 0.3f - 0.1f * float(f), 0});
            p->render(world, kW, kH);
        }
        return log.all();
    };
    const std::string ownTime = scaleTold(0.05f), noTime = scaleTold(0);
    EXPECT_NE(ownTime.find(", scale 0.40, "), std::string::npos) << "0.02 s over the world's 0.05 s:\n" << ownTime;
    EXPECT_EQ(ownTime.find(", scale 2.00, "), std::string::npos);
    EXPECT_NE(noTime.find(", scale 2.00, "), std::string::npos) << "over the pipeline's 0.01 s:\n" << noTime;
}

// A gone missile's trail fades by the world's simulated time: while the world stands still its
// trail keeps its time, though the pipeline's frames go on.
TEST_F(ModernFrame, AMissilesTrailKeepsItsTimeWhileTheWorldStandsStill) {
    SwitchOverride step(Switch::PipelineDt, "0.1");
    auto p = make();
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    render::WorldMissile m;
    m.id = 7;
    m.position = {1, 0.5f, 0};
    m.launch = {0, 0.5f, 0};
    m.direction = {1, 0, 0};
    m.age = 0.5f;
    world.missiles = {m};
    world.frameSeconds = 0.1f;
    p->render(world, kW, kH);
    world.missiles.clear();
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    ASSERT_EQ(p->missileExhausts().list.size(), 1u);
    const float gone = p->missileExhausts().list[0].sinceGone;
    EXPECT_NEAR(gone, 0.3f, 1e-5f);
    world.frameSeconds = 0; // paused
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    ASSERT_EQ(p->missileExhausts().list.size(), 1u);
    EXPECT_FLOAT_EQ(p->missileExhausts().list[0].sinceGone, gone);
}

// The world's rain-off flag fades the rain out, 1.5 s from full to none, and back in.
TEST_F(ModernFrame, TheRainFadesOutWhileTheWorldsRainIsOff) {
    SwitchOverride step(Switch::PipelineDt, "0.3");
    auto p = make();
    auto cube = makeCube();
    render::RenderWorld world;
    cubeWorld(world, *cube);
    MeshMaterial rain = ClassicMaterial::rain();
    std::vector<render::DynamicVertex> v(3);
    v[1].position = {1, 0, 0};
    v[2].position = {0, 1, 0};
    const uint16_t indices[3] = {0, 1, 2};
    world.dynamicMeshes.push_back(
        dynamicMesh(rain, v, indices, render::EffectKind::Rain, render::DrawPass::Effects, {}));
    p->render(world, kW, kH);
    EXPECT_FLOAT_EQ(p->rainFade(), 1);
    p->render(world, kW, kH);
    EXPECT_FLOAT_EQ(p->rainFade(), 1) << "at its target the fade stays";
    world.rainOff = true;
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    EXPECT_NEAR(p->rainFade(), 0.4f, 1e-5f);
    for (int i = 0; i < 3; ++i) p->render(world, kW, kH);
    EXPECT_FLOAT_EQ(p->rainFade(), 0);
    world.rainOff = false;
    p->render(world, kW, kH);
    EXPECT_NEAR(p->rainFade(), 0.2f, 1e-5f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
