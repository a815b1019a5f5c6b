// The sample hero through the whole pose pipeline on the sample stage's step, drawn by the
// classic pipeline (with its 2001 model, posed after the remaster's), against a reference
// picture kept in the sources.
#include <GL/glew.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/characters/test_model.h"
#include "render/classic/classic_pipeline.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
namespace fs = std::filesystem;

namespace {

// Only a run with Switch::UpdateReference writes this picture in the source tree; an ordinary run
// just reads it.
const fs::path kReference =
    fs::path(VORN_SOURCE_DIR) / "tests" / "gameplay" / "characters" / "reference" / "hero_on_step_classic.png";
// The picture of each run goes to the build tree, so a failed match can be compared with the
// reference by eye.
const fs::path kShots = fs::path(VORN_BINARY_DIR) / "test-shots";
constexpr float kPi = 3.14159265f;

// The members are tied by raw pointers: world points at ctx, and ctx at settings and whatever
// trees wires in. SetUp makes these links before the test body builds the library and the hero on
// top of them.
class HeroPictureGl : public vorn::test::GlTest {
protected:
    // Set in the constructor so that the size is in place before GlTest::SetUp runs. The render
    // call, the read-back and the camera's 0.75 assume the same 640 by 480.
    HeroPictureGl() {
        width_ = 640;
        height_ = 480;
    }
    // If the sample tree does not open, the assertion leaves SetUp before the links are made, and
    // gtest then skips the test body but still runs TearDown.
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(trees.open());
        trees.wire(ctx);
        ctx.settings = &settings;
        settings.renderPipeline = "classic";
        world.context = &ctx;
        world.step = 0.0125f;
    }
    // Users go before what they use: the hero before the library, both before the trees, and the
    // GL context last. Left to the member destructors, they would be released after
    // GlTest::TearDown.
    void TearDown() override {
        hero.reset();
        library.reset();
        stageModel.reset();
        trees.close();
        GlTest::TearDown();
    }

    // The first checkpoint's floors of the sample stage file.
    void readFloors() {
        // A fatal assertion in a helper leaves just the helper, so the test checks the floor count
        // itself before it goes on.
        std::ifstream in(trees.locator.gamedataPath("stages/stage1.json"));
        ASSERT_TRUE(in);
        const nlohmann::json doc = nlohmann::json::parse(in);
        for (const auto& plane : doc["checkpoints"][0]["hplanes"]) {
            const auto& q = plane["quad"];
            FloorRect f;
            // The quad holds four corners of two numbers each, and the one height y serves the
            // whole plane.
            f.set(-1, q[0][0], q[0][1], q[1][0], q[1][1], q[2][0], q[2][1], q[3][0], q[3][1], plane["y"]);
            world.planes.addFloor(f);
        }
    }

    vorn::test::SampleAssets trees;
    Settings settings;
    GameContext ctx;
    StageWorld world;
    render::RenderWorld frame;
    std::unique_ptr<CharacterLibrary> library;
    std::unique_ptr<vorn::test::TestFighter> hero;
    std::unique_ptr<scene::Model> stageModel;
};

TEST_F(HeroPictureGl, TheSampleHeroStandsOnBothLevelsOfTheStep) {
    vorn::test::LogCapture log;
    readFloors();
    ASSERT_EQ(world.planes.floorCount, 2) << "the floor and the step";
    library = std::make_unique<CharacterLibrary>(ctx);
    const auto assets = library->load("max");
    ASSERT_NE(assets, nullptr) << log.all();
    ASSERT_NE(assets->model2001, nullptr);
    hero = std::make_unique<vorn::test::TestFighter>(world, assets, assets->skins.empty() ? nullptr : assets->skins[0]);
    ASSERT_TRUE(hero->heightFromClip);
    ASSERT_FALSE(hero->bodyClasses.empty());
    ASSERT_EQ(hero->springs.chains.size(), 1u);
    EXPECT_GE(hero->jawBone, 0);

    // Facing the camera (+z) at the step's edge: its left foot over the step, its right beside it.
    hero->position = {-1.0f, 0, 2.5f};
    const int32_t guard = hero->clipIndex("guard");
    ASSERT_GE(guard, 0);
    // Sixty steps of 0.0125 s let the spring and the foot lift settle. The last time is 59 *
    // 0.0125 = 0.7375 s, still under 0.8, so the clip does not wrap.
    for (int i = 0; i < 60; ++i) {
        world.time = 0.0125f * float(i);
        // The clip is sampled first, then turned, then the springs follow the turn. The origin and
        // the pelvis point are taken from that pose before the feet are lifted.
        hero->poseAt(guard, std::fmod(world.time, 0.8f));
        hero->applyFacing(kPi);
        hero->springs.pushTurn(kPi);
        hero->springs.simulate(kPi);
        hero->modelOrigin = hero->position + hero->rootAnchor;
        hero->bodyPoint = hero->bonePosition(hero->pelvisBone);
        hero->liftFeet(true, 0, true);
    }
    // Entries 2 and 3 of limbGround are the left and right leg, while footLift starts with the
    // left foot at 0.
    EXPECT_NEAR(hero->limbGround[2], 0.2f, 1e-3) << "the left leg stands over the step";
    EXPECT_NEAR(hero->limbGround[3], 0, 1e-3) << "the right leg beside it";
    EXPECT_GT(hero->footLift[0], 0.15f);

    stageModel = std::make_unique<scene::Model>();
    ASSERT_TRUE(stageModel->load(trees.locator.modelPath("stages", "stage1.mme"), *trees.textures));
    scene::Pose stagePose = stageModel->restPose();
    stageModel->computeMatrices(stagePose, Mat4{});

    frame.clear();
    frame.camera.eye = {0.8f, 1.1f, 5.4f};
    frame.camera.view = lookAt(frame.camera.eye, {-1.0f, 0.8f, 2.5f}, {0, 1, 0});
    // 0.75 is 480 / 640, height over width.
    frame.camera.projection = perspective(0.9f, 0.75f, 0.1f, 100);
    frame.clearColor = {0.08f, 0.08f, 0.12f, 1};
    frame.ambient = {0.35f, 0.35f, 0.4f};
    render::SceneLight sun;
    sun.direction = {-0.3f, -1, -0.5f};
    sun.diffuse = {1, 0.97f, 0.9f, 1};
    frame.lights.push_back(sun);
    stageModel->submit(frame, stagePose, 1);
    // The box that the stage file hides is not part of the scenery.
    std::erase_if(frame.instances, [](const render::MeshInstance& mi) {
        return mi.part && mi.part->name.find(":hidden01") != std::string::npos;
    });
    // Besides adding instances, this call fills drawPose and classicModelState, which the checks
    // below read.
    hero->draw(frame);
    ASSERT_NE(hero->classicModelState, nullptr) << "the classic pipeline draws its 2001 model";
    EXPECT_EQ(log.count("[WARN ]"), log.count("motion '")) << log.all(); // only the hero file's clips the model lacks

    // The drawn feet: the left one on the step, the right one on the floor.
    const Vec3 left = translationOf(hero->drawPose.world[size_t(hero->lFootBone)]);
    const Vec3 right = translationOf(hero->drawPose.world[size_t(hero->rFootBone)]);
    // The step is 0.2 high; 0.15 leaves room for the pose itself holding the feet at slightly
    // different heights.
    EXPECT_GT(left.y - right.y, 0.15f);
    EXPECT_NEAR(right.y, 0.1f, 0.03f);
    // The map gives -1 for a node whose name the 2001 model lacks, so it is checked before it is
    // used as an index.
    const int32_t oldLeft = hero->classicModelState->classicNodeOf[size_t(hero->lFootBone)];
    ASSERT_GE(oldLeft, 0);
    EXPECT_NEAR(translationOf(hero->classicModelState->classicPose.world[size_t(oldLeft)]).y, left.y, 0.01f)
        << "the 2001 model follows the drawn pose";

    render::ClassicPipeline pipeline;
    ASSERT_TRUE(pipeline.init());
    pipeline.render(frame, 640, 480);
    glReadBuffer(GL_BACK);
    const vorn::test::Picture shot = vorn::test::readFramebuffer(640, 480);
    // Saved before any comparison, so the picture is there when a later check fails.
    ASSERT_TRUE(vorn::test::writePicture(kShots / "hero_on_step_classic.png", shot));
    // Does not depend on the reference: a frame without the hero fails here even if the reference
    // was just rewritten from it.
    EXPECT_GT(vorn::test::litPixels(shot, 200, 60, 440, 420, 40), 3000u) << "the hero";

    // The new reference is read back and compared below like an old one, so an update also proves
    // that the file can be read.
    if (switches::set(Switch::UpdateReference)) {
        fs::create_directories(kReference.parent_path());
        ASSERT_TRUE(vorn::test::writePicture(kReference, shot));
    }
    vorn::test::Picture reference;
    ASSERT_TRUE(vorn::test::readPicture(kReference, reference)) << kReference;
    std::string why;
    EXPECT_TRUE(vorn::test::picturesMatch(shot, reference, 12, 0.005, &why))
        << why << "; the picture is in " << (kShots / "hero_on_step_classic.png");
}

} // namespace
