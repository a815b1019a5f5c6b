// The sandbox state driven the way the main loop drives it, on the generated sample tree:
// loading, walking, the clips, the frame it describes, and the picture the classic
// pipeline draws of it; and the game itself started on the sandbox, whose screenshot must
// show the same picture.
#include "app/core/switches.h"
#include "app/sandbox_state.h"

#include <GL/glew.h>
#include <SDL2/SDL_scancode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "app/core/asset_locator.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "gl/texture_cache.h"
#include "platform/process.h"
#include "render/bitmap_font.h"
#include "render/classic/classic_pipeline.h"
#include "render/world/render_world.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VORN_BINARY_DIR) / "bin" / "data";
const fs::path kReference = fs::path(VORN_SOURCE_DIR) / "tests" / "app" / "reference" / "sandbox_classic.png";
const fs::path kShots = fs::path(VORN_BINARY_DIR) / "test-shots";
const fs::path kGame = fs::path(VORN_BINARY_DIR) / "bin" / "vorn";
constexpr float kDt = 1.0f / 60.0f;
constexpr float kTicks = kDt / 0.0125f;

// Everything the state reaches through the context, as the application assembles it.
class SandboxGl : public vorn::test::GlTest {
protected:
    SandboxGl() {
        width_ = 640;
        height_ = 480;
    }
    void SetUp() override {
        GlTest::SetUp();
        // As the game starts: the proportional metrics of the text font, both trees.
        ASSERT_TRUE(loadFontMetrics(kData / "TheVornRemastered" / "assets" / "ui" / "fonts" / "text1.json"));
        ASSERT_TRUE(overrideRoot.empty() ? trees.open() : trees.open(kData / "TheVorn" / "assets", overrideRoot));
        audio.start();
        trees.wire(ctx);
        ctx.window = &window();
        ctx.audio = &audio;
        ctx.input = &input;
        ctx.settings = &settings;
        ctx.world = &world;
    }
    void TearDown() override {
        state.reset();
        trees.close();
        audio.shutdown();
        GlTest::TearDown();
    }
    // One main-loop frame without the pipeline: input, update, clear, render.
    void frame(const PlayerInput& in = {}) {
        input.actions[0] = in;
        state->update(ctx, kDt, kTicks);
        world.clear();
        state->render(ctx);
    }
    void enter() {
        state = std::make_unique<SandboxState>();
        state->enter(ctx);
    }

    fs::path overrideRoot;
    ScopedEnv audioDriver{"SDL_AUDIODRIVER", "dummy"};
    vorn::test::SampleAssets trees;
    Audio audio;
    Input input;
    Settings settings;
    render::RenderWorld world;
    GameContext ctx;
    std::unique_ptr<SandboxState> state;
};

PlayerInput keys(bool up, bool down, bool left, bool right) {
    PlayerInput in;
    in.up = up;
    in.down = down;
    in.left = left;
    in.right = right;
    return in;
}

Vec3 translationOf(const Mat4& m) { return {m.m[12], m.m[13], m.m[14]}; }

} // namespace

TEST_F(SandboxGl, EnterLoadsTheSceneryTheHeroInItsGuardClipTheFontAndTheMusic) {
    LogCapture log;
    enter();
    EXPECT_STREQ(state->name(), "sandbox");
    ASSERT_NE(state->stage, nullptr);
    ASSERT_NE(state->hero, nullptr);
    EXPECT_EQ(state->stage->name, "stage1");
    EXPECT_GE(state->stage->findNode("floor"), 0);
    EXPECT_EQ(state->hero->skins.size(), 1u);
    EXPECT_EQ(state->clip, state->hero->findAnimation("guard"));
    EXPECT_STREQ(state->clipName(), "guard");
    EXPECT_EQ(state->clipTime, 0.0f);
    EXPECT_EQ(state->position.z, -8.0f);
    EXPECT_EQ(state->font.atlas, trees.textures->get("text1.tga"));
    EXPECT_EQ(state->font.letterCount, 43);
    // The stage's pose is computed once; the floor sits where the file puts it.
    ASSERT_EQ(state->stagePose.world.size(), state->stage->nodes.size());
    EXPECT_FALSE(log.contains("cannot load model")) << log.all();
    EXPECT_FALSE(log.contains("texture not found")) << log.all();
    if (audio.engineOn()) {
        EXPECT_TRUE(audio.musicPlaying());
        state->exit(ctx);
        EXPECT_FALSE(audio.musicPlaying());
    }
}

TEST_F(SandboxGl, TheArrowKeysWalkTheHeroAtOneSpeedInEveryDirection) {
    struct Case {
        const char* what;
        PlayerInput in;
        float heading;
        Vec3 direction;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"up", keys(true, false, false, false), 0, {0, 0, 1}},
        {"right", keys(false, false, false, true), float(M_PI / 2), {1, 0, 0}},
        {"down", keys(false, true, false, false), float(M_PI), {0, 0, -1}},
        {"up and right", keys(true, false, false, true), float(M_PI / 4), {h, 0, h}},
        {"down and left", keys(false, true, true, false), float(-3 * M_PI / 4), {-h, 0, -h}},
    };
    for (const Case& c : cases) {
        enter();
        const Vec3 start = state->position;
        for (int i = 0; i < 10; ++i) frame(c.in);
        const Vec3 moved = state->position - start;
        const float expected = 10 * kTicks * 0.026f;
        EXPECT_NEAR(length(moved), expected, 1e-4f) << c.what;
        EXPECT_NEAR(moved.x, c.direction.x * expected, 1e-4f) << c.what;
        EXPECT_EQ(moved.y, 0.0f) << c.what;
        EXPECT_NEAR(moved.z, c.direction.z * expected, 1e-4f) << c.what;
        EXPECT_NEAR(state->heading, c.heading, 1e-5f) << c.what;
        EXPECT_STREQ(state->clipName(), "walk") << c.what;
        // The hero's root bone follows the position; its height stays the rest pose's.
        const int bip = state->hero->findNode("BIP01");
        const Vec3 root = translationOf(state->heroPose.world[size_t(bip)]);
        EXPECT_NEAR(root.x, state->position.x, 1e-4f) << c.what;
        EXPECT_NEAR(root.z, state->position.z, 1e-4f) << c.what;
        EXPECT_NEAR(root.y, 0.95f, 1e-4f) << c.what;
    }
    // Opposite keys cancel: no step, no turn, and the guard clip.
    enter();
    frame(keys(true, true, true, true));
    EXPECT_EQ(state->position.z, -8.0f);
    EXPECT_EQ(state->heading, 0.0f);
    EXPECT_STREQ(state->clipName(), "guard");
}

TEST_F(SandboxGl, TheClipFollowsTheKeysAndRestartsWhenItChanges) {
    enter();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_STREQ(state->clipName(), "guard");
    EXPECT_NEAR(state->clipTime, 5 * kDt, 1e-6f);

    PlayerInput walk = keys(true, false, false, false);
    frame(walk);
    EXPECT_STREQ(state->clipName(), "walk");
    EXPECT_NEAR(state->clipTime, kDt, 1e-6f) << "restarted at 0, then advanced by the frame";

    PlayerInput punch = walk;
    punch.punch = 1;
    frame(punch);
    EXPECT_STREQ(state->clipName(), "combo1") << "a punch wins over walking";
    const float z = state->position.z;
    PlayerInput both = punch;
    both.kick = 1;
    frame(both);
    EXPECT_STREQ(state->clipName(), "runkick") << "a kick wins over a punch";
    EXPECT_GT(state->position.z, z) << "the hero still walks while kicking";
    frame(both);
    EXPECT_NEAR(state->clipTime, 2 * kDt, 1e-6f) << "the same clip goes on";

    frame();
    EXPECT_STREQ(state->clipName(), "guard");
    EXPECT_NEAR(state->clipTime, kDt, 1e-6f);
}

TEST_F(SandboxGl, TheClipLoopsOverItsDuration) {
    enter();
    const float duration = state->hero->animations[size_t(state->clip)].duration;
    ASSERT_GT(duration, 0.0f);
    const int frames = int(std::ceil(duration / kDt)) + 3;
    for (int i = 0; i < frames; ++i) frame();
    EXPECT_NEAR(state->clipTime, std::fmod(float(frames) * kDt, duration), 1e-4f);
    EXPECT_LT(state->clipTime, duration);
}

TEST_F(SandboxGl, EscapeEndsTheProgram) {
    enter();
    frame();
    EXPECT_FALSE(ctx.quit);
    input.keys[SDL_SCANCODE_ESCAPE] = 1;
    frame();
    EXPECT_TRUE(ctx.quit);
}

TEST_F(SandboxGl, TheFrameDescribesCameraLightFogModelsAndText) {
    enter();
    frame();
    // Camera behind and above the hero, looking at its chest height.
    EXPECT_NEAR(world.camera.eye.x, 0, 1e-6f);
    EXPECT_NEAR(world.camera.eye.y, 4.5f, 1e-6f);
    EXPECT_NEAR(world.camera.eye.z, -15, 1e-6f);
    const Vec3 target = transformPoint(world.camera.view, {0, 1, -8});
    EXPECT_NEAR(target.x, 0, 1e-4f);
    EXPECT_NEAR(target.y, 0, 1e-4f);
    EXPECT_GT(target.z, 0);
    EXPECT_EQ(world.clearColor, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(world.ambient.x, 0.25f);
    EXPECT_TRUE(world.fogEnabled);
    EXPECT_EQ(world.fogStart, 10.0f);
    EXPECT_EQ(world.fogEnd, 45.0f);
    EXPECT_FLOAT_EQ(world.fogColor.z, 0.08f);
    ASSERT_EQ(world.lights.size(), 1u);
    EXPECT_EQ(world.lights[0].type, render::LightType::Directional);
    EXPECT_NEAR(length(world.lights[0].direction), 1.0f, 1e-6f);
    EXPECT_LT(world.lights[0].direction.z, 0);

    // Every part of both models, the hero's skinned parts with the pose's palette.
    size_t stageParts = 0, heroParts = 0;
    for (const auto& n : state->stage->nodes)
        if (n.mesh >= 0) stageParts += state->stage->meshes[size_t(n.mesh)].parts.size();
    for (const auto& n : state->hero->nodes)
        if (n.mesh >= 0) heroParts += state->hero->meshes[size_t(n.mesh)].parts.size();
    ASSERT_EQ(world.instances.size(), stageParts + heroParts);
    for (size_t i = stageParts; i < world.instances.size(); ++i) {
        const render::MeshInstance& mi = world.instances[i];
        EXPECT_EQ(mi.bones, state->heroPose.skin.data()) << i;
        EXPECT_EQ(mi.boneCount, 25) << i; // the remaster's hero, with its ponytail
        EXPECT_NE(mi.part->vertexArray, nullptr) << i;
    }
    EXPECT_EQ(world.instances.back().pass, render::DrawPass::Transparent)
        << "the visor is drawn with the transparent parts";

    // "THE VORN" and "guard": one quad per letter, the title in white, the clip in grey.
    ASSERT_EQ(world.quads.size(), 7u + 5u);
    EXPECT_EQ(world.quads[0].colour[0], 0xFFFFFFFFu);
    EXPECT_EQ(world.quads[7].colour[0], 0xFFC0C0C0u);
}

TEST_F(SandboxGl, TheProjectionKeeps43UnlessWidescreenIsOn) {
    enter();
    window().drawableWidth = 800;
    window().drawableHeight = 400;
    struct Case {
        bool widescreen;
        float ratio;
    };
    for (const Case c : {Case{true, 0.5f}, Case{false, 0.75f}}) {
        settings.widescreen = c.widescreen;
        frame();
        EXPECT_NEAR(world.camera.projection.m[0] / world.camera.projection.m[5], c.ratio, 1e-6f) << c.widescreen;
    }
}

TEST_F(SandboxGl, ASecondEnterStartsAfresh) {
    enter();
    for (int i = 0; i < 5; ++i) frame(keys(false, false, false, true));
    const scene::Model* firstHero = state->hero.get();
    state->enter(ctx);
    EXPECT_NE(state->hero.get(), nullptr);
    EXPECT_NE(state->hero.get(), firstHero);
    EXPECT_STREQ(state->clipName(), "guard");
    EXPECT_EQ(state->clipTime, 0.0f);
}

// The picture the classic pipeline draws after a second of the guard clip: the stage, the
// hero and the text, against a reference kept in the sources.
TEST_F(SandboxGl, TheClassicPictureShowsTheStageTheHeroAndTheText) {
    render::ClassicPipeline pipeline;
    ASSERT_TRUE(pipeline.init());
    enter();
    for (int i = 0; i < 60; ++i) frame();
    const int w = window().drawableWidth, h = window().drawableHeight;
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    pipeline.render(world, w, h);
    glReadBuffer(GL_BACK);
    const vorn::test::Picture shot = vorn::test::readFramebuffer(w, h);
    ASSERT_TRUE(vorn::test::writePicture(kShots / "sandbox_classic.png", shot));

    // What must be there whatever the lighting: the title's letters top left, the hero in
    // the middle, the lit floor below it.
    EXPECT_GT(vorn::test::litPixels(shot, 20, 20, 150, 42, 128), 150u) << "the title";
    EXPECT_GT(vorn::test::litPixels(shot, 20, 52, 100, 72, 100), 60u) << "the clip's name";
    EXPECT_GT(vorn::test::litPixels(shot, 290, 200, 350, 330, 30), 600u) << "the hero";
    EXPECT_GT(vorn::test::litPixels(shot, 0, 400, 640, 480, 30), 20000u) << "the floor";

    if (switches::set(Switch::UpdateReference)) {
        ASSERT_TRUE(vorn::test::writePicture(kReference, shot));
    }
    vorn::test::Picture reference;
    ASSERT_TRUE(vorn::test::readPicture(kReference, reference)) << kReference;
    std::string why;
    EXPECT_TRUE(vorn::test::picturesMatch(shot, reference, 12, 0.005, &why))
        << why << "; the picture is in " << (kShots / "sandbox_classic.png");
}

// A real skinned figure from the third-party samples as the hero, through the same load,
// pose and submission; it has no "guard" or "walk" clip, so its first clip plays throughout.
class SandboxRealFigureGl : public SandboxGl {
protected:
    void SetUp() override {
        const fs::path figure = vorn::test::sharedDataDir() / "gltf-samples" / "RiggedFigure.glb";
        if (vorn::test::sharedDataDir().empty() || !fs::exists(figure))
            GTEST_SKIP() << "the third-party glTF samples are not here (" << figure << ")";
        // The sample tree, with the figure as the remaster's "max".
        fs::create_directories(dir / "R/models/characters");
        fs::copy_file(figure, dir / "R/models/characters/max.glb");
        overrideRoot = dir / "R";
        SandboxGl::SetUp();
    }
    TempDir dir;
};

TEST_F(SandboxRealFigureGl, TheRiggedFigureWalksAsTheHero) {
    LogCapture log;
    enter();
    ASSERT_NE(state->hero, nullptr);
    ASSERT_EQ(state->hero->skins.size(), 1u);
    const size_t joints = state->hero->skins[0].joints.size();
    EXPECT_EQ(joints, 19u);
    ASSERT_FALSE(state->hero->animations.empty());
    EXPECT_EQ(state->clip, 0);
    EXPECT_FALSE(state->hero->vertexArrays.empty());
    EXPECT_FALSE(log.contains("cannot load model")) << log.all();

    for (int i = 0; i < 20; ++i) frame(keys(true, false, false, false));
    EXPECT_EQ(state->clip, 0) << "a hero without \"walk\" keeps its clip";
    EXPECT_GT(state->clipTime, 0.0f);
    EXPECT_NEAR(state->position.z, -8 + 20 * kTicks * 0.026f, 1e-4f);

    size_t skinned = 0;
    for (const render::MeshInstance& mi : world.instances) {
        ASSERT_NE(mi.part, nullptr);
        EXPECT_NE(mi.part->vertexArray, nullptr);
        if (mi.part->skinned) {
            ++skinned;
            EXPECT_EQ(mi.bones, state->heroPose.skin.data());
            EXPECT_EQ(size_t(mi.boneCount), joints);
        }
    }
    EXPECT_GT(skinned, 0u);
    // The clip moves the skin: the palette differs from the rest pose's.
    scene::Pose rest = state->hero->restPose();
    state->hero->computeMatrices(rest, Mat4());
    float change = 0;
    for (size_t j = 0; j < joints; ++j)
        for (int k = 0; k < 12; ++k) change += std::abs(state->heroPose.skin[j].m[k] - rest.skin[j].m[k]);
    EXPECT_GT(change, 0.01f);

    // And the classic pipeline draws it where the hero stands.
    render::ClassicPipeline pipeline;
    ASSERT_TRUE(pipeline.init());
    pipeline.render(world, window().drawableWidth, window().drawableHeight);
    glReadBuffer(GL_BACK);
    const vorn::test::Picture shot = vorn::test::readFramebuffer(window().drawableWidth, window().drawableHeight);
    EXPECT_TRUE(vorn::test::writePicture(kShots / "sandbox_rigged_figure.png", shot));
    EXPECT_GT(vorn::test::litPixels(shot, 290, 200, 350, 310, 60), 500u) << "the figure";
}

// The game started on the sandbox under the classic pipeline, asked for a screenshot after
// 60 frames.
TEST(SandboxRun, TheGamesScreenshotAfterSixtyFramesMatchesTheReference) {
    if (!fs::exists(kGame)) GTEST_SKIP() << "the game is not built (" << kGame << ")";
    TempDir dir;
    // A 640 x 480 window, and one 60th of a second per frame whatever the real time, so that
    // the guard clip is where the reference shows it.
    dir.write("settings.json", R"({"windowWidth": 640, "windowHeight": 480, "fullscreen": false})");
    ScopedEnv dt("VORN_FRAME_DT", "0.0166666667");
    const fs::path shot = dir / "s.png";
    const auto child = vorn::platform::spawnProcess(kGame.string(), {"--settings", (dir / "settings.json").string(),
                                                                     "--pipeline", "classic", "--state", "sandbox",
                                                                     "--screenshot", shot.string(), "60"});
    ASSERT_GT(child.pid, 0) << "error " << child.error;
    EXPECT_EQ(vorn::platform::waitProcess(child.pid, 120000), 0);
    vorn::test::Picture got, reference;
    ASSERT_TRUE(vorn::test::readPicture(shot, got)) << "no screenshot " << shot;
    ASSERT_TRUE(vorn::test::writePicture(kShots / "sandbox_run.png", got));
    ASSERT_TRUE(vorn::test::readPicture(kReference, reference)) << kReference;
    std::string why;
    EXPECT_TRUE(vorn::test::picturesMatch(got, reference, 12, 0.005, &why))
        << why << "; the game's picture is in " << (kShots / "sandbox_run.png");
}
