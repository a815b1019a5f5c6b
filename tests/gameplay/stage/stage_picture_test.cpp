// The generated first stage loaded from the sample tree and drawn by the classic pipeline:
// its scenery passes, lights, fog, sky and sprites, against a reference picture kept in
// the sources.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "render/classic/classic_pipeline.h"
#include "render/world/render_world.h"
#include "stage_gl_fixture.h"
#include "support/picture.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
namespace fs = std::filesystem;

namespace {

const fs::path kReference =
    fs::path(VORN_SOURCE_DIR) / "tests" / "gameplay" / "stage" / "reference" / "stage1_classic.png";
const fs::path kShots = fs::path(VORN_BINARY_DIR) / "test-shots";

class StagePictureGl : public vorn::test::SampleStageGl {
protected:
    StagePictureGl() {
        width_ = 640;
        height_ = 480;
    }
};

// Pixels close to a colour in a rectangle.
size_t pixelsNear(const vorn::test::Picture& p, int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* c = p.at(x, y);
            if (std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance && std::abs(c[2] - b) <= tolerance)
                ++n;
        }
    return n;
}

TEST_F(StagePictureGl, TheFirstStageInTheClassicPipeline) {
    LogCapture log;
    stage = std::make_unique<gameplay::Stage>(ctx, "stage1");
    ASSERT_TRUE(stage->load()) << log.all();
    EXPECT_FALSE(log.contains("[WARN ]")) << log.all();
    EXPECT_FALSE(log.contains("[ERROR]")) << log.all();
    EXPECT_TRUE(log.contains("stage stage1: extern mesh fan01 loops 60 frames")) << log.all();
    ASSERT_NE(stage->scenery.xScene, nullptr);
    EXPECT_EQ(stage->scenery.puddleNodes.size(), 1u);
    EXPECT_EQ(stage->scenery.lightSprites.size(), 2u) << "the wall lamp's halo and the glow under the spot";
    EXPECT_EQ(stage->scenery.smokeTracks.size(), 1u);
    EXPECT_EQ(stage->scenery.seeThroughMeshes.size(), 1u);

    // In play, the gate opens as the second checkpoint does: 1.33 s in, it is raised and fading.
    stage->phase = gameplay::StagePhase::Game;
    stage->runAction(
        nlohmann::json::array({{{"op", "playMeshAnim"}, {"id", "gate"}}, {{"op", "lightOn"}, {"lights", {2}}}}));
    for (int i = 0; i < 107; ++i) stage->update(0.0125f, 1);
    EXPECT_GT(stage->scenery.meshAnims.at(0).frame, 30);
    EXPECT_LT(stage->scenery.meshAnims[0].frame, 60);
    // A fixed view down the corridor, whatever the camera did meanwhile.
    stage->setCamera({-0.5f, 2.2f, -5}, {1.2f, 1.3f, 14});
    world.clear();
    stage->render(world);
    EXPECT_EQ(world.lights.size(), 3u) << "the sun, the lamp and the gate's light";
    EXPECT_TRUE(world.fogEnabled);

    render::ClassicPipeline pipeline;
    ASSERT_TRUE(pipeline.init());
    pipeline.render(world, 640, 480);
    glReadBuffer(GL_BACK);
    const vorn::test::Picture shot = vorn::test::readFramebuffer(640, 480);
    ASSERT_TRUE(vorn::test::writePicture(kShots / "stage1_classic.png", shot));

    // What must be there whatever the rasteriser: the sky over the walls, the lit floor, no
    // trace of the hidden magenta box.
    EXPECT_GT(vorn::test::litPixels(shot, 0, 0, 640, 60, 60), 5000u) << "the sky";
    EXPECT_GT(vorn::test::litPixels(shot, 0, 360, 640, 480, 60), 40000u) << "the floor";
    EXPECT_EQ(pixelsNear(shot, 0, 0, 640, 480, 255, 0, 255, 60), 0u) << "the hidden box";

    if (switches::set(Switch::UpdateReference)) {
        ASSERT_TRUE(vorn::test::writePicture(kReference, shot));
    }
    vorn::test::Picture reference;
    ASSERT_TRUE(vorn::test::readPicture(kReference, reference)) << kReference;
    std::string why;
    EXPECT_TRUE(vorn::test::picturesMatch(shot, reference, 12, 0.005, &why))
        << why << "; the picture is in " << (kShots / "stage1_classic.png");
}

} // namespace
