// The story map drawn by the modern frame from the generated folder: the map for chapters 0
// and 2 with its route, markers, labels and the text panel, compared with reviewed
// references; the loading frames' flashing map; and the plain frame while no map is ready.
#include <gtest/gtest.h>

#include "render/draw2d.h"
#include "scene_harness.h"
#include "support/gl_test_support.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using namespace vorn::test;

namespace {

constexpr int kW = 480, kH = 270;

std::filesystem::path sampleStoryMap() { return sampleData() / "TheVornRemastered" / "assets" / "ui" / "storymap"; }

// Two story texts (a heading of two pieces and a points line) as the story state lays them
// out, over the clear colour.
void storyWorld(render::RenderWorld& world, int chapter, float time, float progress) {
    world.clearColor = {0.1f, 0, 0, 1};
    world.keepAspect = true;
    world.overlayState = {chapter, false, time, progress};
    for (auto [x0, y0, x1, y1] : {std::array<float, 4>{120, 60, 330, 92}, std::array<float, 4>{330, 62, 520, 92},
                                  std::array<float, 4>{160, 300, 480, 324}}) {
        Quad2D q = makeQuad(nullptr, x0, y0, x1, y1, 0, 0, 1, 1, 0xFFC08040u, gl::BlendMode::Alpha);
        q.kind = QuadKind(2);
        world.quads.push_back(q);
    }
}

class StoryMapFrame : public GlTest {
protected:
    void SetUp() override {
        width_ = kW;
        height_ = kH;
        GlTest::SetUp();
        if (!std::filesystem::exists(sampleStoryMap() / "storymap.json")) GTEST_SKIP() << "no sample story map";
    }
    std::unique_ptr<ModernPipeline> make(const std::filesystem::path& folder) {
        ScopedEnv env("VORN_STORYMAP", folder.string());
        auto p = std::make_unique<ModernPipeline>(ModernSettings{}, root_.path());
        EXPECT_TRUE(p->init());
        p->setDrawableSize(kW, kH);
        return p;
    }
    TempDir root_;
};

} // namespace

TEST_F(StoryMapFrame, ChaptersZeroAndTwoMatchTheirReferences) {
    auto p = make(sampleStoryMap());
    LogCapture log;
    struct Case {
        int chapter;
        float progress;
        const char* name;
    };
    for (const Case& c : {Case{0, 0.5f, "story_map_chapter0"}, Case{2, 1.0f, "story_map_chapter2"}}) {
        render::RenderWorld world;
        storyWorld(world, c.chapter, 3.0f, c.progress);
        p->render(world, kW, kH);
        glFinish();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        const Picture picture = readFramebuffer(kW, kH);
        expectMatchesReference(picture, c.name);
        // The texts were moved into the panel (in a frame this small it grows upwards from
        // the lower part of the screen to keep them at their own size): nothing of the
        // heading's colour is left at its place in the layout.
        const uint8_t* old = picture.at(kW / 2, 75 * kH / 480);
        EXPECT_FALSE(old[0] > 150 && old[1] > 100 && old[2] < 100 && old[1] < 150) << int(old[0]);
        EXPECT_TRUE(log.contains("modern: story map, chapter " + std::to_string(c.chapter) + " highlighted (points)"))
            << log.all();
    }
}

TEST_F(StoryMapFrame, TheLoadingFramesFlashTheMap) {
    auto p = make(sampleStoryMap());
    p->createLoadingFrames(); // loads the map for them
    ASSERT_TRUE(p->storyMap().ready());
    render::RenderWorld world;
    storyWorld(world, 1, 0.4f, 0);
    world.quads.clear();
    world.overlayState.loading = true;
    LogCapture log;
    ASSERT_TRUE(p->beginLoadingFrame());
    p->drawOverlayFrame(world, kW, kH);
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const Picture flashing = readFramebuffer(kW, kH);
    world.overlayState.time = 1.2f; // half a pulse period later
    p->drawOverlayFrame(world, kW, kH);
    glFinish();
    const Picture later = readFramebuffer(kW, kH);
    p->endLoadingFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(log.contains("modern: story map, chapter 1 highlighted, flashing (loading)")) << log.all();
    // The map covers the frame (not the clear colour) and the highlighted district changes
    // with the pulse.
    EXPECT_GT(litPixels(flashing, 0, 0, kW, kH, 60), size_t(kW * kH / 2));
    EXPECT_GT(comparePictures(flashing, later, 8).differing, size_t(200));
}

TEST_F(StoryMapFrame, WithoutAMapTheFrameIsTheUsualOne) {
    TempDir empty;
    auto p = make(empty.path());
    render::RenderWorld world;
    storyWorld(world, 0, 1, 0);
    world.keepAspect = false;
    world.quads.push_back(makeQuad(nullptr, 0, 0, 640, 480, 0, 0, 1, 1, 0xFF00FF00u, gl::BlendMode::Opaque));
    p->render(world, kW, kH);
    glFinish();
    EXPECT_FALSE(p->storyMap().ready());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const Picture picture = readFramebuffer(kW, kH);
    const uint8_t* px = picture.at(kW / 2, kH / 2);
    EXPECT_GT(px[1], 200); // the plain overlay, untouched
    EXPECT_LT(px[0], 40);
}

// GAME OVER over the story map: graded and carded on the main frames, never on the loading
// context's frames.
TEST_F(StoryMapFrame, GameOverIsDrawnOverTheMapButNotOnLoadingFrames) {
    const std::filesystem::path over = sampleData() / "TheVornRemastered" / "assets" / "ui" / "game_over";
    ASSERT_TRUE(std::filesystem::exists(over / "game_over.json")) << "the generated GAME OVER files";
    std::filesystem::create_directories(root_.path() / "ui");
    std::filesystem::copy(over, root_.path() / "ui" / "game_over", std::filesystem::copy_options::recursive);
    auto p = make(sampleStoryMap());
    render::RenderWorld world;
    storyWorld(world, 0, 3.0f, 0.5f);
    p->render(world, kW, kH);
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const Picture plain = readFramebuffer(kW, kH);
    LogCapture log;
    world.gameOver = true;
    world.gameOverTime = 2;
    p->render(world, kW, kH);
    glFinish();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const Picture graded = readFramebuffer(kW, kH);
    EXPECT_TRUE(log.contains("modern: GAME OVER in 2D (blood swipe)")) << log.all();
    EXPECT_TRUE(log.contains("modern: stage title drawn in 2D (gameover, swipe, ")) << log.all();
    EXPECT_GT(comparePictures(plain, graded, 8).differing, size_t(kW * kH / 2));

    auto q = make(sampleStoryMap());
    q->createLoadingFrames();
    LogCapture loading;
    world.overlayState.loading = true;
    ASSERT_TRUE(q->beginLoadingFrame());
    q->drawOverlayFrame(world, kW, kH);
    glFinish();
    q->endLoadingFrame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(loading.contains("modern: GAME OVER in 2D")) << loading.all();
}
