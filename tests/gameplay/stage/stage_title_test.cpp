/*
 * Covers what a stage lays over its picture: the flying title, the intro's fade and camera, the
 * game over scene, the HUD and the exit menu. The first two tests call the title functions on a
 * small hand-made model and read the times, shares and instances they leave in a render world. The
 * overlay tests build a whole stage, set its phase timers directly, render into a fresh world and
 * look at the quads and the top camera. Rendering depends on those timers alone, so most cases
 * need no updates between frames.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/device/input.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_title.h"
#include "render/world/render_world.h"
#include "render/world/title_easing.h"
#include "scene/model.h"
#include "stage_fixture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::gameplay;
using namespace vorn::test;
using nlohmann::json;

namespace {

float square(float x) { return x * x; }
float root(float x) { return std::sqrt(x); }

// One meshed node that lands from z 5 over its first second, waits, and rises from 4 s to 5 s.
scene::Model flyingLetter() {
    // The smallest model that gives a title: one root node with a mesh of one part, and one
    // channel moving it. Two equal keys at 1 s and 4 s make the wait.
    scene::Model m;
    m.nodes.emplace_back();
    m.nodes[0].name = "letter0";
    m.nodes[0].mesh = 0;
    m.roots = {0};
    m.meshes.emplace_back();
    m.meshes[0].parts.emplace_back();
    scene::Model::Animation a;
    scene::Model::Channel c;
    c.node = 0;
    c.kind = 0;
    c.times = {0, 1, 4, 5};
    c.values = {{0, 0, 5}, {0, 0, 0}, {0, 0, 0}, {0, 3, 0}};
    a.channels.push_back(c);
    m.animations.push_back(a);
    return m;
}

TEST(StageTitle, TheTitlesFlightInAndOutTakeTheirSharesOfTheOverlay) {
    const scene::Model model = flyingLetter();
    // A little longer than the last key at 5 s, so the time at progress 1 is the duration, 5.33,
    // and not the last key.
    const float duration = 160.0f / 30;
    struct Case {
        float landingShare;
        float g, h;
    } cases[] = {
        {0.2f, 1 / duration, 0.83f}, // a share above the landing's own keeps the landing's own
        {0.1f, 0.1f, 0.83f},
    };
    for (const Case& c : cases) {
        render::TitleEasing curves{c.landingShare, 0.17f, square, root};
        render::RenderWorld world;
        world.easingCurves = &curves;
        scene::Easing easing;
        EXPECT_NEAR(styledTitleTime(world, model, c.g, duration, easing), 1, 1e-4f) << "landed at the share";
        EXPECT_NEAR(world.titleMoveStart, c.g, 1e-5f);
        EXPECT_NEAR(world.titleMoveEnd, c.h, 1e-5f);
        EXPECT_NEAR(styledTitleTime(world, model, c.h, duration, easing), 4, 1e-4f) << "leaves at the share";
        EXPECT_NEAR(styledTitleTime(world, model, 1, duration, easing), duration, 1e-4f);
        EXPECT_NEAR(styledTitleTime(world, model, 0, duration, easing), 0, 1e-6f);
        const float middle = (c.g + c.h) / 2;
        // The wait is stretched evenly between the two shares, so its middle maps to the middle of
        // 1 s and 4 s.
        EXPECT_NEAR(styledTitleTime(world, model, middle, duration, easing), 2.5f, 1e-3f);
        // Needed before the calls below, as the function fills this in. The easing picks its curve
        // by the start and end times of the key segment it is given.
        ASSERT_TRUE(easing);
        EXPECT_FLOAT_EQ(easing(0.5f, 0, 1), 0.25f) << "a landing segment eases in";
        EXPECT_FLOAT_EQ(easing(0.25f, 4, 5), 0.5f) << "a leaving segment eases out";
        EXPECT_FLOAT_EQ(easing(0.5f, 1, 4), 0.5f) << "the wait between runs straight";
    }
    // A title that never leaves: no leaving share.
    scene::Model still = flyingLetter();
    // The same letter without its last two keys: it lands and stays.
    still.animations[0].channels[0].times = {0, 1};
    still.animations[0].channels[0].values = {{0, 0, 5}, {0, 0, 0}};
    render::TitleEasing curves{0.2f, 0.17f, nullptr, nullptr};
    render::RenderWorld world;
    world.easingCurves = &curves;
    scene::Easing easing;
    styledTitleTime(world, still, 0.5f, 1.0f, easing);
    // -1 stands for no leaving share; a reader of the world must test for it before using it as a
    // progress value.
    EXPECT_FLOAT_EQ(world.titleMoveEnd, -1) << "its landing lasts the whole duration";
    EXPECT_FLOAT_EQ(easing(0.3f, 0, 1), 0.3f) << "without curves the factor stays";
}

// The wait is what remains of the landing: 1 - 0.25 = 0.75 at a quarter second, and 0 once the
// letter is down. The height of z follows the same straight line, 5 * 0.75 = 3.75.
TEST(StageTitle, ATitleSceneGoesToTheTitleLayerWithAStartWaitPerLetter) {
    const scene::Model model = flyingLetter();
    scene::Pose pose = model.restPose();
    std::vector<MeshMaterial> store;
    render::RenderWorld world;
    world.instances.emplace_back(); // the stage's own
    const Mat4 view = lookAt({0, 0, -3}, {0, 0, 0}, {0, 1, 0});
    const Mat4 projection = perspective(1, 0.75f, 1.5f, 140);
    render::TitleEasing curves{0.2f, 0.17f, nullptr, nullptr};
    struct Case {
        float time, wait, z;
    } cases[] = {{0, 1, 5}, {0.25f, 0.75f, 3.75f}, {2, 0, 0}};
    for (const Case& c : cases) {
        // The submit adds to the layer, so it is emptied for each case; the stage's own instance
        // stays in its separate list.
        world.topInstances.clear();
        world.easingCurves = &curves;
        scene::Easing none = [](float f, float, float) { return f; };
        submitTitleScene(world, model, pose, c.time, view, projection, store, &none);
        ASSERT_EQ(world.instances.size(), 1u) << "the stage's instances are left as they were";
        ASSERT_EQ(world.topInstances.size(), 1u);
        const render::MeshInstance& letter = world.topInstances[0];
        EXPECT_FLOAT_EQ(letter.titleSoftness, c.wait) << c.time;
        // Element 14 is the z of the translation.
        EXPECT_NEAR(letter.world.m[14], c.z, 1e-4f) << "posed at the time";
        ASSERT_NE(letter.material, nullptr);
        EXPECT_TRUE(letter.material->lighting);
        EXPECT_FALSE(letter.material->fog);
        EXPECT_TRUE(letter.material->depthWrite);
        EXPECT_EQ(letter.material->blend, gl::BlendMode::Opaque);
    }
    // One material for each submitted letter, three cases in all.
    EXPECT_EQ(store.size(), 3u);
    EXPECT_NEAR(world.topCamera.eye.z, -3, 1e-4f);
    // Without easing curves (the classic pipeline) no wait is given.
    world.topInstances.clear();
    world.easingCurves = nullptr;
    submitTitleScene(world, model, pose, 0, view, projection, store, nullptr);
    EXPECT_FLOAT_EQ(world.topInstances[0].titleSoftness, 0);
}

class StageOverlayTest : public StageTest {
protected:
    // The first fade quad, or null when the frame has none. The pointer goes into the world's own
    // list, so it is good only while that world is unchanged.
    const Quad2D* endFade(const render::RenderWorld& world) {
        for (const Quad2D& q : world.quads)
            if (q.kind == QuadKind::EndFade) return &q;
        return nullptr;
    }
    size_t count(const render::RenderWorld& world, QuadKind kind) {
        size_t n = 0;
        for (const Quad2D& q : world.quads) n += q.kind == kind ? 1 : 0;
        return n;
    }
};

TEST_F(StageOverlayTest, TheIntroStartsBlackWithAWideViewAtTheTitleCamerasEye) {
    // The stage names the title as t1text.x, but the model is loaded from the converted .glb of
    // the same base name.
    writeStageModel(assets / "models/x/t1text.glb");
    json doc = basicStage(json::array({checkpointAt(0)}));
    doc["intro"] = {{"titleFile", "t1text.x"},
                    {"camera", {{"eye", {0, 1, -4}}, {"eyeDelta", {0, 0, -2}}, {"target", {0, 1, 0}}}}};
    ASSERT_TRUE(makeStage(doc));
    ASSERT_TRUE(stage->scenery.titleModel);
    render::RenderWorld world;
    stage->render(world);
    const Quad2D* fade = endFade(world);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->colour[0], 0xFF000000u) << "fully black at the first frame";
    EXPECT_TRUE(world.titleStart);
    EXPECT_FLOAT_EQ(world.titleProgress, 0);
    EXPECT_FLOAT_EQ(world.titleSpeed, 160.0f / 25);
    EXPECT_FLOAT_EQ(world.titleMoveStart, -1) << "the classic pipeline offers no easing: no shares";
    // Element 5 of the projection is 1 / tan(half the view angle): 1 for 90 degrees and 1.73 for
    // 60.
    EXPECT_NEAR(world.topCamera.projection.m[5], 1, 1e-3f) << "a 90 degree view";
    EXPECT_NEAR(world.topCamera.eye.y, 1, 1e-4f);
    EXPECT_NEAR(world.topCamera.eye.z, -4, 1e-4f);
    EXPECT_EQ(world.topInstances.size(), 1u);
    EXPECT_EQ(count(world, QuadKind::Plain), 0u) << "no HUD before the game";

    // Half way through the start: half faded in, the eye half way back, the view narrower.
    stage->phases.startTimer = 80;
    render::RenderWorld later;
    stage->render(later);
    EXPECT_EQ(endFade(later)->colour[0] >> 24, 127u);
    EXPECT_NEAR(later.topCamera.eye.z, -5, 1e-4f);
    EXPECT_NEAR(later.topCamera.projection.m[5], 1 / std::tan(3.1416f / 3 / 2), 1e-3f) << "60 degrees";
}

// A camera given in part gets no default for the missing key: the stage does not load and the log
// names it.
TEST_F(StageOverlayTest, AnIntroCameraWithoutItsTargetFailsTheLoadNamingIt) {
    LogCapture log;
    json doc = basicStage(json::array({checkpointAt(0)}));
    doc["intro"] = {{"camera", {{"eye", {0, 1, -4}}, {"eyeDelta", {0, 0, -2}}}}};
    EXPECT_FALSE(makeStage(doc));
    EXPECT_TRUE(log.contains("target")) << log.all();
}

TEST_F(StageOverlayTest, GameOverFadesToBlackBacksTheCameraAwayAndBlinksItsPrompt) {
    writeStageModel(assets / "models/x/gameover.glb");
    ctx.gameplay.continuePrompt = true;
    play(basicStage(json::array({checkpointAt(0)})));
    stage->phases.beginGameOver(*stage);
    ASSERT_EQ(stage->phase, StagePhase::GameOver);
    ASSERT_TRUE(stage->title.gameOverModel);
    // With the ramp at its full length the fade is fully black and the camera has gone all the way
    // back; an earlier value would give a picture in between.
    stage->phases.gameOverRamp = stage->phases.settings.gameOver; // where the update holds it
    render::RenderWorld world;
    stage->render(world);
    EXPECT_EQ(endFade(world)->colour[0], 0xFF000000u);
    EXPECT_TRUE(world.gameOver);
    EXPECT_NEAR(world.topCamera.eye.z, -8, 1e-4f);
    ASSERT_EQ(world.topLights.size(), 1u);
    EXPECT_EQ(world.topLights[0].type, render::LightType::Directional);
    EXPECT_FLOAT_EQ(world.topLights[0].direction.y, -0.5f);
    EXPECT_EQ(world.topInstances.size(), 1u);

    struct Case {
        float seconds;
        bool shown;
    } cases[] = {{0, false}, {3.5f, false}, {3.6f, true}, {4.1f, true}, {4.2f, false}, {4.55f, false}, {4.65f, true}};
    for (bool prompt : {true, false}) {
        ctx.gameplay.continuePrompt = prompt;
        for (const Case& c : cases) {
            // The time is set by hand and no update runs, so the blink must follow from this value
            // alone.
            stage->phases.gameOverTime = c.seconds;
            render::RenderWorld frame;
            stage->render(frame);
            EXPECT_EQ(count(frame, QuadKind::CentredText) > 0, c.shown && prompt) << c.seconds << " " << prompt;
            EXPECT_FLOAT_EQ(frame.gameOverTime, c.seconds);
        }
    }
}

TEST_F(StageOverlayTest, PlayShowsTheHudAndPauseShowsTheExitMenu) {
    Input input;
    ctx.input = &input;
    play(basicStage(json::array({checkpointAt(0)})));
    ASSERT_EQ(heroes.size(), 1u);
    render::RenderWorld world;
    stage->render(world);
    size_t bars = 0;
    // The bar is told from the text by having no glyph and from other quads by its top edge at y
    // 8.
    for (const Quad2D& q : world.quads) bars += !q.glyph && q.pos[0].y == 8 ? 1 : 0;
    EXPECT_EQ(bars, 2u) << "the hero's life bar";
    EXPECT_EQ(count(world, QuadKind::ExitMenu), 0u);

    // One step with the button down is enough to change the phase. The menu then replaces the HUD,
    // so the same search for bars finds none.
    input.pause[0] = true;
    stage->update(0.0125f, 1);
    ASSERT_EQ(stage->phase, StagePhase::ExitMenu);
    render::RenderWorld menu;
    stage->render(menu);
    EXPECT_GT(count(menu, QuadKind::ExitMenu), 20u);
    bars = 0;
    for (const Quad2D& q : menu.quads) bars += !q.glyph && q.pos[0].y == 8 ? 1 : 0;
    EXPECT_EQ(bars, 0u) << "no HUD under the menu";
}

} // namespace
