// The frame's lights: the list of 64 with lamp types, moves and copies, the lamps' shadow
// reach, and the packing of the light and shadow blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "remastered/lighting/frame_lights.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;

namespace {

// The fields not set here keep the defaults of SceneLight, which several expected values below
// rely on, such as a diffuse of 1.
render::SceneLight pointAt(const Vec3& p, float range = 10) {
    render::SceneLight l;
    l.type = render::LightType::Point;
    l.position = p;
    l.range = range;
    return l;
}

} // namespace

TEST(FrameLights, TheSameLightTwiceIsOneEntryAndTheListStopsAt64) {
    FrameLightList list;
    const LightStageData none;
    list.add(pointAt({1, 2, 3}), true, none);
    // The points are 0.0005 apart, which is 2.5e-7 squared. The differing environment flag does
    // not make it a second entry.
    list.add(pointAt({1, 2, 3.0005f}), false, none); // within 1e-6 squared
    EXPECT_EQ(list.lights.size(), 1u);
    render::SceneLight spot = pointAt({1, 2, 3});
    spot.type = render::LightType::Spot;
    list.add(spot, true, none); // another kind at the same place
    EXPECT_EQ(list.lights.size(), 2u);
    // Two entries are there already, so 62 of these 70 fit, and the last one kept has x = 61.
    for (int i = 0; i < 70; ++i) list.add(pointAt({float(i), 10, 0}), true, none);
    EXPECT_EQ(list.lights.size(), 64u);
    EXPECT_EQ(list.lights.back().light.position.x, 61.0f);
}

TEST(FrameLights, AnOffLightAndTheCopiesOfOneThatDoesNotFitAddNothing) {
    // A placement holds the light's old and new position, then whether a sprite goes with it and
    // that sprite's old and new position.
    const std::vector<LightPlacement> copies = {{{0, 0, 0}, {5, 0, 0}, false, {}, {}}};
    LightStageData stage;
    stage.inUse = true;
    stage.copies = &copies;
    FrameLightList list;
    render::SceneLight off = pointAt({0, 0, 0});
    off.enabled = false;
    // The light stands exactly where the copy starts from, so an empty list shows that a disabled
    // light is dropped before its copies are looked up.
    list.add(off, true, stage);
    EXPECT_TRUE(list.lights.empty());
    list.add(pointAt({0, 0, 0}), true, stage);
    ASSERT_EQ(list.lights.size(), 2u);
    EXPECT_EQ(list.lights[1].light.position, (Vec3{5, 0, 0}));
    FrameLightList full;
    for (int i = 0; i < 64; ++i) full.add(pointAt({float(i), 9, 0}), true, {});
    // The light matches the copy's start but finds the list full. The last entry must still be the
    // one at x = 63.
    full.add(pointAt({0, 0, 0}), true, stage);
    EXPECT_EQ(full.lights.size(), 64u);
    EXPECT_NE(full.lights.back().light.position, (Vec3{5, 0, 0}));
}

// A lamp type at the light's position replaces its colour by the lamp's colour, divided by its
// luminance and multiplied by its intensity. The same match adds a glow.
TEST(FrameLights, ALampTypeRecoloursAnEnvironmentLight) {
    StageLamp lamp;
    lamp.at = {1, 2, 3};
    lamp.colour = {1, 0.5f, 0.25f};
    lamp.intensity = 2;
    LightStageData stage;
    stage.inUse = true;
    stage.lamps = std::span<const StageLamp>(&lamp, 1);
    FrameLightList list;
    render::SceneLight l = pointAt({1, 2, 3});
    l.diffuse = {1, 1, 1, 0.7f};
    list.add(l, true, stage);
    ASSERT_EQ(list.lights.size(), 1u);
    // The luminance is 0.2126 + 0.3576 + 0.0181, about 0.588, so red becomes 2 / 0.588, about 3.4.
    // Dividing by it lets the intensity alone set the brightness, whatever the hue.
    const float lt = 0.2126f + 0.7152f * 0.5f + 0.0722f * 0.25f;
    const auto& d = list.lights[0].light.diffuse;
    EXPECT_NEAR(d[0], 2 / lt, 1e-4f);
    EXPECT_NEAR(d[1], 2 / lt * 0.5f, 1e-4f);
    EXPECT_NEAR(d[2], 2 / lt * 0.25f, 1e-4f);
    // Alpha is taken from the light, not from the lamp.
    EXPECT_EQ(d[3], 0.7f);
    ASSERT_EQ(list.glows.size(), 1u);
    // The glow keeps colour and intensity apart: the colour is only divided by the luminance, and
    // the intensity goes into the strength.
    EXPECT_NEAR(list.glows[0].colour.x, 1 / lt, 1e-4f);
    EXPECT_EQ(list.glows[0].strength, 2.0f);
    // A run-time light at the same place keeps its colour; so does one the menu gathers.
    FrameLightList runtime;
    runtime.add(l, false, stage);
    EXPECT_EQ(runtime.lights[0].light.diffuse[0], 1.0f);
    EXPECT_TRUE(runtime.glows.empty());
    // In a dark step of its flicker both colours take its low level, which is kept.
    StageLamp flickering = lamp;
    flickering.hasFlicker = true;
    flickering.low = 0.5f;
    flickering.chance = 1;
    flickering.length = 1;
    flickering.every = 1;
    flickering.step = 0.01f;
    // The span only points at the lamp, so the lamp must outlive each add that uses this stage.
    stage.lamps = std::span<const StageLamp>(&flickering, 1);
    float dark = -1;
    // Times are taken in the middle of each 0.01 step, at 0.005, 0.015 and so on, so rounding at a
    // step's edge cannot pick the neighbouring step. The search ends at the first dark one.
    for (int k = 0; k < 100 && dark < 0; ++k)
        if (flickerLevel(flickering, 0.005f + 0.01f * float(k)) < 1) dark = 0.005f + 0.01f * float(k);
    ASSERT_GE(dark, 0) << "an always flickering lamp has dark steps";
    stage.time = dark;
    FrameLightList dim;
    dim.add(l, true, stage);
    // Intensity 2 times the low level 0.5 leaves 1 / lt. Checking specular here shows that the
    // lamp recolours it along with diffuse.
    EXPECT_NEAR(dim.lights[0].light.specular[0], 1 / lt, 1e-4f);
    EXPECT_EQ(dim.lights[0].flicker, 0.5f);
    EXPECT_NEAR(dim.glows[0].strength, 1.0f, 1e-6f);
}

// The moves chain: the lamp move takes the spot from (0,5,0) to (1,6,1), and the light move then
// matches that new place and takes it to (2,6,2). Copies are matched against the position the
// light had before either move.
TEST(FrameLights, LampAndLightMovesAndCopiesFollowWhereTheLightCameFrom) {
    const std::vector<LampOverride> lampMoves = {{{0, 5, 0}, {1, 6, 1}, {0, -1, 0}}};
    const std::vector<LightPlacement> lightMoves = {{{1, 6, 1}, {2, 6, 2}, false, {}, {}}};
    const std::vector<LightPlacement> copies = {{{0, 5, 0}, {9, 5, 9}, false, {}, {}}};
    LightStageData stage;
    stage.inUse = true;
    stage.lampMoves = &lampMoves;
    stage.lightMoves = &lightMoves;
    stage.copies = &copies;
    // An offset of 0.05 is still within the lamp move's tolerance but outside the copy's, so this
    // one position tells the two apart.
    render::SceneLight spot = pointAt({0, 5.05f, 0});
    spot.type = render::LightType::Spot;
    FrameLightList list;
    list.add(spot, true, stage);
    ASSERT_EQ(list.lights.size(), 1u); // the copy's "from" lies 0.05 m from where it came from
    EXPECT_EQ(list.lights[0].light.position, (Vec3{2, 6, 2}));
    EXPECT_EQ(list.lights[0].light.direction, (Vec3{0, -1, 0}));
    spot.position = {0, 5, 0};
    FrameLightList again;
    again.add(spot, true, stage);
    ASSERT_EQ(again.lights.size(), 2u);
    EXPECT_EQ(again.lights[1].light.position, (Vec3{9, 5, 9}));
    // A point light is no spot: the lamp move leaves it.
    FrameLightList point;
    point.add(pointAt({0, 5, 0}), true, stage);
    // Not being moved to (1,6,1), it does not meet the light move's start either.
    EXPECT_EQ(point.lights[0].light.position, (Vec3{0, 5, 0}));
}

// The second argument is the share of light at which a lamp may be cut off. It shortens the reach
// only for an environment lamp that has falloff; a beam, a share of 0 and a huge range give the
// range back.
TEST(LampReach, TableOfCases) {
    FrameLight runtime;
    runtime.light = pointAt({0, 0, 0}, 0.4f);
    // A run-time light's reach is not its bare range: 0.4 gives 0.6.
    EXPECT_EQ(lampReach(runtime, 0.01f), 0.6f);
    FrameLight beam;
    beam.light = pointAt({0, 0, 0}, 30);
    beam.environment = true;
    beam.beam = 1;
    EXPECT_EQ(lampReach(beam, 0.01f), 30.0f);
    FrameLight lamp;
    lamp.light = pointAt({0, 0, 0}, 30);
    lamp.environment = true;
    EXPECT_EQ(lampReach(lamp, 0), 30.0f);
    FrameLight sun;
    sun.light.range = 1e30f;
    sun.environment = true;
    EXPECT_EQ(lampReach(sun, 0.01f), 1e30f);
    // With this falloff the same lamp and range now end before 30, so a shadow need not cover the
    // whole range.
    lamp.light.attenuation1 = 0.5f;
    const float r = lampReach(lamp, 0.01f);
    EXPECT_GT(r, 1.0f);
    EXPECT_LT(r, 30.0f);
    // A larger share shortens the reach.
    EXPECT_LT(lampReach(lamp, 0.2f), r);
}

// Each light takes 20 floats, so light i starts at 20 * i. Within a record, 3 is the range, 4 to 6
// the direction, 7 the kind, 8 the first diffuse value, 15 the cone's cosine and 18 the first
// shadow view, or -1 for none.
TEST(LightBlock, RecordsAndTheShadowSlotsThatFit) {
    std::vector<FrameLight> lights(3);
    lights[0].light.type = render::LightType::Directional;
    lights[0].light.direction = {0, -2, 0};
    lights[0].shadowView = 148;
    lights[1].light = pointAt({1, 2, 3}, 7);
    lights[1].environment = true;
    lights[1].light.theta = 0.5f;
    lights[1].shadowView = 145; // six faces: 145..150, one past the block
    lights[2].light = pointAt({4, 5, 6});
    lights[2].light.cameraLight = true;
    lights[2].shadowView = 10;
    LightScales scales;
    scales.lights = 2;
    scales.environment = 3;
    scales.cameraLight = 0.5f;
    // 200 views are offered, yet slots are held to the 150 of the shadow block. The sun's single
    // view 148 fits, while the point light would need 145 to 150 and the last valid index is 149.
    const auto block = packLightBlock(lights, scales, 200);
    EXPECT_EQ(block[4], 0.0f);
    EXPECT_EQ(block[5], -1.0f); // normalised direction
    EXPECT_EQ(block[7], 3.0f);  // the kind
    EXPECT_EQ(block[8], 2.0f);  // the sun: lights x 1
    EXPECT_EQ(block[18], 148.0f);
    EXPECT_EQ(block[20 + 3], 7.0f);
    // 2 * 3, as the light's own diffuse is 1.
    EXPECT_EQ(block[20 + 8], 6.0f); // an environment point light: lights x lightScale
    // theta is the full cone angle, so the cosine is taken of its half, 0.25.
    EXPECT_NEAR(block[20 + 15], std::cos(0.25f), 1e-6f);
    EXPECT_EQ(block[20 + 18], -1.0f) << "its faces would read past the 150 shadow views";
    EXPECT_EQ(block[40 + 8], 1.0f); // a camera light: lights x cameraLight
    EXPECT_EQ(block[40 + 18], 10.0f);
    EXPECT_EQ(block[60], 0.0f); // past the list
    // With fewer views than a light's slots reach, the light casts no shadow either.
    const auto sixteen = packLightBlock(lights, scales, 16);
    EXPECT_EQ(sixteen[40 + 18], 10.0f); // faces 10..15
    // View 148 lies past the 16 offered.
    EXPECT_EQ(sixteen[18], -1.0f);
}

// The block is 150 matrices of 16 floats followed by 150 tile records of 4, which makes 3000
// floats or 12000 bytes however many views are passed.
TEST(ShadowBlock, OnlyTheFirst150ViewsFitAndTheCountIsClamped) {
    std::vector<ShadowView> views = defaultShadowViews(200);
    for (size_t i = 0; i < views.size(); ++i) {
        views[i].tileX = int(i);
        views[i].tileSize = 128;
        // The index is written into the matrix and the tile, so a value read back tells which view
        // it came from.
        views[i].viewProj.m[12] = float(i);
    }
    const std::vector<float> block = packShadowBlock(views, 2048);
    ASSERT_EQ(block.size() * 4, 12000u);
    EXPECT_EQ(block[149 * 16 + 12], 149.0f);
    // Tile records start at float 2400 and hold fractions of the atlas size: the first is x, the
    // fourth the tile's size.
    EXPECT_NEAR(block[150 * 16 + 149 * 4], 149.0f / 2048, 1e-7f);
    EXPECT_NEAR(block[150 * 16 + 149 * 4 + 3], 128.0f / 2048, 1e-7f);
    EXPECT_EQ(shaderShadowCount(200), 150);
    EXPECT_EQ(shaderShadowCount(12), 12);
    const std::vector<float> few = packShadowBlock(std::span<const ShadowView>(views.data(), 2), 4096);
    EXPECT_EQ(few[2 * 16 + 0], 1.0f); // identity past the views
    EXPECT_EQ(few[150 * 16 + 2 * 4 + 2], 0.0f);
}

namespace {

// The direction has length sqrt(2) on purpose for the tests below: a normalised result would
// differ from the stored one.
render::SceneLight spotAt(const Vec3& p) {
    render::SceneLight l = pointAt(p);
    l.type = render::LightType::Spot;
    l.direction = {1, -1, 0};
    return l;
}

} // namespace

// The y of each position marks its source: 1 environment, 2 stage lamps, 3 run-time, 4 effects.
// The first three give 30 + 20 + 10 = 60 entries, which leaves room for four of the ten effects.
TEST(FrameLightGathering, SourcesInTheirOrderAndTheLaterOnesDroppedPastSixtyFour) {
    std::vector<render::SceneLight> environment, runtime;
    for (int i = 0; i < 30; ++i) environment.push_back(pointAt({float(i), 1, 0}));
    std::vector<ExtraLamp> lamps(20);
    for (int i = 0; i < 20; ++i) lamps[size_t(i)].light = spotAt({float(i), 2, 0});
    for (int i = 0; i < 10; ++i) runtime.push_back(pointAt({float(i), 3, 0}));
    runtime.push_back(environment[0]); // the same light again: not a second entry
    std::vector<EffectLight> effects(10);
    for (int i = 0; i < 10; ++i) {
        effects[size_t(i)].light = pointAt({float(i), 4, 0});
        effects[size_t(i)].missileExhaust = i < 5;
    }
    FrameLighting lighting;
    LightGather in;
    in.environment = environment;
    in.stageLamps = lamps;
    in.runtime = runtime;
    in.effects = effects;
    lighting.gather(in);
    const auto& l = lighting.list.lights;
    ASSERT_EQ(l.size(), 64u);
    EXPECT_EQ(l[0].light.position.y, 1.0f);
    EXPECT_TRUE(l[0].environment);
    EXPECT_EQ(l[30].light.position.y, 2.0f) << "then the stage's lamps";
    EXPECT_TRUE(l[30].environment);
    EXPECT_EQ(l[50].light.position.y, 3.0f) << "then the run-time lights";
    EXPECT_FALSE(l[50].environment);
    EXPECT_EQ(l[60].light.position.y, 4.0f) << "then the effects, of which four fit";
    EXPECT_TRUE(l[60].noShadow);
    EXPECT_TRUE(l[60].missileExhaust);
    EXPECT_EQ(l[63].light.position.x, 3.0f);
    // With room for all: every source, the repeated run-time light once.
    environment.resize(5);
    // The span has to be set again, since it still holds the old count of 30. The first
    // environment light survives the resize, so the run-time repeat is still dropped.
    in.environment = environment;
    lighting.gather(in);
    // gather starts a new list on each call; otherwise the 64 entries from before would remain.
    EXPECT_EQ(lighting.list.lights.size(), size_t(5 + 20 + 10 + 10));
    EXPECT_FALSE(lighting.list.lights[44].missileExhaust);
    EXPECT_TRUE(lighting.list.lights[44].noShadow) << "a hit's flash casts no shadow either";
}

TEST(FrameLightGathering, StageLampsFollowSpinAndTakeTheirShadowSettings) {
    scene::GpuMesh car;
    car.name = "stages/s:car";
    // The instance holds a pointer to the mesh, and the lamp finds its part by the mesh's name, so
    // car must outlive the gathering.
    render::MeshInstance carAt;
    carAt.part = &car;
    carAt.world = translation({10, 0, 0});
    std::vector<render::MeshInstance> instances = {carAt};
    std::vector<ExtraLamp> lamps(4);
    lamps[0].light = spotAt({0, 5, 0});
    lamps[0].behaviour.follow = "stages/s:car";
    lamps[0].behaviour.followPos = {0, 1, 2};
    lamps[0].behaviour.followDir = {0, 0, 4};
    lamps[0].behaviour.shadowNear = 0.7f;
    lamps[1].light = spotAt({0, 6, 0});
    // The spin is in radians per second: at time 1 this is a quarter turn about the vertical axis.
    lamps[1].behaviour.spin = 3.14159265f / 2;
    lamps[1].behaviour.castsShadows = false;
    lamps[2].light = spotAt({0, 7, 0});
    lamps[2].light.direction = {0, -1, 0};
    lamps[2].behaviour.spin = 2;        // straight down: the spin leaves it
    lamps[3].light = spotAt({0, 8, 0}); // no spin, no pitch: as stored
    LightGather in;
    in.stageLamps = lamps;
    in.instances = instances;
    in.stage.time = 1;
    FrameLighting lighting;
    lighting.gather(in);
    const auto& l = lighting.list.lights;
    ASSERT_EQ(l.size(), 4u);
    // followPos is in the part's space: (0,1,2) moved by the part's (10,0,0). The lamp's own
    // stored position is not used.
    EXPECT_EQ(l[0].light.position, (Vec3{10, 1, 2})) << "where its part is";
    EXPECT_EQ(l[0].light.direction, (Vec3{0, 0, 1}));
    EXPECT_EQ(l[0].shadowNear, 0.7f);
    EXPECT_FALSE(l[0].noShadow);
    EXPECT_NEAR(l[1].light.direction.x, 0, 1e-5f) << "a quarter turn";
    // The horizontal part of (1,-1,0) has length 1 and keeps it. A normalised direction would give
    // about 0.71 here.
    EXPECT_NEAR(l[1].light.direction.z, 1, 1e-5f);
    EXPECT_TRUE(l[1].noShadow);
    EXPECT_EQ(l[2].light.direction, (Vec3{0, -1, 0}));
    EXPECT_EQ(l[3].light.direction, (Vec3{1, -1, 0}));
    // The part not drawn this frame: the lamp is left out.
    instances.clear();
    in.instances = instances;
    lighting.gather(in);
    EXPECT_EQ(lighting.list.lights.size(), 3u);
    // Entry 0 is now the second lamp: a lamp left out leaves no gap in the list.
    EXPECT_EQ(lighting.list.lights[0].light.position, (Vec3{0, 6, 0}));
}

TEST(FrameLightGathering, TheTopLayerKeepsTheScenesGlowsAndTakesOnlyItsOwnLights) {
    StageLamp lamp;
    lamp.at = {1, 1, 1};
    // The environment light stands exactly where the stage lamp is, and that match makes the one
    // glow counted below.
    const std::vector<render::SceneLight> environment = {pointAt({1, 1, 1})}, top = {pointAt({0, 9, 0})};
    const std::vector<ExtraLamp> lamps = {ExtraLamp{spotAt({0, 5, 0}), {}}};
    std::vector<EffectLight> effects(1);
    LightGather in;
    in.environment = environment;
    in.topLayerLights = top;
    in.stageLamps = lamps;
    in.effects = effects;
    in.stage.inUse = true;
    in.stage.lamps = std::span<const StageLamp>(&lamp, 1);
    FrameLighting lighting;
    lighting.gather(in);
    // One each from the environment, the stage lamps and the effects. The top layer's light is not
    // taken in this pass.
    EXPECT_EQ(lighting.list.lights.size(), 3u);
    ASSERT_EQ(lighting.list.glows.size(), 1u);
    // The order matters: the main scene is gathered first, and the top layer's pass then replaces
    // the lights but neither clears the glows nor adds to them.
    in.topLayer = true;
    lighting.gather(in);
    ASSERT_EQ(lighting.list.lights.size(), 1u);
    EXPECT_EQ(lighting.list.lights[0].light.position, (Vec3{0, 9, 0}));
    EXPECT_FALSE(lighting.list.lights[0].environment);
    EXPECT_EQ(lighting.list.glows.size(), 1u) << "the main scene's glows stay";
}

// The same FrameLighting must be used throughout, as it remembers the counts it last logged. Three
// equal gathers give one line, and a third environment light gives a second.
TEST(FrameLightGathering, TheLogRepeatsOnlyWhenACountChanges) {
    test::LogCapture log;
    std::vector<render::SceneLight> environment = {pointAt({0, 1, 0}), pointAt({0, 2, 0})};
    LightGather in;
    in.environment = environment;
    FrameLighting lighting;
    for (int i = 0; i < 3; ++i) lighting.gather(in);
    EXPECT_EQ(log.count("modern: 2 environment lights, 0 runtime, 2 in frame"), 1);
    // Lights are numbered from 0 here, so light 1 is the second one, at y = 2.
    EXPECT_EQ(log.count("  light 1 type 1 pos (0.00,2.00,0.00) range 10.00 diffuse 1.00"), 1);
    environment.push_back(pointAt({0, 3, 0}));
    in.environment = environment;
    lighting.gather(in);
    lighting.gather(in);
    EXPECT_EQ(log.count("modern: 3 environment lights, 0 runtime, 3 in frame"), 1) << log.all();
    in.topLayer = true;
    lighting.gather(in);
    EXPECT_EQ(log.count(" in frame"), 2) << "the top layer says nothing";
}

// placeObjectCopies makes the moved sprites and keeps them with the world and frame number given.
// objectCopies hands them out only when both match, so sprites of an earlier frame are not drawn.
TEST(FrameLightGathering, TheCopiedLampsSpritesForTheirWorldAndFrame) {
    render::RenderWorld world;
    render::DynamicMesh sprite, other;
    sprite.kind = render::EffectKind::LightSprite;
    sprite.position = {1, 2, 3};
    sprite.world = translation({1, 2, 3});
    other = sprite;
    other.kind = render::EffectKind::GfxSprite;
    world.dynamicMeshes = {sprite, other};
    // The first copy's sprite start is 0.005 off the sprite and still matches. The second matches
    // exactly but has its sprite flag off, so it must give nothing.
    const std::vector<LightPlacement> copies = {{{0, 0, 0}, {0, 0, 0}, true, {1, 2, 3.005f}, {4, 2, 3.005f}},
                                                {{0, 0, 0}, {0, 0, 0}, false, {1, 2, 3}, {9, 9, 9}}};
    FrameLighting lighting;
    lighting.placeObjectCopies(world, &copies, 7);
    const auto made = lighting.objectCopies(world, 7);
    ASSERT_EQ(made.size(), 1u) << "only light sprites, by copies with sprites";
    // The sprite is shifted by the difference between the two places, (3,0,0), not put at the
    // target: z stays 3 instead of becoming 3.005.
    EXPECT_EQ(made[0].position, (Vec3{4, 2, 3}));
    // The matrix has to move along with the position, or the two would disagree on where the
    // sprite is.
    EXPECT_EQ(transformPoint(made[0].world, {0, 0, 0}), (Vec3{4, 2, 3}));
    EXPECT_TRUE(lighting.objectCopies(world, 8).empty()) << "another frame";
    render::RenderWorld elsewhere;
    EXPECT_TRUE(lighting.objectCopies(elsewhere, 7).empty()) << "another world";
}
