// The story's map screen on the generated city model: which districts and arrows it draws,
// the district templates before and after the count, the see-through floor and the animated
// water.
#include <gtest/gtest.h>

#include "frontend/state_context.h"
#include "frontend/story_state.h"
#include "gl/texture.h"
#include "support/gl_test_support.h"
#include "support/sample_tree.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::frontend;

namespace {

constexpr float kDt = 1.0f / 60;

class StoryMapScreen : public test::GlTest, public test::StateContext {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(trees.open());
        trees.wire(ctx);
        settings.musicVolume = 0;
        ctx.players = 1;
        ctx.slots[0].life = 50;
    }
    void TearDown() override {
        story.reset();
        trees.close();
        GlTest::TearDown();
    }
    void frame(bool confirm = false) {
        input.keys[size_t(Key::Return)] = confirm ? 1 : 0;
        story->update(ctx, kDt, kDt / 0.0125f);
        input.keysPrev = input.keys;
        world.clear();
        story->render(ctx);
    }
    // The frame's instances drawn with a material of that name (variants keep the name).
    std::vector<const render::MeshInstance*> drawn(const std::string& material) const {
        std::vector<const render::MeshInstance*> out;
        for (const render::MeshInstance& mi : world.instances)
            if (mi.material && mi.material->name == material) out.push_back(&mi);
        return out;
    }
    // How many houses are drawn lit as the current district (its white, shining template).
    int currentHouses() const {
        int n = 0;
        for (const auto* mi : drawn("map_house")) n += mi->material->specular[0] > 0.8f;
        return n;
    }

    test::SampleAssets trees;
    test::LogCapture log;
    std::unique_ptr<StoryState> story;
};

} // namespace

TEST_F(StoryMapScreen, TheChaptersDistrictIsMarkedAndTheNextOneLightsUpWhenTheCountEnds) {
    story = std::make_unique<StoryState>(0);
    story->enter(ctx);
    frame();
    EXPECT_FALSE(log.contains("story: map.glb missing")) << log.all();
    // Six districts of houses, one of them the current one; only its arrows are drawn.
    EXPECT_EQ(drawn("map_house").size(), 6u);
    EXPECT_EQ(currentHouses(), 1);
    for (const auto* mi : drawn("map_house")) EXPECT_TRUE(mi->material->specularEnable);
    EXPECT_EQ(drawn("map_arrow").size(), 1u);
    EXPECT_EQ(drawn("map_tree").size(), 4u) << "districts 3 and 4 have no trees";
    EXPECT_EQ(drawn("map_concrete").size(), 1u);
    EXPECT_EQ(drawn("map_extra").size(), 2u);

    // The see-through floor and the water's frames.
    ASSERT_EQ(drawn("map_floor").size(), 4u);
    for (const auto* mi : drawn("map_floor")) {
        EXPECT_EQ(mi->pass, render::DrawPass::Transparent);
        EXPECT_FALSE(mi->material->depthWrite);
        EXPECT_EQ(mi->material->blend, gl::BlendMode::Alpha);
        EXPECT_FLOAT_EQ(mi->material->diffuse[3], 0.7f);
    }
    ASSERT_EQ(drawn("map_water").size(), 9u);
    ASSERT_TRUE(drawn("map_water")[0]->material->texture);
    EXPECT_EQ(drawn("map_water")[0]->material->texture->name, "water01.tga");
    for (int i = 0; i < 5; ++i) frame(); // 0.1 s: one frame of water on
    EXPECT_EQ(drawn("map_water")[0]->material->texture->name, "water02.tga");

    // The current district pulses: its green and blue fall from white.
    const auto* house = drawn("map_house")[0];
    for (const auto* mi : drawn("map_house"))
        if (mi->material->specular[0] > 0.8f) house = mi;
    EXPECT_LT(house->material->diffuse[1], 1.0f);
    EXPECT_EQ(house->material->diffuse[1], house->material->diffuse[2]);
    EXPECT_EQ(house->material->diffuse[0], 1.0f);

    frame(true); // the stage bonus at once
    frame();
    frame(true); // the life bonus at once
    ASSERT_EQ(story->tally().step, 2);
    EXPECT_EQ(drawn("map_arrow").size(), 2u) << "the next district's arrows come up";
    EXPECT_EQ(currentHouses(), 1) << "the next district is the current one now";
    EXPECT_EQ(story->districtState(0), 2);
    EXPECT_EQ(story->districtState(1), 1);
    EXPECT_EQ(story->tallyVoice(), -1) << "the tally sound stops with the count";
}

TEST_F(StoryMapScreen, TheCreditsLogoIsSubmittedEvenBelowTheScreen) {
    story = std::make_unique<StoryState>(StoryState::kCreditsMode);
    story->enter(ctx);
    frame();
    const Quad2D* logo = nullptr;
    for (const Quad2D& q : world.quads)
        if (q.texture && q.texture->name == "harnoxlogo.bmp") logo = &q;
    ASSERT_TRUE(logo);
    const float top = 20 + creditsHeight(ctx) - 20 + story->creditsY();
    EXPECT_FLOAT_EQ(logo->pos[0].y, top);
    EXPECT_GT(logo->pos[0].y, 480) << "still below the screen";
    EXPECT_FLOAT_EQ(logo->pos[0].x, 192);
    EXPECT_FLOAT_EQ(logo->pos[2].x, 448);
    EXPECT_FLOAT_EQ(logo->pos[2].y, top + 256);
}

// The roll ends on the logo: it scrolls up to the middle of the screen and stands there, the
// last line of the list above it, until the roll is over.
TEST_F(StoryMapScreen, TheCreditsHoldTheLogoInTheMiddleOfTheScreen) {
    story = std::make_unique<StoryState>(StoryState::kCreditsMode);
    story->enter(ctx);
    auto logoTop = [&]() -> float {
        for (const Quad2D& q : world.quads)
            if (q.texture && q.texture->name == "harnoxlogo.bmp") return q.pos[0].y;
        return -1e9f;
    };
    float lowest = 1e9f;
    int held = 0;
    while (story->phase() == StoryState::Credits || story->phase() == StoryState::Pictures) {
        frame();
        if (story->phase() != StoryState::Credits) break;
        const float top = logoTop();
        lowest = std::min(lowest, top);
        if (top == 112) ++held;
        if (story->creditsY() < -(creditsHeight(ctx) + 140)) {
            EXPECT_FLOAT_EQ(top, 112) << "at the logo's review shot the whole logo shows";
        }
    }
    EXPECT_FLOAT_EQ(lowest, 112) << "it never runs past the middle";
    EXPECT_GT(held, 60) << "it stands there for the end of the roll";
}
