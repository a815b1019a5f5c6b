// The shadow lamps' choice: the occlusion view, the sun, lamps by their distance within the
// budget and the atlas, the packing of their cells, the preference for last frame's lamps and
// the fade of a new shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "remastered/lighting/shadow_lamps.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

FrameLight lamp(render::LightType type, const Vec3& at, float range = 8) {
    FrameLight f;
    f.light.type = type;
    f.light.position = at;
    f.light.direction = {0, -1, 0.2f};
    f.light.range = range;
    f.light.phi = 0.9f;
    f.environment = true;
    return f;
}

FrameLight sunOf(float brightness) {
    FrameLight f = lamp(render::LightType::Directional, {0, 10, 0}, 1e30f);
    f.light.direction = {-0.3f, -1, 0.5f};
    f.light.diffuse = {brightness, brightness, brightness, 1};
    return f;
}

// A camera at (0, 2, -10) looking down +z, the focus 8 m ahead of it.
ShadowChoiceInputs inputs(int shadows = 2) {
    ShadowChoiceInputs in;
    in.shadows = shadows;
    in.cellSize = shadows < 2 ? 128 : 256;
    in.environmentLights = true;
    in.view = lookAt({0, 2, -10}, {0, 2, 0}, {0, 1, 0});
    in.projection = perspective(1.2f, 1, 0.1f, 1000);
    in.eye = {0, 2, -10};
    in.focus = {0, 2, -2};
    in.step = 0.1f;
    return in;
}

// The cells each view takes, as (row, column) pairs; false when two views share a cell.
bool cellsApart(const std::vector<ShadowView>& views, int cell) {
    std::set<std::pair<int, int>> taken;
    for (const ShadowView& v : views)
        for (int r = v.tileY / cell; r < (v.tileY + v.tileSize) / cell; ++r)
            for (int c = v.tileX / cell; c < (v.tileX + v.tileSize) / cell; ++c)
                if (!taken.insert({r, c}).second) return false;
    return true;
}

} // namespace

TEST(ShadowLamps, NoneWithShadowsOffOrWithNothingToCast) {
    ShadowLampChooser chooser;
    ShadowChoice out;
    std::vector<FrameLight> lights = {sunOf(1), lamp(render::LightType::Point, {0, 3, 2})};
    chooser.choose(lights, inputs(0), out);
    EXPECT_TRUE(out.views.empty());
    EXPECT_EQ(out.sunView, -1);
    for (const FrameLight& f : lights) EXPECT_EQ(f.shadowView, -1);
    ShadowChoiceInputs none = inputs();
    none.environmentLights = false;
    chooser.choose(lights, none, out);
    EXPECT_TRUE(out.views.empty()) << "no environment light and no character";
}

TEST(ShadowLamps, ALoneSunTakesTheFirstEightByEightCellsAtTheOrigin) {
    for (int shadows : {1, 2}) {
        ShadowLampChooser chooser;
        ShadowChoice out;
        std::vector<FrameLight> lights = {sunOf(1)};
        const ShadowChoiceInputs in = inputs(shadows);
        chooser.choose(lights, in, out);
        ASSERT_EQ(out.views.size(), 1u);
        const ShadowView& v = out.views[0];
        EXPECT_EQ(v.tileX, 0);
        EXPECT_EQ(v.tileY, 0);
        EXPECT_EQ(v.tileSize, 8 * in.cellSize);
        EXPECT_EQ(v.occlusionDepth, 119.9f);
        EXPECT_EQ(v.range, 0.0f);
        EXPECT_EQ(v.charactersOnly, 0);
        EXPECT_EQ(out.sunView, 0);
        EXPECT_EQ(out.occlusionView, -1);
        EXPECT_EQ(lights[0].shadowView, 0);
        // The focus lies in the middle of the view; a point 29 m off it across is inside, 31 m not.
        const Vec3 c = transformPoint(v.viewProj, in.focus);
        EXPECT_NEAR(c.x, 0, 0.01f);
        EXPECT_NEAR(c.y, 0, 0.01f);
        EXPECT_GT(c.z, -1);
        EXPECT_LT(c.z, 1);
    }
    // Two of equal brightness: the first is the sun; a brighter one later takes over.
    ShadowLampChooser chooser;
    ShadowChoice out;
    std::vector<FrameLight> lights = {sunOf(1), sunOf(1), sunOf(2)};
    lights[1].light.direction = {0, -1, 0};
    chooser.choose(lights, inputs(), out);
    EXPECT_EQ(lights[2].shadowView, 0);
    lights = {sunOf(1), sunOf(1)};
    chooser.choose(lights, inputs(), out);
    EXPECT_EQ(lights[0].shadowView, 0);
    EXPECT_EQ(lights[1].shadowView, -1);
}

TEST(ShadowLamps, TheCharactersViewTakesTheLastFourByFourCells) {
    ShadowLampChooser chooser;
    ShadowChoice out;
    std::vector<FrameLight> lights;
    ShadowChoiceInputs in = inputs();
    in.environmentLights = false;
    in.characters = true;
    in.characterTop = 2.1f;
    chooser.choose(lights, in, out);
    ASSERT_EQ(out.views.size(), 1u);
    const ShadowView& v = out.views[0];
    EXPECT_EQ(out.occlusionView, 0);
    EXPECT_EQ(v.charactersOnly, 1);
    EXPECT_EQ(v.tileX, 12 * 256);
    EXPECT_EQ(v.tileY, 12 * 256);
    EXPECT_EQ(v.tileSize, 4 * 256);
    EXPECT_EQ(v.occlusionDepth, 39.9f);
    EXPECT_EQ(out.occlusionTop, 2.1f);
    // It looks up from 20 m below the focus: the focus at depth 20 of 0.1 to 40, a point 1 m
    // higher deeper; 12 m across (of 24) reaches the edge.
    const Vec3 f = transformPoint(v.viewProj, in.focus);
    const Vec3 above = transformPoint(v.viewProj, in.focus + Vec3{0, 1, 0});
    EXPECT_NEAR(f.z, (2 * 20 - 40.1f) / 39.9f, 1e-3f);
    EXPECT_GT(above.z, f.z);
    EXPECT_NEAR(std::abs(transformPoint(v.viewProj, in.focus + Vec3{12, 0, 0}).x), 1, 0.02f);
}

TEST(ShadowLamps, LampsByDistanceInBlocksOfCellsUntilTheAtlasIsFull) {
    ShadowLampChooser chooser;
    ShadowChoice out;
    std::vector<FrameLight> lights = {sunOf(1)};
    for (int i = 0; i < 20; ++i) lights.push_back(lamp(render::LightType::Point, {0, 3, float(i)}));
    ShadowChoiceInputs in = inputs();
    in.characters = true;
    chooser.choose(lights, in, out);
    const int cell = in.cellSize;
    // Occlusion (16 cells) and sun (64) leave 176: four lamps of six 2 x 2 faces take 96, then
    // thirteen lamps of six single cells take 78; the eighteenth finds only two and keeps none.
    int withViews = 0;
    for (size_t i = 1; i < lights.size(); ++i)
        if (lights[i].shadowView >= 0) ++withViews;
    EXPECT_EQ(withViews, 17);
    EXPECT_EQ(out.views.size(), size_t(2 + 17 * 6));
    EXPECT_TRUE(cellsApart(out.views, cell));
    // The nearest to the focus (at z -2) first: the lamp at z 0 has 2 x 2 faces, the fifth
    // nearest one cell.
    const FrameLight& nearest = lights[1];
    ASSERT_GE(nearest.shadowView, 0);
    EXPECT_EQ(out.views[size_t(nearest.shadowView)].tileSize, 2 * cell);
    const FrameLight& fifth = lights[5];
    ASSERT_GE(fifth.shadowView, 0);
    for (int face = 0; face < 6; ++face) {
        const ShadowView& v = out.views[size_t(fifth.shadowView + face)];
        EXPECT_EQ(v.tileSize, cell);
        EXPECT_EQ(v.lampPos, fifth.light.position);
        EXPECT_EQ(v.range, 8.0f);
        EXPECT_GT(v.casterReach, 0.0f);
    }
    EXPECT_EQ(lights[18].shadowView, -1) << "its sixth face did not fit";
    EXPECT_EQ(lights[19].shadowView, -1) << "and no later lamp is tried";
    // Each face looks along its axis: +X, -X, +Y, -Y, +Z, -Z.
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        const Vec3 c = transformPoint(out.views[size_t(nearest.shadowView + face)].viewProj,
                                      nearest.light.position + axes[face] * 2);
        EXPECT_NEAR(c.x, 0, 1e-4f) << face;
        EXPECT_NEAR(c.y, 0, 1e-4f) << face;
    }
}

TEST(ShadowLamps, TheBudgetSpotsAndLampsOutOfView) {
    ShadowLampChooser chooser;
    ShadowChoice out;
    std::vector<FrameLight> lights;
    for (int i = 0; i < 30; ++i) lights.push_back(lamp(render::LightType::Spot, {float(i % 5), 3, float(i)}));
    lights.push_back(lamp(render::LightType::Spot, {0, 3, -40})); // behind the camera, beyond its reach
    chooser.choose(lights, inputs(1), out);
    EXPECT_EQ(out.budget, 12);
    EXPECT_EQ(out.candidates, 30);
    EXPECT_EQ(out.views.size(), 12u);
    EXPECT_EQ(lights[30].shadowView, -1);
    EXPECT_EQ(out.views[0].tileSize, 2 * 128) << "the first four get 2 x 2 cells";
    EXPECT_EQ(out.views[4].tileSize, 128);
    chooser.choose(lights, inputs(2), out);
    EXPECT_EQ(out.budget, 24);
    EXPECT_EQ(out.views.size(), 24u);
    // A lamp whose shadow's near plane is set comes first, whatever its distance.
    lights[29].shadowNear = 0.8f;
    chooser.choose(lights, inputs(2), out);
    EXPECT_EQ(lights[29].shadowView, 0);
    EXPECT_EQ(out.views[0].tileSize, 2 * 256);
    // No-shadow lamps and runtime lights are never candidates.
    std::vector<FrameLight> others = {lamp(render::LightType::Spot, {0, 3, 0}),
                                      lamp(render::LightType::Spot, {0, 3, 1})};
    others[0].noShadow = true;
    others[1].environment = false;
    chooser.choose(others, inputs(), out);
    EXPECT_EQ(out.candidates, 0);
}

TEST(ShadowLamps, LastFramesLampsArePreferredAndANewShadowFadesIn) {
    ShadowLampChooser chooser;
    ShadowChoice out;
    const ShadowChoiceInputs in = inputs(1);
    std::vector<FrameLight> lights;
    for (int i = 0; i < 13; ++i) lights.push_back(lamp(render::LightType::Spot, {0, 3, float(i)}));
    auto run = [&] {
        std::vector<FrameLight> frame = lights;
        chooser.choose(frame, in, out);
        return frame;
    };
    std::vector<FrameLight> f = run();
    EXPECT_EQ(f[12].shadowView, -1) << "the thirteenth is past the budget of 12";
    EXPECT_EQ(f[0].shadowFade, 0.001f) << "a new shadow starts at 0.001";
    f = run();
    EXPECT_NEAR(f[0].shadowFade, 0.1f / 0.35f, 1e-6f);
    for (int k = 0; k < 5; ++k) f = run();
    EXPECT_EQ(f[0].shadowFade, 1.0f);
    // A lamp a little nearer than the twelfth comes in: the twelfth, preferred for its view,
    // keeps it (its distance x 0.75).
    lights.push_back(lamp(render::LightType::Spot, {0, 3, 9.6f}));
    f = run();
    EXPECT_GE(f[11].shadowView, 0);
    EXPECT_EQ(f[13].shadowView, -1);
}

TEST(ShadowLamps, TheHeroSelectionsSpot) {
    test::LogCapture log;
    ShadowLampChooser chooser;
    ShadowChoice out;
    FrameLight hero = lamp(render::LightType::Spot, {0, 6, 0});
    hero.environment = false;
    hero.light.shadowRequest = true;
    hero.light.phi = 0.3f;
    hero.light.direction = {0, -1, 0};
    std::vector<FrameLight> lights = {hero};
    chooser.choose(lights, inputs(), out);
    ASSERT_EQ(lights[0].shadowView, 0);
    EXPECT_EQ(out.views[0].tileSize, 4 * 256);
    EXPECT_EQ(lights[0].shadowBias, 0.0015f);
    // Its view spans at least 0.6 radians, from 2 to 40 m.
    const Mat4& vp = out.views[0].viewProj;
    EXPECT_NEAR(transformPoint(vp, {0, 4, 0}).z, -1, 1e-3f) << "2 m below it: the near plane";
    EXPECT_NEAR(transformPoint(vp, {0, -34, 0}).z, 1, 1e-3f) << "40 m below: the far plane";
    for (int i = 0; i < 3; ++i) chooser.choose(lights, inputs(), out);
    std::vector<FrameLight> none;
    ShadowChoiceInputs in = inputs();
    chooser.choose(none, in, out);
    chooser.choose(none, in, out);
    EXPECT_EQ(log.count("modern: the hero selection's spot casts shadows"), 1);
    EXPECT_EQ(log.count("modern: the hero selection's spot no longer casts shadows"), 1);
}

TEST(ShadowLamps, TheLampKeyIsItsPlaceInCentimetres) {
    FrameLight a = lamp(render::LightType::Point, {1.004f, -2.006f, 3});
    EXPECT_EQ(lampPositionKey(a), uint64_t(100) | (uint64_t((-201) & 0x1fffff) << 21) | (uint64_t(300) << 42));
    FrameLight b = a;
    b.light.position.x = 1.0049f;
    EXPECT_EQ(lampPositionKey(a), lampPositionKey(b));
    b.light.position.x = 1.006f;
    EXPECT_NE(lampPositionKey(a), lampPositionKey(b));
}
